#include "lib/zve/registry_module.h"

#include <gmock/gmock.h>

#include "lib/zve/registry_no_code_module.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/upload_test_util.h"
#include "platform/stdlog/capture.h"
#include "tests/fakezve/registry.h"

namespace {

using ::testing::HasSubstr;
using zve::testutil::keep;
using zve::testutil::SentRow;
using zve::testutil::withID;
using RegistryModulesTest = zve::testutil::SecretServiceTest;
using json::Value;

// These texts are compared with the logger's whole output, so the final newline belongs to them
// and a row that expects two lines simply adds two constants together. The registry name's line
// comes before the namespace's, and a sum in the other order would fail.
const std::string kNoRegistryNameWarning =
    "[WARN] Support for using the RegistryModuleID without RegistryName is deprecated as of release 1.5.0 and may be "
    "removed in a future version. The preferred method is to include the RegistryName in RegistryModuleID.\n";
const std::string kNoNamespaceWarning =
    "[WARN] Support for using the RegistryModuleID without Namespace is deprecated as of release 1.5.0 and may be "
    "removed in a future version. The preferred method is to include the Namespace in RegistryModuleID.\n";
// Creation and update have separate lines that differ in the verb and in the method they point to.
// Keeping them as two constants lets a row catch an operation that writes the other one's line.
const std::string kCreateNoCodeWarning =
    "[WARN] Support for using the NoCode field is deprecated as of release 1.22.0 and may be removed in a future "
    "version. The preferred way to create a no-code module is with the registryNoCodeModules.Create method.\n";
const std::string kUpdateNoCodeWarning =
    "[WARN] Support for using the NoCode field is deprecated as of release 1.22.0 and may be removed in a future "
    "version. The preferred way to update a no-code module is with the registryNoCodeModules.Update method.\n";
// Expected for a registry name other than the two exact words. The delete checks give the same
// text when the name is empty, while Read takes an empty name as a case for its default.
const std::string kRegistryNameMessage = "invalid value for registry-name. It must be either \"private\" or \"public\"";

// The incomplete identity, with neither namespace nor registry name. Read and Update complete it
// with a line for each gap, CreateVersion, ReadVersion and ListCommits accept it with no change to
// their route, and the deletes by identity refuse it because they require the registry name.
const zve::RegistryModuleID I{.Organization = "org", .Name = "n", .Provider = "p"};
// The complete identity. Its namespace "ns" differs from its organization "org" on purpose of the
// path checks: Read of P must ask for private/ns/n/p, while ReadVersion of P must ask for
// private/org/n/p/version, so a mix-up of the two parts shows in the request.
const zve::RegistryModuleID P{
    .Organization = "org", .Name = "n", .Provider = "p", .Namespace = "ns", .RegistryName = zve::RegistryName("private")};

// I or P with one change.
zve::RegistryModuleID changed(zve::RegistryModuleID id, const std::function<void(zve::RegistryModuleID&)>& change) {
  // The identity came in by value, so the edit touches a copy and the shared constants stay as
  // they are for later rows.
  change(id);
  return id;
}

// The smallest answers that still decode. The request tables look at what was sent, so the record
// needs no more than a type, an ID and one attribute; the full decoding has its own test below.
const fakezve::Reply kModuleAnswer = fakezve::Document(fakezve::Resource("registry-modules", "mod-1", {{"name", "n"}}));
const fakezve::Reply kModuleVersionAnswer =
    fakezve::Document(fakezve::Resource("registry-module-versions", "modver-1", {{"version", "1.2.3"}}));
// The body of an update that changes nothing. With no setting given the whole "attributes" member
// is missing, while the "tag-bindings" relation is still written with an empty list.
const char* const kEmptyModuleUpdate = R"({"data":{"type":"registry-modules","relationships":{"tag-bindings":{"data":[]}}}})";

// A repository document with the identifiers every check asks for.
std::shared_ptr<zve::RegistryModuleVCSRepoOptions> vcsRepo(
    const std::function<void(zve::RegistryModuleVCSRepoOptions&)>& change = [](auto&) {}) {
  // A new document is made on each call, so a change made for one row can't reach another.
  // Unchanged, it passes the creation checks and goes to the plain "registry-modules" route,
  // because it names an OAuth token and no branch. The change runs last, so it can also reset a
  // value that was filled in here, as the rows for a missing identifier do.
  auto r = std::make_shared<zve::RegistryModuleVCSRepoOptions>();
  r->Identifier = "acme/net";
  r->OAuthTokenID = "ot-1";
  r->DisplayIdentifier = "acme/net";
  change(*r);
  return r;
}

// Builds test settings in which an absent argument leaves its key out of the body. Absent and
// empty are different for the pool: remote mode with no pool is accepted, but remote mode with the
// pool "" is refused, since a given pool counts even when it is empty.
std::shared_ptr<zve::RegistryModuleTestConfigOptions> moduleTestConfig(std::optional<bool> enabled,
                                                                 std::optional<std::string> mode,
                                                                 std::optional<std::string> pool) {
  auto tc = std::make_shared<zve::RegistryModuleTestConfigOptions>();
  tc->TestsEnabled = enabled;
  // The field holds a Text wrapper and not a plain string, so the mode is converted by hand, and
  // only when there is one; otherwise the field stays absent.
  if (mode) tc->AgentExecutionMode = zve::AgentExecutionMode(*mode);
  tc->AgentPoolID = std::move(pool);
  return tc;
}

// A row of the table and the standard logger's whole output during it.
struct LoggedModuleRow {
  SentRow row;
  // Compared for equality, so an empty text is a check too: it demands that the call wrote no line
  // at all.
  std::string log;
};

class ModulesTest : public RegistryModulesTest {
 protected:
  // Runs the rows one at a time, because the plain table runner knows nothing of the log and a
  // single capture around the whole table could not tell which row wrote a line.
  void RunLoggedRows(const std::vector<LoggedModuleRow>& rows) {
    for (const LoggedModuleRow& r : rows) {
      // Made before the call and destroyed at the end of the pass, so it holds the lines of this
      // row and none of its neighbours'.
      stdlog::Capture log;
      RunRows({r.row});
      EXPECT_EQ(log.str(), r.log) << r.row.what;
    }
  }
};

TEST_F(ModulesTest, IdentityReadsAndUpdatesFillTheLegacyDefaultsOnTheirOwnCopyWithALineEach) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  const zve::RegistryModuleID blankNamespace = changed(I, [](auto& id) { id.Namespace = "  "; });
  const zve::RegistryModuleID onlyPrivate = changed(I, [](auto& id) { id.RegistryName = zve::RegistryName("private"); });
  const zve::RegistryModuleID onlyNamespace = changed(I, [](auto& id) { id.Namespace = "ns"; });
  // The counterpart of the blank one: trimming decides only whether a namespace is there and does
  // not change it. The text " ns " therefore reaches the path whole, as %20ns%20.
  const zve::RegistryModuleID paddedNamespace = changed(P, [](auto& id) { id.Namespace = " ns "; });
  const zve::RegistryModuleID publicID =
      changed(I, [](auto& id) { id.Namespace = "ns", id.RegistryName = zve::RegistryName("public"); });
  // Read accepts the ID as the whole address. Update takes it as a valid identity too but builds
  // its path from the other parts, all empty here. The registry becomes "private" and the
  // namespace takes the empty organization, which gives
  // "organizations//registry-modules/private///" and both lines.
  const zve::RegistryModuleID byID{.ID = "mod-1"};
  const std::string both = kNoRegistryNameWarning + kNoNamespaceWarning;
  // A request with every group of settings except NoCode. Tags together with the branch "" pass
  // the check, since only a branch with text conflicts with tags, and the empty branch is still
  // written because it was given. The binding has an ID, so the body refers to it by type and ID
  // and its key "env" is not sent.
  zve::RegistryModuleUpdateOptions settings;
  settings.TestConfig = moduleTestConfig(true, "agent", "apool-1");
  settings.VCSRepo = std::make_shared<zve::RegistryModuleVCSRepoUpdateOptions>();
  settings.VCSRepo->Tags = true;
  settings.VCSRepo->Branch = "";
  settings.TagBindings = {std::make_shared<zve::TagBinding>(zve::TagBinding{.ID = "tb-1", .Key = "env"})};
  // The calls capture local variables by reference. That holds because the rows run before this
  // statement ends, while those variables are still alive; storing the rows for later would break
  // it.
  RunLoggedRows({
      {{"Read by ID, even without an organization: no line",
        [&] { return rm.Read({}, byID).error(); }, "GET", "registry-modules/mod-1", "", kModuleAnswer},
       ""},
      {{"Read of I: both lines, the private registry and the organization as namespace",
        [&] { return rm.Read({}, I).error(); }, "GET", "organizations/org/registry-modules/private/org/n/p", "",
        kModuleAnswer},
       both},
      {{"Read with a namespace of two spaces: alike", [&] { return rm.Read({}, blankNamespace).error(); }, "GET",
        "organizations/org/registry-modules/private/org/n/p", "", kModuleAnswer},
       both},
      {{"Read of a private identity without namespace: the namespace line",
        [&] { return rm.Read({}, onlyPrivate).error(); }, "GET",
        "organizations/org/registry-modules/private/org/n/p", "", kModuleAnswer},
       kNoNamespaceWarning},
      {{"Read without a registry name but with a namespace: the registry line",
        [&] { return rm.Read({}, onlyNamespace).error(); }, "GET",
        "organizations/org/registry-modules/private/ns/n/p", "", kModuleAnswer},
       kNoRegistryNameWarning},
      {{"Read of P: no line", [&] { return rm.Read({}, P).error(); }, "GET",
        "organizations/org/registry-modules/private/ns/n/p", "", kModuleAnswer},
       ""},
      {{"Read with a padded namespace: used as given", [&] { return rm.Read({}, paddedNamespace).error(); }, "GET",
        "organizations/org/registry-modules/private/%20ns%20/n/p", "", kModuleAnswer},
       ""},
      {{"Read of a public module: no default", [&] { return rm.Read({}, publicID).error(); }, "GET",
        "organizations/org/registry-modules/public/ns/n/p", "", kModuleAnswer},
       ""},
      {{"Update by ID only: both lines and empty segments, the bindings relation sent empty",
        [&] { return rm.Update({}, byID, {}).error(); }, "PATCH",
        "organizations//registry-modules/private///", kEmptyModuleUpdate, kModuleAnswer},
       both},
      {{"Update of P with NoCode false: the update line",
        [&] { return rm.Update({}, P, {.NoCode = false}).error(); }, "PATCH",
        "organizations/org/registry-modules/private/ns/n/p",
        R"({"data":{"type":"registry-modules","attributes":{"no-code":false},)"
        R"("relationships":{"tag-bindings":{"data":[]}}}})",
        kModuleAnswer},
       kUpdateNoCodeWarning},
      {{"Update of P with test settings, repository settings and a binding",
        [&] { return rm.Update({}, P, settings).error(); }, "PATCH",
        "organizations/org/registry-modules/private/ns/n/p",
        R"({"data":{"type":"registry-modules","attributes":{)"
        R"("test-config":{"tests-enabled":true,"agent-execution-mode":"agent","agent-pool-id":"apool-1"},)"
        R"("vcs-repo":{"branch":"","tags":true}},)"
        R"("relationships":{"tag-bindings":{"data":[{"type":"tag-bindings","id":"tb-1"}]}}}})",
        kModuleAnswer},
       ""},
      {{"Create with NoCode false: the creation line",
        [&] { return rm.Create({}, "org", {.Name = "n", .Provider = "p", .NoCode = false}).error(); }, "POST",
        "organizations/org/registry-modules",
        R"({"data":{"type":"registry-modules","attributes":{"name":"n","provider":"p","no-code":false}}})",
        kModuleAnswer},
       kCreateNoCodeWarning},
      {{"Create without NoCode, a namespace and no registry name: no line",
        [&] { return rm.Create({}, "org", {.Name = "n", .Provider = "p", .Namespace = "ns"}).error(); }, "POST",
        "organizations/org/registry-modules",
        R"({"data":{"type":"registry-modules","attributes":{"name":"n","provider":"p","namespace":"ns"}}})",
        kModuleAnswer},
       ""},
      {{"Create in the public registry",
        [&] {
          // Designated initializers must follow the order in which the fields are declared. In the
          // creation options the registry name stands before the namespace, but in
          // RegistryModuleID, as in P above, it stands after it, so a list can't be copied from
          // one to the other as it is.
          return rm.Create({}, "org",
                           {.Name = "n", .Provider = "p", .RegistryName = zve::RegistryName("public"), .Namespace = "ns"})
              .error();
        },
        "POST", "organizations/org/registry-modules",
        R"({"data":{"type":"registry-modules","attributes":{"name":"n","provider":"p","registry-name":"public",)"
        R"("namespace":"ns"}}})",
        kModuleAnswer},
       ""},
  });
  // The defaults went to the operations' own copies.
  EXPECT_EQ(I.RegistryName.value, "");
  EXPECT_EQ(I.Namespace, "");
  EXPECT_EQ(blankNamespace.Namespace, "  ");
}

// One row or more for each operation the log test leaves out, with the method, the path and query,
// and the body it must send. Several rows use odd names to show that a part is escaped inside its
// own segment or parameter and can't add another one.
TEST_F(ModulesTest, EveryOtherOperationSendsItsRequest) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  // Filled by position: the first braces are the ListOptions base, then come the fields in their
  // declared order. A field added in the middle of the struct would shift the values after it. The
  // expected query is not in this order but sorted by key, from the filters through "include" and
  // "page" to "q".
  const zve::RegistryModuleListOptions filtered{{.PageSize = 5},
                                                {zve::RegistryModuleListIncludeOpt("no-code-modules")},
                                                "net",
                                                "p",
                                                zve::RegistryName("private"),
                                                "o"};
  // Wraps a repository and optional test settings into a call for a row. Both pointers are copied
  // into the inner lambda, since the parameters are gone by the time the row runs; the service is
  // held by reference and outlives the table.
  auto vcs = [&](std::shared_ptr<zve::RegistryModuleVCSRepoOptions> r,
                 std::shared_ptr<zve::RegistryModuleTestConfigOptions> tc = nullptr) {
    return [&rm, r, tc] {
      zve::RegistryModuleCreateWithVCSConnectionOptions o;
      o.VCSRepo = r;
      o.TestConfig = tc;
      return rm.CreateWithVCSConnection({}, o).error();
    };
  };
  // What the unchanged repository document produces. The optional fields not set in it, such as
  // branch, tags and organization name, have no key here, not even a null one.
  const std::string repoBody =
      R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"ot-1",)"
      R"("display-identifier":"acme/net"}}}})";
  // This passes through ListCommits because that operation checks the organization alone; Read
  // would refuse both the name ".." and the provider "a/b". It shows the escaping by itself: ".."
  // is sent as %2E%2E and "a/b" as a%2Fb, so the path keeps its number of segments.
  const zve::RegistryModuleID dots{.Organization = "org", .Name = "..", .Provider = "a/b"};
  RunRows({
      {"CreateVersion: both attributes always written",
       [&] { return rm.CreateVersion({}, P, {.Version = "1.2.3"}).error(); }, "POST",
       "registry-modules/org/n/p/versions",
       R"({"data":{"type":"registry-module-versions","attributes":{"version":"1.2.3","commit-sha":null}}})",
       kModuleVersionAnswer},
      {"CreateVersion with two numeric parts and a leading v",
       [&] { return rm.CreateVersion({}, I, {.Version = "v1.2", .CommitSHA = "abc"}).error(); }, "POST",
       "registry-modules/org/n/p/versions",
       R"({"data":{"type":"registry-module-versions","attributes":{"version":"v1.2","commit-sha":"abc"}}})",
       kModuleVersionAnswer},
      {"CreateWithVCSConnection with an OAuth token and no branch", vcs(vcsRepo()), "POST", "registry-modules", repoBody,
       kModuleAnswer},
      {"CreateWithVCSConnection with a GitHub App installation",
       vcs(vcsRepo([](auto& r) {
         // Without an OAuth token the request goes to the organization's route, whose segment
         // comes from the repository's OrganizationName. The name is therefore needed here, and it
         // is also written in the body.
         r.OAuthTokenID.reset();
         r.GHAInstallationID = "ghain-1";
         r.OrganizationName = "org";
       })),
       "POST", "organizations/org/registry-modules/vcs",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net",)"
       R"("display-identifier":"acme/net","github-app-installation-id":"ghain-1","organization-name":"org"}}}})",
       kModuleAnswer},
      {"CreateWithVCSConnection with an OAuth token and a branch",
       vcs(vcsRepo([](auto& r) {
         // A token alone would select the plain route. The branch moves the request to the
         // organization's route although the token is still there, so the organization must be
         // given as well.
         r.Branch = "main";
         r.OrganizationName = "org";
       })),
       "POST", "organizations/org/registry-modules/vcs",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"ot-1",)"
       R"("display-identifier":"acme/net","organization-name":"org","branch":"main"}}}})",
       kModuleAnswer},
      {"CreateWithVCSConnection with a given empty branch and an organization",
       vcs(vcsRepo([](auto& r) {
         // For the route a branch that is given but empty counts as a branch, so this goes to the
         // organization's route and "branch" is written as "". The check that tests need a branch
         // reads the same value as missing.
         r.Branch = "";
         r.OrganizationName = "org";
       })),
       "POST", "organizations/org/registry-modules/vcs",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"ot-1",)"
       R"("display-identifier":"acme/net","organization-name":"org","branch":""}}}})",
       kModuleAnswer},
      {"CreateWithVCSConnection with an empty OAuth token beside an installation: the token route",
       vcs(vcsRepo([](auto& r) {
         // The empty token is read in two ways. The check for credentials takes it as missing and
         // passes only because an installation is given, while the route sees that the field is
         // present and picks "registry-modules", not the organization's route.
         r.OAuthTokenID = "";
         r.GHAInstallationID = "ghain-1";
         r.OrganizationName = "org";
       })),
       "POST", "registry-modules",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"",)"
       R"("display-identifier":"acme/net","github-app-installation-id":"ghain-1","organization-name":"org"}}}})",
       kModuleAnswer},
      {"CreateWithVCSConnection with remote tests and no pool",
       vcs(vcsRepo([](auto& r) { r.Branch = "main", r.OrganizationName = "org"; }), moduleTestConfig(true, "remote", {})),
       "POST", "organizations/org/registry-modules/vcs",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"ot-1",)"
       R"("display-identifier":"acme/net","organization-name":"org","branch":"main"},)"
       R"("test-config":{"tests-enabled":true,"agent-execution-mode":"remote"}}}})",
       kModuleAnswer},
      {"CreateWithVCSConnection with an agent pool in another mode",
       vcs(vcsRepo(), moduleTestConfig({}, "agent", "apool-1")), "POST", "registry-modules",
       R"({"data":{"type":"registry-modules","attributes":{"vcs-repo":{"identifier":"acme/net","oauth-token-id":"ot-1",)"
       R"("display-identifier":"acme/net"},"test-config":{"agent-execution-mode":"agent","agent-pool-id":"apool-1"}}}})",
       kModuleAnswer},
      {"Delete", [&] { return rm.Delete({}, "org", "n"); }, "POST", "registry-modules/actions/delete/org/n"},
      {"DeleteByName of P", [&] { return rm.DeleteByName({}, P); }, "DELETE",
       "organizations/org/registry-modules/private/ns/n"},
      {"DeleteByName needs no provider", [&] { return rm.DeleteByName({}, changed(P, [](auto& id) { id.Provider = ""; })); },
       "DELETE", "organizations/org/registry-modules/private/ns/n"},
      {"DeleteProvider of P", [&] { return rm.DeleteProvider({}, P); }, "DELETE",
       "organizations/org/registry-modules/private/ns/n/p"},
      {"DeleteVersion of P", [&] { return rm.DeleteVersion({}, P, "1.2.3"); }, "DELETE",
       "organizations/org/registry-modules/private/ns/n/p/1.2.3"},
      {"List without options", [&] { return rm.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/registry-modules", "", fakezve::ListDocument({}, {})},
      {"List with every filter",
       [&] { return rm.List({}, "org", &filtered).error(); }, "GET",
       "organizations/org/registry-modules?filter%5Borganization_name%5D=o&filter%5Bprovider%5D=p&"
       "filter%5Bregistry_name%5D=private&include=no-code-modules&page%5Bsize%5D=5&q=net",
       "", fakezve::ListDocument({}, {})},
      {"ListCommits with an empty name: the organization twice, the private registry",
       [&] { return rm.ListCommits({}, changed(I, [](auto& id) { id.Name = "", id.Namespace = "ns"; })).error(); },
       "GET", "organizations/org/registry-modules/private/org//p/commits", "", fakezve::ListDocument({}, {})},
      {"ListCommits: dots and a slash each stay in one segment",
       [&] { return rm.ListCommits({}, dots).error(); }, "GET",
       "organizations/org/registry-modules/private/org/%2E%2E/a%2Fb/commits", "", fakezve::ListDocument({}, {})},
      {"Read: a namespace \"..\" is one escaped segment",
       [&] { return rm.Read({}, changed(P, [](auto& id) { id.Namespace = ".."; })).error(); }, "GET",
       "organizations/org/registry-modules/private/%2E%2E/n/p", "", kModuleAnswer},
      {"DeleteByName: a namespace with a slash is one segment",
       [&] { return rm.DeleteByName({}, changed(P, [](auto& id) { id.Namespace = "a/b"; })); }, "DELETE",
       "organizations/org/registry-modules/private/a%2Fb/n"},
      {"ListTagBindings", [&] { return rm.ListTagBindings({}, "mod-1").error(); }, "GET",
       "registry-modules/mod-1/tag-bindings", "", fakezve::ListDocument({}, {})},
      {"ReadVersion", [&] { return rm.ReadVersion({}, I, "1.2.3").error(); }, "GET",
       "organizations/org/registry-modules/private/org/n/p/version?module_version=1.2.3", "", kModuleVersionAnswer},
      {"ReadVersion keeps a build suffix's plus", [&] { return rm.ReadVersion({}, I, "1.0.0+b").error(); }, "GET",
       "organizations/org/registry-modules/private/org/n/p/version?module_version=1.0.0%2Bb", "", kModuleVersionAnswer},
      {"ReadVersion cannot add a parameter", [&] { return rm.ReadVersion({}, I, "1&x=y").error(); }, "GET",
       "organizations/org/registry-modules/private/org/n/p/version?module_version=1%26x%3Dy", "", kModuleVersionAnswer},
  });
}

// For each of the three deletes by identity, this follows a not-found answer through to the older
// route, then a failure of that older route, and last other failures of the first route, which
// must end the call after one request.
TEST_F(ModulesTest, TheIdentityDeletesFallBackToTheOlderRouteOnlyOnNotFound) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  // Both paths are kept without the "/api/v2/" prefix, which is added where they are scripted or
  // compared.
  struct Case {
    std::string what;
    std::function<errors::Error()> call;
    std::string path;
    std::string legacy;
  };
  // The older routes know neither registry nor namespace. For P the path private/ns/n/p/1.2.3
  // turns into delete/org/n/p/1.2.3, so the namespace "ns" drops out and the organization takes
  // the lead.
  const std::vector<Case> cases = {
      {"DeleteByName", [&] { return rm.DeleteByName({}, P); }, "organizations/org/registry-modules/private/ns/n",
       "registry-modules/actions/delete/org/n"},
      {"DeleteProvider", [&] { return rm.DeleteProvider({}, P); },
       "organizations/org/registry-modules/private/ns/n/p", "registry-modules/actions/delete/org/n/p"},
      {"DeleteVersion", [&] { return rm.DeleteVersion({}, P, "1.2.3"); },
       "organizations/org/registry-modules/private/ns/n/p/1.2.3", "registry-modules/actions/delete/org/n/p/1.2.3"},
  };
  for (const Case& c : cases) {
    // Prepares the server for the pair of routes, so that the call has to go through both of them
    // to succeed. The requests recorded below prove the order: first the DELETE, then the POST
    // with no body.
    fakezve::AddLegacyModuleDelete(*svc, c.path, c.legacy);
    errors::Error err = c.call();
    EXPECT_TRUE(err.ok()) << c.what << ": " << err.Text();
    // The requests are copied before the server's record is cleared, so the checks below can still
    // read them while the next step starts counting from zero.
    auto reqs = svc->Requests();
    svc->ClearRequests();
    // An ASSERT leaves the test at once, which keeps the two index accesses below from reading
    // past the end of a shorter list.
    ASSERT_EQ(reqs.size(), 2u) << c.what;
    EXPECT_EQ(reqs[0].method + " " + reqs[0].target, "DELETE /api/v2/" + c.path) << c.what;
    EXPECT_EQ(reqs[1].method + " " + reqs[1].target, "POST /api/v2/" + c.legacy) << c.what;
    EXPECT_EQ(reqs[1].body, "") << c.what;

    // The older route's own failure is the result.
    svc->Script("POST /api/v2/" + c.legacy, {fakezve::ErrorDocument(422, {"Module is in use"})});
    // The first route still answers as it was set up above, so this text can only come from the
    // second request. The caller sees the older route's reason and not the not-found answer that
    // led there.
    EXPECT_EQ(c.call().Text(), "Module is in use") << c.what;
    EXPECT_EQ(svc->Requests().size(), 2u) << c.what;
    svc->ClearRequests();

    // Any other failure comes back at once, a text that only reads like
    // the not-found answer included.
    const std::vector<fakezve::Reply> others = {fakezve::Status(500),
                                                fakezve::ErrorDocument(422, {"resource not found"})};
    for (const fakezve::Reply& other : others) {
      svc->Script("DELETE /api/v2/" + c.path, {other});
      EXPECT_FALSE(c.call().ok()) << c.what;
      auto sent = svc->Requests();
      svc->ClearRequests();
      // One recorded request is the proof that no fallback took place. For the 422 it also shows
      // that the decision rests on the kind of error and not on its wording, since that wording
      // equals the not-found text.
      ASSERT_EQ(sent.size(), 1u) << c.what;
      EXPECT_EQ(sent[0].method, "DELETE") << c.what;
    }
  }
}

// This read leaves the API's "/api/v2/" base for "/api/registry/" and decodes a plain JSON object.
// The test first checks the public route and every decoded part, then the choice of route, and at
// the end the error texts.
TEST_F(ModulesTest, TheRegistryProtocolReadGoesToTheRegistryBaseAsPlainJSON) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  fakezve::AddRegistryProtocolModule(*svc, {.registry = "public", .ns = "ns", .name = "n", .provider = "p"});
  // No organization is set, which the other operations that take an identity would refuse unless
  // it had an ID. It works here because this read checks nothing and its path has no place for an
  // organization.
  const zve::RegistryModuleID pub{.Name = "n", .Provider = "p", .Namespace = "ns", .RegistryName = zve::RegistryName("public")};
  auto m = rm.ReadZorvathRegistryModule({}, pub, "1.0.0");
  ASSERT_TRUE(m.ok()) << m.error().Text();
  auto reqs = svc->Requests();
  svc->ClearRequests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method + " " + reqs[0].target, "GET /api/registry/public/v1/modules/ns/n/p/1.0.0");
  // The registry base gets the client's token like the API does, unlike the upload address, which
  // must not receive it.
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer T");
  EXPECT_EQ(m->ID, "ns/n/p/1.0.0");
  EXPECT_EQ(m->Owner, "zorvath-team");
  EXPECT_EQ(m->Namespace, "ns");
  EXPECT_EQ(m->Name, "n");
  EXPECT_EQ(m->Version, "1.0.0");
  EXPECT_EQ(m->Provider, "p");
  EXPECT_EQ(m->ProviderLogoURL, "/images/providers/zorvath.svg");
  EXPECT_EQ(m->Description, "A network for acme");
  EXPECT_EQ(m->Source, "https://git.acme.invalid/n");
  EXPECT_EQ(m->Tag, "v1.0.0");
  EXPECT_EQ(m->PublishedAt, "2026-12-01T10:00:00Z");
  EXPECT_EQ(m->Downloads, 1234);
  EXPECT_TRUE(m->Verified);
  EXPECT_EQ(m->Providers, std::vector<std::string>{"p"});
  // The extra parentheses are needed: the preprocessor does not treat braces as a group, so the
  // comma between the two versions would split the macro's arguments. The line above has a single
  // element and does without them.
  EXPECT_EQ(m->Versions, (std::vector<std::string>{"0.9.0", "1.0.0"}));
  EXPECT_EQ(m->Root.Name, "n");
  EXPECT_EQ(m->Root.Readme, "# n");
  EXPECT_FALSE(m->Root.Empty);
  // The size is asserted before the first element is read, here and for the lists below, because
  // indexing an empty vector is undefined behaviour.
  ASSERT_EQ(m->Root.Inputs.size(), 1u);
  EXPECT_EQ(m->Root.Inputs[0].Name, "cidr");
  EXPECT_EQ(m->Root.Inputs[0].Type, "string");
  EXPECT_EQ(m->Root.Inputs[0].Description, "The range");
  // The default arrives as text that keeps its own quotes: 13 characters, made of the 11 of the
  // range and two quote marks. A caller that wants the bare range has to take them off.
  EXPECT_EQ(m->Root.Inputs[0].Default, "\"10.0.0.0/16\"");
  EXPECT_FALSE(m->Root.Inputs[0].Required);
  ASSERT_EQ(m->Root.Outputs.size(), 1u);
  EXPECT_EQ(m->Root.Outputs[0].Description, "The network");
  ASSERT_EQ(m->Root.ProviderDependencies.size(), 1u);
  EXPECT_EQ(m->Root.ProviderDependencies[0].Source, "acme/zorvath");
  EXPECT_EQ(m->Root.ProviderDependencies[0].Version, ">= 1.0");
  ASSERT_EQ(m->Root.Resources.size(), 1u);
  EXPECT_EQ(m->Root.Resources[0].Type, "zorvath_network");

  // Any other registry name reads the private route; nothing is checked,
  // and each part stays one segment.
  fakezve::AddRegistryProtocolModule(*svc, {.ns = "ns", .name = "n", .provider = "p"});
  // Registered in escaped form because that is how the parts stand in the request's target. The
  // identity below holds ".." and "a/b" unescaped, and the read has to turn them into these two
  // segments.
  fakezve::AddRegistryProtocolModule(*svc, {.ns = "%2E%2E", .name = "a%2Fb", .provider = "p"});
  // Only the exact text "public" selects the public route. An empty name and "PUBLIC" end up on
  // the private one without an error, whereas Read refuses "PUBLIC", so a wrong registry name is
  // not reported by this operation.
  const std::vector<std::pair<zve::RegistryModuleID, std::string>> privateReads = {
      {changed(pub, [](auto& id) { id.RegistryName = zve::RegistryName("private"); }), "ns/n/p/1.0.0"},
      {changed(pub, [](auto& id) { id.RegistryName = zve::RegistryName(""); }), "ns/n/p/1.0.0"},
      {changed(pub, [](auto& id) { id.RegistryName = zve::RegistryName("PUBLIC"); }), "ns/n/p/1.0.0"},
      {{.Name = "a/b", .Provider = "p", .Namespace = ".."}, "%2E%2E/a%2Fb/p/1.0.0"},
  };
  for (const auto& read : privateReads) {
    auto got = rm.ReadZorvathRegistryModule({}, read.first, "1.0.0");
    EXPECT_TRUE(got.ok()) << read.second << ": " << got.error().Text();
    reqs = svc->Requests();
    svc->ClearRequests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/api/registry/v1/modules/" + read.second);
  }

  // A failed answer is its status alone, its error document unread.
  svc->Script("GET /api/registry/v1/modules/ns/n/p/1.0.0", {fakezve::ErrorDocument(500, {"Internal error"})});
  EXPECT_EQ(rm.ReadZorvathRegistryModule({}, P, "1.0.0").error().Text(), "error HTTP response: 500");
  svc->Script("GET /api/registry/v1/modules/ns/n/p/1.0.0", {fakezve::ErrorDocument(404, {"not found"})});
  // A 404 has no special meaning here. It gives the same form of text with its number, and not the
  // "resource not found" that the deletes by identity react to.
  EXPECT_EQ(rm.ReadZorvathRegistryModule({}, P, "1.0.0").error().Text(), "error HTTP response: 404");
}

// Each row breaks an input and names the message expected from it. Since the checks stop at the
// first failure, the messages also fix the order in which the checks run.
TEST_F(ModulesTest, ChecksRunInOrderAndSendNothing) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  using ID = zve::RegistryModuleID;
  // These builders turn an identity or a document into a call. They copy it into the lambda,
  // because the argument is a temporary that no longer exists when the row runs.
  auto read = [&](ID id) { return [&rm, id] { return rm.Read({}, id).error(); }; };
  auto byName = [&](ID id) { return [&rm, id] { return rm.DeleteByName({}, id); }; };
  auto byProvider = [&](ID id) { return [&rm, id] { return rm.DeleteProvider({}, id); }; };
  auto create = [&](zve::RegistryModuleCreateOptions o) { return [&rm, o] { return rm.Create({}, "org", o).error(); }; };
  auto version = [&](ID id, zve::RegistryModuleCreateVersionOptions o) {
    return [&rm, id, o] { return rm.CreateVersion({}, id, o).error(); };
  };
  // A missing organization is refused with the same text at two points of the repository creation,
  // so the text alone doesn't tell which one spoke. The row with the branch "" has a token too; it
  // fails because a given branch, even an empty one, selects the route that needs an organization
  // segment.
  auto vcs = [&](std::shared_ptr<zve::RegistryModuleVCSRepoOptions> r,
                 std::shared_ptr<zve::RegistryModuleTestConfigOptions> tc = nullptr) {
    return [&rm, r, tc] {
      zve::RegistryModuleCreateWithVCSConnectionOptions o;
      o.VCSRepo = r;
      o.TestConfig = tc;
      return rm.CreateWithVCSConnection({}, o).error();
    };
  };
  // The names are compared with regard to case, so "PUBLIC" is as wrong as "other" in the checks
  // below.
  const zve::RegistryName PUBLIC("PUBLIC"), pub("public"), priv("private"), other("other");
  // Rows with two faults prove the order. An empty identity lacks organization and name and
  // reports the organization. CreateVersion with the ID "a b" and no version reports the identity,
  // since a malformed ID is no shortcut and the check moves on to the missing organization. For a
  // change to the order of checks, these rows are the ones to look at; rows with a single fault
  // would still pass.
  RunRefusals({
      // The identity (valid).
      {"an ID with a space and no organization", read({.ID = "a b"}), "invalid value for organization"},
      {"no organization and no name: the organization first", read({}), "invalid value for organization"},
      {"\"..\" as organization", read(changed(I, [](ID& id) { id.Organization = ".."; })),
       "invalid value for organization"},
      {"no name", read(changed(I, [](ID& id) { id.Name = ""; })), "name is required"},
      {"a name with a slash", read(changed(I, [](ID& id) { id.Name = "a/b"; })), "invalid value for name"},
      {"\"..\" as name", read(changed(I, [](ID& id) { id.Name = ".."; })), "invalid value for name"},
      {"no provider", read(changed(I, [](ID& id) { id.Provider = ""; })), "provider is required"},
      {"a provider with a space", read(changed(I, [](ID& id) { id.Provider = "a b"; })), "invalid value for provider"},
      {"\"..\" as provider", read(changed(I, [](ID& id) { id.Provider = ".."; })), "invalid value for provider"},
      {"public without a namespace", read(changed(I, [&](ID& id) { id.RegistryName = pub; })),
       "namespace is required for public registry"},
      {"\"PUBLIC\"", read(changed(P, [&](ID& id) { id.RegistryName = PUBLIC; })), kRegistryNameMessage},
      {"another registry name", read(changed(P, [&](ID& id) { id.RegistryName = other; })), kRegistryNameMessage},
      // The delete checks: the ID is no shortcut and the registry name is required.
      {"DeleteByName by ID", byName({.ID = "mod-1"}), "invalid value for organization"},
      {"DeleteByName without a registry name", byName(I), kRegistryNameMessage},
      {"DeleteByName of a public module without a namespace", byName(changed(I, [&](ID& id) { id.RegistryName = pub; })),
       "namespace is required for public registry"},
      {"DeleteByName without a name", byName(changed(P, [](ID& id) { id.Name = ""; })), "name is required"},
      {"DeleteProvider without a registry name", byProvider(I), kRegistryNameMessage},
      {"DeleteProvider without a provider", byProvider(changed(P, [](ID& id) { id.Provider = ""; })),
       "provider is required"},
      {"DeleteProvider of \"PUBLIC\"", byProvider(changed(P, [&](ID& id) { id.RegistryName = PUBLIC; })),
       kRegistryNameMessage},
      // The create document (check 4).
      {"Create: the organization first", [&] { return rm.Create({}, "a b", {}).error(); },
       "invalid value for organization"},
      {"Create without a name", create({.Provider = "p"}), "name is required"},
      {"Create with an empty name", create({.Name = "", .Provider = "p"}), "name is required"},
      {"Create with a name holding a space", create({.Name = "a b", .Provider = "p"}), "invalid value for name"},
      {"Create without a provider", create({.Name = "n"}), "provider is required"},
      {"Create with a provider holding a slash", create({.Name = "n", .Provider = "a/b"}), "invalid value for provider"},
      {"Create public without a namespace", create({.Name = "n", .Provider = "p", .RegistryName = pub}),
       "namespace is required for public registry"},
      {"Create private with a namespace",
       create({.Name = "n", .Provider = "p", .RegistryName = priv, .Namespace = "ns"}),
       "\"Namespace\" cannot be populated when \"RegistryName\" is \"private\""},
      {"Create in another registry", create({.Name = "n", .Provider = "p", .RegistryName = other}), kRegistryNameMessage},
      // The version document (check 5).
      {"CreateVersion: the identity first", version({.ID = "a b"}, {}), "invalid value for organization"},
      {"CreateVersion without a version", version(P, {}), "version is required"},
      {"CreateVersion with an empty version", version(P, {.Version = ""}), "version is required"},
      {"CreateVersion with letters only", version(P, {.Version = "abc"}), "invalid value for version"},
      // The repository creation (checks 6, 7, the route and 8).
      {"no repository", vcs(nullptr), "vcs repo is required"},
      {"tests without a branch", vcs(vcsRepo(), moduleTestConfig(true, {}, {})), "VCS branch is required when enabling tests"},
      {"tests with an empty branch", vcs(vcsRepo([](auto& r) { r.Branch = ""; }), moduleTestConfig(true, {}, {})),
       "VCS branch is required when enabling tests"},
      {"tags with a branch", vcs(vcsRepo([](auto& r) { r.Tags = true, r.Branch = "main", r.OrganizationName = "org"; })),
       "VCS branch must be empty to enable tags"},
      {"no identifier", vcs(vcsRepo([](auto& r) { r.Identifier.reset(); })), "identifier is required"},
      {"an empty identifier", vcs(vcsRepo([](auto& r) { r.Identifier = ""; })), "identifier is required"},
      {"neither token", vcs(vcsRepo([](auto& r) { r.OAuthTokenID = ""; })),
       "either oauth token ID or github app installation ID is required"},
      {"an installation without an organization",
       vcs(vcsRepo([](auto& r) { r.OAuthTokenID.reset(), r.GHAInstallationID = "ghain-1"; })),
       "invalid value for organization"},
      {"a branch without an organization", vcs(vcsRepo([](auto& r) { r.Branch = "main"; })),
       "invalid value for organization"},
      {"no display identifier", vcs(vcsRepo([](auto& r) { r.DisplayIdentifier.reset(); })),
       "display identifier is required"},
      {"a given empty branch without an organization: the organization's route has no segment",
       vcs(vcsRepo([](auto& r) { r.Branch = ""; })), "invalid value for organization"},
      {"remote tests with an empty pool", vcs(vcsRepo(), moduleTestConfig({}, "remote", "")),
       "'remote' execution mode does not support agent pool IDs"},
      // The operations' own checks.
      {"Delete without an organization", [&] { return rm.Delete({}, "", "n"); }, "invalid value for organization"},
      {"Delete without a name", [&] { return rm.Delete({}, "org", ""); }, "name is required"},
      {"Delete with a name holding a space", [&] { return rm.Delete({}, "org", "a b"); }, "invalid value for name"},
      {"DeleteVersion: the identity first", [&] { return rm.DeleteVersion({}, changed(P, [&](ID& id) { id.RegistryName = PUBLIC; }), ""); },
       kRegistryNameMessage},
      {"DeleteVersion without a version", [&] { return rm.DeleteVersion({}, P, ""); }, "version is required"},
      {"DeleteVersion with no version text", [&] { return rm.DeleteVersion({}, P, "abc"); },
       "invalid value for version"},
      {"List", [&] { return rm.List({}, "a/b", nullptr).error(); }, "invalid value for organization"},
      {"ListCommits", [&] { return rm.ListCommits({}, {.ID = "mod-1"}).error(); }, "invalid value for organization"},
      {"ListTagBindings", [&] { return rm.ListTagBindings({}, "").error(); }, "invalid value for module ID"},
      {"ReadVersion: the identity first", [&] { return rm.ReadVersion({}, {}, "1.0.0").error(); },
       "invalid value for organization"},
      {"ReadVersion without a version", [&] { return rm.ReadVersion({}, I, "").error(); }, "version is required"},
      {"ReadVersion with a slash", [&] { return rm.ReadVersion({}, I, "a/b").error(); }, "invalid value for version"},
      {"ReadVersion with a space", [&] { return rm.ReadVersion({}, I, "1 0").error(); }, "invalid value for version"},
  });
}

// Update works in a fixed order: the identity, then the defaults with their lines, then the
// settings. A refused update can therefore already have written its lines, but not when the
// identity itself was the fault.
TEST_F(ModulesTest, UpdateChecksItsSettingsAfterTheDefaultsAndTheirLines) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  zve::RegistryModuleUpdateOptions tags;
  tags.NoCode = true;
  tags.VCSRepo = std::make_shared<zve::RegistryModuleVCSRepoUpdateOptions>();
  tags.VCSRepo->Tags = true;
  tags.VCSRepo->Branch = "main";
  // Both settings wrong: the tags are checked first.
  tags.TestConfig = moduleTestConfig({}, "remote", "apool-1");
  {
    stdlog::Capture log;
    expectRefused("tags with a branch", rm.Update({}, I, tags).error(), "VCS branch must be empty to enable tags");
    EXPECT_EQ(log.str(), kNoRegistryNameWarning + kNoNamespaceWarning + kUpdateNoCodeWarning);
  }
  // Removing the text of the branch settles the conflict with the tags, so the second fault,
  // remote mode with a pool, comes to light. With NoCode absent and the complete identity P there
  // is no reason left for a line.
  tags.VCSRepo->Branch = "";
  tags.NoCode.reset();
  {
    stdlog::Capture log;
    expectRefused("remote with a pool", rm.Update({}, P, tags).error(),
                  "'remote' execution mode does not support agent pool IDs");
    EXPECT_EQ(log.str(), "");
  }
  {
    stdlog::Capture log;
    // The settings still hold the remote fault, but the identity is checked first and its message
    // wins. It also fails before the defaults are filled in, which is why no line appears.
    expectRefused("a bad identity: no line", rm.Update({}, {.ID = "a b"}, tags).error(),
                  "invalid value for organization");
    // Creation differs from update here: its document is checked as a whole before the NoCode line
    // is written, so a missing provider keeps the log empty. Both refusals share one capture, and
    // the check below covers them together.
    expectRefused("Create: a bad document writes no line",
                  rm.Create({}, "org", {.Name = "n", .NoCode = true}).error(), "provider is required");
    EXPECT_EQ(log.str(), "");
  }
}

// Feeds full answers through the service and checks the records field by field: a module, a module
// with little in it, a version with links, a list of commits and a list of bindings.
TEST_F(ModulesTest, ModulesAndVersionsDecodeWithTheirParts) {
  // The three permissions alternate between true, false and true, and the other values differ
  // where they can, so a field decoded from a neighbour's key is likely to show.
  Value module = fakezve::Resource(
      "registry-modules", "mod-1",
      {{"name", "net"},
       {"provider", "zorvath"},
       {"registry-name", "private"},
       {"namespace", "acme"},
       {"no-code", true},
       {"permissions", Value::Object{{"can-delete", true}, {"can-resync", false}, {"can-retry", true}}},
       {"publishing-mechanism", "git_tag"},
       {"status", "setup_complete"},
       {"test-config",
        Value::Object{{"tests-enabled", true}, {"agent-execution-mode", "agent"}, {"agent-pool-id", "apool-1"}}},
       {"vcs-repo", Value::Object{{"branch", ""},
                                  {"identifier", "acme/net"},
                                  {"display-identifier", "acme/net"},
                                  {"oauth-token-id", "ot-1"},
                                  {"tags", true}}},
       {"version-statuses", Value::Array{Value::Object{{"version", "1.0.0"}, {"status", "ok"}, {"error", ""}},
                                         Value::Object{{"version", "1.1.0"},
                                                       {"status", "reg_ingress_failed"},
                                                       {"error", "no tag"}}}},
       {"created-at", "2026-12-01T10:00:00.123Z"},
       {"updated-at", "2026-12-02T11:00:00Z"}});
  module = fakezve::Relate(module, "organization", fakezve::Ref("organizations", "acme"));
  module = fakezve::Relate(module, "tag-bindings",
                           Value::Array{fakezve::Ref("tag-bindings", "tb-1"), fakezve::Ref("tag-bindings", "tb-2")});
  module = fakezve::Relate(module, "no-code-modules", Value::Array{fakezve::Ref("no-code-modules", "nc-1")});
  // Only the two bindings come with their full resources. The organization and the no-code module
  // are bare references, so their records can hold no more than what the reference itself carries.
  answer("GET /api/v2/registry-modules/mod-1",
         fakezve::Document(module, {fakezve::Resource("tag-bindings", "tb-1", {{"key", "env"}, {"value", "prod"}}),
                                    fakezve::Resource("tag-bindings", "tb-2", {{"key", "team"}})}));
  auto m = zc->RegistryModules->Read({}, {.ID = "mod-1"});
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->ID, "mod-1");
  EXPECT_EQ(m->Name, "net");
  EXPECT_EQ(m->Provider, "zorvath");
  EXPECT_EQ(m->RegistryName, zve::RegistryName("private"));
  EXPECT_EQ(m->Namespace, "acme");
  EXPECT_TRUE(m->NoCode);
  ASSERT_NE(m->Permissions, nullptr);
  EXPECT_TRUE(m->Permissions->CanDelete);
  EXPECT_FALSE(m->Permissions->CanResync);
  EXPECT_TRUE(m->Permissions->CanRetry);
  EXPECT_EQ(m->PublishingMechanism, zve::PublishingMechanism("git_tag"));
  EXPECT_EQ(m->Status, zve::RegistryModuleStatus("setup_complete"));
  ASSERT_NE(m->TestConfig, nullptr);
  EXPECT_TRUE(m->TestConfig->TestsEnabled);
  // In the answer the mode is a plain optional text, while the request's options use the
  // AgentExecutionMode wrapper. Code that copies settings from a read module into an update has to
  // convert it.
  EXPECT_EQ(m->TestConfig->AgentExecutionMode, std::optional<std::string>("agent"));
  EXPECT_EQ(m->TestConfig->AgentPoolID, std::optional<std::string>("apool-1"));
  ASSERT_NE(m->VCSRepo, nullptr);
  EXPECT_EQ(m->VCSRepo->Identifier, "acme/net");
  EXPECT_EQ(m->VCSRepo->OAuthTokenID, "ot-1");
  EXPECT_TRUE(m->VCSRepo->Tags);
  ASSERT_EQ(m->VersionStatuses.size(), 2u);
  EXPECT_EQ(m->VersionStatuses[1].Version, "1.1.0");
  EXPECT_EQ(m->VersionStatuses[1].Status, zve::RegistryModuleVersionStatus("reg_ingress_failed"));
  EXPECT_EQ(m->VersionStatuses[1].Error, "no tag");
  // The time stays the exact text of the service, milliseconds included; nothing here parses or
  // rounds it.
  EXPECT_EQ(m->CreatedAt, "2026-12-01T10:00:00.123Z");
  EXPECT_EQ(m->UpdatedAt, "2026-12-02T11:00:00Z");
  ASSERT_NE(m->Organization, nullptr);
  // No organization resource was sent along, so this name comes from the reference's identifier
  // alone. An organization is identified by its name, and the decoder puts it there.
  EXPECT_EQ(m->Organization->Name, "acme");
  ASSERT_EQ(m->TagBindings.size(), 2u);
  EXPECT_EQ(m->TagBindings[0]->Key, "env");
  EXPECT_EQ(m->TagBindings[0]->Value, "prod");
  EXPECT_EQ(m->TagBindings[1]->Key, "team");
  ASSERT_EQ(m->RegistryNoCodeModule.size(), 1u);
  EXPECT_EQ(m->RegistryNoCodeModule[0]->ID, "nc-1");

  // A test configuration without an execution mode leaves it absent.
  answer("GET /api/v2/registry-modules/mod-2",
         fakezve::Document(fakezve::Resource("registry-modules", "mod-2",
                                             {{"test-config", Value::Object{{"tests-enabled", false}}}})));
  // A module without a repository has a null VCSRepo, while missing bindings give an empty list.
  // Callers must test the pointers before use but can loop over the bindings directly.
  auto plain = zc->RegistryModules->Read({}, {.ID = "mod-2"});
  ASSERT_TRUE(plain.ok()) << plain.error().Text();
  ASSERT_NE(plain->TestConfig, nullptr);
  EXPECT_FALSE(plain->TestConfig->TestsEnabled);
  EXPECT_EQ(plain->TestConfig->AgentExecutionMode, std::nullopt);
  EXPECT_EQ(plain->TestConfig->AgentPoolID, std::nullopt);
  EXPECT_EQ(plain->VCSRepo, nullptr);
  EXPECT_TRUE(plain->TagBindings.empty());

  Value version = fakezve::Resource("registry-module-versions", "modver-1",
                                    {{"source", "zve-api"},
                                     {"status", "pending"},
                                     {"version", "1.2.3"},
                                     {"created-at", "2026-12-03T09:00:00Z"},
                                     {"updated-at", "2026-12-03T09:00:01Z"}});
  version = fakezve::Relate(version, "registry-module", fakezve::Ref("registry-modules", "mod-1"));
  // The links sit beside the attributes in the resource and not among them, so they are set on the
  // finished object. Both are expected in the record, including "self", which the upload does not
  // use.
  version.set("links", Value::Object{{"upload", "https://up.acme.invalid/modver-1?sig=s"}, {"self", "/x"}});
  answer("GET /api/v2/organizations/org/registry-modules/private/org/n/p/version", fakezve::Document(version));
  auto v = zc->RegistryModules->ReadVersion({}, I, "1.2.3");
  ASSERT_TRUE(v.ok()) << v.error().Text();
  EXPECT_EQ(v->ID, "modver-1");
  EXPECT_EQ(v->Source, "zve-api");
  EXPECT_EQ(v->Status, zve::RegistryModuleVersionStatus("pending"));
  EXPECT_EQ(v->Version, "1.2.3");
  EXPECT_EQ(v->CreatedAt, "2026-12-03T09:00:00Z");
  EXPECT_EQ(v->UpdatedAt, "2026-12-03T09:00:01Z");
  ASSERT_NE(v->RegistryModule, nullptr);
  EXPECT_EQ(v->RegistryModule->ID, "mod-1");
  ASSERT_EQ(v->Links.size(), 2u);
  // A link can hold one of several types, and a link sent as text is stored as a Value. Asking for
  // the pointer gives null for another type instead of throwing, so the next line can report it.
  const auto* upload = std::get_if<Value>(&v->Links.at("upload"));
  ASSERT_NE(upload, nullptr);
  EXPECT_EQ(upload->as_string(), "https://up.acme.invalid/modver-1?sig=s");

  // The resource type is the singular "commit", unlike the plural types of the other records in
  // this test.
  Value commit = fakezve::Resource("commit", "c-1",
                                   {{"sha", "abc123"},
                                    {"date", "2026-12-01"},
                                    {"url", "https://git.acme.invalid/c/abc123"},
                                    {"author", "ana"},
                                    {"author-avatar-url", "https://git.acme.invalid/a.png"},
                                    {"author-html-url", "https://git.acme.invalid/ana"},
                                    {"message", "Add the subnet"}});
  answer("GET /api/v2/organizations/org/registry-modules/private/org/n/p/commits",
         fakezve::ListDocument({commit}, {.current = 1, .pages = 1, .total = 1}));
  auto commits = zc->RegistryModules->ListCommits({}, I);
  ASSERT_TRUE(commits.ok()) << commits.error().Text();
  ASSERT_EQ(commits->Items.size(), 1u);
  EXPECT_EQ(commits->Items[0]->Sha, "abc123");
  EXPECT_EQ(commits->Items[0]->AuthorHTMLURL, "https://git.acme.invalid/ana");
  EXPECT_EQ(commits->Items[0]->Message, "Add the subnet");
  // The page details are a pointer, so they are checked for null before the total is read.
  ASSERT_NE(commits->Pagination, nullptr);
  EXPECT_EQ(commits->Pagination->TotalCount, 1);

  // The answer has tb-2 before tb-1, so a result sorted by ID would fail the two index checks at
  // the end.
  answer("GET /api/v2/registry-modules/mod-1/tag-bindings",
         fakezve::ListDocument({fakezve::Resource("tag-bindings", "tb-2", {{"key", "team"}}),
                                fakezve::Resource("tag-bindings", "tb-1", {{"key", "env"}, {"value", "prod"}})},
                               {.current = 1, .pages = 1, .total = 2}));
  auto bindings = zc->RegistryModules->ListTagBindings({}, "mod-1");
  ASSERT_TRUE(bindings.ok()) << bindings.error().Text();
  ASSERT_EQ(bindings->size(), 2u);
  EXPECT_EQ((*bindings)[0]->ID, "tb-2");
  EXPECT_EQ((*bindings)[1]->Value, "prod");
}

TEST_F(ModulesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::RegistryModules& rm = *zc->RegistryModules;
  // The ReadVersion row uses P but expects private/org in the path: that operation puts the
  // organization in the namespace's place and ignores the namespace "ns".
  RunErrorAnswers({
      {"Read", [&] { return rm.Read({}, {.ID = "mod-1"}).error(); }, "GET /api/v2/registry-modules/mod-1"},
      {"ReadVersion", [&] { return rm.ReadVersion({}, P, "1.2.3").error(); },
       "GET /api/v2/organizations/org/registry-modules/private/org/n/p/version"},
      {"ListTagBindings", [&] { return rm.ListTagBindings({}, "mod-1").error(); },
       "GET /api/v2/registry-modules/mod-1/tag-bindings"},
      {"Delete", [&] { return rm.Delete({}, "org", "n"); }, "POST /api/v2/registry-modules/actions/delete/org/n",
       false},
  });
  // The two-object answer keeps each title and detail.
  svc->Script("GET /api/v2/registry-modules/mod-1", {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  // An error's title and detail are joined by an empty line, and separate errors by a single
  // newline. The first error therefore gives "T1\n\nD1", and the second, which has no detail, adds
  // "\nT2".
  EXPECT_EQ(rm.Read({}, {.ID = "mod-1"}).error().Text(), "T1\n\nD1\nT2");
}

// Prepares a small module directory with one file at the top and one two levels down, so that an
// archive made without descending into subdirectories would be noticed.
class ModuleUploadTest : public zve::testutil::UploadServiceTest {
 protected:
  void SetUp() override {
    // The base class goes first, so its own preparation is complete before the directory is
    // filled.
    UploadServiceTest::SetUp();
    wd.Write("main.zv", "resource {}\n");
    wd.Write("modules/subnet/subnet.zv", "x\n");
  }
  // A version whose "upload" link holds value.
  static zve::RegistryModuleVersion versionWith(jsonapi::LinkValue value) {
    zve::RegistryModuleVersion v;
    v.ID = "modver-1";
    // Accepts any kind of link value, a link object or a number included, so the same helper
    // builds both the usable versions and the refused ones.
    v.Links["upload"] = std::move(value);
    return v;
  }
};

TEST_F(ModuleUploadTest, UploadPutsThePackedDirectoryToTheVersionsLink) {
  // The address has a query of its own, and the upload has to carry it over to the PUT unchanged.
  const std::string url = foreign->UploadURL("/up/modver-1") + "?sig=s";
  errors::Error err = zc->RegistryModules->Upload({}, versionWith(Value(url)), wd.Path().string());
  ASSERT_TRUE(err.ok()) << err.Text();
  auto puts = foreign->RequestsTo("/up/modver-1");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  EXPECT_EQ(puts[0].query, "sig=s");
  // The link leads to another server than the API, so the client's token must not go along with
  // the archive.
  EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  // The listing gets its path inside the same directory, but only after the upload has finished,
  // so nothing created there can end up in the archive under test.
  const std::string names = zve::testutil::tarListing(puts[0].body, (wd.Path() / "out.tar.gz").string());
  EXPECT_THAT(names, HasSubstr("main.zv"));
  EXPECT_THAT(names, HasSubstr("modules/subnet/subnet.zv"));
  // The upload takes its address from the version record it was given and must not ask the API
  // again for it.
  EXPECT_TRUE(svc->Requests().empty());
}

// No directory is involved: the archive comes as a string, becomes the request's raw body, and has
// to arrive unchanged.
TEST_F(ModuleUploadTest, UploadTarGzipSendsTheArchiveAsItIs) {
  zve::testutil::ExpectArchiveSentAsIs(*svc, *foreign, [&](const std::string& url, const std::string& archive) {
    return zc->RegistryModules->UploadTarGzip({}, url, archive);
  });
}

TEST_F(ModuleUploadTest, UploadNeedsATextLinkBeforeItLooksAtTheDirectory) {
  // A directory that does not exist makes the order visible. If the packer looked at the path
  // first, its own message would appear in place of the one about the link.
  const std::string missing = (wd.Path() / "missing").string();
  const std::string noLink = "provided RegistryModuleVersion does not contain an upload link";
  zve::RegistryModuleVersion none;
  none.Links["self"] = Value("/api/v2/registry-module-versions/modver-1");
  struct Case {
    std::string what;
    zve::RegistryModuleVersion version;
  };
  // A link counts only when it is a text. Even a link object with a proper address is refused, as
  // are a number and a null, with the same message as for a version that has no links.
  const std::vector<Case> cases = {
      {"no links", zve::RegistryModuleVersion{}},
      {"another link only", none},
      {"a link object", versionWith(jsonapi::Link{.Href = foreign->UploadURL("/up/modver-1"), .Meta = {}})},
      {"a number", versionWith(Value(7))},
      {"null", versionWith(Value())},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(zc->RegistryModules->Upload({}, c.version, missing).Text(), noLink) << c.what;
  }
  // With a link the packer's own failures follow.
  const zve::RegistryModuleVersion linked = versionWith(Value(foreign->UploadURL("/up/modver-1")));
  // The link is now usable, so the call moves on to the packer. A missing path and a path that
  // names a file fail with different messages.
  EXPECT_THAT(zc->RegistryModules->Upload({}, linked, missing).Text(),
              HasSubstr("failed to find files under the path"));
  EXPECT_EQ(zc->RegistryModules->Upload({}, linked, (wd.Path() / "main.zv").string()).Text(),
            "path needs to be an existing directory");
  // Packing comes before sending, so a directory that can't be packed leaves no half-finished
  // upload on the other server.
  EXPECT_TRUE(foreign->Requests().empty());
  EXPECT_TRUE(svc->Requests().empty());
}

// The query of an upload address holds the signature that grants the upload. Error texts often end
// up in logs, so this query must not be part of them, whether the server answers with a failure or
// the connection breaks.
TEST_F(ModuleUploadTest, AFailedPutGivesItsErrorWithoutTheLinksQuery) {
  const std::string url = foreign->UploadURL("/up/modver-1") + "?sig=secret-signature";
  const std::vector<std::pair<std::string, fakezve::Reply>> answers = {
      {"a 500", fakezve::Status(500)},
      {"a 503", fakezve::Status(503)},
      {"a reset connection", fakezve::Reset()},
  };
  for (const auto& a : answers) {
    // Scripted again on every pass because each pass tests another reply, and the record is
    // cleared at its end so that the final check starts from nothing.
    foreign->Script("PUT /up/modver-1", {a.second});
    errors::Error err = zc->RegistryModules->Upload({}, versionWith(Value(url)), wd.Path().string());
    ASSERT_FALSE(err.ok()) << a.first;
    EXPECT_THAT(err.Text(), ::testing::Not(HasSubstr("secret-signature"))) << a.first;
    foreign->ClearRequests();
  }
  // With both records empty from here on, the two checks at the end speak only of the two refused
  // addresses below.
  svc->ClearRequests();
  // A link that is no web address is refused before anything is sent.
  errors::Error err = zc->RegistryModules->Upload({}, versionWith(Value("file:///etc/passwd")), wd.Path().string());
  // The directory is a valid one here, so the failure can only come from the address. Its scheme
  // is named in the message, and the file is not opened as an upload target.
  EXPECT_THAT(err.Text(), HasSubstr("unsupported protocol scheme"));
  // An empty link is a text: there is no message of its own, the upload
  // refuses it as an address.
  err = zc->RegistryModules->Upload({}, versionWith(Value("")), wd.Path().string());
  // An empty text passes the test for a text link, so the message about a missing link does not
  // appear; the refusal comes one step later, when the address is used.
  EXPECT_THAT(err.Text(), HasSubstr("specified URL was not valid"));
  EXPECT_TRUE(foreign->Requests().empty());
  EXPECT_TRUE(svc->Requests().empty());
}

}  // namespace
