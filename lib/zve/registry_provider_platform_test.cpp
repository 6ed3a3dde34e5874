/*
 * Runs the platform service against a fake server and compares the requests it sends, the refusals
 * it makes and the records it decodes. The helpers build a valid version or platform identity in
 * which a test changes just the part it is about. The tests hand tables of calls to the fixture's
 * runners, which take the calls as lambdas, so whatever a row uses must stay alive until its
 * runner returns.
 */
#include "lib/zve/registry_provider_platform.h"

#include "lib/zve/secret_test_util.h"

namespace {

using ProviderPlatformServiceTest = zve::testutil::SecretServiceTest;

// Relative to the API base. The tables use it as it is, while the scripted answers put "/api/v2/"
// in front.
const std::string kPlatformsOfVersion = "organizations/org/registry-providers/private/hc/aws/versions/1.0.0/platforms";
const fakezve::Reply kPlatformAnswer = fakezve::Document(
    fakezve::Resource("registry-provider-platforms", "provpltfrm-1", {{"os", "linux"}, {"arch", "amd64"}}));

// The defaults form an identity that passes every check, so a test names only the parts it spoils.
// The organization and the name are fixed because no test here varies them.
zve::RegistryProviderVersionID platformsVersion(std::string version = "1.0.0", std::string registry = "private",
                                                std::string ns = "hc") {
  zve::RegistryProviderVersionID id;
  id.OrganizationName = "org";
  id.RegistryName = zve::RegistryName(std::move(registry));
  id.Namespace = std::move(ns);
  id.Name = "aws";
  id.Version = std::move(version);
  return id;
}

zve::RegistryProviderPlatformID providerPlatform(std::string os, std::string arch,
                                                 zve::RegistryProviderVersionID version = platformsVersion()) {
  zve::RegistryProviderPlatformID id;
  // Assigns the inherited part in one step: organization, registry name, namespace, name and
  // version. OS and Arch belong to the derived struct and are set separately.
  static_cast<zve::RegistryProviderVersionID&>(id) = std::move(version);
  id.OS = std::move(os);
  id.Arch = std::move(arch);
  return id;
}

// A document that passes all the create checks; the refusal test copies it and breaks one field at
// a time.
const zve::RegistryProviderPlatformCreateOptions kLinuxPlatform{
    .OS = "linux", .Arch = "amd64", .Shasum = "8f1c", .Filename = "zorvath-provider-aws_1.0.0_linux_amd64.zip"};

// Pins the verb, path, query and body of each operation, including identities that look odd but
// are let through.
TEST_F(ProviderPlatformServiceTest, EveryOperationSendsItsRequest) {
  zve::RegistryProviderPlatforms& pp = *zc->RegistryProviderPlatforms;
  // The outer braces are for the options struct, the inner ones for its ListOptions base, which
  // holds PageSize.
  const zve::RegistryProviderPlatformListOptions page{{.PageSize = 2}};
  // A row gives a label, the call, the verb, the path, the body and the answer; the Delete rows
  // stop after the path. An empty version leaves two slashes in a row because the platform's
  // identity check doesn't look at it. The dot segments expect ".." as %2E%2E and "." as %2E,
  // since plain dots could be resolved away as relative path steps and change the target.
  RunRows({
      {"Create: a document without a type", [&] { return pp.Create({}, platformsVersion(), kLinuxPlatform).error(); },
       "POST", kPlatformsOfVersion,
       R"({"data":{"type":"","attributes":{"os":"linux","arch":"amd64","shasum":"8f1c",)"
       R"("filename":"zorvath-provider-aws_1.0.0_linux_amd64.zip"}}})",
       kPlatformAnswer},
      {"List", [&] { return pp.List({}, platformsVersion(), nullptr).error(); }, "GET", kPlatformsOfVersion, "",
       fakezve::ListDocument({}, {})},
      {"List with a page", [&] { return pp.List({}, platformsVersion(), &page).error(); }, "GET",
       kPlatformsOfVersion + "?page%5Bsize%5D=2", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return pp.Read({}, providerPlatform("linux", "amd64")).error(); }, "GET",
       kPlatformsOfVersion + "/linux/amd64", "", kPlatformAnswer},
      {"Delete: an OS with a blank and an arch with a slash, each one segment",
       [&] { return pp.Delete({}, providerPlatform("a b", "x/y")); }, "DELETE", kPlatformsOfVersion + "/a%20b/x%2Fy"},
      {"Read with an empty version: sent with an empty segment",
       [&] { return pp.Read({}, providerPlatform("linux", "amd64", platformsVersion(""))).error(); }, "GET",
       "organizations/org/registry-providers/private/hc/aws/versions//platforms/linux/amd64", "", kPlatformAnswer},
      {"Read of a public provider's platform",
       [&] { return pp.Read({}, providerPlatform("linux", "amd64", platformsVersion("1.0.0", "public"))).error(); },
       "GET", "organizations/org/registry-providers/public/hc/aws/versions/1.0.0/platforms/linux/amd64", "",
       kPlatformAnswer},
      {"Delete of dot segments: escaped in place",
       [&] { return pp.Delete({}, providerPlatform("..", ".", platformsVersion(".."))); }, "DELETE",
       "organizations/org/registry-providers/private/hc/aws/versions/%2E%2E/platforms/%2E%2E/%2E"},
  });
}

// Pins which message wins when several parts are bad, so reordering the checks in the service
// makes rows fail here.
TEST_F(ProviderPlatformServiceTest, ChecksRunInOrderAndSendNothing) {
  zve::RegistryProviderPlatforms& pp = *zc->RegistryProviderPlatforms;
  const std::string privateOnly = "only private registry is allowed";
  // The returned lambda copies id and o, because it runs after this helper has returned and its
  // parameters are gone. pp is captured by reference and lives for the whole test.
  auto create = [&](zve::RegistryProviderVersionID id, zve::RegistryProviderPlatformCreateOptions o) {
    return [&pp, id, o] { return pp.Create({}, id, o).error(); };
  };
  // Starts from the valid document and applies one change, so a refusal can come only from the
  // field that was changed.
  auto changed = [](const std::function<void(zve::RegistryProviderPlatformCreateOptions&)>& change) {
    zve::RegistryProviderPlatformCreateOptions o = kLinuxPlatform;
    change(o);
    return o;
  };
  // Several rows spoil more than one part on purpose. An empty version with a public registry must
  // report the version, and a ".." namespace with an empty document must report the namespace. The
  // public registry is refused for Create and List only; the request table above reads a public
  // provider's platform successfully.
  RunRefusals({
      {"Create for a public provider", create(platformsVersion("1.0.0", "public"), kLinuxPlatform), privateOnly},
      {"List of a public provider", [&] { return pp.List({}, platformsVersion("1.0.0", "public"), nullptr).error(); },
       privateOnly},
      {"Create: the version first", create(platformsVersion("", "public"), {}), "invalid value for version"},
      {"Create: the provider before the document", create(platformsVersion("1.0.0", "private", ".."), {}),
       "invalid value for namespace"},
      {"Read with neither OS nor arch", [&] { return pp.Read({}, providerPlatform("", "")).error(); },
       "invalid value for OS"},
      {"Read without an arch", [&] { return pp.Read({}, providerPlatform("linux", "")).error(); },
       "invalid value for arch"},
      {"Delete: the provider before the OS",
       [&] { return pp.Delete({}, providerPlatform("", "", platformsVersion("1.0.0", "private", ".."))); },
       "invalid value for namespace"},
      {"Read of an empty registry name",
       [&] { return pp.Read({}, providerPlatform("linux", "amd64", platformsVersion("1.0.0", ""))).error(); },
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
      {"a document without anything: the OS first", create(platformsVersion(), {}), "OS is required"},
      {"without an arch", create(platformsVersion(), changed([](auto& o) { o.Arch = ""; })), "arch is required"},
      {"a shasum with a blank", create(platformsVersion(), changed([](auto& o) { o.Shasum = "8f 1c"; })),
       "shasum is required"},
      {"a file name with a slash", create(platformsVersion(), changed([](auto& o) { o.Filename = "a/b.zip"; })),
       "filename is required"},
      {"no file name", create(platformsVersion(), changed([](auto& o) { o.Filename = ""; })), "filename is required"},
  });
}

// Checks decoding field by field with a full answer, then that the service's error answers reach
// the caller.
TEST_F(ProviderPlatformServiceTest, APlatformDecodesAndErrorAnswersComeBack) {
  json::Value platform = fakezve::Resource("registry-provider-platforms", "provpltfrm-1",
                                           {{"os", "linux"},
                                            {"arch", "amd64"},
                                            {"filename", "zorvath-provider-aws_1.0.0_linux_amd64.zip"},
                                            {"shasum", "8f1c"},
                                            {"provider-binary-uploaded", true}});
  // The relation carries just a reference, a type and an ID, which is enough for the decoder to
  // create the version record checked below.
  platform = fakezve::Relate(platform, "registry-provider-version",
                             fakezve::Ref("registry-provider-versions", "provver-1"));
  // The links sit beside the attributes in the resource, not among them, so they are set on the
  // resource itself.
  platform.set("links", json::Value::Object{{"provider-binary-upload", "https://up.zorvath.invalid/bin?sig=1"}});
  answer("GET /api/v2/" + kPlatformsOfVersion + "/linux/amd64", fakezve::Document(platform));
  auto p = zc->RegistryProviderPlatforms->Read({}, providerPlatform("linux", "amd64"));
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->ID, "provpltfrm-1");
  EXPECT_EQ(p->OS, "linux");
  EXPECT_EQ(p->Arch, "amd64");
  EXPECT_EQ(p->Filename, "zorvath-provider-aws_1.0.0_linux_amd64.zip");
  EXPECT_EQ(p->Shasum, "8f1c");
  EXPECT_TRUE(p->ProviderBinaryUploaded);
  // Asserted rather than expected, because the next line dereferences the pointer.
  ASSERT_NE(p->RegistryProviderVersion, nullptr);
  EXPECT_EQ(p->RegistryProviderVersion->ID, "provver-1");
  EXPECT_EQ(p->Links.count("provider-binary-upload"), 1u);

  zve::RegistryProviderPlatforms& pp = *zc->RegistryProviderPlatforms;
  // Drops the request recorded for the Read above, so the error rows start from an empty record.
  svc->ClearRequests();
  RunErrorAnswers({
      {"Read", [&] { return pp.Read({}, providerPlatform("linux", "amd64")).error(); },
       "GET /api/v2/" + kPlatformsOfVersion + "/linux/amd64"},
      {"List", [&] { return pp.List({}, platformsVersion(), nullptr).error(); }, "GET /api/v2/" + kPlatformsOfVersion},
      {"Delete", [&] { return pp.Delete({}, providerPlatform("linux", "amd64")); },
       "DELETE /api/v2/" + kPlatformsOfVersion + "/linux/amd64", false},
  });
  // Create is scripted by hand with two errors in one answer. The expected text joins them with a
  // single newline and keeps the blank line inside the first: "T1\n\nD1" and "T2" become
  // "T1\n\nD1\nT2".
  svc->Script("POST /api/v2/" + kPlatformsOfVersion, {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(pp.Create({}, platformsVersion(), kLinuxPlatform).error().Text(), "T1\n\nD1\nT2");
}

}  // namespace
