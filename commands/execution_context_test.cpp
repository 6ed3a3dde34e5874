/*
 * Runs the resolvers against a fake service and checks the id, the diagnostic and the number of
 * requests for each case. The fixture registers the resources and a real client on top of them,
 * and a table then covers both successes and the point where each lookup chain stops. Request
 * counts show how far a chain got, so the log is cleared after setup and after every row. A
 * missing group has a test of its own, as the table asks only for "prod".
 */
#include "commands/execution_context.h"

#include <gtest/gtest.h>

#include "lib/zve/zve_test_util.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Context = commands::ExecutionContext;

// One organization "acme" with the project "web"; its stacks "api" (latest
// configuration stc-1, group "prod") and "bare" (never configured).
class ResolverTest : public zve::testutil::ServiceTest {
 protected:
  void SetUp() override {
    // Must come first: the lines below use svc and zc, which belong to the base fixture.
    ServiceTest::SetUp();
    svc->AddResource("organizations/acme/projects", fakezve::ProjectResource("prj-1", "web", "acme"));
    svc->AddResource("organizations/acme/stacks", fakezve::StackResource({.id = "st-1",
                                                                          .name = "api",
                                                                          .project = "prj-1",
                                                                          .latestConfiguration = "stc-1"}));
    // Has no latestConfiguration, so this stack resolves to an id but fails in the two resolvers
    // that need a configuration.
    svc->AddResource("organizations/acme/stacks",
                     fakezve::StackResource({.id = "st-2", .name = "bare", .project = "prj-1"}));
    json::Value group = fakezve::Resource("stack-deployment-groups", "sdg-1", {{"name", "prod"}, {"status", "pending"}});
    // Only the path for "prod" is handled, which lets the "staging" test reach a not-found answer.
    // The lambda captures group by value because it is called after SetUp has returned.
    svc->Handle("GET /api/v2/stack-configurations/stc-1/stack-deployment-groups/prod",
                [group](const fakezve::Request&) { return fakezve::Document(group); });
    svc->ClearRequests();
    client = std::make_shared<client::ZVEClient>(zc, "app.example", "T");
  }
  std::shared_ptr<client::Client> client;
};

// These lines are spelled out rather than built from the description maps, so a change to a flag
// name, a variable name or the wording fails the tests.
const std::string kOrgLine =
    "Missing flag '-organization-name'. Alternatively, provide the ENV var 'ZV_STACKS_ORGANIZATION_NAME'";
const std::string kProjectLine =
    "Missing flag '-project-name'. Alternatively, provide the ENV var 'ZV_STACKS_PROJECT_NAME'";
const std::string kStackLine = "Missing flag '-stack-name'. Alternatively, provide the ENV var 'ZV_STACKS_STACK_NAME'";

TEST_F(ResolverTest, EachResolverGivesAnIdOrOneDiagnostic) {
  enum Resolver { Stack, Latest, Group };
  struct row {
    std::string what;
    Resolver resolver;
    std::string org, project, stack;
    std::string id;       // on success
    std::string summary;  // on failure
    std::string detail;
    // How far the chain gets: 0 when a name is missing, 1 for an unknown project, 2 for an unknown
    // stack, 3 when the stack has no configuration, and 4 when a group is found.
    size_t requests;
  };
  const std::string stackFail = "Failed to resolve stack";
  const std::string latestFail = "Failed to resolve latest stack configuration";
  const std::string groupFail = "Failed to resolve deployment group";
  const std::vector<row> rows = {
      {"only the organization", Stack, "acme", "", "", "", stackFail, kProjectLine + "\n" + kStackLine, 0},
      {"only the stack", Latest, "", "", "api", "", latestFail, kOrgLine + "\n" + kProjectLine, 0},
      {"no names", Group, "", "", "", "", groupFail, kOrgLine + "\n" + kProjectLine + "\n" + kStackLine, 0},
      {"unknown project", Stack, "acme", "p", "api", "", stackFail,
       "Failed to get project 'p' in organization 'acme': project 'p' not found in organization 'acme'", 1},
      {"unknown stack", Latest, "acme", "web", "nope", "", latestFail,
       "Failed to get stack 'nope' in project 'web': stack 'nope' not found in organization 'acme' and project "
       "'prj-1'",
       2},
      {"stack never configured", Stack, "acme", "web", "bare", "st-2", "", "", 2},
      {"stack never configured", Latest, "acme", "web", "bare", "", latestFail,
       "Stack 'bare' has no latest configuration", 3},
      {"stack never configured", Group, "acme", "web", "bare", "", groupFail,
       "Stack 'bare' has no latest configuration", 3},
      {"stack", Stack, "acme", "web", "api", "st-1", "", "", 2},
      {"latest configuration", Latest, "acme", "web", "api", "stc-1", "", "", 3},
      {"deployment group", Group, "acme", "web", "api", "sdg-1", "", "", 4},
  };
  for (const auto& r : rows) {
    Context ctx = commands::NewExecutionContext({}, client, r.org, r.project, r.stack);
    auto [id, diag] = r.resolver == Stack    ? ctx.ResolveStackId()
                      : r.resolver == Latest ? ctx.ResolveLatestConfigurationId()
                                             : ctx.ResolveDeploymentGroupId("prod");
    EXPECT_EQ(id, r.id) << r.what;
    // An empty summary marks a row that must succeed.
    if (r.summary.empty()) {
      EXPECT_EQ(diag, nullptr) << r.what;
    } else if (diag == nullptr) {
      // Records the failure without leaving the test, so the remaining rows still run and the
      // request log is still cleared for them. The branch also keeps the checks below from using a
      // null diagnostic.
      ADD_FAILURE() << r.what << ": no diagnostic";
    } else {
      EXPECT_EQ(diag->Severity(), diagnostics::Error) << r.what;
      EXPECT_EQ(diag->Summary(), r.summary) << r.what;
      EXPECT_EQ(diag->Detail(), r.detail) << r.what;
      EXPECT_FALSE(diag->Subject().has_value()) << r.what;
    }
    // For the rows with missing names this proves that validation stops the call before anything
    // is sent.
    EXPECT_EQ(svc->Requests().size(), r.requests) << r.what;
    // Without this, each row would also count the requests of the rows before it.
    svc->ClearRequests();
  }
}

TEST_F(ResolverTest, AGroupTheConfigurationLacksNamesGroupAndStack) {
  Context ctx = commands::NewExecutionContext({}, client, "acme", "web", "api");
  auto [id, diag] = ctx.ResolveDeploymentGroupId("staging");
  EXPECT_EQ(id, "");
  ASSERT_NE(diag, nullptr);
  // The summary and the first half of the detail come from the resolver; the text from "failed to
  // get deployment group" on is the client's own error.
  EXPECT_EQ(diag->Summary(), "Failed to resolve deployment group");
  EXPECT_EQ(diag->Detail(),
            "Failed to get deployment group 'staging' in stack 'api': failed to get deployment group: resource not "
            "found");
}

}  // namespace
