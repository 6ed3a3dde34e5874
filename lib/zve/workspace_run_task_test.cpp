/*
 * Checks the service for run tasks attached to workspaces, from the bytes of each request to the
 * converted answer. Tables of calls cover the requests, the refused input and the error answers;
 * the conversion tests script a reply with answer, call the service and inspect the record. One
 * test calls the list conversion directly, because it needs a null item in the list.
 */
#include <gmock/gmock.h>

#include "lib/zve/run_task.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace.h"
#include "lib/zve/workspace_run_task.h"

namespace {

using zve::testutil::doc;
using zve::testutil::keep;
using zve::testutil::withID;
using WorkspaceRunTasksTest = zve::testutil::SecretServiceTest;

// Carries a type and an ID but no attributes. Rows that look only at the request use it as their
// reply, and the update further down uses it to show what missing stages become.
const fakezve::Reply workspaceTaskDoc = fakezve::Document(fakezve::Resource("workspace-tasks", "wstask-1"));

// The IDs ws?1 and a%b hold characters that mean something in a URL, so the expected paths show
// them escaped: ? as %3F and % as %25.
TEST_F(WorkspaceRunTasksTest, EveryOperationSendsItsRequest) {
  zve::WorkspaceRunTasks& wt = *zc->WorkspaceRunTasks;
  // Both paging values are set, so the query must hold page[number]=2 and page[size]=10, with the
  // brackets escaped as %5B and %5D.
  const zve::WorkspaceRunTaskListOptions paged{{.PageNumber = 2, .PageSize = 10}};
  RunRows({
      {"Create with two stages and no single stage",
       [&] {
         // The single Stage is left unset and must not appear in the document. Of the run task
         // only type and ID are expected, placed under relationships.
         return wt.Create({}, "ws?1",
                          {.EnforcementLevel = zve::TaskEnforcementLevel("advisory"),
                           .RunTask = withID<zve::RunTask>("task-1"),
                           .Stages = std::vector<zve::Stage>{zve::Stage("pre_plan"), zve::Stage("post_plan")}})
             .error();
       },
       "POST", "workspaces/ws%3F1/tasks",
       R"({"data":{"type":"workspace-tasks","attributes":{"enforcement-level":"advisory",)"
       R"("stages":["pre_plan","post_plan"]},)"
       R"("relationships":{"task":{"data":{"type":"tasks","id":"task-1"}}}}})",
       workspaceTaskDoc},
      {"Create with an empty level, a single stage and a stage list given empty",
       [&] {
         // Three edge cases in one document: the unset level is written as "", the single stage is
         // written because it is given, and the given but empty list is written as [].
         return wt.Create({}, "ws-1",
                          {.RunTask = withID<zve::RunTask>("task-1"),
                           .Stage = zve::Stage("pre_apply"),
                           .Stages = std::vector<zve::Stage>{}})
             .error();
       },
       "POST", "workspaces/ws-1/tasks",
       R"({"data":{"type":"workspace-tasks","attributes":{"enforcement-level":"","stage":"pre_apply","stages":[]},)"
       R"("relationships":{"task":{"data":{"type":"tasks","id":"task-1"}}}}})",
       workspaceTaskDoc},
      {"Delete", [&] { return wt.Delete({}, "ws?1", "wstask-1"); }, "DELETE", "workspaces/ws%3F1/tasks/wstask-1"},
      {"List without options", [&] { return wt.List({}, "ws?1", nullptr).error(); }, "GET",
       "workspaces/ws%3F1/tasks", "", fakezve::ListDocument({}, {})},
      {"List paged", [&] { return wt.List({}, "ws-1", &paged).error(); }, "GET",
       "workspaces/ws-1/tasks?page%5Bnumber%5D=2&page%5Bsize%5D=10", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return wt.Read({}, "ws?1", "a%b").error(); }, "GET", "workspaces/ws%3F1/tasks/a%25b", "",
       workspaceTaskDoc},
      {"Update with nothing set", [&] { return wt.Update({}, "ws?1", "wstask-1", {}).error(); }, "PATCH",
       "workspaces/ws%3F1/tasks/wstask-1", R"({"data":{"type":"workspace-tasks"}})", workspaceTaskDoc},
      {"Update of the level and the stages",
       [&] {
         // The unset Stage must stay out, so only the level and the list appear among the
         // attributes.
         return wt.Update({}, "ws-1", "wstask-1",
                          {.EnforcementLevel = zve::TaskEnforcementLevel("mandatory"),
                           .Stages = std::vector<zve::Stage>{zve::Stage("post_plan")}})
             .error();
       },
       "PATCH", "workspaces/ws-1/tasks/wstask-1",
       R"({"data":{"type":"workspace-tasks","attributes":{"enforcement-level":"mandatory","stages":["post_plan"]}}})",
       workspaceTaskDoc},
  });
}

// Calls with several faults fix the order of the checks: Create with an empty workspace ID and no
// run task names the workspace, and so does Delete with two empty IDs.
TEST_F(WorkspaceRunTasksTest, ChecksRunInOrderAndSendNothing) {
  zve::WorkspaceRunTasks& wt = *zc->WorkspaceRunTasks;
  // The null run task and the run task with an empty ID give the same message although they fail
  // different halves of the condition in Create; the first would crash if the pointer were not
  // tested before its ID.
  RunRefusals({
      {"Create: the workspace first", [&] { return wt.Create({}, "", {}).error(); }, "invalid value for workspace ID"},
      {"Create without a run task", [&] { return wt.Create({}, "ws-1", {}).error(); },
       "invalid value for run task ID"},
      {"Create with a run task of an empty ID",
       [&] { return wt.Create({}, "ws-1", {.RunTask = withID<zve::RunTask>("")}).error(); },
       "invalid value for run task ID"},
      {"Delete of nothing: the workspace first", [&] { return wt.Delete({}, "", ""); },
       "invalid value for workspace ID"},
      {"Delete without the attachment", [&] { return wt.Delete({}, "ws-1", ""); },
       "invalid value for workspace run task ID"},
      {"List", [&] { return wt.List({}, "a/b", nullptr).error(); }, "invalid value for workspace ID"},
      {"Read", [&] { return wt.Read({}, "ws-1", "a b").error(); }, "invalid value for workspace run task ID"},
      {"Update", [&] { return wt.Update({}, "..", "wstask-1", {}).error(); }, "invalid value for workspace ID"},
      {"Update without the attachment", [&] { return wt.Update({}, "ws-1", "", {}).error(); },
       "invalid value for workspace run task ID"},
  });
}

TEST_F(WorkspaceRunTasksTest, AnswersAreConvertedWithTheirStagesInOrder) {
  // The inner Relate adds the task and the outer one the workspace. The stages are given as
  // post_plan, pre_plan, so a conversion that sorted them would be noticed.
  const json::Value twoStages = fakezve::Relate(
      fakezve::Relate(fakezve::Resource("workspace-tasks", "wstask-1",
                                        {{"enforcement-level", "advisory"},
                                         {"stage", "post_plan"},
                                         {"stages", json::Value::Array{"post_plan", "pre_plan"}}}),
                      "task", fakezve::Ref("tasks", "task-1")),
      "workspace", fakezve::Ref("workspaces", "ws-1"));
  answer("GET /api/v2/workspaces/ws-1/tasks/wstask-1", fakezve::Document(twoStages));
  auto t = zc->WorkspaceRunTasks->Read({}, "ws-1", "wstask-1");
  // The record is reached through the result below, so a failed read has to stop the test here and
  // print its error.
  ASSERT_TRUE(t.ok()) << t.error().Text();
  EXPECT_EQ(t->ID, "wstask-1");
  EXPECT_EQ(t->EnforcementLevel, zve::TaskEnforcementLevel("advisory"));
  EXPECT_EQ(t->Stage, zve::Stage("post_plan"));
  // Same order as in the answer: post_plan first.
  EXPECT_EQ(t->Stages, (std::vector<zve::Stage>{zve::Stage("post_plan"), zve::Stage("pre_plan")}));
  ASSERT_NE(t->RunTask, nullptr);
  EXPECT_EQ(t->RunTask->ID, "task-1");
  ASSERT_NE(t->Workspace, nullptr);
  EXPECT_EQ(t->Workspace->ID, "ws-1");

  // The reply has no stages attribute, so the wire record's list is empty and the loop in the
  // conversion runs zero times.
  answer("PATCH /api/v2/workspaces/ws-1/tasks/wstask-1", workspaceTaskDoc);
  auto none = zc->WorkspaceRunTasks->Update({}, "ws-1", "wstask-1", {});
  ASSERT_TRUE(none.ok()) << none.error().Text();
  EXPECT_TRUE(none->Stages.empty());

  // The middle item has no stages while its neighbours have one and two, so stages carried over
  // from one item to the next would show. The paging says page 2 of 3 with 9 in total, three
  // different numbers that cannot be swapped unseen.
  answer("GET /api/v2/workspaces/ws-1/tasks",
         fakezve::ListDocument({fakezve::Resource("workspace-tasks", "wstask-1", {{"stages", json::Value::Array{"a"}}}),
                                fakezve::Resource("workspace-tasks", "wstask-2"),
                                fakezve::Resource("workspace-tasks", "wstask-3", {{"stages", json::Value::Array{"b", "c"}}})},
                               {.current = 2, .pages = 3, .total = 9}));
  auto list = zc->WorkspaceRunTasks->List({}, "ws-1", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->CurrentPage, 2);
  EXPECT_EQ(list->Pagination->TotalPages, 3);
  EXPECT_EQ(list->Pagination->TotalCount, 9);
  // Needed before the indexing below.
  ASSERT_EQ(list->Items.size(), 3u);
  EXPECT_EQ(list->Items[0]->ID, "wstask-1");
  EXPECT_EQ(list->Items[0]->Stages, std::vector<zve::Stage>{zve::Stage("a")});
  EXPECT_EQ(list->Items[1]->ID, "wstask-2");
  EXPECT_TRUE(list->Items[1]->Stages.empty());
  EXPECT_EQ(list->Items[2]->Stages, (std::vector<zve::Stage>{zve::Stage("b"), zve::Stage("c")}));
}

// Calls the conversion itself with a null between two items; the answers scripted in this file do
// not produce one.
TEST_F(WorkspaceRunTasksTest, TheListConversionKeepsAnAbsentItemAtItsPlace) {
  zve::internalWorkspaceRunTaskList in;
  in.Pagination = std::make_shared<zve::Pagination>(zve::Pagination{.CurrentPage = 4});
  in.Items = {std::make_shared<zve::internalWorkspaceRunTask>(zve::internalWorkspaceRunTask{.ID = "a", .Stages = {"x"}}),
              nullptr, std::make_shared<zve::internalWorkspaceRunTask>(zve::internalWorkspaceRunTask{.ID = "c"})};
  zve::WorkspaceRunTaskList out = zve::ToWorkspaceRunTaskList(in);
  // Compares pointers, not contents: the converted list shares the paging object of its source.
  EXPECT_EQ(out.Pagination, in.Pagination);
  ASSERT_EQ(out.Items.size(), 3u);
  EXPECT_EQ(out.Items[0]->Stages, std::vector<zve::Stage>{zve::Stage("x")});
  // The null keeps its place, so "c" stays at index 2 and positions match the source. Dropping it
  // would also shorten the list to 2.
  EXPECT_EQ(out.Items[1], nullptr);
  EXPECT_EQ(out.Items[2]->ID, "c");
}

// Covers one call that returns a single record and one that returns a list, since the two are
// decoded and converted by different functions.
TEST_F(WorkspaceRunTasksTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Read", [&] { return zc->WorkspaceRunTasks->Read({}, "ws-1", "wstask-1").error(); },
       "GET /api/v2/workspaces/ws-1/tasks/wstask-1"},
      {"List", [&] { return zc->WorkspaceRunTasks->List({}, "ws-1", nullptr).error(); },
       "GET /api/v2/workspaces/ws-1/tasks"},
  });
}

}  // namespace
