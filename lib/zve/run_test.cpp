/*
 * Covers the run service in both directions, with the fixture's fake server recording requests and
 * playing back answers. Request tests are tables of calls with the expected method, path, query
 * and body; refusal tests give the error expected before anything is sent. One large answer is
 * decoded and checked member by member, with the table of timestamp members used both to write the
 * answer and to check the result. A last test reads each named status back through the service.
 * Results needed after a table has run are stored through keep.
 */
#include <gmock/gmock.h>

#include "lib/zve/run.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve_test_util.h"
#include "platform/text/format.h"

namespace {

using zve::testutil::keep;
using zve::testutil::Refusal;
using zve::testutil::ServiceTest;

// A short run for rows that mainly look at the request. Its status is also what the create test
// expects to find in the decoded result.
const json::Value run = fakezve::Resource("runs", "run-1", {{"status", "planned"}});

// Every stamp of a run's status timestamps with the key the answer uses.
const std::pair<const char*, moment::Time zve::RunStatusTimestamps::*> stamps[] = {
    {"applied-at", &zve::RunStatusTimestamps::AppliedAt},
    {"applying-at", &zve::RunStatusTimestamps::ApplyingAt},
    {"apply-queued-at", &zve::RunStatusTimestamps::ApplyQueuedAt},
    {"canceled-at", &zve::RunStatusTimestamps::CanceledAt},
    {"confirmed-at", &zve::RunStatusTimestamps::ConfirmedAt},
    {"cost-estimated-at", &zve::RunStatusTimestamps::CostEstimatedAt},
    {"cost-estimating-at", &zve::RunStatusTimestamps::CostEstimatingAt},
    {"discarded-at", &zve::RunStatusTimestamps::DiscardedAt},
    {"errored-at", &zve::RunStatusTimestamps::ErroredAt},
    {"fetched-at", &zve::RunStatusTimestamps::FetchedAt},
    {"fetching-at", &zve::RunStatusTimestamps::FetchingAt},
    {"force-canceled-at", &zve::RunStatusTimestamps::ForceCanceledAt},
    {"planned-and-finished-at", &zve::RunStatusTimestamps::PlannedAndFinishedAt},
    {"planned-and-saved-at", &zve::RunStatusTimestamps::PlannedAndSavedAt},
    {"planned-at", &zve::RunStatusTimestamps::PlannedAt},
    {"planning-at", &zve::RunStatusTimestamps::PlanningAt},
    {"plan-queueable-at", &zve::RunStatusTimestamps::PlanQueueableAt},
    {"plan-queued-at", &zve::RunStatusTimestamps::PlanQueuedAt},
    {"policy-checked-at", &zve::RunStatusTimestamps::PolicyCheckedAt},
    {"policy-soft-failed-at", &zve::RunStatusTimestamps::PolicySoftFailedAt},
    {"post-plan-completed-at", &zve::RunStatusTimestamps::PostPlanCompletedAt},
    {"post-plan-running-at", &zve::RunStatusTimestamps::PostPlanRunningAt},
    {"pre-plan-completed-at", &zve::RunStatusTimestamps::PrePlanCompletedAt},
    {"pre-plan-running-at", &zve::RunStatusTimestamps::PrePlanRunningAt},
    {"queuing-at", &zve::RunStatusTimestamps::QueuingAt},
};

TEST_F(ServiceTest, EveryRunOperationSendsItsRequest) {
  zve::Runs& runs = *zc->Runs;
  zve::RunList list;
  zve::OrganizationRunList orgList;
  // After the paging part the values are given by position, so their order matters: "ann" goes to
  // search[user], "abc" to search[commit], "fix it" to search[basic], then come status, source and
  // operation, and the includes last. The values all differ, so two members swapped in the query
  // would show.
  const zve::RunListOptions filtered{{.PageNumber = 2, .PageSize = 50}, "ann", "abc", "fix it", "applied",
                                     "zve-api", "plan_only", {"plan", "apply"}};
  // Also filled by position, with the first six texts in the same order as in the workspace's
  // options. The four after them are the agent pool names, status group, timeframe and workspace
  // names. Lists such as "applied,errored" are single strings here, which the caller joins.
  const zve::RunListForOrganizationOptions everything{{.PageSize = 5},
                                                      "ann",
                                                      "abc",
                                                      "fix",
                                                      "applied,errored",
                                                      "ui",
                                                      "destroy",
                                                      "pool a,pool b",
                                                      "non_final",
                                                      "year",
                                                      "web,db",
                                                      {"workspace"}};
  const zve::RunReadOptions withPlan{{"plan"}};
  // A comment that is not given leaves the body as "{}", whereas one given as an empty string is
  // still named in it; ForceExecute has no body to send. In the expected queries the keys are in
  // alphabetical order, not in the order of the members. Brackets become "%5B" and "%5D", a comma
  // "%2C" and a space "+", so "fix it" reads "fix+it". The ID "run?1" is accepted, with its
  // question mark escaped.
  RunRows({
      {"Apply without a comment sends an empty object", [&] { return runs.Apply({}, "run-1", {}); }, "POST",
       "runs/run-1/actions/apply", "{}"},
      {"Apply with a comment", [&] { return runs.Apply({}, "run-1", {.Comment = "ship \"it\""}); }, "POST",
       "runs/run-1/actions/apply", R"({"comment":"ship \"it\""})"},
      {"Apply with an empty comment still names it", [&] { return runs.Apply({}, "run-1", {.Comment = ""}); },
       "POST", "runs/run-1/actions/apply", R"({"comment":""})"},
      {"Cancel", [&] { return runs.Cancel({}, "run-1", {.Comment = "stop"}); }, "POST", "runs/run-1/actions/cancel",
       R"({"comment":"stop"})"},
      {"Discard", [&] { return runs.Discard({}, "run-1", {}); }, "POST", "runs/run-1/actions/discard", "{}"},
      {"ForceCancel", [&] { return runs.ForceCancel({}, "run?1", {.Comment = "now"}); }, "POST",
       "runs/run%3F1/actions/force-cancel", R"({"comment":"now"})"},
      {"ForceExecute sends no body", [&] { return runs.ForceExecute({}, "run-1"); }, "POST",
       "runs/run-1/actions/force-execute"},
      {"List with every filter", [&] { return keep(&list)(runs.List({}, "ws-1", &filtered)); }, "GET",
       "workspaces/ws-1/runs?filter%5Boperation%5D=plan_only&filter%5Bsource%5D=zve-api&filter%5Bstatus%5D=applied&"
       "include=plan%2Capply&page%5Bnumber%5D=2&page%5Bsize%5D=50&search%5Bbasic%5D=fix+it&search%5Bcommit%5D=abc&"
       "search%5Buser%5D=ann",
       "", fakezve::ListDocument({run}, {.current = 2, .pages = 3, .total = 101})},
      {"List without options", [&] { return runs.List({}, "ws-1", nullptr).error(); }, "GET", "workspaces/ws-1/runs",
       "", fakezve::ListDocument({}, {})},
      {"ListForOrganization with every filter, each sent as given",
       [&] { return keep(&orgList)(runs.ListForOrganization({}, "org", &everything)); }, "GET",
       "organizations/org/runs?filter%5Bagent_pool_names%5D=pool+a%2Cpool+b&filter%5Boperation%5D=destroy&"
       "filter%5Bsource%5D=ui&filter%5Bstatus%5D=applied%2Cerrored&filter%5Bstatus_group%5D=non_final&"
       "filter%5Btimeframe%5D=year&filter%5Bworkspace_names%5D=web%2Cdb&include=workspace&page%5Bsize%5D=5&"
       "search%5Bbasic%5D=fix&search%5Bcommit%5D=abc&search%5Buser%5D=ann",
       "", fakezve::ListDocument({run, run}, {.current = 1, .pages = 4, .total = 80})},
      {"Read", [&] { return runs.Read({}, "run-1").error(); }, "GET", "runs/run-1", "", fakezve::Document(run)},
      {"ReadWithOptions", [&] { return runs.ReadWithOptions({}, "run-1", &withPlan).error(); }, "GET",
       "runs/run-1?include=plan", "", fakezve::Document(run)},
  });

  // Asserted before the members are read, as a missing pagination would be a null pointer. The
  // scripted numbers fit together: 101 runs at 50 to a page make 3 pages.
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->TotalCount, 101);
  EXPECT_EQ(list.Pagination->TotalPages, 3);
  ASSERT_EQ(orgList.Items.size(), 2u);
  // The organization's list reports its place in a separate member, with the neighbouring pages
  // and not the totals checked here.
  ASSERT_NE(orgList.PaginationNextPrev, nullptr);
  EXPECT_EQ(orgList.PaginationNextPrev->CurrentPage, 1);
  // Zero stands for no previous page, since the answer describes page 1 of 4; the next page is
  // therefore 2.
  EXPECT_EQ(orgList.PaginationNextPrev->PreviousPage, 0);
  EXPECT_EQ(orgList.PaginationNextPrev->NextPage, 2);
}

TEST_F(ServiceTest, RunCreateSendsItsDocumentWithBothRelations) {
  // Only the ID is set, because a related workspace is sent as a reference of type and ID. The
  // same object is shared by the option sets below.
  auto ws = std::make_shared<zve::Workspace>(zve::Workspace{.ID = "ws-1"});
  // The one combination in which a version that is not empty is accepted: plan-only is given and
  // true.
  const zve::RunCreateOptions planOnly{.ZorvathVersion = "1.9.0", .PlanOnly = true, .Workspace = ws};
  // An empty version counts as no version for the check, so plan-only may be false. It was given
  // all the same, so it is still sent as "".
  const zve::RunCreateOptions emptyVersion{.ZorvathVersion = "", .PlanOnly = false, .Workspace = ws};
  // Mixes true with false and filled with empty values to show that being given, not being true or
  // non-empty, decides what is sent. ReplaceAddrs is a given list without entries and must appear
  // as [], not vanish. Designated initializers have to follow the order in which the members are
  // declared, so a new member must be put in its proper place here.
  zve::RunCreateOptions full{.AllowConfigGeneration = true,
                             .AllowEmptyApply = false,
                             .IsDestroy = true,
                             .Refresh = false,
                             .RefreshOnly = false,
                             .SavePlan = true,
                             .Message = "",
                             .ConfigurationVersion =
                                 std::make_shared<zve::ConfigurationVersion>(zve::ConfigurationVersion{.ID = "cv-1"}),
                             .Workspace = ws,
                             .TargetAddrs = std::vector<std::string>{"box.a"},
                             .ReplaceAddrs = std::vector<std::string>{},
                             .AutoApply = true,
                             .Variables = std::vector<zve::RunVariable>{{"region", "\"eu\""}}};
  // The two relations differ when unset: a missing configuration version is sent as an explicit
  // null, while a missing workspace stops the call before it is sent.
  const std::string workspaceOnly =
      R"({"data":{"type":"runs","relationships":{"configuration-version":{"data":null},)"
      R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})";
  zve::Run created;
  // The variable's value contains quotation marks of its own, so "\"eu\"" has to reach the
  // document with them escaped and not removed. The answers use status 201, which must count as
  // success just as 200 does in the other tables.
  RunRows({
      {"a workspace only", [&] { return keep(&created)(zc->Runs->Create({}, {.Workspace = ws})); }, "POST", "runs",
       workspaceOnly, fakezve::Document(run, 201)},
      {"a zorvath-version with plan-only", [&] { return zc->Runs->Create({}, planOnly).error(); }, "POST", "runs",
       R"({"data":{"type":"runs","attributes":{"zorvath-version":"1.9.0","plan-only":true},)"
       R"("relationships":{"configuration-version":{"data":null},)"
       R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       fakezve::Document(run, 201)},
      {"an empty zorvath-version passes without plan-only", [&] { return zc->Runs->Create({}, emptyVersion).error(); },
       "POST", "runs",
       R"({"data":{"type":"runs","attributes":{"zorvath-version":"","plan-only":false},)"
       R"("relationships":{"configuration-version":{"data":null},)"
       R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       fakezve::Document(run, 201)},
      {"given values, false and empty ones too; a list given empty is sent empty",
       [&] { return zc->Runs->Create({}, full).error(); }, "POST", "runs",
       R"({"data":{"type":"runs","attributes":{"allow-config-generation":true,"allow-empty-apply":false,)"
       R"("is-destroy":true,"refresh":false,"refresh-only":false,"save-plan":true,"message":"",)"
       R"("target-addrs":["box.a"],"replace-addrs":[],"auto-apply":true,)"
       R"("variables":[{"key":"region","value":"\"eu\""}]},)"
       R"("relationships":{"configuration-version":{"data":{"type":"configuration-versions","id":"cv-1"}},)"
       R"("workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       fakezve::Document(run, 201)},
  });
  // The result was kept from the first row, so this shows that Create decodes the answer as well
  // as sending the request.
  EXPECT_EQ(created.Status, zve::RunPlanned);
}

TEST_F(ServiceTest, RunChecksSendNothing) {
  auto ws = std::make_shared<zve::Workspace>(zve::Workspace{.ID = "ws-1"});
  // The first row breaks two rules, no workspace and a version without plan-only, and the
  // workspace's error must come first. The next two show that plan-only false and plan-only unset
  // are refused alike when a version is given. The ID rows use an empty text, a slash and a space,
  // each of which is refused and not escaped.
  RunRefusals({
      {"Create with neither a workspace nor plan-only but a zorvath-version: the workspace first",
       [&] { return zc->Runs->Create({}, {.ZorvathVersion = "1.9.0"}).error(); }, "workspace is required"},
      {"Create with a zorvath-version and plan-only false",
       [&] { return zc->Runs->Create({}, {.ZorvathVersion = "1.9.0", .PlanOnly = false, .Workspace = ws}).error(); },
       "setting zorvath-version is only valid when plan-only is set to true"},
      {"Create with a zorvath-version and no plan-only",
       [&] { return zc->Runs->Create({}, {.ZorvathVersion = "1.9.0", .Workspace = ws}).error(); },
       "setting zorvath-version is only valid when plan-only is set to true"},
      {"Read with a \"/\" in the ID", [&] { return zc->Runs->Read({}, "run/1").error(); }, "invalid value for run ID"},
      {"Apply", [&] { return zc->Runs->Apply({}, "", {.Comment = "x"}); }, "invalid value for run ID"},
      {"ForceExecute", [&] { return zc->Runs->ForceExecute({}, "a b"); }, "invalid value for run ID"},
      {"List", [&] { return zc->Runs->List({}, "a/b", nullptr).error(); }, "invalid value for workspace ID"},
      {"ListForOrganization", [&] { return zc->Runs->ListForOrganization({}, "", nullptr).error(); },
       "invalid value for organization"},
  });
}

TEST_F(ServiceTest, AGoldenRunAnswerFillsEveryField) {
  json::Value::Object timestamps;
  // The index gives each entry its own time, and the check further down recomputes the same time
  // from the same index. A change to the formula here must be made there as well.
  for (size_t i = 0; i < std::size(stamps); i++) {
    // Each stamp its own minute and its own offset (east and west of UTC).
    const int hours = int(i % 12) - 6;
    // hours runs from -6 to 5, and the sign is printed apart from the digits. For i = 0 the text
    // is "2024-05-01T10:00:07.25-06:30", for i = 6 it ends in "+00:30" and for i = 7 it is
    // "2024-05-01T10:07:07.25+01:30". The offsets repeat after twelve entries, but the minute does
    // not repeat while the table has at most 60 entries.
    timestamps.emplace_back(stamps[i].first, text::Sprintf("2024-05-01T10:%02d:07.25%c%02d:30", int(i),
                                                           hours < 0 ? '-' : '+', hours < 0 ? -hours : hours));
  }
  // Nearly every attribute gets a value that differs from an empty member. The exceptions are
  // deliberate: "force-cancel-available-at" is left out to see what an absent time becomes, and
  // the status is a text that no constant names. "allow-config-generation" is false and not
  // absent, as its member can tell the two apart.
  json::Value r = fakezve::Resource(
      "runs", "run-7",
      {{"actions", json::Value::Object{{"is-cancelable", true}, {"is-confirmable", false},
                                       {"is-discardable", true}, {"is-force-cancelable", true}}},
       {"auto-apply", true},
       {"allow-config-generation", false},
       {"allow-empty-apply", true},
       {"canceled-at", "2024-05-02T00:00:00Z"},
       {"created-at", "2024-05-01T09:59:00Z"},
       {"has-changes", true},
       {"is-destroy", false},
       {"invoke-action-addrs", json::Value::Array{"action.a"}},
       {"message", "Queued manually"},
       {"permissions", json::Value::Object{{"can-apply", true}, {"can-cancel", false}, {"can-discard", true},
                                           {"can-force-cancel", false}, {"can-force-execute", true}}},
       {"policy-paths", json::Value::Array{"policies/a"}},
       {"position-in-queue", 3},
       {"plan-only", true},
       {"refresh", true},
       {"refresh-only", false},
       {"replace-addrs", json::Value::Array{"box.a", "box.b"}},
       {"save-plan", true},
       {"source", "zve-configuration-version"},
       {"status", "a_status_of_later_days"},
       {"status-timestamps", json::Value(std::move(timestamps))},
       {"target-addrs", json::Value::Array{"box.c"}},
       {"zorvath-version", "1.9.0"},
       {"trigger-reason", "manual"},
       {"variables", json::Value::Array{json::Value::Object{{"key", "region"}, {"value", "\"eu\""}}}}});
  // Relate returns the resource with the relation added, so each result is assigned back to r
  // before the next one builds on it. No "confirmed-by" and no "task-stages" are related; their
  // members are checked for staying empty.
  r = fakezve::Relate(r, "created-by", fakezve::Ref("users", "user-1"));
  r = fakezve::Relate(r, "configuration-version", fakezve::Ref("configuration-versions", "cv-1"));
  r = fakezve::Relate(r, "plan", fakezve::Ref("plans", "plan-1"));
  // A relation to many takes an array even for a single reference, and its member is a list.
  r = fakezve::Relate(r, "run-events", json::Value::Array{fakezve::Ref("run-events", "re-1")});
  r = fakezve::Relate(r, "policy-checks", json::Value::Array{fakezve::Ref("policy-checks", "pc-1")});
  r = fakezve::Relate(r, "workspace", fakezve::Ref("workspaces", "ws-1"));
  // Only the user and the run event are included in full. The plan, the configuration version, the
  // policy check and the workspace are bare references, so their IDs are all that can be expected.
  answer("GET /api/v2/runs/run-7",
         fakezve::Document(r, {fakezve::Resource("users", "user-1", {{"username", "ann"}}),
                               fakezve::Resource("run-events", "re-1", {{"action", "queued"}})}));
  auto got = zc->Runs->Read({}, "run-7");
  ASSERT_TRUE(got.ok()) << got.error().Text();

  // The loop dereferences this pointer, so a missing object has to end the test here.
  ASSERT_NE(got->StatusTimestamps, nullptr);
  for (size_t i = 0; i < std::size(stamps); i++) {
    const int hours = int(i % 12) - 6;
    // The sign covers the half hour too: "-06:30" is -(6 * 3600 + 1800) = -23400 seconds, and with
    // hours at 0 the offset is +1800. Adding 1800 to a negative hour count would give -05:30
    // instead.
    const int offset = (hours < 0 ? -1 : 1) * ((hours < 0 ? -hours : hours) * 3600 + 1800);
    // The member is reached through the pointer stored beside its key, so a key decoded into the
    // wrong member shows up as a wrong minute. The fraction .25 is 250000000 nanoseconds.
    EXPECT_TRUE((*got->StatusTimestamps).*stamps[i].second ==
                moment::Time::Date(2024, 5, 1, 10, int(i), 7, 250000000, offset))
        << stamps[i].first << ": " << ((*got->StatusTimestamps).*stamps[i].second).Format(moment::kRFC3339Nano);
  }
  EXPECT_EQ(got->Status.String(), "a_status_of_later_days") << "an unknown status is kept";
  ASSERT_NE(got->Actions, nullptr);
  EXPECT_TRUE(got->Actions->IsCancelable);
  EXPECT_FALSE(got->Actions->IsConfirmable);
  EXPECT_TRUE(got->Actions->IsDiscardable);
  EXPECT_TRUE(got->Actions->IsForceCancelable);
  EXPECT_TRUE(got->AutoApply);
  // Compared with an optional holding false, so an attribute that was lost and left the member
  // unset would fail, which a plain test for false might hide.
  EXPECT_EQ(got->AllowConfigGeneration, std::optional<bool>(false));
  EXPECT_TRUE(got->AllowEmptyApply);
  EXPECT_TRUE(got->CanceledAt == moment::Time::Date(2024, 5, 2, 0, 0, 0, 0, 0));
  EXPECT_TRUE(got->CreatedAt == moment::Time::Date(2024, 5, 1, 9, 59, 0, 0, 0));
  // The answer does not give this time, and an absent one reads as the zero time and not as an
  // error.
  EXPECT_TRUE(got->ForceCancelAvailableAt.IsZero());
  EXPECT_TRUE(got->HasChanges);
  EXPECT_EQ(got->InvokeActionAddrs, std::vector<std::string>{"action.a"});
  EXPECT_EQ(got->Message, "Queued manually");
  ASSERT_NE(got->Permissions, nullptr);
  EXPECT_TRUE(got->Permissions->CanApply);
  EXPECT_FALSE(got->Permissions->CanCancel);
  EXPECT_TRUE(got->Permissions->CanDiscard);
  EXPECT_FALSE(got->Permissions->CanForceCancel);
  EXPECT_TRUE(got->Permissions->CanForceExecute);
  EXPECT_EQ(got->PolicyPaths, std::vector<std::string>{"policies/a"});
  EXPECT_EQ(got->PositionInQueue, 3);
  EXPECT_TRUE(got->PlanOnly);
  EXPECT_TRUE(got->Refresh);
  EXPECT_FALSE(got->RefreshOnly);
  EXPECT_EQ(got->ReplaceAddrs, (std::vector<std::string>{"box.a", "box.b"}));
  EXPECT_TRUE(got->SavePlan);
  EXPECT_EQ(got->Source.String(), "zve-configuration-version");
  EXPECT_EQ(got->TargetAddrs, std::vector<std::string>{"box.c"});
  EXPECT_EQ(got->ZorvathVersion, "1.9.0");
  EXPECT_EQ(got->TriggerReason, "manual");
  // The size is asserted before the entry is read, because indexing an empty vector is undefined
  // behaviour. The same goes for the run events and policy checks below.
  ASSERT_EQ(got->Variables.size(), 1u);
  EXPECT_EQ(got->Variables[0].Key, "region");
  // The quotation marks are part of the value and stay in it; decoding removes only the JSON
  // escapes.
  EXPECT_EQ(got->Variables[0].Value, "\"eu\"");
  ASSERT_NE(got->CreatedBy, nullptr);
  EXPECT_EQ(got->CreatedBy->Username, "ann") << "filled from the included user";
  // A relation the answer does not name stays a null pointer, so callers have to test for it.
  EXPECT_EQ(got->ConfirmedBy, nullptr);
  ASSERT_NE(got->ConfigurationVersion, nullptr);
  EXPECT_EQ(got->ConfigurationVersion->ID, "cv-1");
  ASSERT_NE(got->Plan, nullptr);
  // The plan was not included, so the object exists with the ID from its reference.
  EXPECT_EQ(got->Plan->ID, "plan-1");
  ASSERT_EQ(got->RunEvents.size(), 1u);
  // The action can only come from the included event, since the reference under "run-events"
  // carries no attributes.
  EXPECT_EQ(got->RunEvents[0]->Action, "queued");
  ASSERT_EQ(got->PolicyChecks.size(), 1u);
  EXPECT_EQ(got->PolicyChecks[0]->ID, "pc-1");
  // An absent relation to many is an empty list, where an absent single one is null.
  EXPECT_TRUE(got->TaskStages.empty());
  ASSERT_NE(got->Workspace, nullptr);
  EXPECT_EQ(got->Workspace->ID, "ws-1");
}

TEST_F(ServiceTest, EveryNamedRunStatusIsItsOwnText) {
  // Pairs each constant with the text expected on the wire, written out by hand and not derived
  // from the constant, so a misspelt constant cannot agree with itself. A new status needs a row
  // here to be covered.
  const std::vector<std::pair<zve::RunStatus, std::string>> named = {
      {zve::RunApplied, "applied"},
      {zve::RunApplyQueued, "apply_queued"},
      {zve::RunApplying, "applying"},
      {zve::RunCanceled, "canceled"},
      {zve::RunConfirmed, "confirmed"},
      {zve::RunCostEstimated, "cost_estimated"},
      {zve::RunCostEstimating, "cost_estimating"},
      {zve::RunDiscarded, "discarded"},
      {zve::RunErrored, "errored"},
      {zve::RunFetching, "fetching"},
      {zve::RunFetchingCompleted, "fetching_completed"},
      {zve::RunPending, "pending"},
      {zve::RunPlanQueued, "plan_queued"},
      {zve::RunPlanned, "planned"},
      {zve::RunPlannedAndFinished, "planned_and_finished"},
      {zve::RunPlannedAndSaved, "planned_and_saved"},
      {zve::RunPlanning, "planning"},
      {zve::RunPolicyChecked, "policy_checked"},
      {zve::RunPolicyChecking, "policy_checking"},
      {zve::RunPolicyOverride, "policy_override"},
      {zve::RunPolicySoftFailed, "policy_soft_failed"},
      {zve::RunPostApplyCompleted, "post_apply_completed"},
      {zve::RunPostApplyRunning, "post_apply_running"},
      {zve::RunPostPlanAwaitingDecision, "post_plan_awaiting_decision"},
      {zve::RunPostPlanCompleted, "post_plan_completed"},
      {zve::RunPostPlanRunning, "post_plan_running"},
      {zve::RunPreApplyCompleted, "pre_apply_completed"},
      {zve::RunPreApplyRunning, "pre_apply_running"},
      {zve::RunPrePlanCompleted, "pre_plan_completed"},
      {zve::RunPrePlanRunning, "pre_plan_running"},
      {zve::RunQueuing, "queuing"},
      {zve::RunQueuingApply, "queuing_apply"},
  };
  // Each text takes the whole way through an answer and Read, so the comparison is with a status
  // as callers receive it. A failed Read ends the test, since there is no run to look at, while a
  // mismatch is reported by name and the loop goes on.
  for (const auto& [status, textual] : named) {
    answer("GET /api/v2/runs/run-1", fakezve::Document(fakezve::Resource("runs", "run-1", {{"status", textual}})));
    auto got = zc->Runs->Read({}, "run-1");
    ASSERT_TRUE(got.ok()) << textual;
    EXPECT_TRUE(got->Status == status) << textual;
  }
}

}  // namespace
