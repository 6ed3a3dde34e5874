/*
 * Tests five services around policy outcomes against a scripted fake service: policy checks,
 * policy evaluations, policy set outcomes, task results and task stages. The first tests are
 * tables that pin the request a call sends, the IDs refused before sending and the errors handed
 * back. The next group drives the polling in Logs with a fake clock, using a second thread where
 * the test must act while the call sleeps. The last ones decode full and sparse documents, to show
 * that absent, false and zero values stay apart. The fixture supplies the client zc, the fake svc
 * and the clock.
 */
#include <gmock/gmock.h>

#include <thread>

#include "lib/zve/policy_check.h"
#include "lib/zve/policy_evaluation.h"
#include "lib/zve/policy_set_outcome.h"
#include "lib/zve/run.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/task_result.h"
#include "lib/zve/task_stage.h"

namespace {

using namespace std::chrono_literals;
using zve::testutil::keep;
using PolicyOutcomesTest = zve::testutil::SecretServiceTest;

// The smallest policy check answer: a fixed ID and one status, which is all that the polling looks
// at. Calls for other IDs use it too, since the ID in the answer is not compared with the one
// asked for.
fakezve::Reply check(const std::string& status) {
  return fakezve::Document(fakezve::Resource("policy-checks", "pc-1", {{"status", status}}));
}
const fakezve::Reply stageDoc = fakezve::Document(fakezve::Resource("task-stages", "ts-1", {{"stage", "post_plan"}}));

// Each row holds a label, the call, the expected verb, target and body, and the reply to give. The
// lambdas capture the options below by reference, so those are declared ahead of the table and
// live until it has run.
TEST_F(PolicyOutcomesTest, EveryOperationSendsItsRequest) {
  // The first inner braces fill the ListOptions base, the second the Include list. The expected
  // query has include before page although the base comes first in the record, so the order of the
  // parameters does not follow that of the members.
  const zve::PolicyCheckListOptions withRun{{.PageNumber = 2}, {zve::PolicyCheckIncludeOpt("run")}};
  const zve::PolicyEvaluationListOptions evalPage{{.PageSize = 5}};
  const zve::TaskStageListOptions stagePage{{.PageNumber = 4}};
  // Two values must share one parameter, joined by a comma that is itself escaped: include=a%2Cb.
  const zve::TaskStageReadOptions twoIncludes{{zve::TaskStageIncludeOpt("a"), zve::TaskStageIncludeOpt("b")}};
  zve::PolicySetOutcomeListOptions filtered;
  // Three entries but two parameters: "0" sets only a status, "1" only a level, and "2" sets
  // neither and must leave no trace in the query.
  filtered.Filter = {{"0", {.Status = "failed"}}, {"1", {.EnforcementLevel = "mandatory"}}, {"2", {}}};
  zve::PolicySetOutcomeListOptions pagedAndOdd;
  pagedAndOdd.ListOptions = zve::ListOptions{.PageSize = 20};
  // The key holds characters that have a meaning in a query. Unescaped, its "&" would begin a
  // second parameter; escaped, "x]&y=[" becomes x%5D%26y%3D%5B and stays within the one filter
  // key.
  pagedAndOdd.Filter = {{"x]&y=[", {.Status = "passed"}}};
  // Options that hold nothing must give the same target as a null pointer, without a trailing "?";
  // the table has a row for each.
  const zve::PolicySetOutcomeListOptions nothing;
  // The rows look only at the error of a call, so keep stores these two decoded answers for the
  // checks after the table.
  zve::PolicyCheck overridden;
  zve::TaskStage stage;
  // Two differences between the services show here. The ID is escaped in query style for the
  // outcome list ("a:b" becomes a%3Ab) but in path style for a single outcome ("pso:1" keeps its
  // colon). A task stage override without a comment still sends "{}", while a policy check
  // override sends no body.
  RunRows({
      {"PolicyChecks.List with an include and a page", [&] { return zc->PolicyChecks->List({}, "run-1", &withRun).error(); },
       "GET", "runs/run-1/policy-checks?include=run&page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"PolicyChecks.List without options", [&] { return zc->PolicyChecks->List({}, "run-1", nullptr).error(); },
       "GET", "runs/run-1/policy-checks", "", fakezve::ListDocument({}, {})},
      {"PolicyChecks.Override: no body", [&] { return keep(&overridden)(zc->PolicyChecks->Override({}, "pc-1")); },
       "POST", "policy-checks/pc-1/actions/override", "", check("overridden")},
      {"PolicyChecks.Read", [&] { return zc->PolicyChecks->Read({}, "pc?1").error(); }, "GET", "policy-checks/pc%3F1",
       "", check("passed")},
      {"PolicyEvaluations.List without options",
       [&] { return zc->PolicyEvaluations->List({}, "ts-1", nullptr).error(); }, "GET",
       "task-stages/ts-1/policy-evaluations", "", fakezve::ListDocument({}, {})},
      {"PolicyEvaluations.List with a page size",
       [&] { return zc->PolicyEvaluations->List({}, "ts-1", &evalPage).error(); }, "GET",
       "task-stages/ts-1/policy-evaluations?page%5Bsize%5D=5", "", fakezve::ListDocument({}, {})},
      {"PolicySetOutcomes.List: the ID query-escaped, one parameter per filled part",
       [&] { return zc->PolicySetOutcomes->List({}, "a:b", &filtered).error(); }, "GET",
       "policy-evaluations/a%3Ab/policy-set-outcomes?filter%5B0%5D%5Bstatus%5D=failed&"
       "filter%5B1%5D%5Benforcement_level%5D=mandatory",
       "", fakezve::ListDocument({}, {})},
      {"PolicySetOutcomes.List: paging, and a key with brackets stays in one escaped key",
       [&] { return zc->PolicySetOutcomes->List({}, "pe@1", &pagedAndOdd).error(); }, "GET",
       "policy-evaluations/pe%401/policy-set-outcomes?filter%5Bx%5D%26y%3D%5B%5D%5Bstatus%5D=passed&page%5Bsize%5D=20",
       "", fakezve::ListDocument({}, {})},
      {"PolicySetOutcomes.List with options holding nothing",
       [&] { return zc->PolicySetOutcomes->List({}, "pe-1", &nothing).error(); }, "GET",
       "policy-evaluations/pe-1/policy-set-outcomes", "", fakezve::ListDocument({}, {})},
      {"PolicySetOutcomes.List without options", [&] { return zc->PolicySetOutcomes->List({}, "pe-1", nullptr).error(); },
       "GET", "policy-evaluations/pe-1/policy-set-outcomes", "", fakezve::ListDocument({}, {})},
      {"PolicySetOutcomes.Read: path-escaped", [&] { return zc->PolicySetOutcomes->Read({}, "pso:1").error(); }, "GET",
       "policy-set-outcomes/pso:1", "", fakezve::Document(fakezve::Resource("policy-set-outcomes", "pso:1"))},
      {"TaskResults.Read", [&] { return zc->TaskResults->Read({}, "tr-1").error(); }, "GET", "task-results/tr-1", "",
       fakezve::Document(fakezve::Resource("task-results", "tr-1"))},
      {"TaskStages.List without options", [&] { return zc->TaskStages->List({}, "run-1", nullptr).error(); }, "GET",
       "runs/run-1/task-stages", "", fakezve::ListDocument({}, {})},
      {"TaskStages.List with a page", [&] { return zc->TaskStages->List({}, "run-1", &stagePage).error(); }, "GET",
       "runs/run-1/task-stages?page%5Bnumber%5D=4", "", fakezve::ListDocument({}, {})},
      {"TaskStages.Override without a comment", [&] { return keep(&stage)(zc->TaskStages->Override({}, "ts-1", {})); },
       "POST", "task-stages/ts-1/actions/override", "{}", stageDoc},
      {"TaskStages.Override with a comment",
       [&] { return zc->TaskStages->Override({}, "ts-1", {.Comment = "ok"}).error(); }, "POST",
       "task-stages/ts-1/actions/override", R"({"comment":"ok"})", stageDoc},
      {"TaskStages.Read without options: no query", [&] { return zc->TaskStages->Read({}, "ts-1", nullptr).error(); },
       "GET", "task-stages/ts-1", "", stageDoc},
      {"TaskStages.Read with two includes in one parameter",
       [&] { return zc->TaskStages->Read({}, "ts-1", &twoIncludes).error(); }, "GET",
       "task-stages/ts-1?include=a%2Cb", "", stageDoc},
  });
  // Both variables began empty, so these values can only come from the answers given in the table.
  EXPECT_EQ(overridden.Status, zve::PolicyStatus("overridden"));
  EXPECT_EQ(stage.Stage, zve::Stage("post_plan"));
}

// Each row gives an ID that must be refused, and the exact text of the refusal. The values cover
// different ways to be bad: empty, a slash, a space, a newline, and the dot segments "." and "..".
// Characters such as "?", ":" and "@" are not among them: the table above sends those, escaped
// where needed.
TEST_F(PolicyOutcomesTest, EveryIDIsCheckedBeforeSending) {
  // The refusal in the Logs row comes from the Read inside its polling step, so the row also shows
  // that the output is not requested for a bad ID.
  RunRefusals({
      {"PolicyChecks.List", [&] { return zc->PolicyChecks->List({}, "", nullptr).error(); }, "invalid value for run ID"},
      {"PolicyChecks.Logs", [&] { return zc->PolicyChecks->Logs({}, "a/b").error(); },
       "invalid value for policy check ID"},
      {"PolicyChecks.Override", [&] { return zc->PolicyChecks->Override({}, "a b").error(); },
       "invalid value for policy check ID"},
      {"PolicyChecks.Read", [&] { return zc->PolicyChecks->Read({}, "..").error(); },
       "invalid value for policy check ID"},
      {"PolicyEvaluations.List", [&] { return zc->PolicyEvaluations->List({}, "", nullptr).error(); },
       "invalid value for task stage ID"},
      {"PolicySetOutcomes.List with a slash", [&] { return zc->PolicySetOutcomes->List({}, "a/b", nullptr).error(); },
       "invalid value for policy evaluation ID"},
      {"PolicySetOutcomes.List with \"..\": it would shift the path",
       [&] { return zc->PolicySetOutcomes->List({}, "..", nullptr).error(); }, "invalid value for policy evaluation ID"},
      {"PolicySetOutcomes.Read", [&] { return zc->PolicySetOutcomes->Read({}, "").error(); },
       "invalid value for policy set outcome ID"},
      {"TaskResults.Read", [&] { return zc->TaskResults->Read({}, "a\nb").error(); },
       "invalid value for task result ID"},
      {"TaskStages.List", [&] { return zc->TaskStages->List({}, "a b", nullptr).error(); }, "invalid value for run ID"},
      {"TaskStages.Override", [&] { return zc->TaskStages->Override({}, "", {.Comment = "ok"}).error(); },
       "invalid value for task stage ID"},
      {"TaskStages.Read", [&] { return zc->TaskStages->Read({}, ".", nullptr).error(); },
       "invalid value for task stage ID"},
  });
}

// Takes one call from each of the five services, on the ground that the error handling sits in the
// shared request code. The request keys carry the /api/v2 prefix and the escaped form of the ID,
// as in a%3Ab, unlike the targets in the first table.
TEST_F(PolicyOutcomesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"PolicyChecks.Read", [&] { return zc->PolicyChecks->Read({}, "pc-1").error(); },
       "GET /api/v2/policy-checks/pc-1"},
      {"PolicyEvaluations.List", [&] { return zc->PolicyEvaluations->List({}, "ts-1", nullptr).error(); },
       "GET /api/v2/task-stages/ts-1/policy-evaluations"},
      {"PolicySetOutcomes.List", [&] { return zc->PolicySetOutcomes->List({}, "a:b", nullptr).error(); },
       "GET /api/v2/policy-evaluations/a%3Ab/policy-set-outcomes"},
      {"TaskResults.Read", [&] { return zc->TaskResults->Read({}, "tr-1").error(); }, "GET /api/v2/task-results/tr-1"},
      {"TaskStages.Override", [&] { return zc->TaskStages->Override({}, "ts-1", {}).error(); },
       "POST /api/v2/task-stages/ts-1/actions/override"},
  });
}

// ---- the output of a policy check ----

TEST_F(PolicyOutcomesTest, LogsWaitsWhileTheCheckIsPendingThenReadsTheOutputOnce) {
  const std::string output = "policy \"no-public\" passed\n";
  // The replies are used in order: the first read finds the check pending and must sleep, the
  // second finds it passed.
  svc->Script("GET /api/v2/policy-checks/pc-1", {check("pending"), check("passed")});
  answer("GET /api/v2/policy-checks/pc-1/output", fakezve::Status(200, output));
  // Starts as an error, so that a call which stored no result would fail the ok test below and
  // show this text.
  errors::Result<std::shared_ptr<io::Reader>> logs = errors::New("not run");
  // Logs blocks in its sleep on the fake clock, so it runs on its own thread while this one lets
  // the sleep pass.
  std::thread reading([&] { logs = zc->PolicyChecks->Logs({}, "pc-1"); });
  // Lets the single sleep through and compares its length, which pins the interval between two
  // reads at 500 ms.
  EXPECT_EQ(sleeps.pass(1), timing::Duration(500ms));
  // The join must come before logs is read: the other thread writes it without a lock.
  reading.join();
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  // The first star opens the Result, the second the shared pointer to the reader.
  auto got = io::ReadAll(**logs);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, output);
  std::vector<std::string> targets;
  for (const auto& r : svc->Requests()) targets.push_back(r.method + " " + r.target);
  // The exact list in order shows that the output is not requested while the check is pending, and
  // that neither a third read nor a second output request happens.
  EXPECT_THAT(targets, ::testing::ElementsAre("GET /api/v2/policy-checks/pc-1", "GET /api/v2/policy-checks/pc-1",
                                              "GET /api/v2/policy-checks/pc-1/output"));
}

TEST_F(PolicyOutcomesTest, LogsOfAFinishedCheckReadsTheOutputAtOnce) {
  // "soft_failed" is a failure but not a waiting status, so the output is fetched all the same.
  svc->Script("GET /api/v2/policy-checks/pc-1", {check("soft_failed")});
  answer("GET /api/v2/policy-checks/pc-1/output", fakezve::Status(200, "soft"));
  errors::Result<std::shared_ptr<io::Reader>> logs = errors::New("not run");
  runAdvancing([&] { logs = zc->PolicyChecks->Logs({}, "pc-1"); }, 500ms);
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  auto got = io::ReadAll(**logs);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, "soft");
  // One read of the check and one of the output; a needless second poll would make it three.
  EXPECT_EQ(svc->Requests().size(), 2u);
}

TEST_F(PolicyOutcomesTest, LogsCancelledWhileQueuedGivesTheContextsErrorAndNoOutput) {
  // The check is still queued when it is read, so the wait can end here only through the cancel.
  answer("GET /api/v2/policy-checks/pc-1", check("queued"));
  auto [ctx, cancel] = context::WithCancel({});
  errors::Result<std::shared_ptr<io::Reader>> logs = errors::New("not run");
  // The init-capture gives the thread its own copy of the context, in place of a reference to the
  // structured binding.
  std::thread reading([&, ctx = ctx] { logs = zc->PolicyChecks->Logs(ctx, "pc-1"); });
  // Cancels only once Logs is asleep on the clock. An earlier cancel could stop the first read
  // instead, and the count of one read below would no longer be certain.
  clock.BlockUntilWaiters(1);
  cancel();
  reading.join();
  ASSERT_FALSE(logs.ok());
  EXPECT_EQ(logs.error().Text(), "context canceled");
  EXPECT_TRUE(svc->RequestsTo("/api/v2/policy-checks/pc-1/output").empty());
  // One read in all: the cancel ended the sleep, and no further poll followed it.
  EXPECT_EQ(svc->RequestsTo("/api/v2/policy-checks/pc-1").size(), 1u);
}

// Covers both places where Logs can fail: first the read of the check, then the output request
// after a read that succeeded. The text is the client's own "resource not found", not the "not
// found" of the answer's document.
TEST_F(PolicyOutcomesTest, LogsReturnsAFailedReadOrOutput) {
  svc->Script("GET /api/v2/policy-checks/pc-1", {fakezve::ErrorDocument(404, {"not found"})});
  EXPECT_EQ(zc->PolicyChecks->Logs({}, "pc-1").error().Text(), "resource not found");
  svc->Script("GET /api/v2/policy-checks/pc-1", {check("passed")});
  svc->Script("GET /api/v2/policy-checks/pc-1/output", {fakezve::ErrorDocument(404, {"not found"})});
  EXPECT_EQ(zc->PolicyChecks->Logs({}, "pc-1").error().Text(), "resource not found");
}

// ---- golden decodes ----

TEST_F(PolicyOutcomesTest, APolicyCheckKeepsItsResultAndTellsAbsentPartsFromFalseOnes) {
  // Members in key order: the decoded value keeps them sorted.
  const json::Value pellix = json::Value::Object{
      {"engine", "v2"},
      {"rules", json::Value::Array{json::Value::Object{{"name", "deny"}, {"passed", false}}, 2.5, nullptr}}};
  // A document with the optional parts filled in, some with false or 0 on purpose. The counts
  // agree with each other: 1 advisory, 0 hard and 2 soft failures make the total of 3. The two
  // times carry different offsets, so reading them as UTC would give wrong instants.
  const json::Value full = fakezve::Relate(
      fakezve::Resource("policy-checks", "pc-1",
                        {{"status", "soft_failed"},
                         {"scope", "organization"},
                         {"actions", json::Value::Object{{"is-overridable", true}}},
                         {"permissions", json::Value::Object{{"can-override", false}}},
                         {"result", json::Value::Object{{"advisory-failed", 1},
                                                        {"duration", 40},
                                                        {"hard-failed", 0},
                                                        {"passed", 3},
                                                        {"result", false},
                                                        {"soft-failed", 2},
                                                        {"total-failed", 3},
                                                        {"pellix", pellix}}},
                         {"status-timestamps", json::Value::Object{{"queued-at", "2026-12-17T19:45:00+01:00"},
                                                                   {"soft-failed-at", "2026-12-17T20:00:05-05:30"}}}}),
      "run", fakezve::Ref("runs", "run-1"));
  // Two answers for the same target: the first read gets the full document, the second one with
  // nothing but a status.
  svc->Script("GET /api/v2/policy-checks/pc-1",
              {fakezve::Document(full),
               fakezve::Document(fakezve::Resource("policy-checks", "pc-1", {{"status", "passed"}}))});

  auto pc = zc->PolicyChecks->Read({}, "pc-1");
  ASSERT_TRUE(pc.ok()) << pc.error().Text();
  EXPECT_EQ(pc->Status, zve::PolicyStatus("soft_failed"));
  EXPECT_EQ(pc->Scope, zve::PolicyScope("organization"));
  ASSERT_NE(pc->Actions, nullptr);
  EXPECT_TRUE(pc->Actions->IsOverridable);
  ASSERT_NE(pc->Permissions, nullptr) << "given false is not absent";
  EXPECT_FALSE(pc->Permissions->CanOverride);
  ASSERT_NE(pc->Result, nullptr);
  EXPECT_EQ(pc->Result->AdvisoryFailed, 1);
  EXPECT_EQ(pc->Result->Duration, 40);
  EXPECT_EQ(pc->Result->Passed, 3);
  EXPECT_FALSE(pc->Result->Result);
  EXPECT_EQ(pc->Result->SoftFailed, 2);
  EXPECT_EQ(pc->Result->TotalFailed, 3);
  // Compares the two values by their JSON text, which covers the nested array, the fraction and
  // the null in one step.
  EXPECT_EQ(*json::Marshal(pc->Result->Pellix), *json::Marshal(pellix));
  ASSERT_NE(pc->StatusTimestamps, nullptr);
  // 19:45 at +01:00 is 18:45 in UTC.
  EXPECT_EQ(pc->StatusTimestamps->QueuedAt.UnixSeconds(),
            moment::Time::Date(2026, 12, 17, 18, 45, 0, 0, 0).UnixSeconds());
  // The offset is kept as well, in seconds: one hour is 3600. The instant alone would not show
  // whether it was lost.
  EXPECT_EQ(pc->StatusTimestamps->QueuedAt.Offset(), 3600);
  // 20:00:05 at -05:30 is 5 h 30 min later in UTC, 01:30:05, which falls on the next day.
  EXPECT_EQ(pc->StatusTimestamps->SoftFailedAt.UnixSeconds(),
            moment::Time::Date(2026, 12, 18, 1, 30, 5, 0, 0).UnixSeconds());
  // passed-at was not sent, and an absent time inside a part that was sent reads as the zero time.
  EXPECT_TRUE(pc->StatusTimestamps->PassedAt.IsZero());
  ASSERT_NE(pc->Run, nullptr);
  EXPECT_EQ(pc->Run->ID, "run-1");

  // The second answer lacks the parts, so their pointers must be null, where the first gave
  // objects even for a false permission.
  auto bare = zc->PolicyChecks->Read({}, "pc-1");
  ASSERT_TRUE(bare.ok()) << bare.error().Text();
  EXPECT_EQ(bare->Actions, nullptr);
  EXPECT_EQ(bare->Permissions, nullptr);
  EXPECT_EQ(bare->Result, nullptr);
  EXPECT_EQ(bare->StatusTimestamps, nullptr);
}

TEST_F(PolicyOutcomesTest, AnEvaluationWithoutCountsAndItsAttachedResource) {
  // Its relation points to ts-1, which the answer does not include, so nothing but the reference
  // is there to decode from. It also leaves out result-count.
  const json::Value bare = fakezve::Relate(
      fakezve::Resource("policy-evaluations", "pe-1",
                        {{"status", "passed"},
                         {"policy-kind", "opa"},
                         {"status-timestamps", json::Value::Object{{"passed-at", "2026-12-17T19:45:00Z"}}},
                         {"created-at", "2026-12-17T19:40:00Z"}}),
      "policy-attachable", fakezve::Ref("task-stages", "ts-1"));
  // Repeats id and type among the attributes, because the attachable's ID and Type are filled from
  // there. The second evaluation points to this resource; the first has no counterpart among the
  // included ones.
  json::Value included = fakezve::Resource("task-stages", "ts-2", {{"id", "ts-2"}, {"type", "task-stages"}});
  const json::Value attached =
      fakezve::Relate(fakezve::Resource("policy-evaluations", "pe-2",
                                        {{"result-count", json::Value::Object{{"advisory-failed", 1},
                                                                              {"mandatory-failed", 2},
                                                                              {"passed", 3},
                                                                              {"errored", 4}}}}),
                      "policy-attachable", fakezve::Ref("task-stages", "ts-2"));
  answer("GET /api/v2/task-stages/ts-1/policy-evaluations",
         fakezve::Document(json::Value::Array{bare, attached}, {included}));
  auto list = zc->PolicyEvaluations->List({}, "ts-1", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 2u);
  // The reference points into list, which therefore has to stay alive through the checks below.
  const zve::PolicyEvaluation& e = *list->Items[0];
  EXPECT_EQ(e.Status, zve::PolicyEvaluationStatus("passed"));
  EXPECT_EQ(e.PolicyKind, zve::PolicyKind("opa"));
  EXPECT_EQ(e.StatusTimestamps.PassedAt, moment::Time::Date(2026, 12, 17, 19, 45, 0, 0, 0));
  EXPECT_TRUE(e.StatusTimestamps.FailedAt.IsZero());
  EXPECT_EQ(e.CreatedAt, moment::Time::Date(2026, 12, 17, 19, 40, 0, 0, 0));
  // ResultCount is a pointer and null when not sent, while StatusTimestamps is held by value and
  // has zero times for what is missing.
  EXPECT_EQ(e.ResultCount, nullptr);
  // A bare reference names no attributes, so the attachable stays empty.
  ASSERT_NE(e.TaskStage, nullptr);
  EXPECT_EQ(e.TaskStage->ID, "");
  EXPECT_EQ(e.TaskStage->Type, "");
  // The counterpart with both parts present: four different counts, so that two swapped keys would
  // show, and an attachable found among the included resources.
  const zve::PolicyEvaluation& a = *list->Items[1];
  ASSERT_NE(a.ResultCount, nullptr);
  EXPECT_EQ(a.ResultCount->AdvisoryFailed, 1);
  EXPECT_EQ(a.ResultCount->MandatoryFailed, 2);
  EXPECT_EQ(a.ResultCount->Passed, 3);
  EXPECT_EQ(a.ResultCount->Errored, 4);
  ASSERT_NE(a.TaskStage, nullptr);
  EXPECT_EQ(a.TaskStage->ID, "ts-2");
  EXPECT_EQ(a.TaskStage->Type, "task-stages");
}

TEST_F(PolicyOutcomesTest, AnOutcomeWithItsUnderscoredKeys) {
  // The entries of this attribute are plain objects with underscored keys. The second one leaves
  // out the query, the description and the output.
  const json::Value outcomes = json::Value::Array{
      json::Value::Object{{"enforcement_level", "mandatory"},
                          {"query", "data.main.deny"},
                          {"status", "failed"},
                          {"policy_name", "no-public"},
                          {"description", "d"},
                          {"output", json::Value::Array{json::Value::Object{{"print", "bucket a is public"}},
                                                        json::Value::Object{{"print", "bucket b is public"}}}}},
      json::Value::Object{{"enforcement_level", "advisory"}, {"status", "passed"}, {"policy_name", "tags"}}};
  // The record mixes two spellings: result_count has an underscore, policy-set-name a hyphen. A
  // key spelled the other way is not read, as the second answer shows.
  const json::Value outcome = fakezve::Relate(
      fakezve::Resource("policy-set-outcomes", "pso-1",
                        {{"outcomes", outcomes},
                         {"error", ""},
                         {"overridable", false},
                         {"policy-set-name", "baseline"},
                         {"policy-set-description", "the baseline"},
                         {"result_count", json::Value::Object{{"advisory-failed", 0},
                                                              {"mandatory-failed", 1},
                                                              {"passed", 1},
                                                              {"errored", 0}}}}),
      "policy-evaluation", fakezve::Ref("policy-evaluations", "pe-1"));
  const json::Value hyphenated = fakezve::Resource(
      "policy-set-outcomes", "pso-2", {{"result-count", json::Value::Object{{"passed", 9}}}});
  // Both answers serve the same target, though the second document names pso-2.
  svc->Script("GET /api/v2/policy-set-outcomes/pso-1", {fakezve::Document(outcome), fakezve::Document(hyphenated)});

  auto o = zc->PolicySetOutcomes->Read({}, "pso-1");
  ASSERT_TRUE(o.ok()) << o.error().Text();
  ASSERT_EQ(o->Outcomes.size(), 2u);
  EXPECT_EQ(o->Outcomes[0].EnforcementLevel, zve::EnforcementLevel("mandatory"));
  EXPECT_EQ(o->Outcomes[0].Query, "data.main.deny");
  EXPECT_EQ(o->Outcomes[0].Status, "failed");
  EXPECT_EQ(o->Outcomes[0].PolicyName, "no-public");
  EXPECT_EQ(o->Outcomes[0].Description, "d");
  ASSERT_EQ(o->Outcomes[0].Output.size(), 2u);
  // Looks at the second line of output, so the order of the entries is tested along with their
  // number.
  EXPECT_EQ(o->Outcomes[0].Output[1].Print, "bucket b is public");
  EXPECT_EQ(o->Outcomes[1].PolicyName, "tags");
  EXPECT_TRUE(o->Outcomes[1].Output.empty());
  // Sent as false, so the optional holds a value; the second answer leaves it out and must give an
  // empty optional.
  EXPECT_EQ(o->Overridable, std::optional<bool>(false));
  EXPECT_EQ(o->PolicySetName, "baseline");
  EXPECT_EQ(o->PolicySetDescription, "the baseline");
  EXPECT_EQ(o->ResultCount.MandatoryFailed, 1);
  EXPECT_EQ(o->ResultCount.Passed, 1);
  // A bare reference is enough for the ID here, unlike the attachable of an evaluation, which
  // stays empty without an included resource.
  ASSERT_NE(o->PolicyEvaluation, nullptr);
  EXPECT_EQ(o->PolicyEvaluation->ID, "pe-1");

  // The second answer sends a count of 9 under the hyphenated key, and the field must stay at 0.
  auto h = zc->PolicySetOutcomes->Read({}, "pso-1");
  ASSERT_TRUE(h.ok()) << h.error().Text();
  EXPECT_EQ(h->ResultCount.Passed, 0) << "only \"result_count\" is the count";
  EXPECT_EQ(h->Overridable, std::nullopt);
}

TEST_F(PolicyOutcomesTest, ATaskStageWithItsIncludedResultsAndEvaluations) {
  // Each Relate adds one relation to the resource it wraps: the run innermost, then the task
  // results, then the policy evaluations. The references carry no status or name; those come from
  // the included resources below.
  const json::Value stage = fakezve::Relate(
      fakezve::Relate(
          fakezve::Relate(
              fakezve::Resource("task-stages", "ts-1",
                                {{"stage", "post_plan"},
                                 {"status", "failed"},
                                 {"status-timestamps", json::Value::Object{{"running-at", "2026-12-17T19:45:00Z"},
                                                                           {"failed-at", "2026-12-17T19:46:00Z"}}},
                                 {"permissions", json::Value::Object{{"can-override-policy", true},
                                                                     {"can-override-tasks", false}}},
                                 {"actions", json::Value::Object{{"is-overridable", true}}}}),
              "run", fakezve::Ref("runs", "run-1")),
          "task-results", json::Value::Array{fakezve::Ref("task-results", "tr-1")}),
      "policy-evaluations", json::Value::Array{fakezve::Ref("policy-evaluations", "pe-1")});
  // Matched to the references by type and ID. There is none for the run, so only its ID can be
  // known.
  const std::vector<json::Value> included = {
      fakezve::Resource("task-results", "tr-1", {{"status", "failed"}, {"task-name", "scan"}}),
      fakezve::Resource("policy-evaluations", "pe-1", {{"status", "passed"}}),
  };
  // The key is the path alone, although the request below also carries an include parameter.
  answer("GET /api/v2/task-stages/ts-1", fakezve::Document(stage, included));
  const zve::TaskStageReadOptions both{{zve::TaskStageIncludeOpt("task_results"),
                                        zve::TaskStageIncludeOpt("policy_evaluations")}};
  auto ts = zc->TaskStages->Read({}, "ts-1", &both);
  ASSERT_TRUE(ts.ok()) << ts.error().Text();
  EXPECT_EQ(ts->Stage, zve::Stage("post_plan"));
  EXPECT_EQ(ts->Status, zve::TaskStageStatus("failed"));
  EXPECT_EQ(ts->StatusTimestamps.FailedAt, moment::Time::Date(2026, 12, 17, 19, 46, 0, 0, 0));
  ASSERT_NE(ts->Permissions, nullptr);
  // Three states of one kind of field: sent as true, sent as false and not sent at all. A plain
  // bool could not tell the last two apart.
  EXPECT_EQ(ts->Permissions->CanOverridePolicy, std::optional<bool>(true));
  EXPECT_EQ(ts->Permissions->CanOverrideTasks, std::optional<bool>(false));
  EXPECT_EQ(ts->Permissions->CanOverride, std::nullopt) << "not sent: absent, not false";
  ASSERT_NE(ts->Actions, nullptr);
  EXPECT_EQ(ts->Actions->IsOverridable, std::optional<bool>(true));
  ASSERT_NE(ts->Run, nullptr);
  EXPECT_EQ(ts->Run->ID, "run-1");
  ASSERT_EQ(ts->TaskResults.size(), 1u);
  // The references hold no status, so this value shows that the included resource was joined to
  // its relation.
  EXPECT_EQ(ts->TaskResults[0]->Status, zve::TaskResultStatus("failed"));
  EXPECT_EQ(ts->TaskResults[0]->TaskName, "scan");
  ASSERT_EQ(ts->PolicyEvaluations.size(), 1u);
  EXPECT_EQ(ts->PolicyEvaluations[0]->Status, zve::PolicyEvaluationStatus("passed"));
}

TEST_F(PolicyOutcomesTest, ATaskResultWithItsStageAndNoAgentPool) {
  // The relation to the stage is spelled task_stage, with an underscore, while the attributes
  // beside it use hyphens. No agent pool is sent.
  const json::Value result = fakezve::Relate(
      fakezve::Resource("task-results", "tr-1",
                        {{"status", "passed"},
                         {"message", "no findings"},
                         {"status-timestamps", json::Value::Object{{"passed-at", "2026-12-17T19:45:00Z"}}},
                         {"url", "https://scan.example.invalid/r/1"},
                         {"created-at", "2026-12-17T19:44:00Z"},
                         {"task-id", "task-1"},
                         {"task-name", "scan"},
                         {"task-url", "https://scan.example.invalid/hook"},
                         {"workspace-task-id", "wstask-1"},
                         {"workspace-task-enforcement-level", "advisory"}}),
      "task_stage", fakezve::Ref("task-stages", "ts-1"));
  answer("GET /api/v2/task-results/tr-1", fakezve::Document(result));
  auto r = zc->TaskResults->Read({}, "tr-1");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->Status, zve::TaskResultStatus("passed"));
  EXPECT_EQ(r->Message, "no findings");
  EXPECT_EQ(r->StatusTimestamps.PassedAt, moment::Time::Date(2026, 12, 17, 19, 45, 0, 0, 0));
  EXPECT_EQ(r->URL, "https://scan.example.invalid/r/1");
  EXPECT_EQ(r->CreatedAt, moment::Time::Date(2026, 12, 17, 19, 44, 0, 0, 0));
  EXPECT_EQ(r->TaskID, "task-1");
  EXPECT_EQ(r->TaskName, "scan");
  EXPECT_EQ(r->TaskURL, "https://scan.example.invalid/hook");
  EXPECT_EQ(r->WorkspaceTaskID, "wstask-1");
  EXPECT_EQ(r->WorkspaceTaskEnforcementLevel, zve::TaskEnforcementLevel("advisory"));
  // An ID that was not sent is an empty optional, not an empty string.
  EXPECT_EQ(r->AgentPoolID, std::nullopt);
  ASSERT_NE(r->TaskStage, nullptr);
  // The stage is not included in the answer, so its ID comes from the reference itself.
  EXPECT_EQ(r->TaskStage->ID, "ts-1");
}

}  // namespace
