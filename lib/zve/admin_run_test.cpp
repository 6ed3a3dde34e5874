/*
 * Tests of the admin run service: which request each call sends, which calls are refused before
 * anything is sent, and how a page of runs is decoded. Table rows pair a closure that makes one
 * call with the request, error text or route that belongs to it, and the fixture's RunRows,
 * RunRefusals and RunErrorAnswers take those tables. The rows about List's requests share one
 * small answer and one filter builder, while the decoding test builds its own document.
 */
#include <gmock/gmock.h>

#include "lib/zve/admin_run.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace.h"

namespace {

using AdminRunsTest = zve::testutil::SecretServiceTest;

// A page with one run that has an ID and no attributes, enough for List to decode, so rows that
// test only the request need no answer of their own.
const fakezve::Reply adminRunList = fakezve::ListDocument({fakezve::Resource("runs", "run-1")}, {.total = 1});

// Sets just the three fields List checks. Both dates are plain strings, so swapping them compiles:
// CreatedBefore goes out as filter[to] and CreatedAfter as filter[from].
zve::AdminRunsListOptions adminRunFilters(std::string status, std::string before, std::string after) {
  zve::AdminRunsListOptions o;
  o.RunStatus = std::move(status);
  o.CreatedBefore = std::move(before);
  o.CreatedAfter = std::move(after);
  return o;
}

TEST_F(AdminRunsTest, EveryOperationSendsItsRequest) {
  zve::AdminRuns& runs = *zc->Admin.Runs;
  // The options are captured by value, so the inner closure owns the object whose address List
  // gets; a reference to o would dangle once the outer call returned, before the row is run.
  auto list = [&](zve::AdminRunsListOptions o) { return [&runs, o] { return runs.List({}, &o).error(); }; };
  // Expected queries are form-encoded with their keys in sorted order: a blank is +, a comma %2C,
  // a colon %3A and the plus of an offset %2B. So " applied " passes the check, which trims the
  // ends, yet goes out as +applied+, and ",,," passes because its pieces are empty and goes out as
  // %2C%2C%2C.
  RunRows({
      {"ForceCancel without a comment: an empty object", [&] { return runs.ForceCancel({}, "run-1", {}); }, "POST",
       "admin/runs/run-1/actions/force-cancel", "{}"},
      {"ForceCancel with a comment", [&] { return runs.ForceCancel({}, "run-1", {.Comment = "stuck"}); }, "POST",
       "admin/runs/run-1/actions/force-cancel", R"({"comment":"stuck"})"},
      {"List without options: no checks, no query", [&] { return runs.List({}, nullptr).error(); }, "GET",
       "admin/runs", "", adminRunList},
      {"List: the status untrimmed and the date escaped",
       list(adminRunFilters(" applied ", "", "2024-01-02T03:04:05Z")), "GET",
       "admin/runs?filter%5Bfrom%5D=2024-01-02T03%3A04%3A05Z&filter%5Bstatus%5D=+applied+", "", adminRunList},
      {"List: two statuses and a fraction with an offset",
       list(adminRunFilters("applied,errored", "2024-01-02T03:04:05.25+02:00", "")), "GET",
       "admin/runs?filter%5Bstatus%5D=applied%2Cerrored&filter%5Bto%5D=2024-01-02T03%3A04%3A05.25%2B02%3A00", "",
       adminRunList},
      {"List: a trailing comma", list(adminRunFilters("applied,", "", "")), "GET", "admin/runs?filter%5Bstatus%5D=applied%2C",
       "", adminRunList},
      {"List: commas only", list(adminRunFilters(",,,", "", "")), "GET", "admin/runs?filter%5Bstatus%5D=%2C%2C%2C", "", adminRunList},
      {"List: the last of the statuses, a query and an include",
       list({{.PageNumber = 3}, "queuing_apply", "", "", "ws-1", {"workspace"}}), "GET",
       "admin/runs?filter%5Bstatus%5D=queuing_apply&include=workspace&page%5Bnumber%5D=3&q=ws-1", "", adminRunList},
  });
}

TEST_F(AdminRunsTest, TheListChecksRunInOrderAndSendNothing) {
  zve::AdminRuns& runs = *zc->Admin.Runs;
  auto list = [&](zve::AdminRunsListOptions o) { return [&runs, o] { return runs.List({}, &o).error(); }; };
  auto badDate = [](const std::string& field, const std::string& value) {
    return "invalid date format for " + field + ": '" + value + "', must be in RFC3339 format";
  };
  // The first three rows fix the order of the checks: each has a bad status, but a bad date is
  // reported before it. In "applied, errored" the blank is inside the text, so trimming the ends
  // leaves it there and the piece " errored" matches no status. The dates fail on their form (no
  // seconds, no zone, lower-case letters) or on the calendar (month 13, February 30).
  RunRefusals({
      {"CreatedBefore first, whatever else is wrong",
       list(adminRunFilters("nope", "2024-01-02", "soon")),
       badDate("CreatedBefore", "2024-01-02")},
      {"then CreatedAfter", list(adminRunFilters("nope", "", "soon")), badDate("CreatedAfter", "soon")},
      {"then the status: a blank after the comma stays", list(adminRunFilters("applied, errored", "", "")),
       R"(invalid value " errored" for run status)"},
      {"a status of another letter case", list(adminRunFilters("Applied", "", "")), R"(invalid value "Applied" for run status)"},
      {"the first bad status", list(adminRunFilters("planned,nope,other", "", "")), R"(invalid value "nope" for run status)"},
      {"no seconds", list(adminRunFilters("", "2024-01-02T03:04Z", "")), badDate("CreatedBefore", "2024-01-02T03:04Z")},
      {"month 13", list(adminRunFilters("", "2024-13-02T03:04:05Z", "")), badDate("CreatedBefore", "2024-13-02T03:04:05Z")},
      {"February 30", list(adminRunFilters("", "", "2024-02-30T03:04:05Z")), badDate("CreatedAfter", "2024-02-30T03:04:05Z")},
      {"a lower-case t", list(adminRunFilters("", "", "2024-01-02t03:04:05Z")), badDate("CreatedAfter", "2024-01-02t03:04:05Z")},
      {"a lower-case z", list(adminRunFilters("", "", "2024-01-02T03:04:05z")), badDate("CreatedAfter", "2024-01-02T03:04:05z")},
      {"no zone", list(adminRunFilters("", "", "2024-01-02T03:04:05")), badDate("CreatedAfter", "2024-01-02T03:04:05")},
      {"ForceCancel of an empty run ID", [&] { return runs.ForceCancel({}, "", {}); }, "invalid value for run ID"},
      {"ForceCancel of a/b", [&] { return runs.ForceCancel({}, "a/b", {.Comment = "c"}); }, "invalid value for run ID"},
  });
}

// Sends the statuses in one filter, since List refuses the whole call at the first unknown piece:
// a single status missing from its check fails the test and is named in the message.
TEST_F(AdminRunsTest, EveryRunStatusPassesTheFilter) {
  std::string all;
  for (const zve::RunStatus* s :
       {&zve::RunApplied, &zve::RunApplyQueued, &zve::RunApplying, &zve::RunCanceled, &zve::RunConfirmed,
        &zve::RunCostEstimated, &zve::RunCostEstimating, &zve::RunDiscarded, &zve::RunErrored, &zve::RunFetching,
        &zve::RunFetchingCompleted, &zve::RunPending, &zve::RunPlanQueued, &zve::RunPlanned,
        &zve::RunPlannedAndFinished, &zve::RunPlannedAndSaved, &zve::RunPlanning, &zve::RunPolicyChecked,
        &zve::RunPolicyChecking, &zve::RunPolicyOverride, &zve::RunPolicySoftFailed, &zve::RunPostApplyCompleted,
        &zve::RunPostApplyRunning, &zve::RunPostPlanAwaitingDecision, &zve::RunPostPlanCompleted,
        &zve::RunPostPlanRunning, &zve::RunPreApplyCompleted, &zve::RunPreApplyRunning, &zve::RunPrePlanCompleted,
        &zve::RunPrePlanRunning, &zve::RunQueuing, &zve::RunQueuingApply}) {
    // No comma before the first status: a leading one would add an empty piece, which the check
    // lets pass unnoticed.
    all += (all.empty() ? "" : ",") + s->value;
  }
  answer("GET /api/v2/admin/runs", adminRunList);
  const zve::AdminRunsListOptions o = adminRunFilters(all, "", "");
  auto got = zc->Admin.Runs->List({}, &o);
  EXPECT_TRUE(got.ok()) << got.error().Text();
}

TEST_F(AdminRunsTest, ARunPageHoldsItsWorkspaceAndTheWorkspacesOrganization) {
  // A made-up status: a received status is kept as its text, without the check that List makes on
  // its filter.
  json::Value run = fakezve::Resource("runs", "run-1",
                                      {{"created-at", "2024-05-01T10:00:00Z"},
                                       {"has-changes", true},
                                       {"status", "waiting_for_something_new"},
                                       {"status-timestamps", json::Value::Object{{"planned-at", "2024-05-01T10:05:00Z"}}}});
  run = fakezve::Relate(run, "workspace", fakezve::Ref("workspaces", "ws-1"));
  // Both links sit on the run itself; this key contains a dot and is a name of its own, not a path
  // followed through the workspace.
  run = fakezve::Relate(run, "workspace.organization", fakezve::Ref("organizations", "acme"));
  json::Value doc = json::Value::MakeObject();
  doc.set("data", json::Value::Array{run, fakezve::Resource("runs", "run-2", {{"status", "applied"}})});
  doc.set("included", json::Value::Array{fakezve::Resource("workspaces", "ws-1", {{"name", "web"}}),
                                         fakezve::Resource("organizations", "acme", {{"external-id", "org-1"}})});
  doc.set("meta", json::Value::Object{{"pagination", json::Value::Object{{"current-page", 1},
                                                                         {"prev-page", nullptr},
                                                                         {"next-page", 2},
                                                                         {"total-count", 3},
                                                                         {"total-pages", 2}}}});
  answer("GET /api/v2/admin/runs", zve::testutil::doc(*json::Marshal(doc)));
  auto page = zc->Admin.Runs->List({}, nullptr);
  ASSERT_TRUE(page.ok()) << page.error().Text();
  ASSERT_NE(page->Pagination, nullptr);
  EXPECT_EQ(page->Pagination->NextPage, 2);
  EXPECT_EQ(page->Pagination->TotalCount, 3);
  ASSERT_EQ(page->Items.size(), 2u);
  const zve::AdminRun& r = *page->Items[0];
  EXPECT_EQ(r.ID, "run-1");
  EXPECT_EQ(r.CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_TRUE(r.HasChanges);
  EXPECT_EQ(r.Status.value, "waiting_for_something_new");
  ASSERT_NE(r.StatusTimestamps, nullptr);
  EXPECT_EQ(r.StatusTimestamps->PlannedAt, moment::Time::Date(2024, 5, 1, 10, 5, 0, 0, 0));
  ASSERT_NE(r.Workspace, nullptr);
  EXPECT_EQ(r.Workspace->Name, "web");
  ASSERT_NE(r.Organization, nullptr);
  // The included organization has no name attribute: Name is filled from the resource ID, acme.
  EXPECT_EQ(r.Organization->Name, "acme");
  EXPECT_EQ(r.Organization->ExternalID, "org-1");
  EXPECT_EQ(page->Items[1]->Status, zve::RunApplied);
  // run-2 has no relations, so the pointer stays null and callers must test it before use.
  EXPECT_EQ(page->Items[1]->Workspace, nullptr);
}

TEST_F(AdminRunsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"List", [&] { return zc->Admin.Runs->List({}, nullptr).error(); }, "GET /api/v2/admin/runs"},
      {"ForceCancel", [&] { return zc->Admin.Runs->ForceCancel({}, "run-1", {}); },
       "POST /api/v2/admin/runs/run-1/actions/force-cancel", false},
  });
  // Here the answer holds a resource of the wrong type, so decoding fails, and List returns that
  // failure through the same error as a refused request.
  answer("GET /api/v2/admin/runs", fakezve::ListDocument({fakezve::Resource("workspaces", "ws-1")}, {}));
  EXPECT_EQ(zc->Admin.Runs->List({}, nullptr).error().Text(),
            R"(Trying to Unmarshal an object of type "workspaces", but "runs" does not match)");
}

}  // namespace
