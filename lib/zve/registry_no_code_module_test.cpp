/*
 * Drives the no-code module service against a scripted fake server and checks both directions:
 * what a call sends and what the caller gets back. Two tables of calls cover the requests that go
 * out and the arguments that are refused. The other tests script an answer for a method and route,
 * make the call, and then look at the decoded record or the error. The last one also searches the
 * request body and the log for a variable's value, which must not be there.
 */
#include "lib/zve/registry_no_code_module.h"

#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "platform/stdlog/capture.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zve::testutil::withID;
using NoCodeModulesTest = zve::testutil::SecretServiceTest;
using json::Value;

// Shared by the Create, Read and Update rows, which are about the request; the decoding of a full
// record has its own test below.
const fakezve::Reply kNoCodeModuleAnswer = fakezve::Document(fakezve::Resource("no-code-modules", "nc-1", {{"enabled", true}}));
const fakezve::Reply kNoCodeWorkspaceAnswer = fakezve::Document(fakezve::Resource("workspaces", "ws-1", {{"name", "w"}}));
// The id is empty on purpose: WorkspaceUpgrade has no identifier field, and the answer must decode
// without one.
const fakezve::Reply kWorkspaceUpgradeAnswer =
    fakezve::Document(fakezve::Resource("workspace-upgrade", "", {{"status", "pending"}}));

// A sensitive variable whose value is value.
std::shared_ptr<zve::Variable> sensitiveVariable(const std::string& value) {
  // The ID is what the workspace documents refer to; the last test looks for var-1 in the body and
  // for the value's absence.
  auto v = withID<zve::Variable>("var-1");
  v->Key = "db_password";
  v->Value = value;
  v->Sensitive = true;
  return v;
}

// Each row gives a call, the method, the path with its query, and where they apply the body and
// the scripted answer. The paths are written out in full so that escaping and empty segments show.
TEST_F(NoCodeModulesTest, EveryOperationSendsItsRequest) {
  zve::RegistryNoCodeModules& nc = *zc->RegistryNoCodeModules;
  // Empty but not null, which matters: its address yields ?Type=, where a null pointer yields no
  // query.
  const zve::RegistryNoCodeModuleReadOptions noInclude;
  const zve::RegistryNoCodeModuleReadOptions include{.Include = {zve::RegistryNoCodeModuleIncludeOpt("variable_options")}};
  const zve::RegistryNoCodeModuleReadVariablesOptions variablesOptions;
  // Description and AutoApply are set to their empty values to show that a set optional is sent
  // even so. SourceURL is left unset and therefore does not appear in the expected body.
  zve::RegistryNoCodeModuleCreateWorkspaceOptions full{.Name = "w",
                                                       .Description = "",
                                                       .AutoApply = false,
                                                       .Project = withID<zve::Project>("prj-1"),
                                                       .Variables = {withID<zve::Variable>("var-1")},
                                                       .SourceName = "catalog",
                                                       .ExecutionMode = "agent",
                                                       .AgentPoolID = "apool-1",
                                                       .ZorvathVersion = "1.9.0"};
  // The calls capture by reference, so the option structs above must stay in scope while the rows
  // run. Calling error() on a result gives every row the same return type; Delete returns an error
  // already.
  RunRows({
      {"Create with a pin, enabled and no variable options",
       [&] {
         // VariableOptions stays empty, so the expected relationships hold registry-module alone.
         // The unset Type still comes out as no-code-modules.
         return nc.Create({}, "org",
                          {.RegistryModule = withID<zve::RegistryModule>("mod-1"), .Enabled = true, .VersionPin = "1.0.0"})
             .error();
       },
       "POST", "organizations/org/no-code-modules",
       R"({"data":{"type":"no-code-modules","attributes":{"enabled":true,"version-pin":"1.0.0"},)"
       R"("relationships":{"registry-module":{"data":{"type":"registry-modules","id":"mod-1"}}}}})",
       kNoCodeModuleAnswer},
      {"CreateWorkspace with an empty module ID: an empty segment",
       [&] { return nc.CreateWorkspace({}, "", {.Name = "w"}).error(); }, "POST", "no-code-modules//workspaces",
       R"({"data":{"type":"no-code-module-workspace","attributes":{"name":"w"}}})", kNoCodeWorkspaceAnswer},
      {"CreateWorkspace with every member", [&] { return nc.CreateWorkspace({}, "nc-1", full).error(); }, "POST",
       "no-code-modules/nc-1/workspaces",
       R"({"data":{"type":"no-code-module-workspace","attributes":{"name":"w","description":"","auto-apply":false,)"
       R"("source-name":"catalog","execution-mode":"agent","agent-pool-id":"apool-1","zorvath-version":"1.9.0"},)"
       R"("relationships":{"project":{"data":{"type":"projects","id":"prj-1"}},)"
       R"("vars":{"data":[{"type":"vars","id":"var-1"}]}}}})",
       kNoCodeWorkspaceAnswer},
      {"Delete", [&] { return nc.Delete({}, "nc-1"); }, "DELETE", "no-code-modules/nc-1"},
      {"Read without options: no query", [&] { return nc.Read({}, "nc-1", nullptr).error(); }, "GET",
       "no-code-modules/nc-1", "", kNoCodeModuleAnswer},
      {"Read with empty options: the Type parameter empty", [&] { return nc.Read({}, "nc-1", &noInclude).error(); },
       "GET", "no-code-modules/nc-1?Type=", "", kNoCodeModuleAnswer},
      {"Read with an include", [&] { return nc.Read({}, "nc-1", &include).error(); }, "GET",
       "no-code-modules/nc-1?Type=&include=variable_options", "", kNoCodeModuleAnswer},
      {"ReadVariables of a two-part version with a v", [&] { return nc.ReadVariables({}, "nc-1", "v1.2", nullptr).error(); },
       "GET", "no-code-modules/nc-1/versions/v1.2/module-variables", "", fakezve::ListDocument({}, {})},
      {"ReadVariables keeps the version's text",
       [&] { return nc.ReadVariables({}, "nc-1", "1.2.3-rc.1+b", &variablesOptions).error(); }, "GET",
       "no-code-modules/nc-1/versions/1.2.3-rc.1+b/module-variables?Type=", "", fakezve::ListDocument({}, {})},
      {"Update with enabled false",
       [&] {
         // Enabled false must reach the service and not be dropped as an empty value, while the
         // empty VersionPin is dropped: the expected attributes hold enabled and nothing else.
         return nc.Update({}, "nc-1", {.RegistryModule = withID<zve::RegistryModule>("mod-1"), .Enabled = false})
             .error();
       },
       "PATCH", "no-code-modules/nc-1",
       R"({"data":{"type":"no-code-modules","attributes":{"enabled":false},)"
       R"("relationships":{"registry-module":{"data":{"type":"registry-modules","id":"mod-1"}}}}})",
       kNoCodeModuleAnswer},
      {"UpgradeWorkspace: the workspace ID one escaped segment",
       [&] { return nc.UpgradeWorkspace({}, "nc-1", "a/b", {}).error(); }, "POST",
       "no-code-modules/nc-1/workspaces/a%2Fb/upgrade", R"({"data":{"type":"no-code-module-workspace"}})",
       kWorkspaceUpgradeAnswer},
      {"UpgradeWorkspace checks nothing", [&] { return nc.UpgradeWorkspace({}, "", "..", {}).error(); }, "POST",
       "no-code-modules//workspaces/%2E%2E/upgrade", R"({"data":{"type":"no-code-module-workspace"}})", kWorkspaceUpgradeAnswer},
  });
}

// Some rows pass two bad arguments at once, and the expected message tells which check runs first.
// ReadVariables with an empty ID and version "abc", for example, must complain about the module
// ID.
TEST_F(NoCodeModulesTest, ChecksRunInOrderAndSendNothing) {
  zve::RegistryNoCodeModules& nc = *zc->RegistryNoCodeModules;
  RunRefusals({
      {"Create: the organization first", [&] { return nc.Create({}, "a b", {}).error(); },
       "invalid value for organization"},
      {"Create without a module", [&] { return nc.Create({}, "org", {}).error(); }, "registry module is required"},
      {"Create with a module without ID",
       [&] {
         // The module exists but has no ID, which takes the second half of the condition in
         // validNoCodeModuleRelation; the row before covers the null pointer.
         return nc.Create({}, "org", {.RegistryModule = std::make_shared<zve::RegistryModule>(zve::RegistryModule{.Name = "n"})})
             .error();
       },
       "registry module is required"},
      {"CreateWorkspace without a name", [&] { return nc.CreateWorkspace({}, "nc-1", {}).error(); },
       "name is required"},
      {"Delete", [&] { return nc.Delete({}, "a/b"); }, "invalid value for module ID"},
      {"Read", [&] { return nc.Read({}, "", nullptr).error(); }, "invalid value for module ID"},
      {"ReadVariables: the module ID first", [&] { return nc.ReadVariables({}, "", "abc", nullptr).error(); },
       "invalid value for module ID"},
      {"ReadVariables with no version text", [&] { return nc.ReadVariables({}, "nc-1", "abc", nullptr).error(); },
       "invalid value for version"},
      {"ReadVariables with an empty version", [&] { return nc.ReadVariables({}, "nc-1", "", nullptr).error(); },
       "invalid value for version"},
      {"Update: the module ID before the module", [&] { return nc.Update({}, "", {}).error(); },
       "invalid value for module ID"},
      {"Update without a module", [&] { return nc.Update({}, "nc-1", {}).error(); }, "registry module is required"},
  });
}

TEST_F(NoCodeModulesTest, RecordsDecodeWithTheirRelations) {
  Value module = fakezve::Resource("no-code-modules", "nc-1", {{"version-pin", "1.0.0"}, {"enabled", true}});
  // The organization is referenced but not among the included resources below, so all that can be
  // decoded is its identifier, which ends up in Name.
  module = fakezve::Relate(module, "organization", fakezve::Ref("organizations", "acme"));
  module = fakezve::Relate(module, "registry-module", fakezve::Ref("registry-modules", "mod-1"));
  // Two options are referenced and only vo-1 is included, so one answer covers both a resolved and
  // an unresolved relation.
  module = fakezve::Relate(module, "variable-options",
                           Value::Array{fakezve::Ref("variable-options", "vo-1"), fakezve::Ref("variable-options", "vo-2")});
  answer("GET /api/v2/no-code-modules/nc-1",
         fakezve::Document(module, {fakezve::Resource("variable-options", "vo-1",
                                                      {{"variable-name", "region"},
                                                       {"variable-type", "string"},
                                                       {"options", Value::Array{"eu", "us"}}}),
                                    fakezve::Resource("registry-modules", "mod-1", {{"name", "net"}})}));
  auto m = zc->RegistryNoCodeModules->Read({}, "nc-1", nullptr);
  // An assertion, not an expectation: the lines below read through the result and must not run on
  // an error.
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->ID, "nc-1");
  EXPECT_EQ(m->VersionPin, "1.0.0");
  EXPECT_TRUE(m->Enabled);
  ASSERT_NE(m->Organization, nullptr);
  EXPECT_EQ(m->Organization->Name, "acme");
  ASSERT_NE(m->RegistryModule, nullptr);
  // The reference carries only the ID mod-1, so the name net can only have come from the included
  // resource.
  EXPECT_EQ(m->RegistryModule->Name, "net");
  ASSERT_EQ(m->VariableOptions.size(), 2u);
  EXPECT_EQ(m->VariableOptions[0]->Type, "vo-1");
  EXPECT_EQ(m->VariableOptions[0]->VariableName, "region");
  EXPECT_EQ(m->VariableOptions[0]->VariableType, "string");
  EXPECT_EQ(m->VariableOptions[0]->Options, (std::vector<std::string>{"eu", "us"}));
  // The option that was not included keeps its place and its identifier, with its attributes left
  // empty.
  EXPECT_EQ(m->VariableOptions[1]->Type, "vo-2");
  EXPECT_TRUE(m->VariableOptions[1]->VariableName.empty());

  answer("GET /api/v2/no-code-modules/nc-1/versions/1.0.0/module-variables",
         fakezve::ListDocument({fakezve::Resource("registry-module-variables", "rmv-1",
                                                  {{"name", "region"},
                                                   {"type", "string"},
                                                   {"description", "Where"},
                                                   {"required", true},
                                                   {"sensitive", false},
                                                   {"options", Value::Array{"eu"}},
                                                   {"has-global", true}})},
                               {.current = 1, .pages = 1, .total = 1}));
  auto vars = zc->RegistryNoCodeModules->ReadVariables({}, "nc-1", "1.0.0", nullptr);
  ASSERT_TRUE(vars.ok()) << vars.error().Text();
  // Stops the test before Items[0] is read from an empty list.
  ASSERT_EQ(vars->Items.size(), 1u);
  EXPECT_EQ(vars->Items[0]->Name, "region");
  EXPECT_EQ(vars->Items[0]->VariableType, "string");
  EXPECT_EQ(vars->Items[0]->Description, "Where");
  EXPECT_TRUE(vars->Items[0]->Required);
  EXPECT_FALSE(vars->Items[0]->Sensitive);
  EXPECT_EQ(vars->Items[0]->Options, std::vector<std::string>{"eu"});
  EXPECT_TRUE(vars->Items[0]->HasGlobal);
  ASSERT_NE(vars->Pagination, nullptr);
  EXPECT_EQ(vars->Pagination->TotalCount, 1);

  answer("POST /api/v2/no-code-modules/nc-1/workspaces/ws-1/upgrade",
         fakezve::Document(fakezve::Resource("workspace-upgrade", "",
                                             {{"status", "planned"},
                                              {"plan-url", "https://app.zorvath.invalid/runs/run-1"},
                                              {"message", "Upgrade planned"}})));
  auto up = zc->RegistryNoCodeModules->UpgradeWorkspace({}, "nc-1", "ws-1", {});
  ASSERT_TRUE(up.ok()) << up.error().Text();
  EXPECT_EQ(up->Status, "planned");
  EXPECT_EQ(up->PlanURL, "https://app.zorvath.invalid/runs/run-1");
  EXPECT_EQ(up->Message, "Upgrade planned");
}

// One read and one write stand for the service here; the routes name the method and path for which
// the error answers are scripted.
TEST_F(NoCodeModulesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Read", [&] { return zc->RegistryNoCodeModules->Read({}, "nc-1", nullptr).error(); },
       "GET /api/v2/no-code-modules/nc-1"},
      {"CreateWorkspace", [&] { return zc->RegistryNoCodeModules->CreateWorkspace({}, "nc-1", {.Name = "w"}).error(); },
       "POST /api/v2/no-code-modules/nc-1/workspaces"},
  });
}

// The workspace documents name their variables as relations: only the
// type and the ID go out, so a sensitive value never leaves the caller,
// nor shows in an error or a log line whatever the service answers.
TEST_F(NoCodeModulesTest, ASensitiveVariablesValueNeverLeavesInTheWorkspaceDocuments) {
  const std::string secret = "s3cr3t-db-pass";
  zve::RegistryNoCodeModules& nc = *zc->RegistryNoCodeModules;
  struct Row {
    std::string what;
    std::function<errors::Error()> call;
    std::string route;
  };
  // The variable is built inside the call, so each run sends a fresh one holding the value.
  const std::vector<Row> rows = {
      {"CreateWorkspace",
       [&] { return nc.CreateWorkspace({}, "nc-1", {.Name = "w", .Variables = {sensitiveVariable(secret)}}).error(); },
       "POST /api/v2/no-code-modules/nc-1/workspaces"},
      {"UpgradeWorkspace",
       [&] { return nc.UpgradeWorkspace({}, "nc-1", "ws-1", {.Variables = {sensitiveVariable(secret)}}).error(); },
       "POST /api/v2/no-code-modules/nc-1/workspaces/ws-1/upgrade"},
  };
  // Both answers must make the call fail. The cut-off body carries the value itself, so an error
  // or a log line that quoted the answer would be caught by the checks below.
  const std::vector<std::pair<std::string, fakezve::Reply>> answers = {
      {"a 422", fakezve::ErrorDocument(422, {"Value is invalid", "Name has already been taken"})},
      {"a body cut off",
       fakezve::CutBody(R"({"data":{"type":"x","id":"x-1","attributes":{"value":")" + secret + R"(","name":)", 4096)},
  };
  // Two calls against two answers make four runs; what names the pair in a failure message.
  for (const Row& row : rows) {
    for (const auto& a : answers) {
      const std::string what = row.what + " against " + a.first;
      svc->Script(row.route, {a.second});
      // Set up before the call so that what is logged during it is captured, and made anew in each
      // run.
      stdlog::Capture log;
      errors::Error err = row.call();
      EXPECT_FALSE(err.ok()) << what;
      // The requests are copied before the record is cleared. Without the clearing, the second run
      // would find two requests and fail the count below.
      auto reqs = svc->Requests();
      svc->ClearRequests();
      // Exactly one request also means that the failed call was not repeated; the assertion guards
      // reqs[0] as well.
      ASSERT_EQ(reqs.size(), 1u) << what;
      // Shows that the variable really was named in the document. Without this, the next check
      // would also pass on a body that left the variable out.
      EXPECT_THAT(reqs[0].body, HasSubstr(R"("vars":{"data":[{"type":"vars","id":"var-1"}]})")) << what;
      EXPECT_THAT(reqs[0].body, Not(HasSubstr(secret))) << what;
      EXPECT_THAT(err.Text(), Not(HasSubstr(secret))) << what;
      EXPECT_THAT(log.str(), Not(HasSubstr(secret))) << what;
    }
  }
}

}  // namespace
