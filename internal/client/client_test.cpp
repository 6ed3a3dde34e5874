/*
 * Checks the service client against fake HTTP services that record what they receive and answer
 * from stored resources, handlers or scripted replies. The first tests go through NewZVEClient, to
 * pin what happens with no token, with a token and with a refused address. The later ones build a
 * ZVEClient directly in a fixture, and the fixtures for fetch, upload and state download extend
 * that one. A typical test prepares the fake, clears its request log, runs one operation and then
 * compares both the result and the requests sent. The clearing matters, because many checks count
 * requests, and leftovers from the preparation would be counted too.
 */
#include "internal/client/client.h"

#include <gmock/gmock.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "internal/client/client_mock_test_util.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/env.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The whole message is compared, not a part of it, so a change of wording in ErrTokenNotSet has to
// be made here as well. The adjacent literals join into one string that ends in `zorvath login`.
const std::string kTokenText =
    "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run `zorvath "
    "login`";

// The table calls each operation of the interface but IsMocked. Nothing ties it to client.h, so an
// operation added there has to be added here by hand to be covered.
TEST(NewZVEClient, WithoutTokenEveryOperationFailsAndNothingIsSent) {
  // Keeps a ZVE_ADDRESS set in the environment of whoever runs the tests from taking part in the
  // choice of address.
  testutil::ScopedEnv noAddress("ZVE_ADDRESS", std::nullopt);
  // The fake really runs and its address is handed to the client, so a request sent by mistake
  // would be recorded. With a dead address, the empty log at the end would prove nothing.
  auto svc = fakezve::Service::Start({.token = "T"});
  ASSERT_TRUE(svc.ok());
  auto made = client::NewZVEClient({}, (*svc)->URL(), "app.example", "");
  ASSERT_TRUE(made.ok());
  client::Client& c = **made;
  io::Buffer out;
  const context::Context ctx;
  // Each lambda reduces its operation to an errors::Error, so operations that return a Result and
  // those that return a bare Error can share one loop. They capture by reference and must run
  // while c, ctx and out are alive.
  const std::vector<std::pair<std::string, std::function<errors::Error()>>> calls = {
      {"ApproveAllPlansForDeploymentGroup", [&] { return c.ApproveAllPlansForDeploymentGroup(ctx, "g"); }},
      {"ApproveAllPlansForDeploymentRun", [&] { return c.ApproveAllPlansForDeploymentRun(ctx, "r"); }},
      {"CancelDeploymentRun", [&] { return c.CancelDeploymentRun(ctx, "r"); }},
      {"CreateStack", [&] { return c.CreateStack(ctx, {.Name = "s"}).error(); }},
      {"DownloadCurrentWorkspaceState", [&] { return c.DownloadCurrentWorkspaceState(ctx, "ws-1", out); }},
      {"FetchStackConfiguration", [&] { return c.FetchStackConfiguration(ctx, "st").error(); }},
      {"GetDeploymentRun", [&] { return c.GetDeploymentRun(ctx, "r").error(); }},
      {"GetDeploymentStep", [&] { return c.GetDeploymentStep(ctx, "s").error(); }},
      {"GetDeploymentStepArtifacts", [&] { return c.GetDeploymentStepArtifacts(ctx, "s", "a").error(); }},
      {"GetProjectByName", [&] { return c.GetProjectByName(ctx, "p", "o").error(); }},
      {"GetStackById", [&] { return c.GetStackById(ctx, "st").error(); }},
      {"GetStackByName", [&] { return c.GetStackByName(ctx, "o", "p", "s").error(); }},
      {"GetStackConfiguration", [&] { return c.GetStackConfiguration(ctx, "c").error(); }},
      {"GetStackConfigurationDiagnosticsSummary",
       [&] { return c.GetStackConfigurationDiagnosticsSummary(ctx, "c").error(); }},
      {"GetStackConfigurationWithIngress", [&] { return c.GetStackConfigurationWithIngress(ctx, "c").error(); }},
      {"GetStackDeploymentGroup", [&] { return c.GetStackDeploymentGroup(ctx, "g").error(); }},
      {"GetStackDeploymentGroupByName", [&] { return c.GetStackDeploymentGroupByName(ctx, "c", "g").error(); }},
      {"GetWorkspaceWithCurrentRun", [&] { return c.GetWorkspaceWithCurrentRun(ctx, "ws-1").error(); }},
      {"ListDeploymentGroups", [&] { return c.ListDeploymentGroups(ctx, "c", 1, 20).error(); }},
      {"ListDeploymentRuns", [&] { return c.ListDeploymentRuns(ctx, "g", 1, 20).error(); }},
      {"ListDeploymentSteps", [&] { return c.ListDeploymentSteps(ctx, "r", 1).error(); }},
      {"ListStackConfigurationDiagnostics",
       [&] { return c.ListStackConfigurationDiagnostics(ctx, "c", 1, 20).error(); }},
      {"ListStackConfigurations", [&] { return c.ListStackConfigurations(ctx, "st", 1, 20).error(); }},
      {"ListStackDeploymentStepDiagnostics",
       [&] { return c.ListStackDeploymentStepDiagnostics(ctx, "s").error(); }},
      {"ListStacks", [&] { return c.ListStacks(ctx, "o", "p", 1, 20).error(); }},
      {"ListWorkspaceVariables", [&] { return c.ListWorkspaceVariables(ctx, "ws-1").error(); }},
      {"RerunDeploymentGroup", [&] { return c.RerunDeploymentGroup(ctx, "g", {"d"}); }},
      {"UploadStackConfiguration", [&] { return c.UploadStackConfiguration(ctx, "st", true, ".").error(); }},
  };
  for (const auto& [name, call] : calls) {
    errors::Error err = call();
    // An operation that succeeds shows up as "<ok>" in the mismatch, and the name says which one
    // it was.
    EXPECT_EQ(err.ok() ? "<ok>" : err.Text(), kTokenText) << name;
  }
  EXPECT_FALSE(c.IsMocked());
  // Checked last, so it covers the construction of the client as well as the calls in the table.
  EXPECT_TRUE((*svc)->Requests().empty());
}

TEST(NewZVEClient, WithATokenOnePingCarriesIt) {
  testutil::ScopedEnv noAddress("ZVE_ADDRESS", std::nullopt);
  auto svc = fakezve::Service::Start({.token = "secret-token"});
  ASSERT_TRUE(svc.ok());
  auto c = client::NewZVEClient({}, (*svc)->URL(), "app.example", "secret-token");
  ASSERT_TRUE(c.ok()) << c.error().Text();
  // NewZVEClient returns the interface, which has neither API nor DisplayHostname, hence the cast
  // to the concrete class.
  auto zc = std::dynamic_pointer_cast<client::ZVEClient>(*c);
  ASSERT_NE(zc->API(), nullptr);
  EXPECT_EQ(zc->DisplayHostname(), "app.example");
  auto reqs = (*svc)->Requests();
  // Exactly one request is expected, the probe made during construction, since no operation has
  // been called yet. The ASSERT also guards the access to reqs[0] below.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].path, "/api/v2/ping");
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer secret-token");
}

// The address is plain http to a host that isn't loopback. The text is compared whole to show that
// NewZVEClient adds no prefix of its own to the API client's error.
TEST(NewZVEClient, AFailedProbeIsTheError) {
  testutil::ScopedEnv noAddress("ZVE_ADDRESS", std::nullopt);
  auto c = client::NewZVEClient({}, "http://zv.example.com", "", "secret-token");
  ASSERT_FALSE(c.ok());
  EXPECT_EQ(c.error().Text(), "invalid address: plain http is only allowed to a loopback host");
}

// A ZVEClient over the fake, on the fake clock, with a second fake as the
// foreign host of upload and download addresses.
class ZVEClientTest : public zve::testutil::UploadServiceTest {
 protected:
  // The base SetUp has to run first, since it provides zc. The client is built by its constructor
  // rather than by NewZVEClient, and the tests below rely on both literals: "app.example" appears
  // in the run URLs and "T" in the download's Authorization header.
  void SetUp() override {
    UploadServiceTest::SetUp();
    c = std::make_shared<client::ZVEClient>(zc, "app.example", "T");
  }

  // The query of the i-th request to path.
  url::Values query(const std::string& path, size_t i) {
    // A missing request or an unreadable query gives empty Values, so a comparison with an
    // expected value fails instead of reading past the end. A check that a key is absent would
    // pass on such a result, so tests that make one assert the number of requests first.
    auto reqs = svc->RequestsTo(path);
    if (i >= reqs.size()) return {};
    auto q = url::ParseQuery(reqs[i].query);
    return q.ok() ? *q : url::Values();
  }

  // Adds n stacks to project prj-1, with the one named last at the end. For example, n = 3 with
  // "web-" and "web-x" gives web-0, web-1 and web-x, the last with id st-x. With n = 1 the loop
  // doesn't run and only last is added.
  void addStacks(int n, const std::string& prefix, const std::string& last) {
    for (int i = 0; i < n - 1; i++) {
      svc->AddResource("organizations/org/stacks",
                       fakezve::StackResource({.id = "st-" + std::to_string(i), .name = prefix + std::to_string(i),
                                               .project = "prj-1"}));
    }
    svc->AddResource("organizations/org/stacks", fakezve::StackResource({.id = "st-x", .name = last, .project = "prj-1"}));
  }

  std::shared_ptr<client::ZVEClient> c;
};

TEST_F(ZVEClientTest, GetStackByNameReadsPageAfterPageUntilAnExactMatch) {
  addStacks(200, "web-", "web");  // 10 pages of 20, every one a near miss but the last
  addStacks(1, "", "web");        // another project's stack of the same name is filtered out
  auto s = c->GetStackByName({}, "org", "prj-1", "web");
  ASSERT_TRUE(s.ok()) << s.error().Text();
  EXPECT_EQ((*s)->Id, "st-x");
  EXPECT_EQ((*s)->Name, "web");
  // The exact name is the 200th stack, and at 20 to a page that is the end of page 10. Fewer
  // requests would mean that a near miss such as web-0 was accepted.
  ASSERT_EQ(svc->RequestsTo("/api/v2/organizations/org/stacks").size(), 10u);
  for (size_t i = 0; i < 10; i++) {
    url::Values q = query("/api/v2/organizations/org/stacks", i);
    EXPECT_EQ(q.Get("page[number]"), std::to_string(i + 1));
    EXPECT_EQ(q.Get("search[name]"), "web");
    EXPECT_EQ(q.Get("filter[project][id]"), "prj-1");
    // GetStackByName leaves the page size to the service, so the parameter must be absent rather
    // than sent as 0.
    EXPECT_FALSE(q.Has("page[size]"));
  }
}

TEST_F(ZVEClientTest, GetStackByNameStopsAtTheLastPageHoweverItIsTold) {
  struct row {
    std::string what;
    fakezve::ListShape shape;
    std::string name;
    size_t gets;
    std::string error;  // empty: found
  };
  // The first two rows use the fake's ordinary list. The other two remove the paging record or
  // announce zero pages, and both must count as a single page, neither as an error nor as a reason
  // to ask again.
  const std::vector<row> rows = {
      {"one page", {}, "web", 1, ""},
      {"letter case differs", {}, "Web", 1, "stack 'Web' not found in organization 'org' and project 'prj-1'"},
      {"no paging record", {.pagination = false}, "api", 1,
       "stack 'api' not found in organization 'org' and project 'prj-1'"},
      {"zero pages", {.zeroPages = true}, "api", 1, "stack 'api' not found in organization 'org' and project 'prj-1'"},
  };
  addStacks(1, "", "web");
  for (const auto& r : rows) {
    // The shape stays in force until it is set again, so each row sets its own, the default {}
    // included. The log is cleared to count the requests of this row alone.
    svc->SetListShape("organizations/org/stacks", r.shape);
    svc->ClearRequests();
    auto s = c->GetStackByName({}, "org", "prj-1", r.name);
    // Success is mapped to an empty string, which is how a row says that the stack is to be found.
    EXPECT_EQ(s.ok() ? std::string() : s.error().Text(), r.error) << r.what;
    EXPECT_EQ(svc->Requests().size(), r.gets) << r.what;
  }
}

// A service that announces a next page after every page, or names the page
// just read as the next one, ends every search: at the first empty page,
// or at once.
TEST_F(ZVEClientTest, EveryPagedSearchEndsOnAServiceThatPagesWithoutEnd) {
  addStacks(3, "web-", "web-x");  // near misses of "web" on page 1
  // A near miss again: the project search must have something on page 1 to reject, or it would end
  // there on an empty page and the endless case would make one request instead of two.
  svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-1", "web-old", "org"));
  for (int i = 1; i <= 3; i++) {
    svc->AddResource("workspaces/ws-1/vars", fakezve::Resource("vars", "var-" + std::to_string(i)));
  }
  struct search {
    std::string collection;
    std::function<std::string()> run;  // the error, or the count gathered
  };
  const std::vector<search> searches = {
      {"organizations/org/stacks",
       [&] {
         auto s = c->GetStackByName({}, "org", "prj-1", "web");
         return s.ok() ? std::string("found") : s.error().Text();
       }},
      {"organizations/org/projects",
       [&] {
         auto p = c->GetProjectByName({}, "web", "org");
         return p.ok() ? std::string("found") : p.error().Text();
       }},
      {"workspaces/ws-1/vars",
       [&] {
         auto v = c->ListWorkspaceVariables({}, "ws-1");
         return v.ok() ? std::to_string(v->size()) : v.error().Text();
       }},
  };
  // Matched to searches by position, so the two lists must keep the same order. The "3" is the
  // number of variables gathered, which also shows that no page was added twice.
  const std::vector<std::string> results = {"stack 'web' not found in organization 'org' and project 'prj-1'",
                                            "project 'web' not found in organization 'org'", "3"};
  for (size_t i = 0; i < searches.size(); i++) {
    const std::string path = "/api/v2/" + searches[i].collection;
    // With endless paging, page 1 holds entries and page 2 is empty, which makes two requests.
    // When the next page named is the one just read, the search must stop after the first.
    for (auto [next, gets] : {std::pair{fakezve::NextPage::endless, 2u}, std::pair{fakezve::NextPage::same, 1u}}) {
      svc->SetListShape(searches[i].collection, {.next = next});
      svc->ClearRequests();
      EXPECT_EQ(searches[i].run(), results[i]) << path;
      EXPECT_EQ(svc->RequestsTo(path).size(), gets) << path << (next == fakezve::NextPage::same ? " (same)" : "");
    }
  }
}

TEST_F(ZVEClientTest, APagedSearchThatFailsLaterReturnsOnlyTheError) {
  // Replaces the fake's own listing. Pages 1 and 2 each hold one near miss, so the search goes on
  // until page 3 fails.
  svc->Handle("GET /api/v2/organizations/org/stacks", [](const fakezve::Request& r) {
    auto q = url::ParseQuery(r.query);
    if (q.ok() && q->Get("page[number]") == "3") return fakezve::ErrorDocument(500, {"boom"});
    json::Value page = json::Value::MakeArray();
    page.push_back(fakezve::StackResource({.id = "st-p", .name = "web-p", .project = "prj-1"}));
    json::Value doc = json::Value::MakeObject();
    doc.set("data", std::move(page));
    // The record says current-page 1 of 5 on every page served and names no next page. Page 3 is
    // still to be reached by the third request, so the search can't rely on current-page to find
    // its place.
    auto parsed = json::Parse(R"({"pagination":{"current-page":1,"total-pages":5,"total-count":5}})");
    doc.set("meta", *parsed);
    return zve::testutil::doc(*json::Marshal(doc));
  });
  auto s = c->GetStackByName({}, "org", "prj-1", "web");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "failed to get stack: boom");
  // Three requests, one for each of pages 1 to 3. A retry of the failed page would make it four.
  EXPECT_EQ(svc->Requests().size(), 3u);
}

TEST_F(ZVEClientTest, GetProjectByNameMatchesExactlyAndNamesTheOrganization) {
  // The near miss is added first, so a search that took the first project listed would return
  // prj-1.
  svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-1", "web-old", "org"));
  svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-2", "web", "org"));
  auto p = c->GetProjectByName({}, "web", "org");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ((*p)->Id, "prj-2");
  EXPECT_EQ(query("/api/v2/organizations/org/projects", 0).Get("filter[names]"), "web");
  // Differs from the stored name only in letter case, which must not count as a match.
  auto missing = c->GetProjectByName({}, "WEB", "org");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "project 'WEB' not found in organization 'org'");
}

// Fixture for fetching and uploading a configuration. Its setup holds what the run URL needs
// besides the stack: a project that belongs to organization acme, and a configuration to point to.
// Each test adds its own stack, with or without VCS.
class FetchTest : public ZVEClientTest {
 protected:
  void SetUp() override {
    ZVEClientTest::SetUp();
    svc->AddResource("organizations/acme/projects", fakezve::ProjectResource("prj-1", "web", "acme"));
    svc->AddResource("stacks/st-1/stack-configurations", fakezve::ConfigurationResource("stc-2", "pending", 2));
  }
  // An empty latest stands for a stack without a latest configuration. The log is cleared at the
  // end, so a test that calls this first sees only the requests of the operation it checks.
  void addStack(bool vcs, std::string latest = "stc-2", std::string project = "prj-1") {
    svc->AddResource("organizations/acme/stacks", fakezve::StackResource({.id = "st-1",
                                                                          .name = "web",
                                                                          .project = project,
                                                                          .vcs = vcs,
                                                                          .latestConfiguration = latest}));
    // The answer to the fetch carries neither a project nor a latest configuration. The client
    // therefore has to read the stack again to learn which configuration is the new one.
    svc->Handle("POST /api/v2/stacks/st-1/fetch-latest-from-vcs", [](const fakezve::Request&) {
      return fakezve::Document(fakezve::StackResource({.id = "st-1", .name = "web"}));
    });
    svc->ClearRequests();
  }
  // Gives the requests in order as "METHOD path", without the query, for comparing a whole
  // exchange at once.
  std::vector<std::string> sent() {
    std::vector<std::string> out;
    for (const auto& r : svc->Requests()) out.push_back(r.method + " " + r.path);
    return out;
  }
};

TEST_F(FetchTest, WithoutVCSTheStackAndProjectAreReadAndNothingIsFetched) {
  addStack(false);
  auto r = c->FetchStackConfiguration({}, "st-1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "VCS connection is required to fetch stack configuration for stack 'st-1'");
  // The project is read before the VCS check fails, so two reads are expected. The missing POST is
  // what shows that no fetch was started.
  EXPECT_THAT(sent(), ::testing::ElementsAre("GET /api/v2/stacks/st-1", "GET /api/v2/projects/prj-1"));
}

TEST_F(FetchTest, WithVCSItFetchesRereadsAndGivesTheRunURL) {
  addStack(true);
  auto r = c->FetchStackConfiguration({}, "st-1");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->Configuration->Id, "stc-2");
  // The organization in the address, acme, comes from the project that was read, since the caller
  // passes only the stack id.
  EXPECT_EQ(r->RunURL, "https://app.example/app/acme/projects/prj-1/stacks/st-1/configurations/stc-2");
  // The order is part of the check: the stack is read a second time after the POST, because the
  // latest configuration may have changed with the fetch.
  EXPECT_THAT(sent(), ::testing::ElementsAre("GET /api/v2/stacks/st-1", "GET /api/v2/projects/prj-1",
                                             "POST /api/v2/stacks/st-1/fetch-latest-from-vcs",
                                             "GET /api/v2/stacks/st-1", "GET /api/v2/stack-configurations/stc-2"));
}

TEST_F(FetchTest, MissingRelationsFailWhereTheyAreRead) {
  // The stack has VCS and a project, so the operation gets as far as looking for the latest
  // configuration and fails there.
  addStack(true, /*latest=*/"");
  auto r = c->FetchStackConfiguration({}, "st-1");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "failed to get stack configuration: stack 'st-1' has no latest configuration");

  svc->AddResource("organizations/acme/stacks", fakezve::StackResource({.id = "st-0", .name = "x", .vcs = true}));
  // Drops the requests of the first half, so that the list at the end holds only those for st-0.
  svc->ClearRequests();
  auto fetch = c->FetchStackConfiguration({}, "st-0");
  ASSERT_FALSE(fetch.ok());
  EXPECT_EQ(fetch.error().Text(), "failed to get project: stack 'st-0' has no project");
  // The upload is speculative because a non-speculative one to this VCS stack would be refused for
  // that reason, and the missing project would never be reached.
  auto upload = c->UploadStackConfiguration({}, "st-0", true, wd.Path().string());
  ASSERT_FALSE(upload.ok());
  EXPECT_EQ(upload.error().Text(), "failed to get project: stack 'st-0' has no project");
  // One read of the stack for each operation. Both stop before asking for a project, since there
  // is no id to ask with.
  EXPECT_THAT(sent(), ::testing::ElementsAre("GET /api/v2/stacks/st-0", "GET /api/v2/stacks/st-0"));
}

TEST_F(FetchTest, UploadRefusesANonSpeculativeVCSUploadAndOtherwiseSendsSpeculative) {
  addStack(true);
  auto refused = c->UploadStackConfiguration({}, "st-1", false, wd.Path().string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().Text(),
            "cannot manually upload non-speculative configuration to stack `st-1` with VCS repository configured");
  // Only the stack has been read: the refusal comes before the project is looked up and before a
  // configuration is created.
  EXPECT_EQ(svc->Requests().size(), 1u);

  wd.Write("main.zvcomponent.vexl", "component \"a\" {}\n");
  svc->Handle("POST /api/v2/stacks/st-1/stack-configurations", [](const fakezve::Request&) {
    return fakezve::Document(fakezve::ConfigurationResource("stc-3", "pending", 3), 201);
  });
  // The upload address is on the second fake, so the test can see what the client sends to a host
  // other than the API's.
  const std::string upload = foreign->UploadURL("/upload/stc-3");
  svc->Handle("GET /api/v2/stack-configurations/stc-3/upload-url", [upload](const fakezve::Request&) {
    return httpserver::JSON(R"({"data":{"source-upload-url":")" + upload + R"("}})");
  });
  for (bool speculative : {true, false}) {
    // Speculative uploads to a VCS stack go; a stack without VCS takes both.
    if (!speculative) {
      svc->AddResource("organizations/acme/stacks",
                       fakezve::StackResource({.id = "st-2", .name = "api", .project = "prj-1"}));
      svc->Handle("POST /api/v2/stacks/st-2/stack-configurations", [](const fakezve::Request&) {
        return fakezve::Document(fakezve::ConfigurationResource("stc-3", "pending", 3), 201);
      });
    }
    // Both logs are cleared for each pass, since the two passes use the same upload path and each
    // expects exactly one request to it.
    svc->ClearRequests();
    foreign->ClearRequests();
    const std::string stack = speculative ? "st-1" : "st-2";
    // Starts as an error, so that the ASSERT below fails if the lambda never assigns a result.
    errors::Result<client::ConfigurationRun> r = errors::New("not run");
    // The fixture's client is on a fake clock, where a wait inside the call ends only when the
    // clock is moved. runAdvancing takes care of that while the call is running.
    runAdvancing([&] { r = c->UploadStackConfiguration({}, stack, speculative, wd.Path().string()); }, 1s);
    ASSERT_TRUE(r.ok()) << r.error().Text();
    EXPECT_EQ(r->RunURL, "https://app.example/app/acme/projects/prj-1/stacks/" + stack + "/configurations/stc-3");
    auto posts = svc->RequestsTo("/api/v2/stacks/" + stack + "/stack-configurations");
    ASSERT_EQ(posts.size(), 1u);
    auto body = json::Parse(posts[0].body);
    ASSERT_TRUE(body.ok()) << posts[0].body;
    // Each level of the body is checked for null, so a body of another shape fails the assertion
    // and prints itself instead of crashing the test.
    const json::Value* attrs = body->find("data") ? body->find("data")->find("attributes") : nullptr;
    ASSERT_NE(attrs, nullptr) << posts[0].body;
    ASSERT_NE(attrs->find("speculative"), nullptr) << posts[0].body;
    EXPECT_EQ(attrs->find("speculative")->as_bool(), speculative);
    auto puts = foreign->RequestsTo("/upload/stc-3");
    ASSERT_EQ(puts.size(), 1u);
    // The archive goes to a foreign host, which must not receive the API token.
    EXPECT_FALSE(puts[0].HasHeader("Authorization"));
  }
}

TEST_F(ZVEClientTest, IdentifiersAreEscapedAsOneSegment) {
  // Each of the four marks would change the address if sent as it is: the slash would split the
  // segment and the question mark would start a query. They must arrive as %2F, %3F, %3B and %2C.
  const std::string id = "a/b?c;d,e";
  (void)c->GetStackById({}, id);
  (void)c->GetStackConfigurationWithIngress({}, id);
  (void)c->ListStackConfigurationDiagnostics({}, id, 0, 0);
  // The results of the calls are ignored, because the fake records a request whether or not the
  // resource exists.
  auto reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 3u);
  // target is compared rather than path because it shows the escapes as sent, along with the
  // query.
  EXPECT_EQ(reqs[0].target, "/api/v2/stacks/a%2Fb%3Fc%3Bd%2Ce");
  EXPECT_EQ(reqs[1].target, "/api/v2/stack-configurations/a%2Fb%3Fc%3Bd%2Ce?include=ingress_attributes");
  // Both paging numbers were 0, so no query follows the path at all.
  EXPECT_EQ(reqs[2].target, "/api/v2/stack-configurations/a%2Fb%3Fc%3Bd%2Ce/stack-diagnostics");
}

TEST_F(ZVEClientTest, IngressAttributesComeFromTheIncludedResource) {
  // The configuration only refers to ia-1, and the attributes travel beside it in the included
  // list. The client has to join the two by type and id.
  json::Value config = fakezve::Relate(fakezve::ConfigurationResource("stc-1", "completed", 4), "ingress-attributes",
                                       fakezve::Ref("ingress-attributes", "ia-1"));
  json::Value ingress = fakezve::Resource("ingress-attributes", "ia-1",
                                          {{"identifier", "acme/web"}, {"branch", "main"}, {"commit-sha", "abc"}});
  svc->Handle("GET /api/v2/stack-configurations/stc-1", [config, ingress](const fakezve::Request&) {
    return fakezve::Document(config, {ingress});
  });
  auto got = c->GetStackConfigurationWithIngress({}, "stc-1");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  ASSERT_NE((*got)->IngressAttributes, nullptr);
  // The record's Id is the identifier attribute, "acme/web", not the resource id "ia-1".
  EXPECT_EQ((*got)->IngressAttributes->Id, "acme/web");
  EXPECT_EQ((*got)->IngressAttributes->Branch, "main");
  EXPECT_EQ((*got)->IngressAttributes->CommitSHA, "abc");
}

TEST_F(ZVEClientTest, DiagnosticsAreCountedAndListedWithTheirPaging) {
  svc->AddResource("stack-configurations/stc-1/stack-diagnostics",
                   fakezve::DiagnosticResource("sd-1", "error", {"Error", "WARN", "info"}));
  auto sum = c->GetStackConfigurationDiagnosticsSummary({}, "stc-1");
  ASSERT_TRUE(sum.ok()) << sum.error().Text();
  // The three nested entries are counted and the diagnostic around them is not, or the total would
  // be 4. "Error" and "WARN" are recognized whatever their letter case, while "info" adds to the
  // total alone.
  EXPECT_EQ(sum->TotalCount, 3);
  EXPECT_EQ(sum->ErrorCount, 1);
  EXPECT_EQ(sum->WarningCount, 1);

  // A diagnostic without nested entries counts itself.
  svc->AddResource("stack-configurations/stc-1/stack-diagnostics", fakezve::DiagnosticResource("sd-2", "warning", {}));
  sum = c->GetStackConfigurationDiagnosticsSummary({}, "stc-1");
  ASSERT_TRUE(sum.ok());
  // 3 nested entries from before plus 1 for sd-2 itself. Its severity is "warning", so the
  // warnings go from 1 to 2.
  EXPECT_EQ(sum->TotalCount, 4);
  EXPECT_EQ(sum->WarningCount, 2);

  auto list = c->ListStackConfigurationDiagnostics({}, "stc-1", 1, 1);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  // The page size of 1 counts diagnostics as the service stores them. Page 1 holds sd-1 alone, yet
  // its three nested entries are listed one by one.
  ASSERT_EQ((*list)->Diagnostics.size(), 3u);
  // The listing keeps the severity as the service wrote it, though the summary ignores letter
  // case.
  EXPECT_EQ((*list)->Diagnostics[1].Severity, "WARN");
  EXPECT_EQ((*list)->Pagination.NextPage, 2);
  // Paging counts sd-1 and sd-2, not the four entries inside them: 2 diagnostics at 1 to a page
  // make 2 pages.
  EXPECT_EQ((*list)->Pagination.TotalPages, 2);

  svc->AddResource("stack-deployment-steps/sds-1/stack-diagnostics",
                   fakezve::DiagnosticResource("sd-3", "error", {"error"}));
  auto step = c->ListStackDeploymentStepDiagnostics({}, "sds-1");
  ASSERT_TRUE(step.ok()) << step.error().Text();
  EXPECT_EQ((*step)->Diagnostics.size(), 1u);
  EXPECT_EQ((*step)->Pagination.CurrentPage, 0);
  EXPECT_EQ((*step)->Pagination.TotalCount, 0);
}

TEST_F(ZVEClientTest, ServiceErrorsComeBackWrappedAndNeverAsAPartialResult) {
  struct row {
    std::string what;
    std::vector<fakezve::Reply> replies;
    // Only a prefix is compared, so the rows for a dropped connection and a malformed body leave
    // the lower layer's wording open.
    std::string want;  // a prefix of the error; empty: success
    size_t requests;
  };
  const std::string ok = *json::Marshal(json::Value::MakeObject());
  // The requests column tells which failures are retried. Two rate-limited answers are followed by
  // a third request that succeeds, while the 500, the cut body and the malformed one end the
  // operation after a single request.
  const std::vector<row> rows = {
      {"401", {fakezve::ErrorDocument(401, {"unauthorized"})}, "failed to get stack: unauthorized", 1},
      {"404", {fakezve::ErrorDocument(404, {"not found"})}, "failed to get stack: resource not found", 1},
      {"500", {fakezve::ErrorDocument(500, {"database on fire"})}, "failed to get stack: database on fire", 1},
      {"429 twice", {fakezve::RateLimited(), fakezve::RateLimited()}, "", 3},
      {"dropped connection", {fakezve::CutBody("{\"data\":", 500)}, "failed to get stack: ", 1},
      {"malformed body", {zve::testutil::doc("{\"data\": [1, 2")}, "failed to get stack: ", 1},
  };
  // Scripted replies are used up first and then this resource answers. That is where the success
  // after two rate-limited replies comes from.
  svc->AddResource("organizations/acme/stacks", fakezve::StackResource({.id = "st-1", .name = "web"}));
  for (const auto& r : rows) {
    svc->ClearRequests();
    svc->Script("GET /api/v2/stacks/st-1", r.replies);
    errors::Result<std::shared_ptr<const client::Stack>> got = errors::New("not run");
    runAdvancing([&] { got = c->GetStackById({}, "st-1"); }, 1s);
    if (r.want.empty()) {
      EXPECT_TRUE(got.ok()) << r.what << ": " << got.error().Text();
    } else {
      ASSERT_FALSE(got.ok()) << r.what;
      EXPECT_THAT(got.error().Text(), StartsWith(r.want)) << r.what;
    }
    EXPECT_EQ(svc->Requests().size(), r.requests) << r.what;
  }
}

TEST_F(ZVEClientTest, EachReadSeesTheNextScriptedStatus) {
  const json::Value config = fakezve::ConfigurationResource("stc-1", "pending", 1);
  svc->AddResource("stacks/st-1/stack-configurations", config);
  // Two reads are scripted, and the third falls back to the stored resource with its status
  // "pending". A client that cached the configuration would give the same status again.
  svc->Script("GET /api/v2/stack-configurations/stc-1", fakezve::StatusReads(config, {"preparing", "failed"}));
  std::vector<std::string> seen;
  for (int i = 0; i < 3; i++) {
    auto c1 = c->GetStackConfiguration({}, "stc-1");
    ASSERT_TRUE(c1.ok()) << c1.error().Text();
    // The suffix records IsBad next to the status, so one list checks both: of the three, only
    // "failed" is bad.
    seen.push_back((*c1)->Status.Value + ((*c1)->Status.IsBad() ? " (bad)" : ""));
  }
  EXPECT_THAT(seen, ::testing::ElementsAre("preparing", "failed (bad)", "pending"));
}

TEST_F(ZVEClientTest, WorkspaceVariablesAreGatheredOverEveryPageOrNotAtAll) {
  for (int i = 1; i <= 6; i++) {
    svc->AddResource("workspaces/ws-1/vars",
                     fakezve::Resource("vars", "var-" + std::to_string(i), {{"key", "k" + std::to_string(i)}}));
  }
  // 6 variables at 2 to a page give the 3 requests expected below.
  svc->SetListShape("workspaces/ws-1/vars", {.pageSize = 2});
  auto all = c->ListWorkspaceVariables({}, "ws-1");
  ASSERT_TRUE(all.ok()) << all.error().Text();
  std::vector<std::string> ids;
  for (const auto& v : *all) ids.push_back(v->ID + "=" + v->Key);
  EXPECT_THAT(ids, ::testing::ElementsAre("var-1=k1", "var-2=k2", "var-3=k3", "var-4=k4", "var-5=k5", "var-6=k6"));
  ASSERT_EQ(svc->RequestsTo("/api/v2/workspaces/ws-1/vars").size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    url::Values q = query("/api/v2/workspaces/ws-1/vars", i);
    EXPECT_EQ(q.Get("page[number]"), std::to_string(i + 1));
    EXPECT_FALSE(q.Has("page[size]"));  // the service's own page size
  }

  // A failed page gives the error alone, none of the pages before it.
  svc->ClearRequests();
  // The first reply promises 3 pages and the second is a 404, so one variable has already been
  // gathered when the failure comes.
  svc->Script("GET /api/v2/workspaces/ws-1/vars",
              {fakezve::ListDocument({fakezve::Resource("vars", "var-1")}, {.current = 1, .pages = 3, .total = 6}),
               fakezve::ErrorDocument(404, {"not found"})});
  auto failed = c->ListWorkspaceVariables({}, "ws-1");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().Text(), "failed to list variables for workspace 'ws-1': resource not found");
  EXPECT_EQ(svc->RequestsTo("/api/v2/workspaces/ws-1/vars").size(), 2u);

  // A list without a paging record is one page.
  svc->ClearRequests();
  // 6 variables are stored, but the fake still cuts the list at 2 and now says nothing of further
  // pages. The client can't tell that there are more and returns the 2.
  svc->SetListShape("workspaces/ws-1/vars", {.pagination = false, .pageSize = 2});
  auto one = c->ListWorkspaceVariables({}, "ws-1");
  ASSERT_TRUE(one.ok()) << one.error().Text();
  EXPECT_EQ(one->size(), 2u);
  EXPECT_EQ(svc->RequestsTo("/api/v2/workspaces/ws-1/vars").size(), 1u);
}

TEST_F(ZVEClientTest, TheWorkspaceIsReadWithItsCurrentRun) {
  svc->AddResource("organizations/acme/workspaces", fakezve::Resource("workspaces", "ws-1", {{"name", "prod"}}));
  auto ws = c->GetWorkspaceWithCurrentRun({}, "ws-1");
  ASSERT_TRUE(ws.ok()) << ws.error().Text();
  EXPECT_EQ((*ws)->Name, "prod");
  // The current run comes along in the same request through the include parameter, without a
  // second read.
  EXPECT_EQ(query("/api/v2/workspaces/ws-1", 0).Get("include"), "current_run");
  auto missing = c->GetWorkspaceWithCurrentRun({}, "ws-2");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "failed to read workspace 'ws-2': resource not found");
}

// ---- the state download ----

// A writer that fails on its first write.
class seamWriter : public io::Writer {
 public:
  // Reports 0 bytes taken together with an error, the way a full disk would show itself to the
  // download.
  io::WriteResult Write(std::string_view) override { return {0, errors::New("disk full")}; }
};

// Fixture for the state download, which takes two steps: the API names an address for the current
// state version, then that address is fetched. state() sets the first step, and each test serves
// the second from the service or from the foreign host.
class DownloadTest : public ZVEClientTest {
 protected:
  void SetUp() override {
    ZVEClientTest::SetUp();
    state("");
  }
  // The current state version of ws-1 points at url.
  void state(const std::string& url) {
    // A later call replaces the handler, so a test can move the address between downloads. url is
    // captured by value because the handler runs after this function has returned.
    svc->Handle("GET /api/v2/workspaces/ws-1/current-state-version", [url](const fakezve::Request&) {
      return fakezve::Document(fakezve::StateVersionResource("sv-1", url));
    });
  }
  // Runs one download and gives its error text, or "" for success. Both logs are cleared first, so
  // the counts that follow belong to this download alone.
  std::string download(io::Writer& out, const context::Context& ctx = {}) {
    svc->ClearRequests();
    foreign->ClearRequests();
    auto err = c->DownloadCurrentWorkspaceState(ctx, "ws-1", out);
    return err.ok() ? "" : err.Text();
  }
};

TEST_F(DownloadTest, TheTokenGoesOnlyToTheAPIsOwnOrigin) {
  // 600 << 10 is 614,400 bytes. Comparing the whole body then also shows that the pieces arrive
  // complete and in order.
  const std::string body = std::string(600 << 10, 's');  // more than one piece
  svc->Handle("GET /state/sv-1", [body](const fakezve::Request&) { return fakezve::Status(200, body); });
  foreign->Handle("GET /state/sv-1", [body](const fakezve::Request&) { return fakezve::Status(200, body); });
  // The address starts on the API's own origin, so the token is rightly set on the first request.
  // The redirect then checks that it is dropped on the way to the other host.
  svc->Handle("GET /state/moved", [this](const fakezve::Request&) {
    return httpserver::Redirect(302, foreign->URL() + "/state/sv-1");
  });

  io::Buffer same;
  state(svc->URL() + "/state/sv-1");
  EXPECT_EQ(download(same), "");
  EXPECT_EQ(same.str(), body);
  ASSERT_EQ(svc->RequestsTo("/state/sv-1").size(), 1u);
  EXPECT_EQ(svc->RequestsTo("/state/sv-1")[0].Header("Authorization"), "Bearer T");

  for (const std::string path : {"/state/sv-1", "/state/moved"}) {
    io::Buffer other;
    // The first path goes straight to the foreign host, the second reaches it through the
    // service's redirect. Both must end in one foreign request without the header.
    state(path == "/state/moved" ? svc->URL() + path : foreign->URL() + path);
    EXPECT_EQ(download(other), "") << path;
    EXPECT_EQ(other.str(), body) << path;
    auto got = foreign->RequestsTo("/state/sv-1");
    ASSERT_EQ(got.size(), 1u) << path;
    EXPECT_FALSE(got[0].HasHeader("Authorization")) << path;
  }
}

TEST_F(DownloadTest, FailuresNameTheWorkspace) {
  svc->Handle("GET /state/gone", [](const fakezve::Request&) { return fakezve::ErrorDocument(404, {"gone"}); });
  // Announces 1000 bytes but sends only the 11 of {"version": and then closes, which leaves the
  // 989 named in the expected error.
  svc->Handle("GET /state/cut", [](const fakezve::Request&) { return fakezve::CutBody("{\"version\":", 1000); });
  svc->Handle("GET /state/ok", [](const fakezve::Request&) { return fakezve::Status(200, "{}"); });
  // A redirect must not lead to a scheme that the address itself may not have. The expected error
  // is the same as for the direct file address.
  svc->Handle("GET /state/redirect-file", [](const fakezve::Request&) {
    return httpserver::Redirect(302, "file:///etc/passwd");
  });
  struct row {
    std::string url;  // "" for none; a leading "/" is on the service
    std::string want;
  };
  const std::vector<row> rows = {
      {"", "workspace 'ws-1' does not have a downloadable current state version"},
      {"/state/gone", "failed to download current state for workspace 'ws-1': unexpected status 404 Not Found"},
      {"/state/cut", "failed to write state for workspace 'ws-1': transfer closed with 989 bytes remaining to read"},
      {"/state/ok", "failed to write state for workspace 'ws-1': disk full"},
      {"file:///etc/passwd", "failed to download current state for workspace 'ws-1': Get \"file:///etc/passwd\": "
                             "unsupported protocol scheme \"file\""},
      {"/state/redirect-file", "failed to download current state for workspace 'ws-1': Get \"file:///etc/passwd\": "
                               "unsupported protocol scheme \"file\""},
  };
  for (const auto& r : rows) {
    // Only paths on the service get its address in front. The test for empty comes first because
    // the row without an address has no first character to look at.
    state(!r.url.empty() && r.url[0] == '/' ? svc->URL() + r.url : r.url);
    seamWriter failing;
    io::Buffer buffer;
    // Only the answer that arrives whole meets the failing writer.
    io::Writer& out = r.url == "/state/ok" ? static_cast<io::Writer&>(failing) : buffer;
    EXPECT_EQ(download(out), r.want) << r.url;
  }
  // Here the first step fails: the state version itself can't be read, so the error has another
  // beginning and no download is tried. The service's own text "nope" gives way to "resource not
  // found".
  svc->Script("GET /api/v2/workspaces/ws-1/current-state-version", {fakezve::ErrorDocument(404, {"nope"})});
  io::Buffer out;
  EXPECT_EQ(download(out), "failed to read current state version for workspace 'ws-1': resource not found");
}

TEST_F(DownloadTest, ACancelEndsItAtOnce) {
  // The answer never comes: only the cancel, made once the request is in,
  // can end the download.
  auto [ctx, cancel] = context::WithCancel({});
  // cancel is copied into the handler and called there, so the request is known to have arrived.
  // Cancelling before the call would only test a context that had already ended.
  svc->Handle("GET /state/never", [cancel = cancel](const fakezve::Request&) {
    cancel();
    return fakezve::NoAnswer();
  });
  state(svc->URL() + "/state/never");
  io::Buffer out;
  std::string err = download(out, ctx);
  EXPECT_THAT(err, StartsWith("failed to download current state for workspace 'ws-1': "));
  EXPECT_THAT(err, HasSubstr("context canceled"));
  // No byte of an answer was sent, so nothing may have reached the writer.
  EXPECT_EQ(out.str(), "");
}

TEST(MockClient, StandsInForTheClient) {
  auto m = std::make_shared<client::testutil::MockClient>();
  // WillOnce also demands the call: the test fails if IsMocked isn't called exactly once before
  // the mock is destroyed.
  EXPECT_CALL(*m, IsMocked()).WillOnce(::testing::Return(true));
  // The call goes through the interface, as it would in the code that is given the mock, so it
  // also shows that the override is reached.
  std::shared_ptr<client::Client> c = m;
  EXPECT_TRUE(c->IsMocked());
}

}  // namespace
