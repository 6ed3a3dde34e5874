/*
 * Tests the provider version service against a scripted fake server, and the URL getters on
 * records built by hand. The service tests cover the request each operation sends, the refusals
 * that come before sending, and the decoding of a full answer and of error answers. They share the
 * provider and version builders below, whose fixed parts have to agree with the expected paths.
 * The getter test needs no server, because the getters read just the record's links.
 */
#include "lib/zve/registry_provider_version.h"

#include "lib/zve/registry_provider_platform.h"
#include "lib/zve/secret_test_util.h"

namespace {

using ProviderVersionServiceTest = zve::testutil::SecretServiceTest;

// Written without a leading slash or API prefix, as the request rows expect it; the scripted
// routes further down put "/api/v2/" in front.
const std::string kVersionsOfProvider = "organizations/org/registry-providers/private/hc/aws/versions";
// The smallest answer that Create and Read can decode: a type, an ID and one attribute. Decoding
// of the other fields is tested separately.
const fakezve::Reply kProviderVersionAnswer =
    fakezve::Document(fakezve::Resource("registry-provider-versions", "provver-1", {{"version", "1.0.0"}}));

// With registry "private" and the default organization this names the provider in
// kVersionsOfProvider. Namespace "hc" and name "aws" are fixed here and in that path, so change
// them together.
zve::RegistryProviderID versionsProvider(std::string registry, std::string organization = "org") {
  return {std::move(organization), zve::RegistryName(std::move(registry)), "hc", "aws"};
}

// The defaults give an ID that passes all the checks, so a test spells out just the part it wants
// to be wrong.
zve::RegistryProviderVersionID providerVersion(std::string version, std::string registry = "private",
                                               std::string organization = "org") {
  zve::RegistryProviderVersionID id;
  // Assigning through the base reference fills the inherited provider fields in one step and
  // leaves Version for the next line.
  static_cast<zve::RegistryProviderID&>(id) = versionsProvider(std::move(registry), std::move(organization));
  id.Version = std::move(version);
  return id;
}

// Each row gives a name, the call, the expected method, path and body, and the reply to serve.
// Delete leaves out the last two, as it sends no document and decodes no record.
TEST_F(ProviderVersionServiceTest, EveryOperationSendsItsRequest) {
  zve::RegistryProviderVersions& pv = *zc->RegistryProviderVersions;
  // The inner braces initialise the ListOptions base, where both fields live. Page 3 of size 20
  // has to come out as "page[number]=3&page[size]=20" with the brackets escaped as %5B and %5D.
  const zve::RegistryProviderVersionListOptions page{{.PageNumber = 3, .PageSize = 20}};
  RunRows({
      {"Create: a document without a type",
       [&] { return pv.Create({}, versionsProvider("private"), {.Version = "1.0.0", .KeyID = "k", .Protocols = {"5.0"}}).error(); },
       "POST", kVersionsOfProvider,
       R"({"data":{"type":"","attributes":{"version":"1.0.0","key-id":"k","protocols":["5.0"]}}})",
       kProviderVersionAnswer},
      {"Delete", [&] { return pv.Delete({}, providerVersion("1.0.0")); }, "DELETE", kVersionsOfProvider + "/1.0.0"},
      {"Read", [&] { return pv.Read({}, providerVersion("1.0.0-rc.1")).error(); }, "GET",
       kVersionsOfProvider + "/1.0.0-rc.1", "", kProviderVersionAnswer},
      {"List of a public provider: only the provider is checked",
       [&] { return pv.List({}, versionsProvider("public"), nullptr).error(); }, "GET",
       "organizations/org/registry-providers/public/hc/aws/versions", "", fakezve::ListDocument({}, {})},
      {"List with a page", [&] { return pv.List({}, versionsProvider("private"), &page).error(); }, "GET",
       kVersionsOfProvider + "?page%5Bnumber%5D=3&page%5Bsize%5D=20", "", fakezve::ListDocument({}, {})},
  });
}

// Several rows have more than one thing wrong, so the expected text shows which check ran first. A
// provider with an empty registry name and an empty document, for instance, breaks every rule of
// Create, and the provider's error wins.
TEST_F(ProviderVersionServiceTest, ChecksRunInOrderAndSendNothing) {
  zve::RegistryProviderVersions& pv = *zc->RegistryProviderVersions;
  const std::string privateOnly = "only private registry is allowed";
  // Valid in every field, so the refusal of the public provider can come from the registry name
  // alone.
  const zve::RegistryProviderVersionCreateOptions good{.Version = "1.0.0", .KeyID = "k", .Protocols = {"5.0"}};
  // The returned closure runs after this call has ended, so it copies id and o, which are
  // parameters and would be gone by then. The service can be captured by reference because it
  // outlives the rows.
  auto create = [&](zve::RegistryProviderID id, zve::RegistryProviderVersionCreateOptions o) {
    return [&pv, id, o] { return pv.Create({}, id, o).error(); };
  };
  // Registry "other" separates the two checks on the name: it is not empty, so the provider's
  // check passes it, and then it is refused for not being "private". Organization ".." reaches the
  // provider's check in Read because the version and registry name before it are good. A slash or
  // a space in the version is refused, as either would break it as one path segment.
  RunRefusals({
      {"Create of a public provider", create(versionsProvider("public"), good), privateOnly},
      {"Read of a public provider's version", [&] { return pv.Read({}, providerVersion("1.0.0", "public")).error(); },
       privateOnly},
      {"Delete of a public provider's version", [&] { return pv.Delete({}, providerVersion("1.0.0", "public")); },
       privateOnly},
      {"Create: the provider's check first, an empty registry name", create(versionsProvider(""), {}),
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
      {"List with an empty registry name", [&] { return pv.List({}, versionsProvider(""), nullptr).error(); },
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
      {"Read: the version before the registry name", [&] { return pv.Read({}, providerVersion("", "public")).error(); },
       "invalid value for version"},
      {"Read: a version with a slash", [&] { return pv.Read({}, providerVersion("1/0")).error(); },
       "invalid value for version"},
      {"Read: the provider's check last",
       [&] { return pv.Read({}, providerVersion("1.0.0", "private", "..")).error(); },
       "invalid value for organization"},
      {"Create: the registry name before the document", create(versionsProvider("other"), {}), privateOnly},
      {"Create without a version", create(versionsProvider("private"), {.KeyID = "k"}), "invalid value for version"},
      {"Create with a version holding a space", create(versionsProvider("private"), {.Version = "1 0", .KeyID = "k"}),
       "invalid value for version"},
      {"Create without a key", create(versionsProvider("private"), {.Version = "1.0.0"}), "invalid value for key-id"},
  });
}

// The flags come in pairs of one true and one false, so two swapped fields would show. A false
// alone proves little, since false is also the default.
TEST_F(ProviderVersionServiceTest, AVersionDecodesWithItsPermissionsProtocolsPlatformsAndLinks) {
  json::Value version = fakezve::Resource("registry-provider-versions", "provver-1",
                                          {{"version", "1.0.0"},
                                           {"created-at", "2026-12-01T10:00:00Z"},
                                           {"updated-at", "2026-12-01T10:05:00Z"},
                                           {"key-id", "51852D87348FFC4C"},
                                           {"protocols", json::Value::Array{"5.0", "6.0"}},
                                           {"permissions", json::Value::Object{{"can-delete", false},
                                                                               {"can-upload-asset", true}}},
                                           {"shasums-uploaded", true},
                                           {"shasums-sig-uploaded", false}});
  version = fakezve::Relate(version, "registry-provider", fakezve::Ref("registry-providers", "prov-1"));
  // Two platforms are referred to, but the answer below includes just the first. That one must
  // arrive with its OS and Arch, the second with no more than its ID, and both in the order given.
  version = fakezve::Relate(version, "platforms",
                            json::Value::Array{fakezve::Ref("registry-provider-platforms", "provpltfrm-1"),
                                               fakezve::Ref("registry-provider-platforms", "provpltfrm-2")});
  json::Value::Object links = {{"shasums-upload", "https://up.zorvath.invalid/sums?sig=1"},
                               {"shasums-sig-upload", "https://up.zorvath.invalid/sig?sig=2"},
                               {"shasums-download", "https://dl.zorvath.invalid/sums"},
                               {"shasums-sig-download", "https://dl.zorvath.invalid/sig"}};
  // The links are set on the resource itself, which is where the record's Links field is read
  // from.
  version.set("links", json::Value(links));
  answer("GET /api/v2/" + kVersionsOfProvider + "/1.0.0",
         fakezve::Document(version, {fakezve::Resource("registry-provider-platforms", "provpltfrm-1",
                                                       {{"os", "linux"}, {"arch", "amd64"}})}));
  auto v = zc->RegistryProviderVersions->Read({}, providerVersion("1.0.0"));
  // Stops the test here on failure, because the lines below dereference v.
  ASSERT_TRUE(v.ok()) << v.error().Text();
  EXPECT_EQ(v->ID, "provver-1");
  EXPECT_EQ(v->Version, "1.0.0");
  EXPECT_EQ(v->CreatedAt, "2026-12-01T10:00:00Z");
  EXPECT_EQ(v->UpdatedAt, "2026-12-01T10:05:00Z");
  EXPECT_EQ(v->KeyID, "51852D87348FFC4C");
  EXPECT_EQ(v->Protocols, (std::vector<std::string>{"5.0", "6.0"}));
  ASSERT_NE(v->Permissions, nullptr);
  EXPECT_FALSE(v->Permissions->CanDelete);
  EXPECT_TRUE(v->Permissions->CanUploadAsset);
  EXPECT_TRUE(v->ShasumsUploaded);
  EXPECT_FALSE(v->ShasumsSigUploaded);
  ASSERT_NE(v->RegistryProvider, nullptr);
  EXPECT_EQ(v->RegistryProvider->ID, "prov-1");
  // The size has to hold before the elements are indexed, hence an assertion that ends the test.
  ASSERT_EQ(v->RegistryProviderPlatforms.size(), 2u);
  EXPECT_EQ(v->RegistryProviderPlatforms[0]->OS, "linux");
  EXPECT_EQ(v->RegistryProviderPlatforms[0]->Arch, "amd64");
  EXPECT_EQ(v->RegistryProviderPlatforms[1]->ID, "provpltfrm-2");
  // The "?" stands in for a failed getter, so a missing link shows up as a mismatch. The four
  // addresses all differ, which would reveal a getter that reads another one's link.
  EXPECT_EQ(v->ShasumsUploadURL().value_or("?"), "https://up.zorvath.invalid/sums?sig=1");
  EXPECT_EQ(v->ShasumsSigUploadURL().value_or("?"), "https://up.zorvath.invalid/sig?sig=2");
  EXPECT_EQ(v->ShasumsDownloadURL().value_or("?"), "https://dl.zorvath.invalid/sums");
  EXPECT_EQ(v->ShasumsSigDownloadURL().value_or("?"), "https://dl.zorvath.invalid/sig");

  zve::RegistryProviderVersions& pv = *zc->RegistryProviderVersions;
  // Drops the Read recorded above, so the error rows start with no requests on record.
  svc->ClearRequests();
  RunErrorAnswers({
      {"Read", [&] { return pv.Read({}, providerVersion("1.0.0")).error(); },
       "GET /api/v2/" + kVersionsOfProvider + "/1.0.0"},
      {"Delete", [&] { return pv.Delete({}, providerVersion("1.0.0")); },
       "DELETE /api/v2/" + kVersionsOfProvider + "/1.0.0", false},
  });
  // The first error has a title and a detail, parted by a blank line, and the second just a title.
  // The client joins the two with a single line feed.
  svc->Script("POST /api/v2/" + kVersionsOfProvider, {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(pv.Create({}, versionsProvider("private"), {.Version = "1.0.0", .KeyID = "k"}).error().Text(),
            "T1\n\nD1\nT2");
}

// Runs every getter through the same set of links, so the four are held to one rule.
TEST(ProviderVersionLinks, EachGetterReadsItsLinkOnlyAsANonEmptyText) {
  // Ties a getter to the key it should read and to its own two error texts, so a getter that
  // returns another's error fails.
  struct Getter {
    std::string key;
    std::function<errors::Result<std::string>(const zve::RegistryProviderVersion&)> get;
    std::string empty;
    std::string missing;
  };
  const std::vector<Getter> getters = {
      {"shasums-upload", [](const auto& v) { return v.ShasumsUploadURL(); },
       "the Registry Provider Version shasums upload URL is empty",
       "the Registry Provider Version does not contain a shasums upload link"},
      {"shasums-sig-upload", [](const auto& v) { return v.ShasumsSigUploadURL(); },
       "the Registry Provider Version shasums sig upload URL is empty",
       "the Registry Provider Version does not contain a shasums sig upload link"},
      {"shasums-download", [](const auto& v) { return v.ShasumsDownloadURL(); },
       "the Registry Provider Version shasums download URL is empty",
       "the Registry Provider Version does not contain a shasums download link"},
      {"shasums-sig-download", [](const auto& v) { return v.ShasumsSigDownloadURL(); },
       "the Registry Provider Version shasums sig download URL is empty",
       "the Registry Provider Version does not contain a shasums sig download link"},
  };
  for (const Getter& g : getters) {
    // Builds a version whose sole link is the given value under this getter's key; whatever the
    // getter returns can only come from that value.
    auto with = [&](jsonapi::LinkValue value) {
      zve::RegistryProviderVersion v;
      v.Links[g.key] = std::move(value);
      return v;
    };
    // A row expects either a URL or an error; the other of the two is left empty.
    struct Case {
      std::string what;
      zve::RegistryProviderVersion version;
      std::string url;
      std::string error;
    };
    // Holds a usable text under a different key, to show that a getter looks up its own key and
    // does not take whatever link there is.
    zve::RegistryProviderVersion otherKey;
    otherKey.Links["self"] = json::Value("/api/v2/registry-provider-versions/provver-1");
    // Just an empty text gets the "empty" error. A link object counts as missing even though its
    // Href holds an address, and so do a number and a null.
    const std::vector<Case> cases = {
        {"a text", with(json::Value("https://up.zorvath.invalid/x?sig=1")), "https://up.zorvath.invalid/x?sig=1", ""},
        {"an empty text", with(json::Value("")), "", g.empty},
        {"no links", zve::RegistryProviderVersion{}, "", g.missing},
        {"another key only", otherKey, "", g.missing},
        {"a link object", with(jsonapi::Link{.Href = "https://up.zorvath.invalid/x", .Meta = {}}), "", g.missing},
        {"a number", with(json::Value(7)), "", g.missing},
        {"null", with(json::Value()), "", g.missing},
    };
    // Both comparisons are needed. For an empty text the first sees "" whether the getter failed
    // or returned an empty URL; the error text tells these apart. On success the error's text is
    // expected to be empty.
    for (const Case& c : cases) {
      auto got = g.get(c.version);
      EXPECT_EQ(got.value_or(""), c.url) << g.key << ": " << c.what;
      EXPECT_EQ(got.error().Text(), c.error) << g.key << ": " << c.what;
    }
  }
}

}  // namespace
