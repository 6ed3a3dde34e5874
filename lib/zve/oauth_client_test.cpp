/*
 * Drives the OAuth client service against a fake server and compares requests, refusals and
 * decoded answers with literal expectations. Most tests are tables: a row holds a label, a lambda
 * that makes one call, and what that call should send or report, and the fixture's Run helpers go
 * through the rows. The create tests start from one valid document and change it, so an outcome
 * can be traced to the change. The rest cover decoding an answer with included resources, error
 * answers, and keeping secrets out of errors and logs.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent_pool.h"
#include "lib/zve/oauth_client.h"
#include "lib/zve/oauth_token.h"
#include "lib/zve/project.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::SentRow;
using zve::testutil::withID;
using OAuthClientsTest = zve::testutil::SecretServiceTest;

using SharedProjects = std::vector<std::shared_ptr<zve::Project>>;

// The smallest answer that decodes as a client. The tests that use it look at the request or the
// error, not at the record.
const fakezve::Reply oauthClientDoc = fakezve::Document(fakezve::Resource("oauth-clients", "oc-1", {{"name", "vcs"}}));

// A create document that passes every check, for provider.
zve::OAuthClientCreateOptions githubClient(std::string provider = "github") {
  // Name and the other fields stay unset. The token is present because "github" is not one of the
  // providers that may go without it.
  return {.APIURL = "https://api.vcs.example",
          .HTTPURL = "https://vcs.example",
          .OAuthToken = "vcs-token-1",
          .ServiceProvider = zve::ServiceProviderType(std::move(provider))};
}

// Pins the exact method, path, query and body of the operations other than the two project
// changes. Bodies are compared as text, so the order of fields in the codec records matters too.
TEST_F(OAuthClientsTest, EveryOperationSendsItsRequest) {
  zve::OAuthClients& clients = *zc->OAuthClients;
  // The provider has to be "ado_server" because this document also sets a private key, which the
  // create checks refuse for other providers.
  zve::OAuthClientCreateOptions full = githubClient("ado_server");
  full.Name = "vcs";
  full.Key = "key-1";
  full.PrivateKey = "private-key-1";
  full.Secret = "secret-1";
  full.RSAPublicKey = "rsa-1";
  full.Projects = {withID<zve::Project>("prj-1")};
  full.AgentPool = withID<zve::AgentPool>("apool-1");
  // False rather than true on purpose: the expected body contains "organization-scoped":false,
  // which shows that omitempty drops an absent value and not a false one.
  full.OrganizationScoped = false;
  zve::OAuthClientListOptions paged;
  paged.PageNumber = 3;
  // The two includes become one query value joined by a comma, which is escaped as %2C.
  paged.Include = {"oauth_tokens", "projects"};
  // The outer braces fill the struct and the inner ones its Include list.
  const zve::OAuthClientReadOptions include{{"projects"}};
  zve::OAuthClientUpdateOptions update{.Name = "vcs-2", .OrganizationScoped = true};
  update.AgentPool = withID<zve::AgentPool>("apool-2");
  // The .error() calls reduce the typed results to a plain error, so that every row's lambda has
  // the same return type. The first Create row shows an unset name going out as null, while the
  // last row shows an update with nothing set sending only the type.
  RunRows({
      {"Create for github with a token", [&] { return clients.Create({}, "org", githubClient()).error(); }, "POST",
       "organizations/org/oauth-clients",
       R"({"data":{"type":"oauth-clients","attributes":{"name":null,"api-url":"https://api.vcs.example",)"
       R"("http-url":"https://vcs.example","oauth-token-string":"vcs-token-1","service-provider":"github"}}})",
       oauthClientDoc},
      {"Create with every field", [&] { return clients.Create({}, "org", full).error(); }, "POST",
       "organizations/org/oauth-clients",
       R"({"data":{"type":"oauth-clients","attributes":{"name":"vcs","api-url":"https://api.vcs.example",)"
       R"("http-url":"https://vcs.example","key":"key-1","oauth-token-string":"vcs-token-1",)"
       R"("private-key":"private-key-1","secret":"secret-1","rsa-public-key":"rsa-1",)"
       R"("service-provider":"ado_server","organization-scoped":false},)"
       R"("relationships":{"projects":{"data":[{"type":"projects","id":"prj-1"}]},)"
       R"("agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}}}}})",
       oauthClientDoc},
      {"Delete", [&] { return clients.Delete({}, "oc-1"); }, "DELETE", "oauth-clients/oc-1"},
      {"List without options", [&] { return clients.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/oauth-clients", "", fakezve::ListDocument({}, {})},
      {"List with a page and two includes", [&] { return clients.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/oauth-clients?include=oauth_tokens%2Cprojects&page%5Bnumber%5D=3", "",
       fakezve::ListDocument({}, {})},
      {"Read: no query", [&] { return clients.Read({}, "oc-1").error(); }, "GET", "oauth-clients/oc-1", "", oauthClientDoc},
      {"ReadWithOptions", [&] { return clients.ReadWithOptions({}, "oc-1", &include).error(); }, "GET",
       "oauth-clients/oc-1?include=projects", "", oauthClientDoc},
      {"Update", [&] { return clients.Update({}, "oc-1", update).error(); }, "PATCH", "oauth-clients/oc-1",
       R"({"data":{"type":"oauth-clients","attributes":{"name":"vcs-2","organization-scoped":true},)"
       R"("relationships":{"agent-pool":{"data":{"type":"agent-pools","id":"apool-2"}}}}})",
       oauthClientDoc},
      {"Update with nothing set", [&] { return clients.Update({}, "oc-1", {}).error(); }, "PATCH",
       "oauth-clients/oc-1", R"({"data":{"type":"oauth-clients"}})", oauthClientDoc},
  });
}

// Adding and removing send the same body to the same path and differ only in the HTTP method.
TEST_F(OAuthClientsTest, ProjectsAreSharedWithTheCallersListAsTheDocument) {
  // The name is set so that the expected body can show whole project records being written,
  // attributes included, where a create document sends its projects by type and ID alone.
  auto project = [](std::string id, std::string name) {
    auto p = withID<zve::Project>(std::move(id));
    p->Name = std::move(name);
    return p;
  };
  // prj-2 comes before prj-1, so a body that sorted the entries would not match.
  const SharedProjects two = {project("prj-2", "shop"), project("prj-1", "web")};
  // Each entry is written as the codec writes a project record.
  auto entry = [](const std::string& id, const std::string& name) {
    // Only id and name vary. The fields left unset are written as well, as empty strings, false,
    // null or an empty list, so a change to the project record's tags changes this text.
    return R"({"type":"projects","id":")" + id +
           R"(","attributes":{"default-execution-mode":"","description":"","is-unified":false,"name":")" + name +
           R"(","setting-overwrites":null},"relationships":{"default-agent-pool":{"data":null},)"
           R"("effective-tag-bindings":{"data":[]},"organization":{"data":null}}})";
  };
  // The entries sit directly in the data array, with nothing around them for the options struct.
  const std::string body = R"({"data":[)" + entry("prj-2", "shop") + "," + entry("prj-1", "web") + "]}";
  RunRows({
      {"AddProjects", [&] { return zc->OAuthClients->AddProjects({}, "oc-1", {.Projects = two}); }, "POST",
       "oauth-clients/oc-1/relationships/projects", body},
      {"RemoveProjects: a DELETE with a body",
       [&] { return zc->OAuthClients->RemoveProjects({}, "oc-1", {.Projects = two}); }, "DELETE",
       "oauth-clients/oc-1/relationships/projects", body},
  });
}

// Goes through OAuthClientCreateOptions::valid by way of Create, covering each message and the
// provider spellings that switch the token and key rules.
TEST_F(OAuthClientsTest, TheCreateChecksDependOnTheProvider) {
  zve::OAuthClients& clients = *zc->OAuthClients;
  // Starts from a document that passes and applies one change, so a refusal can only come from
  // that change. The rows' generic lambdas fit because std::function calls them with the options
  // type.
  auto with = [](std::function<void(zve::OAuthClientCreateOptions&)> change) {
    zve::OAuthClientCreateOptions o = githubClient();
    change(o);
    return o;
  };
  // One create document and the outcome expected for it; what labels the case when an expectation
  // fails.
  struct Case {
    std::string what;
    zve::OAuthClientCreateOptions options;
    std::string message;  // empty: passes the checks and is sent
  };
  const std::string tokenRequired = "OAuth token is required";
  const std::string keyRefused = "private Key can only be present with Azure DevOps Server service provider";
  // The first row has every fault up to the token at once and must still report the API URL, which
  // pins the order of the checks. The last row shows that an empty private key is treated as
  // absent.
  const std::vector<Case> cases = {
      {"an empty API URL with every later field missing", zve::OAuthClientCreateOptions{.APIURL = ""},
       "API URL is required"},
      {"no API URL", with([](auto& o) { o.APIURL.reset(); }), "API URL is required"},
      {"no HTTP URL", with([](auto& o) { o.HTTPURL.reset(); }), "HTTP URL is required"},
      {"an empty HTTP URL", with([](auto& o) { o.HTTPURL = ""; }), "HTTP URL is required"},
      {"no provider", with([](auto& o) { o.ServiceProvider.reset(); }), "service provider is required"},
      {"no token", with([](auto& o) { o.OAuthToken.reset(); }), tokenRequired},
      {"an empty token", with([](auto& o) { o.OAuthToken = ""; }), tokenRequired},
      {"Bitbucket_Server without a token", with([](auto& o) {
         // Clearing the token is what makes the provider's spelling matter, as a document with a
         // token would pass whatever the case of the letters.
         o.OAuthToken.reset();
         o.ServiceProvider = zve::ServiceProviderType("Bitbucket_Server");
       }),
       tokenRequired},
      {"an empty provider without a token", with([](auto& o) {
         // An empty provider is still a present one, so it gets past the "service provider is
         // required" check and fails on the token instead.
         o.OAuthToken.reset();
         o.ServiceProvider = zve::ServiceProviderType("");
       }),
       tokenRequired},
      {"a private key for github", with([](auto& o) { o.PrivateKey = "pk"; }), keyRefused},
      {"a private key for bitbucket_data_center with a token", with([](auto& o) {
         // The token from githubClient stays in place. This provider may go without a token, but
         // that exemption does not extend to the private key.
         o.PrivateKey = "pk";
         o.ServiceProvider = zve::ServiceProviderType("bitbucket_data_center");
       }),
       keyRefused},
      {"a private key for ADO_SERVER", with([](auto& o) {
         // Upper case does not match "ado_server", so the key is refused.
         o.PrivateKey = "pk";
         o.ServiceProvider = zve::ServiceProviderType("ADO_SERVER");
       }),
       keyRefused},
      {"bitbucket_server without a token", with([](auto& o) {
         // The exact lower-case name lifts the token requirement, so this document is sent.
         o.OAuthToken.reset();
         o.ServiceProvider = zve::ServiceProviderType("bitbucket_server");
       }),
       ""},
      {"bitbucket_data_center without a token", with([](auto& o) {
         // The second of the two names that need no token.
         o.OAuthToken.reset();
         o.ServiceProvider = zve::ServiceProviderType("bitbucket_data_center");
       }),
       ""},
      {"a private key for ado_server", with([](auto& o) {
         // The one provider text that accepts a private key; the token is still there, as it must
         // be.
         o.PrivateKey = "pk";
         o.ServiceProvider = zve::ServiceProviderType("ado_server");
       }),
       ""},
      {"an empty private key for github", with([](auto& o) { o.PrivateKey = ""; }), ""},
  };
  // Set once and used by each case that passes the checks.
  answer("POST /api/v2/organizations/org/oauth-clients", oauthClientDoc);
  for (const Case& c : cases) {
    errors::Error err = clients.Create({}, "org", c.options).error();
    if (c.message.empty()) {
      EXPECT_TRUE(err.ok()) << c.what << ": " << err.Text();
      // Exactly one request must have gone out for this case. The list is cleared afterwards,
      // since otherwise the next accepted case would count two.
      EXPECT_EQ(svc->Requests().size(), 1u) << c.what;
      svc->ClearRequests();
    } else {
      expectRefused(c.what, err, c.message);
    }
  }
}

// Covers the identifier and project list checks across the service, with calls that must fail
// before any request is made.
TEST_F(OAuthClientsTest, ChecksRunInOrderAndSendNothing) {
  zve::OAuthClients& clients = *zc->OAuthClients;
  const std::string badID = "invalid value for OAuth client ID";
  // Rows with two faults pin the order: "a b" with no list and ".." with an empty list must both
  // report the ID. With the valid "oc-1", {} leaves Projects absent and SharedProjects{} makes it
  // present but empty, which gives two different messages.
  RunRefusals({
      {"Create: the organization first", [&] { return clients.Create({}, "a/b", {}).error(); },
       "invalid value for organization"},
      {"List", [&] { return clients.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"AddProjects: the ID before the list", [&] { return clients.AddProjects({}, "a b", {}); }, badID},
      {"AddProjects without a list", [&] { return clients.AddProjects({}, "oc-1", {}); }, "project is required"},
      {"AddProjects with an empty list", [&] { return clients.AddProjects({}, "oc-1", {.Projects = SharedProjects{}}); },
       "must provide at least one project"},
      {"RemoveProjects: the ID before the list", [&] { return clients.RemoveProjects({}, "..", {.Projects = SharedProjects{}}); },
       badID},
      {"RemoveProjects without a list", [&] { return clients.RemoveProjects({}, "oc-1", {}); }, "project is required"},
      {"RemoveProjects with an empty list",
       [&] { return clients.RemoveProjects({}, "oc-1", {.Projects = SharedProjects{}}); }, "must provide at least one project"},
      {"Delete", [&] { return clients.Delete({}, ""); }, badID},
      {"Read", [&] { return clients.Read({}, "a/b").error(); }, badID},
      {"ReadWithOptions", [&] { return clients.ReadWithOptions({}, " ", nullptr).error(); }, badID},
      {"Update", [&] { return clients.Update({}, "a/b", {}).error(); }, badID},
  });
}

// Reads one answer with every attribute set or null, and checks how relations are joined with the
// included resources.
TEST_F(OAuthClientsTest, AClientAnswerHoldsItsIncludedTokensPoolAndProjects) {
  // The null name is there to show that it decodes as an absent optional and not as an empty
  // string.
  json::Value oc = fakezve::Resource("oauth-clients", "oc-1",
                                     {{"api-url", "https://api.vcs.example"},
                                      {"callback-url", "https://zve.example/auth/cb"},
                                      {"connect-path", "/auth/connect"},
                                      {"created-at", "2024-05-01T10:00:00Z"},
                                      {"http-url", "https://vcs.example"},
                                      {"key", "key-1"},
                                      {"rsa-public-key", "ssh-rsa AAAA"},
                                      {"name", nullptr},
                                      {"secret", "secret-1"},
                                      {"service-provider", "gitlab_hosted"},
                                      {"service-provider-display-name", "GitLab"},
                                      {"organization-scoped", true}});
  // Relations carry only a type and an ID; attributes such as a pool's name have to come from the
  // included resources below.
  oc = fakezve::Relate(oc, "organization", fakezve::Ref("organizations", "acme"));
  oc = fakezve::Relate(oc, "oauth-tokens", json::Value(json::Value::Array{fakezve::Ref("oauth-tokens", "ot-1")}));
  oc = fakezve::Relate(oc, "agent-pool", fakezve::Ref("agent-pools", "apool-1"));
  // Two projects are referenced but only prj-2 is included below, so one answer exercises both the
  // filled and the bare case.
  oc = fakezve::Relate(oc, "projects",
                       json::Value(json::Value::Array{fakezve::Ref("projects", "prj-1"), fakezve::Ref("projects", "prj-2")}));
  answer("GET /api/v2/oauth-clients/oc-1",
         fakezve::Document(oc, {fakezve::Resource("oauth-tokens", "ot-1", {{"uid", "u-1"}, {"has-ssh-key", true}}),
                                fakezve::Resource("agent-pools", "apool-1", {{"name", "pool"}}),
                                fakezve::Resource("projects", "prj-2", {{"name", "shop"}})}));
  auto got = zc->OAuthClients->Read({}, "oc-1");
  // Stops the test here on failure, because the lines below read through the result.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->APIURL, "https://api.vcs.example");
  EXPECT_EQ(got->CallbackURL, "https://zve.example/auth/cb");
  EXPECT_EQ(got->ConnectPath, "/auth/connect");
  EXPECT_EQ(got->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(got->HTTPURL, "https://vcs.example");
  EXPECT_EQ(got->Key, "key-1");
  EXPECT_EQ(got->RSAPublicKey, "ssh-rsa AAAA");
  EXPECT_FALSE(got->Name.has_value());
  EXPECT_EQ(got->Secret, "secret-1");
  // A provider that the create checks do not mention comes back with its text unchanged.
  EXPECT_EQ(got->ServiceProvider, zve::ServiceProviderType("gitlab_hosted"));
  EXPECT_EQ(got->ServiceProviderName, "GitLab");
  EXPECT_EQ(got->OrganizationScoped, std::optional<bool>(true));
  // A null pointer must end the test before the next line reads through it.
  ASSERT_NE(got->Organization, nullptr);
  // No organization is included, so the name can only come from the reference: its ID "acme" lands
  // in Name.
  EXPECT_EQ(got->Organization->Name, "acme");
  // Checked with ASSERT because indexing an empty vector would be undefined behaviour.
  ASSERT_EQ(got->OAuthTokens.size(), 1u);
  EXPECT_EQ(got->OAuthTokens[0]->UID, "u-1");
  EXPECT_TRUE(got->OAuthTokens[0]->HasSSHKey);
  ASSERT_NE(got->AgentPool, nullptr);
  EXPECT_EQ(got->AgentPool->Name, "pool");
  ASSERT_EQ(got->Projects.size(), 2u);
  // The order follows the relation, not the included list: prj-1 is first although only prj-2 was
  // included.
  EXPECT_EQ(got->Projects[0]->ID, "prj-1");
  // With nothing included for prj-1, the project exists with its ID and its other fields at their
  // defaults.
  EXPECT_EQ(got->Projects[0]->Name, "");
  EXPECT_EQ(got->Projects[1]->Name, "shop");
}

// One row for a call that decodes a record and one for a call that returns only an error, so both
// forms of send are covered.
TEST_F(OAuthClientsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Create", [&] { return zc->OAuthClients->Create({}, "org", githubClient()).error(); },
       "POST /api/v2/organizations/org/oauth-clients"},
      {"AddProjects",
       [&] { return zc->OAuthClients->AddProjects({}, "oc-1", {.Projects = SharedProjects{withID<zve::Project>("prj-1")}}); },
       "POST /api/v2/oauth-clients/oc-1/relationships/projects", false},
  });
}

// Plants recognizable values in the secret fields, first in requests and then in answers, and has
// the fixture look for them where they must not appear.
TEST_F(OAuthClientsTest, TheSecretsNeverShowInAnErrorOrALogLine) {
  // Uses "ado_server" so that the document with a private key passes the create checks and really
  // reaches the server.
  auto withSecret = [](std::function<void(zve::OAuthClientCreateOptions&)> change) {
    zve::OAuthClientCreateOptions o = githubClient("ado_server");
    change(o);
    return o;
  };
  // Three different texts, so that a match points to the field it came from.
  const std::string secret = "zvs-client-secret-5e1b7c";
  const std::string token = "zvs-provider-token-9a3d2f";
  const std::string key = "zvs-private-key-4c8e6b";
  // Each document carries just one of the planted values.
  const auto bySecret = withSecret([&](auto& o) { o.Secret = secret; });
  const auto byToken = withSecret([&](auto& o) { o.OAuthToken = token; });
  const auto byKey = withSecret([&](auto& o) { o.PrivateKey = key; });
  const std::string create = "POST /api/v2/organizations/org/oauth-clients";
  // Each row ends with the route that is called and the value to look for. Update has no private
  // key row because its options have no such field.
  RunSecrets({
      {"Create with a secret", [&] { return zc->OAuthClients->Create({}, "org", bySecret).error(); }, create, secret},
      {"Create with a provider token", [&] { return zc->OAuthClients->Create({}, "org", byToken).error(); }, create,
       token},
      {"Create with a private key", [&] { return zc->OAuthClients->Create({}, "org", byKey).error(); }, create, key},
      {"Update with a secret", [&] { return zc->OAuthClients->Update({}, "oc-1", {.Secret = secret}).error(); },
       "PATCH /api/v2/oauth-clients/oc-1", secret},
      {"Update with a provider token",
       [&] { return zc->OAuthClients->Update({}, "oc-1", {.OAuthToken = token}).error(); },
       "PATCH /api/v2/oauth-clients/oc-1", token},
  });
  // Narrows a client result to its Secret, passing an error through untouched, so that Read and
  // Create fit the same row type.
  auto secretOf = [](errors::Result<zve::OAuthClient> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Secret;
  };
  // Here the secret arrives in the answer's "secret" attribute. The Create row sends
  // githubClient(), which sets no secret, so the value can only have come from the answer.
  RunAnswerSecrets({
      {"Read", [&] { return secretOf(zc->OAuthClients->Read({}, "oc-1")); }, "GET /api/v2/oauth-clients/oc-1",
       "oauth-clients", "secret", secret},
      {"Create", [&] { return secretOf(zc->OAuthClients->Create({}, "org", githubClient())); }, create, "oauth-clients",
       "secret", secret},
  });
}

}  // namespace
