/*
 * Checks the run task service from both ends: the requests its calls produce, and the values it
 * makes of the answers. Most tests are tables whose rows hold a call as a lambda returning its
 * error, which lets one runner handle calls with different result types. Requests that should go
 * out are compared by method, path and body, while refused ones are compared by error text. The
 * decoding tests script raw JSON, so that they can also give values of the wrong kind.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent_pool.h"
#include "lib/zve/run_task.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace.h"

namespace {

using zve::testutil::doc;
using zve::testutil::keep;
using zve::testutil::withID;
using RunTasksTest = zve::testutil::SecretServiceTest;

// A minimal answer for rows that look only at the request; it just has to decode as a task.
const fakezve::Reply runTaskDoc = fakezve::Document(fakezve::Resource("tasks", "task-1", {{"name", "scan"}}));
const std::string hmacKey = "zve-hmac-6f1c9a0b2d";

// Valid options, built afresh on each call so that a test can change its copy freely. They carry
// the signing key, so the create rows also show where it is sent.
zve::RunTaskCreateOptions scan() {
  return {.Name = "scan", .URL = "https://scan.acme.invalid/hook", .Category = "task", .HMACKey = hmacKey};
}

// A task answer whose "global-configuration" is global (JSON text; empty:
// none) and that relates an agent pool.
fakezve::Reply taskWithGlobal(const std::string& global) {
  // The fragment brings its own leading comma because it follows "name". The JSON is spliced in
  // unquoted, so a test can place a value of any kind: taskWithGlobal("true") yields
  // "global-configuration":true inside the attributes, and an empty string yields no key at all.
  const std::string attr = global.empty() ? "" : R"(,"global-configuration":)" + global;
  return doc(R"({"data":{"type":"tasks","id":"task-1","attributes":{"name":"scan")" + attr +
             R"(},"relationships":{"agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}}}}})");
}

TEST_F(RunTasksTest, EveryOperationSendsItsRequest) {
  zve::RunTasks& rt = *zc->RunTasks;
  // The first inner braces fill the paging part, the second the includes.
  const zve::RunTaskListOptions listed{{.PageNumber = 2}, {zve::RunTaskIncludeOpt("workspace_tasks")}};
  const zve::RunTaskReadOptions included{{zve::RunTaskIncludeOpt("workspace_tasks"), {"workspace_tasks.workspace"}}};
  zve::RunTaskCreateOptions full = scan();
  // Given but empty, which is not the same as unset: this one goes out as "", while the unset
  // description of scan() goes out as null.
  full.Description = "";
  // A given false must be sent. Left unset, as in the first row, "enabled" does not appear in the
  // document.
  full.Enabled = false;
  full.Global = zve::GlobalRunTaskOptions{.Enabled = true,
                                          .Stages = std::vector<zve::Stage>{zve::Stage("pre_plan")},
                                          .EnforcementLevel = zve::TaskEnforcementLevel("mandatory")};
  full.AgentPool = withID<zve::AgentPool>("apool-1");
  zve::WorkspaceRunTask attached;
  // The paths show how arguments are escaped: "a%b" becomes "a%25b", and the question mark in
  // "ac?me" becomes "%3F" so that it cannot begin a query. Two includes are joined by a comma,
  // sent as "%2C". Create and Update treat an unset description differently: Create writes null,
  // Update leaves the key out so that the stored text is not touched.
  RunRows({
      {"Create: the description null, no global configuration", [&] { return rt.Create({}, "acme", scan()).error(); },
       "POST", "organizations/acme/tasks",
       R"({"data":{"type":"tasks","attributes":{"name":"scan","url":"https://scan.acme.invalid/hook",)"
       R"("description":null,"category":"task","hmac-key":")" +
           hmacKey + R"("}}})",
       runTaskDoc},
      {"Create with every field", [&] { return rt.Create({}, "acme", full).error(); }, "POST",
       "organizations/acme/tasks",
       R"({"data":{"type":"tasks","attributes":{"name":"scan","url":"https://scan.acme.invalid/hook",)"
       R"("description":"","category":"task","hmac-key":")" +
           hmacKey +
           R"(","enabled":false,)"
           R"("global-configuration":{"enabled":true,"stages":["pre_plan"],"enforcement-level":"mandatory"}},)"
           R"("relationships":{"agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}}}}})",
       runTaskDoc},
      {"Delete of an ID holding a percent sign", [&] { return rt.Delete({}, "a%b"); }, "DELETE", "tasks/a%25b"},
      {"List without options", [&] { return rt.List({}, "ac?me", nullptr).error(); }, "GET",
       "organizations/ac%3Fme/tasks", "", fakezve::ListDocument({}, {})},
      {"List with a page and an include", [&] { return rt.List({}, "acme", &listed).error(); }, "GET",
       "organizations/acme/tasks?include=workspace_tasks&page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return rt.Read({}, "task-1").error(); }, "GET", "tasks/task-1", "", runTaskDoc},
      {"ReadWithOptions with two includes", [&] { return rt.ReadWithOptions({}, "task-1", &included).error(); },
       "GET", "tasks/task-1?include=workspace_tasks%2Cworkspace_tasks.workspace", "", runTaskDoc},
      {"Update with nothing set is sent unchecked", [&] { return rt.Update({}, "task-1", {}).error(); }, "PATCH",
       "tasks/task-1", R"({"data":{"type":"tasks"}})", runTaskDoc},
      {"Update of a name, a key and an empty description",
       [&] { return rt.Update({}, "task-1", {.Name = "scan2", .Description = "", .HMACKey = hmacKey}).error(); },
       "PATCH", "tasks/task-1",
       R"({"data":{"type":"tasks","attributes":{"name":"scan2","description":"","hmac-key":")" + hmacKey +
           R"("}}})",
       runTaskDoc},
      {"AttachToWorkspace is the Create of a workspace task",
       [&] {
         // keep stores the result in attached and passes on the error, so the row still fits the
         // table and the values can be checked after the run.
         return keep(&attached)(rt.AttachToWorkspace({}, "ws-1", "task-1", zve::TaskEnforcementLevel("mandatory")));
       },
       "POST", "workspaces/ws-1/tasks",
       R"({"data":{"type":"workspace-tasks","attributes":{"enforcement-level":"mandatory"},)"
       R"("relationships":{"task":{"data":{"type":"tasks","id":"task-1"}}}}})",
       fakezve::Document(fakezve::Resource("workspace-tasks", "wstask-1", {{"stages", json::Value::Array{"pre_plan"}}}))},
  });
  // Only the last row writes to attached, so these values come from its answer.
  EXPECT_EQ(attached.ID, "wstask-1");
  EXPECT_EQ(attached.Stages, std::vector<zve::Stage>{zve::Stage("pre_plan")});
}

TEST_F(RunTasksTest, ChecksRunInOrderAndSendNothing) {
  zve::RunTasks& rt = *zc->RunTasks;
  // Applies one change to otherwise valid options, so that a row fails for that change and for no
  // other reason.
  auto with = [](auto change) {
    zve::RunTaskCreateOptions o = scan();
    change(o);
    return o;
  };
  using Create = zve::RunTaskCreateOptions;
  // The rows fix the order of the checks as well as their texts. The first has a bad organization
  // and an empty name, and the organization wins; an Update with an empty URL and the category "x"
  // reports the URL. Update checks only what is given: {.Name = ""} is refused, while options with
  // nothing set are sent. IDs such as "a/b" and ".." are refused outright because they would
  // change the path, unlike "a%b", which is escaped and sent.
  RunRefusals({
      {"Create: the organization first", [&] { return rt.Create({}, "a b", Create{}).error(); },
       "invalid value for organization"},
      {"Create: an empty name before an empty URL", [&] { return rt.Create({}, "acme", Create{}).error(); },
       "name is required"},
      {"Create with an empty URL", [&] { return rt.Create({}, "acme", with([](Create& o) { o.URL = ""; })).error(); },
       "invalid url for run task URL"},
      {"Create with a category that differs in case",
       [&] { return rt.Create({}, "acme", with([](Create& o) { o.Category = "Task"; })).error(); },
       "category must be \"task\""},
      {"Create with an empty category",
       [&] { return rt.Create({}, "acme", with([](Create& o) { o.Category = ""; })).error(); },
       "category must be \"task\""},
      {"Delete", [&] { return rt.Delete({}, ""); }, "invalid value for run task ID"},
      {"List", [&] { return rt.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"Read", [&] { return rt.Read({}, "a/b").error(); }, "invalid value for run task ID"},
      {"ReadWithOptions", [&] { return rt.ReadWithOptions({}, "..", nullptr).error(); },
       "invalid value for run task ID"},
      {"Update: the ID first", [&] { return rt.Update({}, "", {.Name = ""}).error(); },
       "invalid value for run task ID"},
      {"Update with a given empty name", [&] { return rt.Update({}, "task-1", {.Name = "", .URL = ""}).error(); },
       "name is required"},
      {"Update with a given empty URL", [&] { return rt.Update({}, "task-1", {.URL = "", .Category = "x"}).error(); },
       "invalid url for run task URL"},
      {"Update with another category", [&] { return rt.Update({}, "task-1", {.Category = "Task"}).error(); },
       "category must be \"task\""},
      {"AttachToWorkspace: the workspace's check",
       [&] { return rt.AttachToWorkspace({}, "", "task-1", zve::TaskEnforcementLevel("advisory")).error(); },
       "invalid value for workspace ID"},
      {"AttachToWorkspace without a task",
       [&] { return rt.AttachToWorkspace({}, "ws-1", "", zve::TaskEnforcementLevel("advisory")).error(); },
       "invalid value for run task ID"},
  });
}

TEST_F(RunTasksTest, TheGlobalConfigurationNeedsABooleanEnabled) {
  // hasGlobal is kept apart from global because an answer can contain a configuration and the task
  // still end up with none. The members after it matter only when hasGlobal is true.
  struct Row {
    std::string what;
    std::string global;  // JSON; empty: none
    bool hasGlobal;
    bool enabled = false;
    std::string level = "";
    std::vector<zve::Stage> stages = {};
  };
  // Inside the object a value of the wrong kind is tolerated, except for "enabled". The stages
  // ["a","b",3] become three entries with an empty one at the end, so the number keeps its place;
  // a level of 7 becomes an empty level and the text "a" an empty list. Without a boolean
  // "enabled" the whole configuration is dropped, whatever else it holds.
  const Row rows[] = {
      {"enabled with a level and stages of which one is a number",
       R"({"enabled":true,"enforcement-level":"mandatory","stages":["a","b",3]})", true, true, "mandatory",
       {zve::Stage("a"), zve::Stage("b"), zve::Stage("")}},
      {"disabled, the level not a text, the stages not a list",
       R"({"enabled":false,"enforcement-level":7,"stages":"a"})", true, false},
      {"without enabled, even with stages", R"({"enforcement-level":"mandatory","stages":["a"]})", false},
      {"enabled given as a text", R"({"enabled":"true","stages":["a"]})", false},
      {"an empty configuration", R"({})", false},
      {"none", "", false},
  };
  for (const Row& row : rows) {
    // The route stays the same for each row, so the new answer has to be set before the Read.
    answer("GET /api/v2/tasks/task-1", taskWithGlobal(row.global));
    auto t = zc->RunTasks->Read({}, "task-1");
    ASSERT_TRUE(t.ok()) << row.what << ": " << t.error().Text();
    // The agent pool the answer relates is never kept.
    EXPECT_EQ(t->AgentPool, nullptr) << row.what;
    // With no configuration there is nothing to look into, and going on would dereference a null
    // pointer.
    if (!row.hasGlobal) {
      EXPECT_EQ(t->Global, nullptr) << row.what;
      continue;
    }
    ASSERT_NE(t->Global, nullptr) << row.what;
    EXPECT_EQ(t->Global->Enabled, row.enabled) << row.what;
    EXPECT_EQ(t->Global->EnforcementLevel, zve::TaskEnforcementLevel(row.level)) << row.what;
    EXPECT_EQ(t->Global->Stages, row.stages) << row.what;
  }

  // A configuration that is no object is the codec's error, and no task.
  for (const std::string bad : {R"("enabled")", R"([true])", "true"}) {
    answer("GET /api/v2/tasks/task-1", taskWithGlobal(bad));
    auto t = zc->RunTasks->Read({}, "task-1");
    EXPECT_FALSE(t.ok()) << bad;
  }
}

TEST_F(RunTasksTest, GoldenRunTaskAnswer) {
  // Two workspace tasks are related but only wstask-1 is in "included", so a single answer shows
  // both a filled relation and a bare one. The key is null here.
  const std::string golden =
      R"({"data":{"type":"tasks","id":"task-1","attributes":{"name":"scan","url":"https://scan.acme.invalid/hook",)"
      R"("description":"d","category":"task","hmac-key":null,"enabled":true},)"
      R"("relationships":{"organization":{"data":{"type":"organizations","id":"acme"}},)"
      R"("workspace-tasks":{"data":[{"type":"workspace-tasks","id":"wstask-1"},{"type":"workspace-tasks","id":"wstask-2"}]}}},)"
      R"("included":[{"type":"workspace-tasks","id":"wstask-1","attributes":{"enforcement-level":"advisory",)"
      R"("stages":["pre_plan","post_plan"]},"relationships":{"workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}]})";
  answer("GET /api/v2/tasks/task-1", doc(golden));
  auto t = zc->RunTasks->Read({}, "task-1");
  ASSERT_TRUE(t.ok()) << t.error().Text();
  EXPECT_EQ(t->ID, "task-1");
  EXPECT_EQ(t->Name, "scan");
  EXPECT_EQ(t->URL, "https://scan.acme.invalid/hook");
  EXPECT_EQ(t->Description, "d");
  EXPECT_EQ(t->Category, "task");
  // A null in the answer reads as no key, not as an empty one.
  EXPECT_EQ(t->HMACKey, std::nullopt);
  EXPECT_TRUE(t->Enabled);
  ASSERT_NE(t->Organization, nullptr);
  // The organization's ID in the document ends up in Name.
  EXPECT_EQ(t->Organization->Name, "acme");
  ASSERT_EQ(t->WorkspaceRunTasks.size(), 2u);
  // The pointer is asserted before use, since a null entry would crash the test instead of failing
  // it. This entry has its attributes from the included resource.
  ASSERT_NE(t->WorkspaceRunTasks[0], nullptr);
  EXPECT_EQ(t->WorkspaceRunTasks[0]->EnforcementLevel, zve::TaskEnforcementLevel("advisory"));
  EXPECT_EQ(t->WorkspaceRunTasks[0]->Stages, (std::vector<zve::Stage>{zve::Stage("pre_plan"), zve::Stage("post_plan")}));
  ASSERT_NE(t->WorkspaceRunTasks[0]->Workspace, nullptr);
  EXPECT_EQ(t->WorkspaceRunTasks[0]->Workspace->ID, "ws-1");
  ASSERT_NE(t->WorkspaceRunTasks[1], nullptr);
  // Not among the included resources, so the ID from the reference is what can be checked.
  EXPECT_EQ(t->WorkspaceRunTasks[1]->ID, "wstask-2");

  // The paging numbers are chosen not to follow from the two items listed, so TotalPages being 4
  // shows that it is taken from the answer and not counted.
  answer("GET /api/v2/organizations/acme/tasks",
         fakezve::ListDocument({fakezve::Resource("tasks", "task-1"), fakezve::Resource("tasks", "task-2")},
                               {.current = 1, .pages = 4, .total = 8}));
  auto list = zc->RunTasks->List({}, "acme", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 2u);
  EXPECT_EQ(list->Items[1]->ID, "task-2");
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->TotalPages, 4);
}

TEST_F(RunTasksTest, TheSigningKeyNeverShows) {
  // Create and Update are the calls here whose options can hold the key. Each row gives the call,
  // the route it reaches and the secret to look for.
  RunSecrets({
      {"Create", [&] { return zc->RunTasks->Create({}, "acme", scan()).error(); },
       "POST /api/v2/organizations/acme/tasks", hmacKey},
      {"Update", [&] { return zc->RunTasks->Update({}, "task-1", {.HMACKey = hmacKey}).error(); },
       "PATCH /api/v2/tasks/task-1", hmacKey},
  });
}

TEST_F(RunTasksTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // One call that reads a single task and one that reads a list, so error answers are tried with
  // both result types.
  RunErrorAnswers({
      {"Read", [&] { return zc->RunTasks->Read({}, "task-1").error(); }, "GET /api/v2/tasks/task-1"},
      {"List", [&] { return zc->RunTasks->List({}, "acme", nullptr).error(); }, "GET /api/v2/organizations/acme/tasks"},
  });
}

}  // namespace
