/*
 * Tests the comment, query-run and run-trigger services together through the fixture's client zc,
 * with canned replies in place of a real service. Three table-driven tests cover the requests
 * sent, the arguments refused beforehand and the errors that come back from the server. Two
 * further tests decode full documents and check the resulting records field by field, including
 * related resources and timestamps.
 */
#include <gmock/gmock.h>

#include "lib/zve/comment.h"
#include "lib/zve/query_run.h"
#include "lib/zve/run_trigger.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using zve::testutil::withID;
using BesideRunsTest = zve::testutil::SecretServiceTest;

fakezve::Reply resourceDoc(const std::string& type, const std::string& id, json::Value::Object attributes = {}) {
  return fakezve::Document(fakezve::Resource(type, id, std::move(attributes)));
}
// These three replies are shared by many rows. Most rows need only an answer that decodes; the
// body "hi" and the status "queued" are there because the first test reads them back.
const fakezve::Reply triggerDoc = resourceDoc("run-triggers", "rt-1");
const fakezve::Reply commentDoc = resourceDoc("comments", "wsc-1", {{"body", "hi"}});
const fakezve::Reply queryDoc = resourceDoc("queries", "qr-1", {{"status", "queued"}});

// Each row holds a label, a call, the expected method, the expected path with its query, the
// expected body and the reply to give. Rows for calls that return a bare error, such as Delete and
// Cancel, stop after the path.
TEST_F(BesideRunsTest, EveryOperationSendsItsRequest) {
  // The leading empty braces initialize the ListOptions base, so no page parameters are expected.
  // The two includes must arrive joined in one parameter, as include=workspace%2Csourceable.
  const zve::RunTriggerListOptions inbound{{}, zve::RunTriggerInbound, {"workspace", "sourceable"}};
  // Here the base does carry a value: PageSize 10 must appear as page%5Bsize%5D=10 after the
  // filter, and the empty Include must add nothing.
  const zve::RunTriggerListOptions outbound{{.PageSize = 10}, zve::RunTriggerOutbound, {}};
  const zve::RunTriggerReadOptions withWorkspace{{"workspace"}};
  const zve::QueryRunListOptions queryPage{{.PageNumber = 3}, {"created_by"}};
  const zve::QueryRunReadOptions withCreator{{"created_by"}};
  // The rows that use keep store their decoded results here through pointers, so these must be
  // declared before the table and are read only after RunRows returns.
  zve::Comment created;
  zve::CommentList comments;
  zve::QueryRun queued;
  RunRows({
      {"Comments.Create", [&] { return keep(&created)(zc->Comments->Create({}, "run-1", {.Body = "hi"})); }, "POST",
       "runs/run-1/comments", R"({"data":{"type":"comments","attributes":{"body":"hi"}}})", commentDoc},
      {"Comments.List: no query at all", [&] { return keep(&comments)(zc->Comments->List({}, "run-1")); }, "GET",
       "runs/run-1/comments", "", fakezve::ListDocument({fakezve::Resource("comments", "wsc-1")}, {.total = 1})},
      {"Comments.Read", [&] { return zc->Comments->Read({}, "wsc-1").error(); }, "GET", "comments/wsc-1", "",
       commentDoc},
      {"QueryRuns.Cancel: one escaped segment, no body", [&] { return zc->QueryRuns->Cancel({}, "a/b"); }, "POST",
       "queries/a%2Fb/actions/cancel"},
      {"QueryRuns.Cancel with dots alone", [&] { return zc->QueryRuns->Cancel({}, ".."); }, "POST",
       "queries/%2E%2E/actions/cancel"},
      {"QueryRuns.Create: the configuration version null when absent",
       [&] {
         // Only the source and workspace are set. The expected body still names
         // "configuration-version" with null data, whereas the unset version, variables and
         // generate-config-out are left out altogether.
         return keep(&queued)(zc->QueryRuns->Create({}, {.Source = zve::QueryRunSource("s"),
                                                         .Workspace = withID<zve::Workspace>("ws-1")}));
       },
       "POST", "queries",
       R"({"data":{"type":"queries","attributes":{"source":"s"},"relationships":{
           "configuration-version":{"data":null},"workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       queryDoc},
      {"QueryRuns.Create with everything",
       [&] {
         // GenerateConfigOut is set to false on purpose: the body must contain it, which shows
         // that an explicit false differs from an unset value. The variable's value includes its
         // own quotation marks, so they appear escaped in the JSON.
         return zc->QueryRuns
             ->Create({}, {.ZorvathVersion = "1.9.0",
                           .Source = zve::QueryRunSource("api"),
                           .ConfigurationVersion = withID<zve::ConfigurationVersion>("cv-1"),
                           .Workspace = withID<zve::Workspace>("ws-1"),
                           .Variables = std::vector<zve::RunVariable>{{"region", "\"eu\""}},
                           .GenerateConfigOut = false})
             .error();
       },
       "POST", "queries",
       R"({"data":{"type":"queries","attributes":{"source":"api","zorvath-version":"1.9.0",
           "variables":[{"key":"region","value":"\"eu\""}],"generate-config-out":false},"relationships":{
           "configuration-version":{"data":{"type":"configuration-versions","id":"cv-1"}},
           "workspace":{"data":{"type":"workspaces","id":"ws-1"}}}}})",
       queryDoc},
      {"QueryRuns.ForceCancel", [&] { return zc->QueryRuns->ForceCancel({}, "qr-1"); }, "POST",
       "queries/qr-1/actions/force-cancel"},
      {"QueryRuns.List: the workspace ID escaped", [&] { return zc->QueryRuns->List({}, "ws 1", nullptr).error(); },
       "GET", "workspaces/ws%201/queries", "", fakezve::ListDocument({}, {})},
      {"QueryRuns.List with a page and an include", [&] { return zc->QueryRuns->List({}, "ws-1", &queryPage).error(); },
       "GET", "workspaces/ws-1/queries?include=created_by&page%5Bnumber%5D=3", "", fakezve::ListDocument({}, {})},
      {"QueryRuns.Read: no query", [&] { return zc->QueryRuns->Read({}, "qr-1").error(); }, "GET", "queries/qr-1",
       "", queryDoc},
      {"QueryRuns.ReadWithOptions", [&] { return zc->QueryRuns->ReadWithOptions({}, "q r", &withCreator).error(); },
       "GET", "queries/q%20r?include=created_by", "", queryDoc},
      {"RunTriggers.Create: the sourceable as a workspace",
       [&] { return zc->RunTriggers->Create({}, "ws-1", {.Sourceable = withID<zve::Workspace>("ws-2")}).error(); },
       "POST", "workspaces/ws-1/run-triggers",
       R"({"data":{"type":"run-triggers","relationships":{"sourceable":{"data":{"type":"workspaces","id":"ws-2"}}}}})",
       triggerDoc},
      {"RunTriggers.Delete", [&] { return zc->RunTriggers->Delete({}, "rt-1"); }, "DELETE", "run-triggers/rt-1"},
      {"RunTriggers.List inbound with includes", [&] { return zc->RunTriggers->List({}, "ws-1", &inbound).error(); },
       "GET", "workspaces/ws-1/run-triggers?filter%5Brun-trigger%5D%5Btype%5D=inbound&include=workspace%2Csourceable",
       "", fakezve::ListDocument({}, {})},
      {"RunTriggers.List outbound: the type alone", [&] { return zc->RunTriggers->List({}, "ws-1", &outbound).error(); },
       "GET", "workspaces/ws-1/run-triggers?filter%5Brun-trigger%5D%5Btype%5D=outbound&page%5Bsize%5D=10", "",
       fakezve::ListDocument({}, {})},
      {"RunTriggers.Read: no query", [&] { return zc->RunTriggers->Read({}, "rt-1").error(); }, "GET",
       "run-triggers/rt-1", "", triggerDoc},
      {"RunTriggers.ReadWithOptions", [&] { return zc->RunTriggers->ReadWithOptions({}, "rt-1", &withWorkspace).error(); },
       "GET", "run-triggers/rt-1?include=workspace", "", triggerDoc},
  });
  // From here on the checks concern decoding: the rows above prove what was sent, these prove that
  // the replies reached the caller.
  EXPECT_EQ(created.Body, "hi");
  // ASSERT rather than EXPECT for the size and the pointer, because the test must stop before a
  // null Pagination is dereferenced.
  ASSERT_EQ(comments.Items.size(), 1u);
  ASSERT_NE(comments.Pagination, nullptr);
  // Comes from the total of 1 given to the list document in the Comments.List row.
  EXPECT_EQ(comments.Pagination->TotalCount, 1);
  EXPECT_EQ(queued.Status, zve::QueryRunStatus("queued"));
}

// Each row holds a label, a call with a bad argument and the exact error text. Several calls have
// two faults at once, which fixes the order of the checks: Comments.Create reports an empty body
// before a bad run ID, while RunTriggers.Create and List report a bad workspace ID before looking
// at the options.
TEST_F(BesideRunsTest, ChecksSendNothing) {
  // RunTriggerType keeps its empty default, which must be refused just like an unknown word.
  const zve::RunTriggerListOptions noType{};
  // Differs from the accepted "inbound" only by its capital letter, to pin down that the
  // comparison respects case.
  const zve::RunTriggerListOptions oddType{{}, zve::RunTriggerFilterOp("Inbound"), {}};
  // The type is valid, so this gets past the type check and reaches the rule that includes go only
  // with inbound.
  const zve::RunTriggerListOptions outboundWithInclude{{}, zve::RunTriggerOutbound, {"workspace"}};
  // Refused IDs differ between services. "a/b" is a bad run, workspace or run trigger ID, but the
  // query-run rows use only an empty ID, since the first test shows QueryRuns.Cancel escaping
  // "a/b" into one path segment.
  RunRefusals({
      {"Comments.Create: the body before the run ID", [&] { return zc->Comments->Create({}, "a/b", {}).error(); },
       "invalid value for comment body"},
      {"Comments.Create with a body", [&] { return zc->Comments->Create({}, "a/b", {.Body = "hi"}).error(); },
       "invalid value for run ID"},
      {"Comments.List", [&] { return zc->Comments->List({}, "").error(); }, "invalid value for run ID"},
      {"Comments.Read", [&] { return zc->Comments->Read({}, "a b").error(); }, "invalid value for comment ID"},
      {"QueryRuns.Cancel", [&] { return zc->QueryRuns->Cancel({}, ""); }, "invalid value for query run id"},
      {"QueryRuns.Create", [&] { return zc->QueryRuns->Create({}, {.Source = zve::QueryRunSource("s")}).error(); },
       "workspace is required"},
      {"QueryRuns.ForceCancel", [&] { return zc->QueryRuns->ForceCancel({}, ""); }, "invalid value for query run id"},
      {"QueryRuns.List", [&] { return zc->QueryRuns->List({}, "", nullptr).error(); },
       "invalid value for workspace ID"},
      {"QueryRuns.Read", [&] { return zc->QueryRuns->Read({}, "").error(); }, "invalid value for query run id"},
      {"QueryRuns.ReadWithOptions", [&] { return zc->QueryRuns->ReadWithOptions({}, "", nullptr).error(); },
       "invalid value for query run id"},
      {"RunTriggers.Create: a bad workspace whatever the options",
       [&] { return zc->RunTriggers->Create({}, "a/b", {}).error(); }, "invalid value for workspace ID"},
      {"RunTriggers.Create without a sourceable", [&] { return zc->RunTriggers->Create({}, "ws-1", {}).error(); },
       "sourceable is required"},
      {"RunTriggers.Delete", [&] { return zc->RunTriggers->Delete({}, ""); }, "invalid value for run trigger ID"},
      {"RunTriggers.List: a bad workspace whatever the options",
       [&] { return zc->RunTriggers->List({}, "a b", nullptr).error(); }, "invalid value for workspace ID"},
      {"RunTriggers.List without options", [&] { return zc->RunTriggers->List({}, "ws-1", nullptr).error(); },
       "RunTriggerListOptions is required"},
      {"RunTriggers.List with an empty type", [&] { return zc->RunTriggers->List({}, "ws-1", &noType).error(); },
       "invalid value or no value for RunTriggerType. It must be either \"inbound\" or \"outbound\""},
      {"RunTriggers.List with a type in other case", [&] { return zc->RunTriggers->List({}, "ws-1", &oddType).error(); },
       "invalid value or no value for RunTriggerType. It must be either \"inbound\" or \"outbound\""},
      {"RunTriggers.List outbound with an include",
       [&] { return zc->RunTriggers->List({}, "ws-1", &outboundWithInclude).error(); },
       "\"RunTriggerType\" must be \"inbound\" when requesting \"include\" query params"},
      {"RunTriggers.Read", [&] { return zc->RunTriggers->Read({}, "a/b").error(); },
       "invalid value for run trigger ID"},
      {"RunTriggers.ReadWithOptions", [&] { return zc->RunTriggers->ReadWithOptions({}, "..", nullptr).error(); },
       "invalid value for run trigger ID"},
  });
}

// A sample from the three services, mixing calls that decode a record or a list with one that
// returns a bare error. The expected text holds the method and the full path, including the
// /api/v2 prefix that the rows of the first test leave out.
TEST_F(BesideRunsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // A valid type is needed even though the answer is an error: without it List would fail its own
  // check and no request would go out.
  const zve::RunTriggerListOptions inbound{{}, zve::RunTriggerInbound, {}};
  RunErrorAnswers({
      {"Comments.Create", [&] { return zc->Comments->Create({}, "run-1", {.Body = "hi"}).error(); },
       "POST /api/v2/runs/run-1/comments"},
      {"QueryRuns.Read", [&] { return zc->QueryRuns->Read({}, "qr-1").error(); }, "GET /api/v2/queries/qr-1"},
      {"QueryRuns.Cancel", [&] { return zc->QueryRuns->Cancel({}, "qr-1"); }, "POST /api/v2/queries/qr-1/actions/cancel",
       false},
      {"RunTriggers.List", [&] { return zc->RunTriggers->List({}, "ws-1", &inbound).error(); },
       "GET /api/v2/workspaces/ws-1/run-triggers"},
  });
}

// ---- golden decodes ----

TEST_F(BesideRunsTest, ARunTriggerGetsItsSourceableFromTheChoice) {
  // The relationships carry only a type and an ID. Anything more about a related workspace has to
  // come from the included resources.
  const json::Value t = fakezve::Relate(
      fakezve::Relate(fakezve::Resource("run-triggers", "rt-1",
                                        {{"created-at", "2026-12-17T19:45:00Z"},
                                         {"sourceable-name", "network"},
                                         {"workspace-name", "app"}}),
                      "sourceable", fakezve::Ref("workspaces", "ws-2")),
      "workspace", fakezve::Ref("workspaces", "ws-1"));
  // Only ws-2 is included. The name of the source can therefore be checked below, while for ws-1
  // the ID is all there is.
  const std::vector<json::Value> included = {fakezve::Resource("workspaces", "ws-2", {{"name", "network"}})};
  // The same trigger from each operation that decodes one.
  answer("GET /api/v2/run-triggers/rt-1", fakezve::Document(t, included));
  // Creation answers with status 201, which must decode just as the plain reply to the read does.
  answer("POST /api/v2/workspaces/ws-1/run-triggers", fakezve::Document(t, included, 201));
  // The second trigger, rt-2, has no relationships, so one list covers both a source to fill in
  // and none at all.
  answer("GET /api/v2/workspaces/ws-1/run-triggers",
         fakezve::Document(json::Value::Array{t, fakezve::Resource("run-triggers", "rt-2")}, included));
  // Asking for an include is allowed here because the type is inbound.
  const zve::RunTriggerListOptions inbound{{}, zve::RunTriggerInbound, {"sourceable"}};

  // The three results stay in named variables because the loop below takes pointers into them.
  auto read = zc->RunTriggers->Read({}, "rt-1");
  auto created = zc->RunTriggers->Create({}, "ws-1", {.Sourceable = withID<zve::Workspace>("ws-2")});
  auto list = zc->RunTriggers->List({}, "ws-1", &inbound);
  ASSERT_TRUE(read.ok()) << read.error().Text();
  ASSERT_TRUE(created.ok()) << created.error().Text();
  ASSERT_TRUE(list.ok()) << list.error().Text();
  // Checked before Items[0] and Items[1] are used, as indexing past the end would be undefined.
  ASSERT_EQ(list->Items.size(), 2u);
  // The same document went to all three operations, so one set of expectations serves them. It
  // would catch an operation that decodes a trigger without filling Sourceable.
  for (const zve::RunTrigger* r : {&*read, &*created, list->Items[0].get()}) {
    EXPECT_EQ(r->ID, "rt-1");
    EXPECT_EQ(r->CreatedAt, moment::Time::Date(2026, 12, 17, 19, 45, 0, 0, 0));
    EXPECT_EQ(r->SourceableName, "network");
    EXPECT_EQ(r->WorkspaceName, "app");
    // This pointer and the next two are asserted, not expected, because the lines after them
    // dereference each one.
    ASSERT_NE(r->SourceableChoice, nullptr);
    ASSERT_NE(r->SourceableChoice->Workspace, nullptr);
    ASSERT_NE(r->Sourceable, nullptr);
    // Comparing shared pointers compares addresses, so this demands the very same Workspace
    // object, not a copy with equal fields.
    EXPECT_EQ(r->Sourceable, r->SourceableChoice->Workspace);
    EXPECT_EQ(r->Sourceable->ID, "ws-2");
    EXPECT_EQ(r->Sourceable->Name, "network") << "from \"included\"";
    ASSERT_NE(r->Workspace, nullptr);
    EXPECT_EQ(r->Workspace->ID, "ws-1");
  }
  // Without a source, nothing to fill.
  EXPECT_EQ(list->Items[1]->SourceableChoice, nullptr);
  // With no choice to take a workspace from, the older field must stay null rather than point to
  // an empty workspace.
  EXPECT_EQ(list->Items[1]->Sourceable, nullptr);
}

// Decodes one document that uses nearly all kinds of field a query run has: plain attributes, a
// nested object of timestamps, a list of variables, a flag and three relationships. Fields the
// document leaves out are checked for their empty values as well.
TEST_F(BesideRunsTest, AQueryRunWithItsVariablesAndCreator) {
  // The calls nest from the inside out: the innermost builds the resource, and each Relate around
  // it adds one relationship. The three timestamps use different offsets, Z, +01:00 and -03:00, so
  // that the offsets can be checked separately.
  const json::Value q = fakezve::Relate(
      fakezve::Relate(
          fakezve::Relate(
              fakezve::Resource(
                  "queries", "qr-1",
                  {{"created-at", "2026-12-17T19:45:00Z"},
                   {"source", "api"},
                   {"status", "finished"},
                   {"status-timestamps", json::Value::Object{{"queuing-at", "2026-12-17T19:45:00+01:00"},
                                                             {"running-at", "2026-12-17T19:45:10Z"},
                                                             {"finished-at", "2026-12-17T19:46:00-03:00"}}},
                   {"zorvath-version", "1.9.0"},
                   {"variables", json::Value::Array{json::Value::Object{{"key", "region"}, {"value", "\"eu\""}},
                                                    json::Value::Object{{"key", "n"}, {"value", "2"}}}},
                   {"generate-config-out", true},
                   {"log-read-url", "https://logs.zorvath.invalid/qr-1"}}),
              "configuration-version", fakezve::Ref("configuration-versions", "cv-1")),
          "created-by", fakezve::Ref("users", "user-1")),
      "workspace", fakezve::Ref("workspaces", "ws-1"));
  // Only the user is included, so the creator's username can be checked, but the configuration
  // version and the workspace only by ID.
  const std::vector<json::Value> included = {fakezve::Resource("users", "user-1", {{"username", "ann"}})};
  answer("GET /api/v2/queries/qr-1", fakezve::Document(q, included));
  auto r = zc->QueryRuns->Read({}, "qr-1");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->CreatedAt, moment::Time::Date(2026, 12, 17, 19, 45, 0, 0, 0));
  EXPECT_EQ(r->Source, zve::QueryRunSource("api"));
  EXPECT_EQ(r->Status, zve::QueryRunFinished);
  // The timestamps sit behind a pointer, so this must hold before the fields are read.
  ASSERT_NE(r->StatusTimestamps, nullptr);
  // Offsets are in seconds: +01:00 gives 1 * 3600 = 3600. The time keeps the offset it was written
  // with instead of being turned into UTC.
  EXPECT_EQ(r->StatusTimestamps->QueuingAt.Offset(), 3600);
  EXPECT_EQ(r->StatusTimestamps->RunningAt, moment::Time::Date(2026, 12, 17, 19, 45, 10, 0, 0));
  // The negative side of the same rule: -03:00 gives -3 * 3600 = -10800.
  EXPECT_EQ(r->StatusTimestamps->FinishedAt.Offset(), -10800);
  // The document has no time for a cancellation, and a missing timestamp decodes to the zero time,
  // not to an error.
  EXPECT_TRUE(r->StatusTimestamps->CanceledAt.IsZero());
  EXPECT_EQ(r->ZorvathVersion, "1.9.0");
  ASSERT_EQ(r->Variables.size(), 2u);
  EXPECT_EQ(r->Variables[0].Key, "region");
  // The quotation marks belong to the value, so the decoded string has four characters, not two.
  EXPECT_EQ(r->Variables[0].Value, "\"eu\"");
  EXPECT_EQ(r->Variables[1].Key, "n");
  EXPECT_TRUE(r->GenerateConfigOut);
  EXPECT_EQ(r->LogReadURL, "https://logs.zorvath.invalid/qr-1");
  ASSERT_NE(r->ConfigurationVersion, nullptr);
  EXPECT_EQ(r->ConfigurationVersion->ID, "cv-1");
  ASSERT_NE(r->CreatedBy, nullptr);
  EXPECT_EQ(r->CreatedBy->Username, "ann");
  // The document has no such relationship, so the pointer is null. CreatedBy above shows the
  // opposite case, where the reference is joined with its included user.
  EXPECT_EQ(r->CanceledBy, nullptr);
  ASSERT_NE(r->Workspace, nullptr);
  EXPECT_EQ(r->Workspace->ID, "ws-1");
}

}  // namespace
