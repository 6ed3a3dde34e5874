// One body over the three tool release services: each member has the same
// operations and checks on its own path, resource type and messages.
#include <gmock/gmock.h>

#include "lib/zve/admin_opa_version.h"
#include "lib/zve/admin_pellix_version.h"
#include "lib/zve/admin_zorvath_version.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::SecretServiceTest;

// What the tests need to know of one member.
template <class K>
struct ToolVersionMember;

// The primary template is only declared, so a kind without a specialisation like this one fails to
// compile. The six members are what the shared tests read through M.
template <>
struct ToolVersionMember<zve::AdminZorvathVersionKind> {
  static constexpr const char* path = "admin/zorvath-versions";
  static constexpr const char* type = "zorvath-versions";
  static constexpr const char* badID = "invalid value for zorvath version ID";
  static constexpr const char* emptyOptions = "version, URL and sha is required for AdminZorvathVersionCreateOptions";
  // An optional Version given empty counts as set.
  static constexpr bool optionalTexts = true;
  // Hands back a reference into the client's Admin member, so it is valid only while the client
  // lives.
  static zve::AdminZorvathVersions& of(const zve::Client& c) { return *c.Admin.ZorvathVersions; }
  // The record spells this field Sha, while the two other records spell it SHA. The shared
  // decoding test reads the digest through this function so that it need not know which.
  static const std::string& digest(const zve::AdminZorvathVersion& r) { return r.Sha; }
};

template <>
struct ToolVersionMember<zve::AdminOPAVersionKind> {
  static constexpr const char* path = "admin/opa-versions";
  static constexpr const char* type = "opa-versions";
  static constexpr const char* badID = "invalid value for OPA version ID";
  static constexpr const char* emptyOptions = "version, URL and sha is required for AdminOPAVersionCreateOptions";
  // With false, options holding only an empty Version count as nothing set and get emptyOptions.
  // With true the same options get as far as "version is required".
  static constexpr bool optionalTexts = false;
  static zve::AdminOPAVersions& of(const zve::Client& c) { return *c.Admin.OPAVersions; }
  static const std::string& digest(const zve::AdminOPAVersion& r) { return r.SHA; }
};

template <>
struct ToolVersionMember<zve::AdminPellixVersionKind> {
  static constexpr const char* path = "admin/pellix-versions";
  static constexpr const char* type = "pellix-versions";
  static constexpr const char* badID = "invalid value for Pellix version ID";
  static constexpr const char* emptyOptions = "version, URL and sha is required for AdminPellixVersionCreateOptions";
  static constexpr bool optionalTexts = false;
  static zve::AdminPellixVersions& of(const zve::Client& c) { return *c.Admin.PellixVersions; }
  static const std::string& digest(const zve::AdminPellixVersion& r) { return r.SHA; }
};

// Fixture run once per kind. K supplies the option types and the digest's member pointer, M the
// expected path, type and messages. The base supplies the client and the helpers that run rows of
// calls.
template <class K>
class AdminToolVersionsTest : public SecretServiceTest {
 protected:
  using M = ToolVersionMember<K>;
  using Create = typename K::CreateOptions;

  zve::AdminToolVersionService<K>& service() { return M::of(*zc); }
  // Gives the path as the request rows expect it, without the "/api/v2/" that the routes passed to
  // answer() begin with. For OPA, at("/tool-1") is "admin/opa-versions/tool-1".
  std::string at(const std::string& rest = "") { return std::string(M::path) + rest; }
  // The smallest answer the calls returning a release can decode. Its type has to be the member's
  // own, since another type is refused, as the last test shows.
  fakezve::Reply release() { return fakezve::Document(fakezve::Resource(M::type, "tool-1", {{"version", "1.9.0"}})); }
  // A version with a download URL and its digest.
  static Create withURL(const char* url, const char* digest) {
    Create o;
    o.Version = "1.9.0";
    o.URL = url;
    // K::digest is a pointer to member, so this one line fills the field whatever the kind's
    // options call it. The qualifier also keeps it apart from the parameter digest.
    o.*K::digest = digest;
    return o;
  }
  // Leaves URL and digest unset, so the list alone decides whether there is a valid download. An
  // empty list therefore ends in the download error.
  static Create withArchs(std::vector<zve::ToolVersionArchitecture> archs) {
    Create o;
    o.Version = "1.9.0";
    o.Archs = std::move(archs);
    return o;
  }
  // Copies the options into the closure, since callers pass temporaries that are gone by the time
  // the row runs. The fixture itself is captured by pointer, so the closure must not outlive the
  // test.
  std::function<errors::Error()> create(Create o) {
    return [this, o] { return service().Create({}, o).error(); };
  }
};

using ToolVersionMembers = ::testing::Types<zve::AdminZorvathVersionKind, zve::AdminOPAVersionKind, zve::AdminPellixVersionKind>;
// Every TYPED_TEST below runs once for each kind in this list. A new kind needs an entry here and
// a ToolVersionMember specialisation.
TYPED_TEST_SUITE(AdminToolVersionsTest, ToolVersionMembers);

// An entry that passes all the arch checks. The refusal test copies it and spoils one field per
// copy, so each refusal has a single cause.
const zve::ToolVersionArchitecture armArchive{.URL = "https://releases.acme.io/t_arm64.zip", .Sha = "c0ffee", .OS = "linux",
                                       .Arch = "arm64"};

TYPED_TEST(AdminToolVersionsTest, EveryOperationSendsItsRequest) {
  using M = typename TestFixture::M;
  // Held as a std::string because the expected bodies join it to raw literals with +, which does
  // not compile for two character pointers.
  const std::string type = M::type;
  // The inner braces fill the paging part, then "1.9" is the exact version filter and "1." the
  // search text. The expected query has its keys in alphabetical order and its brackets
  // percent-encoded.
  typename TypeParam::ListOptions filtered{{.PageSize = 20}, "1.9", "1."};
  typename TypeParam::UpdateOptions update;
  // False and the empty text are given on purpose: both must appear in the body. An update with
  // nothing set sends only the type, without an attributes object.
  update.Enabled = false;
  update.DeprecatedReason = "";
  // Each row holds a name, the call, then the expected method, path and body, and the answer to
  // serve. Delete leaves out the last two.
  this->RunRows({
      {"Create with a URL and its digest", this->create(this->withURL("https://releases.acme.io/t.zip", "c0ffee")),
       "POST", this->at(),
       R"({"data":{"type":")" + type +
           R"(","attributes":{"version":"1.9.0","url":"https://releases.acme.io/t.zip","sha":"c0ffee"}}})",
       this->release()},
      {"Create with one arch and no release URL", this->create(this->withArchs({armArchive})), "POST", this->at(),
       R"({"data":{"type":")" + type +
           R"(","attributes":{"version":"1.9.0","archs":[{"url":"https://releases.acme.io/t_arm64.zip",)"
           R"("sha":"c0ffee","os":"linux","arch":"arm64"}]}}})",
       this->release()},
      {"Delete", [&] { return this->service().Delete({}, "tool-1"); }, "DELETE", this->at("/tool-1")},
      {"List without options", [&] { return this->service().List({}, nullptr).error(); }, "GET", this->at(), "",
       fakezve::ListDocument({}, {})},
      {"List with both filters", [&] { return this->service().List({}, &filtered).error(); }, "GET",
       this->at("?filter%5Bversion%5D=1.9&page%5Bsize%5D=20&search%5Bversion%5D=1."), "",
       fakezve::ListDocument({}, {})},
      {"Read", [&] { return this->service().Read({}, "tool-1").error(); }, "GET", this->at("/tool-1"), "",
       this->release()},
      {"Update with nothing set", [&] { return this->service().Update({}, "tool-1", {}).error(); }, "PATCH",
       this->at("/tool-1"), R"({"data":{"type":")" + type + R"("}})", this->release()},
      {"Update with given empty values", [&] { return this->service().Update({}, "tool-1", update).error(); },
       "PATCH", this->at("/tool-1"),
       R"({"data":{"type":")" + type + R"(","attributes":{"enabled":false,"deprecated-reason":""}}})",
       this->release()},
  });
}

// Three checks follow one another: whether anything is set, then the version, then the download.
// Each row passes the checks before the one it names, so its message shows where the chain
// stopped.
TYPED_TEST(AdminToolVersionsTest, TheCreateChecksRunInOrderAndSendNothing) {
  using M = typename TestFixture::M;
  using Create = typename TestFixture::Create;
  // One message covers every download fault: a URL without a digest, no archs at all, or a bad
  // entry in the list.
  const std::string download = "valid archs or url and sha are required";
  Create official;
  // A given false counts as set, so this passes the first check and stops at the version.
  official.Official = false;
  Create emptyVersion;
  emptyVersion.Version = "";
  Create urlOnly = this->withURL("https://releases.acme.io/t.zip", "");
  // In these copies "Linux" and "x86" test the accepted values, and the two others test that an
  // entry needs both its URL and its digest.
  auto capitalOS = armArchive, x86 = armArchive, noSha = armArchive, noURL = armArchive;
  capitalOS.OS = "Linux";
  x86.Arch = "x86";
  noSha.Sha = "";
  noURL.URL = "";
  Create badBesideURL = this->withURL("https://releases.acme.io/t.zip", "c0ffee");
  // The bad entry stands second, so the check must go through the whole list, and the good URL and
  // digest beside it must not rescue it.
  badBesideURL.Archs = {armArchive, x86};
  // The last three rows try an empty ID, a lone dot and an ID with a slash. Each would change the
  // meaning of the path the ID is put into.
  this->RunRefusals({
      {"nothing set", this->create({}), M::emptyOptions},
      {"only Official", this->create(official), "version is required"},
      {"only an empty version", this->create(emptyVersion), M::optionalTexts ? "version is required" : M::emptyOptions},
      {"a URL without its digest", this->create(urlOnly), download},
      {"a version without a URL, and an empty arch list that counts as none", this->create(this->withArchs({})),
       download},
      {"an OS with a capital letter", this->create(this->withArchs({capitalOS})), download},
      {"another arch", this->create(this->withArchs({x86})), download},
      {"an arch without its digest", this->create(this->withArchs({noSha})), download},
      {"an arch without its URL", this->create(this->withArchs({noURL})), download},
      {"one bad arch beside a good URL and digest", this->create(badBesideURL), download},
      {"Delete", [&] { return this->service().Delete({}, ""); }, M::badID},
      {"Read", [&] { return this->service().Read({}, ".").error(); }, M::badID},
      {"Update", [&] { return this->service().Update({}, "a/b", {}).error(); }, M::badID},
  });
  // With a list the release's own URL and digest do not matter.
  Create good = this->withURL("https://releases.acme.io/t.zip", "");
  // The same URL without a digest was refused above as urlOnly; two valid entries now carry it
  // through. The second also shows that amd64 is accepted beside arm64.
  good.Archs = {armArchive, {.URL = "https://releases.acme.io/t_amd64.zip", .Sha = "beef", .OS = "linux", .Arch = "amd64"}};
  this->answer(std::string("POST /api/v2/") + M::path, this->release());
  auto made = this->service().Create({}, good);
  EXPECT_TRUE(made.ok()) << made.error().Text();
}

TYPED_TEST(AdminToolVersionsTest, AReleaseDecodesWithItsArchs) {
  using M = typename TestFixture::M;
  json::Value::Array archs = {
      json::Value::Object{{"url", "https://releases.acme.io/t_amd64.zip"}, {"sha", "beef"}, {"os", "linux"},
                          {"arch", "amd64"}},
      json::Value::Object{{"url", "https://releases.acme.io/t_arm64.zip"}, {"sha", "c0ffee"}, {"os", "linux"},
                          {"arch", "arm64"}},
  };
  this->answer(std::string("GET /api/v2/") + M::path + "/tool-1",
               fakezve::Document(fakezve::Resource(M::type, "tool-1",
                                                   {{"version", "1.9.0"},
                                                    {"url", "https://releases.acme.io/t.zip"},
                                                    {"sha", "f00d"},
                                                    {"deprecated", true},
                                                    {"deprecated-reason", "superseded"},
                                                    {"official", true},
                                                    {"enabled", true},
                                                    {"beta", true},
                                                    {"usage", 7},
                                                    {"created-at", "2024-05-01T10:00:00Z"},
                                                    {"archs", archs}})));
  auto r = this->service().Read({}, "tool-1");
  // Stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->ID, "tool-1");
  EXPECT_EQ(r->Version, "1.9.0");
  EXPECT_EQ(r->URL, "https://releases.acme.io/t.zip");
  // The release's digest differs from "beef" and "c0ffee" in its archs, so a mix-up between the
  // two levels would show.
  EXPECT_EQ(M::digest(*r), "f00d");
  // All four flags are true in the answer, so one that was not decoded and stayed false fails
  // here.
  EXPECT_TRUE(r->Deprecated && r->Official && r->Enabled && r->Beta);
  EXPECT_EQ(r->DeprecatedReason, "superseded");
  EXPECT_EQ(r->Usage, 7);
  EXPECT_EQ(r->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  // Asserted rather than expected, since the following lines index both entries. They also check
  // that the answer's order is kept.
  ASSERT_EQ(r->Archs.size(), 2u);
  EXPECT_EQ(r->Archs[0].Arch, "amd64");
  EXPECT_EQ(r->Archs[1].URL, "https://releases.acme.io/t_arm64.zip");
  EXPECT_EQ(r->Archs[1].Sha, "c0ffee");
  EXPECT_EQ(r->Archs[1].OS, "linux");
}

TYPED_TEST(AdminToolVersionsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  using M = typename TestFixture::M;
  const std::string route = std::string("GET /api/v2/") + M::path + "/tool-1";
  this->RunErrorAnswers({{"Read", [&] { return this->service().Read({}, "tool-1").error(); }, route}});
  // The ID is right but the type is "runs", so decoding must fail although the request succeeded.
  // For OPA the text ends in: but "opa-versions" does not match.
  this->answer(route, fakezve::Document(fakezve::Resource("runs", "tool-1")));
  EXPECT_EQ(this->service().Read({}, "tool-1").error().Text(),
            std::string(R"(Trying to Unmarshal an object of type "runs", but ")") + M::type + R"(" does not match)");
}

}  // namespace
