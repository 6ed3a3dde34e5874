/*
 * Tests the plan, apply, cost estimate, plan export and query run services against two fake
 * servers: svc answers the API calls and logHost serves the logs. The early tests run tables of
 * calls through shared helpers, checking requests, local refusals and error answers. The stream
 * tests script a series of record answers, then drain the reader while a fake clock is moved
 * through its pauses, and count the requests heard. The last tests decode full documents field by
 * field. Tests that loop over cases clear the recorded requests after each one, because their
 * counts and lists start from zero.
 */
#include <gmock/gmock.h>

#include <thread>

#include "lib/zve/apply.h"
#include "lib/zve/cost_estimate.h"
#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/plan.h"
#include "lib/zve/plan_export.h"
#include "lib/zve/query_run.h"
#include "lib/zve/secret_test_util.h"

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using zve::testutil::keep;
using zve::testutil::withID;

// Wraps one resource in a document, the shape of a single-record answer. Without attributes the
// record has just its type and ID.
fakezve::Reply recordDoc(const std::string& type, const std::string& id, json::Value::Object attributes = {}) {
  return fakezve::Document(fakezve::Resource(type, id, std::move(attributes)));
}

// The method and target of every request the fake heard, in order.
std::vector<std::string> heardTargets(const fakezve::Service& s) {
  std::vector<std::string> out;
  for (const auto& r : s.Requests()) out.push_back(r.method + " " + r.target);
  return out;
}

// Adds a second server to the base fixture, so that requests to the log host are recorded apart
// from those to the API and a test can check which headers each one received.
class StagesTest : public zve::testutil::SecretServiceTest {
 protected:
  void SetUp() override {
    // The base goes first, since it prepares the fixture that the tests use together with logHost.
    SecretServiceTest::SetUp();
    auto f = fakezve::Service::Start({.foreign = true});
    ASSERT_TRUE(f.ok());
    logHost = std::move(*f);
  }

  // Reads r until it ends or fails, one Read of len at a time, the clock
  // advanced through every pause; the text and the final error.
  std::pair<std::string, errors::Error> drain(io::Reader& r, size_t len = 64) {
    std::string text;
    errors::Error err;
    runAdvancing(
        [&] {
          std::string buf(len, '\0');
          for (;;) {
            io::ReadResult res = r.Read(buf.data(), buf.size());
            // The bytes are kept before the error is looked at, because a Read may return both.
            // The end of the log is an error too (ErrEOF), so the loop stops on any error and the
            // caller tells a normal end from a failure.
            text.append(buf.data(), res.n);
            if (!res.err.ok()) {
              err = res.err;
              return;
            }
          }
        },
        1ms);
    return {text, err};
  }

  // Started anew for each test, so logs appended and requests recorded in one test are not seen by
  // the next.
  std::unique_ptr<fakezve::Service> logHost;
};

// ---- the operations ----

TEST_F(StagesTest, EveryOperationSendsItsRequest) {
  // The rows below fill these through keep, so they are declared first and checked only after
  // RunRows has returned.
  zve::Plan plan;
  zve::Apply apply;
  zve::PlanExport created;
  zve::CostEstimate estimate;
  zve::PlanExportCreateOptions bundle{.Plan = withID<zve::Plan>("plan-1"),
                                      .DataType = zve::PlanExportDataType("bundle")};
  // A row gives a name, the call, the expected method and path, then the expected body and the
  // reply where they matter. The ID "ce?1" passes the ID check but must be escaped to "ce%3F1", as
  // a bare question mark would start the query string.
  RunRows({
      {"Applies.Read", [&] { return keep(&apply)(zc->Applies->Read({}, "apply-1")); }, "GET", "applies/apply-1", "",
       recordDoc("applies", "apply-1", {{"status", "finished"}})},
      {"CostEstimates.Read: the ID escaped", [&] { return keep(&estimate)(zc->CostEstimates->Read({}, "ce?1")); },
       "GET", "cost-estimates/ce%3F1", "", recordDoc("cost-estimates", "ce?1", {{"status", "finished"}})},
      {"PlanExports.Create: the data type and the plan as a relation",
       [&] { return keep(&created)(zc->PlanExports->Create({}, bundle)); }, "POST", "plan-exports",
       R"({"data":{"type":"plan-exports","attributes":{"data-type":"bundle"},
           "relationships":{"plan":{"data":{"type":"plans","id":"plan-1"}}}}})",
       recordDoc("plan-exports", "pe-1", {{"data-type", "bundle"}, {"status", "queued"}})},
      {"PlanExports.Delete", [&] { return zc->PlanExports->Delete({}, "pe-1"); }, "DELETE", "plan-exports/pe-1"},
      {"PlanExports.Download", [&] { return zc->PlanExports->Download({}, "pe-1").error(); }, "GET",
       "plan-exports/pe-1/download", "", fakezve::Status(200, "archive")},
      {"PlanExports.Read", [&] { return zc->PlanExports->Read({}, "pe-1").error(); }, "GET", "plan-exports/pe-1", "",
       recordDoc("plan-exports", "pe-1")},
      {"Plans.Read", [&] { return keep(&plan)(zc->Plans->Read({}, "plan-1")); }, "GET", "plans/plan-1", "",
       recordDoc("plans", "plan-1", {{"status", "running"}})},
      {"Plans.ReadJSONOutput", [&] { return zc->Plans->ReadJSONOutput({}, "plan-1").error(); }, "GET",
       "plans/plan-1/json-output", "", fakezve::Status(200, "{}")},
  });
  // These values come from the scripted replies, so they show that the answers were decoded and
  // not merely that the requests went out.
  EXPECT_EQ(apply.Status, zve::ApplyFinished);
  EXPECT_EQ(estimate.ID, "ce?1");
  EXPECT_EQ(created.DataType, zve::PlanExportDataType("bundle"));
  EXPECT_EQ(created.Status, zve::PlanExportStatus("queued"));
  EXPECT_EQ(plan.Status, zve::PlanStatus("running"));
  // The caller's document is left as it was.
  EXPECT_EQ(bundle.Type, "");
}

// The length 9 given to the string constructor counts the five characters up to the colon, the two
// high bytes, the zero byte and the carriage return. Without it the text would stop at the zero
// byte, after 7 bytes, and the test would lose its hardest part.
TEST_F(StagesTest, OutputsComeBackByteForByte) {
  // Not JSON, not UTF-8, a zero byte and a bare carriage return.
  const std::string raw = std::string("{\"a\":\xff\xfe\0\r", 9) + "tail";
  fakezve::Reply text = fakezve::Status(200, raw);
  // A content type other than JSON:API, to show that the body is passed on whatever the answer
  // calls itself.
  text.headers = {{"Content-Type", "text/plain"}};
  answer("GET /api/v2/plans/plan-1/json-output", text);
  answer("GET /api/v2/plan-exports/pe-1/download", text);
  struct Case {
    std::string what;
    std::function<errors::Result<std::string>()> call;
  };
  const Case cases[] = {
      {"Plans.ReadJSONOutput", [&] { return zc->Plans->ReadJSONOutput({}, "plan-1"); }},
      {"PlanExports.Download", [&] { return zc->PlanExports->Download({}, "pe-1"); }},
  };
  for (const Case& c : cases) {
    auto got = c.call();
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().Text();
    EXPECT_EQ(*got, raw) << c.what;
    auto reqs = svc->Requests();
    ASSERT_EQ(reqs.size(), 1u) << c.what;
    // The request still asks for JSON:API, even though the caller gets plain bytes.
    EXPECT_EQ(reqs[0].Header("Accept"), "application/vnd.api+json") << c.what;
    // Cleared so that the next case again expects exactly one request.
    svc->ClearRequests();
  }
}

TEST_F(StagesTest, ChecksSendNothing) {
  // The bad IDs cover the empty string, a slash, white space and control characters, and the dot
  // segments "." and "..", which would change the path if they were put into it. The three Create
  // rows fix the order of its checks: the plan is reported before the data type.
  RunRefusals({
      {"Applies.Logs", [&] { return zc->Applies->Logs({}, "a/b").error(); }, "invalid value for apply ID"},
      {"Applies.Read", [&] { return zc->Applies->Read({}, "").error(); }, "invalid value for apply ID"},
      {"CostEstimates.Logs", [&] { return zc->CostEstimates->Logs({}, "a b").error(); },
       "invalid value for cost estimate ID"},
      {"CostEstimates.Read", [&] { return zc->CostEstimates->Read({}, "..").error(); },
       "invalid value for cost estimate ID"},
      {"PlanExports.Delete", [&] { return zc->PlanExports->Delete({}, "a/b"); }, "invalid value for plan export ID"},
      {"PlanExports.Download", [&] { return zc->PlanExports->Download({}, "").error(); },
       "invalid value for plan export ID"},
      {"PlanExports.Read", [&] { return zc->PlanExports->Read({}, "a\tb").error(); },
       "invalid value for plan export ID"},
      {"PlanExports.Create with neither", [&] { return zc->PlanExports->Create({}, {}).error(); },
       "plan is required"},
      {"PlanExports.Create with a data type only",
       [&] { return zc->PlanExports->Create({}, {.DataType = zve::PlanExportDataType("bundle")}).error(); },
       "plan is required"},
      {"PlanExports.Create with a plan only",
       [&] { return zc->PlanExports->Create({}, {.Plan = withID<zve::Plan>("plan-1")}).error(); },
       "data type is required"},
      {"Plans.Logs", [&] { return zc->Plans->Logs({}, "a/b").error(); }, "invalid value for plan ID"},
      {"Plans.Read", [&] { return zc->Plans->Read({}, ".").error(); }, "invalid value for plan ID"},
      {"Plans.ReadJSONOutput", [&] { return zc->Plans->ReadJSONOutput({}, "a\nb").error(); },
       "invalid value for plan ID"},
  });
}

TEST_F(StagesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Applies.Read", [&] { return zc->Applies->Read({}, "apply-1").error(); }, "GET /api/v2/applies/apply-1"},
      {"CostEstimates.Read", [&] { return zc->CostEstimates->Read({}, "ce-1").error(); },
       "GET /api/v2/cost-estimates/ce-1"},
      {"PlanExports.Create",
       [&] {
         // Both fields are set so that Create passes its own check and the request is sent. With
         // one missing, the result would be the local refusal and not the service's error.
         return zc->PlanExports
             ->Create({}, {.Plan = withID<zve::Plan>("plan-1"), .DataType = zve::PlanExportDataType("bundle")})
             .error();
       },
       "POST /api/v2/plan-exports"},
      {"Plans.Read", [&] { return zc->Plans->Read({}, "plan-1").error(); }, "GET /api/v2/plans/plan-1"},
  });
}

// ---- log streams ----

// A kind of record whose log is streamed: where it is read and how its
// Logs is called.
struct streamedKind {
  // Used in failure texts and also as the first word of the expected message, as in "plan s-1 does
  // not have a log URL".
  std::string what;
  std::string collection;  // the path under "/api/v2/" and the resource type
  // Takes the client as an argument because the table is built once, before any fixture and its
  // client exist.
  std::function<errors::Result<std::shared_ptr<io::Reader>>(zve::Client&, const std::string& id)> logs;
  // Whether the status "unreachable" ends this kind's stream. It does for plans and applies; a
  // query run's stream goes on past it.
  bool unreachableEnds;
};

const streamedKind streamedKinds[] = {
    {"plan", "plans", [](zve::Client& c, const std::string& id) { return c.Plans->Logs({}, id); }, true},
    {"apply", "applies", [](zve::Client& c, const std::string& id) { return c.Applies->Logs({}, id); }, true},
    {"query", "queries", [](zve::Client& c, const std::string& id) { return c.QueryRuns->Logs({}, id); }, false},
};

// The plan is asked for as "plan-1" but answers with the ID "plan-A", so the recorded paths show
// which of the two a request used.
TEST_F(StagesTest, APlanLogIsFetchedOnTheFirstReadAndEndsWithThePlan) {
  const std::string logURL = logHost->URL() + "/logs/plan-A";
  answer("GET /api/v2/plans/plan-1",
         recordDoc("plans", "plan-A", {{"status", "running"}, {"log-read-url", logURL}}));
  // One answer for each re-read: two still running, then the one that ends the stream. With the
  // first read by "plan-1" that makes the four requests expected below.
  svc->Script("GET /api/v2/plans/plan-A", {recordDoc("plans", "plan-A", {{"status", "running"}}),
                                           recordDoc("plans", "plan-A", {{"status", "running"}}),
                                           recordDoc("plans", "plan-A", {{"status", "finished"}})});
  // Seven bytes in all: the start marker, five letters and the end marker. The reader gives out
  // only the letters, but its offset counts the markers as well.
  logHost->AppendLog("/logs/plan-A", "\x02" "hello" "\x03");

  auto logs = zc->Plans->Logs({}, "plan-1");
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  // Logs has read the record by now, as it needs the log URL from it, but has not yet touched the
  // log host.
  EXPECT_THAT(heardTargets(*svc), ElementsAre("GET /api/v2/plans/plan-1"));
  EXPECT_TRUE(logHost->Requests().empty()) << "nothing is fetched before the first Read";

  auto [text, err] = drain(**logs);
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(err, errors::ErrEOF);
  // The re-reads go by the ID the service gave, not the caller's.
  EXPECT_THAT(heardTargets(*svc), ElementsAre("GET /api/v2/plans/plan-1", "GET /api/v2/plans/plan-A",
                                         "GET /api/v2/plans/plan-A", "GET /api/v2/plans/plan-A"));
  auto fetched = logHost->RequestsTo("/logs/plan-A");
  ASSERT_FALSE(fetched.empty());
  // The limit is the size of the caller's buffer, 64 in drain. The first fetch starts at 0 and the
  // second at 7, just past the whole marked text.
  EXPECT_EQ(fetched[0].query, "limit=64&offset=0");
  EXPECT_EQ(fetched[1].query, "limit=64&offset=7");
  for (const auto& f : fetched) {
    EXPECT_FALSE(f.HasHeader("Authorization")) << "the log host never gets the token";
  }
  // The API requests, re-reads included, do carry the token, so its absence above is particular to
  // the log host.
  for (const auto& r : svc->Requests()) EXPECT_EQ(r.Header("Authorization"), "Bearer T");
}

TEST_F(StagesTest, WhichStatusesEndAStream) {
  // Runs 3 kinds with 5 statuses each, 15 streams in one test, and so keeps logs, scripts and
  // recorded requests of the cases apart.
  for (const streamedKind& k : streamedKinds) {
    for (std::string status : {"canceled", "errored", "finished", "unreachable", "running"}) {
      const std::string what = k.what + " " + status;
      // Only "unreachable" depends on the kind. For a query it gives false and four requests; for
      // a plan it gives true and three. "running" never ends a stream and the other three always
      // do.
      const bool ends = status == "unreachable" ? k.unreachableEnds : status != "running";
      // A path for each kind and status, because AppendLog adds to what a path already holds and a
      // shared one would give more than "x".
      const std::string path = "/logs/" + k.collection + "/" + status;
      // An ID of its own, so that no script is left over from another case.
      const std::string id = "s-" + status;
      const std::string route = "GET /api/v2/" + k.collection + "/" + id;
      // The log is complete from the start, end marker included. What keeps a stream open here is
      // therefore the status of the record and not missing text.
      logHost->AppendLog(path, "\x02" "x" "\x03");
      // A stream that goes on asks again after a pause, and then ends.
      svc->Script(route,
                  {recordDoc(k.collection, id, {{"status", "running"}, {"log-read-url", logHost->URL() + path}}),
                   recordDoc(k.collection, id, {{"status", "running"}}),
                   recordDoc(k.collection, id, {{"status", status}}),
                   recordDoc(k.collection, id, {{"status", "finished"}})});
      zve::Client& c = *zc;
      auto logs = k.logs(c, id);
      ASSERT_TRUE(logs.ok()) << what << ": " << logs.error().Text();
      auto [text, err] = drain(**logs);
      // The text is the same whether the stream ended on the tested status or on the next one:
      // going on neither repeats nor loses anything.
      EXPECT_EQ(text, "x") << what;
      EXPECT_EQ(err, errors::ErrEOF) << what;
      // The first read, a re-read still running, then the one with the
      // status: it ends the stream, or the next ("finished") does.
      EXPECT_EQ(svc->RequestsTo("/api/v2/" + k.collection + "/" + id).size(), ends ? 3u : 4u) << what;
      svc->ClearRequests();
    }
  }
}

TEST_F(StagesTest, ARecordWithoutAUsableLogURLGivesNoReader) {
  struct Case {
    std::string url;
    std::string message;  // after the kind
  };
  // The two bracket cases fail to parse because the IPv6 host is never closed. Their messages are
  // equal: the query with its signature is left out of the error text, so a signed log URL does
  // not leak into logs. The last URL parses but has a scheme other than http or https.
  const Case cases[] = {
      // The caller's ID, not the one the answer holds.
      {"", " s-1 does not have a log URL"},
      {"http://[::1", "invalid log URL: parse \"http://[::1\": missing ']' in host"},
      {"http://[::1?sig=secret", "invalid log URL: parse \"http://[::1\": missing ']' in host"},
      {"ftp://127.0.0.1/logs", "invalid log URL: unsupported protocol scheme \"ftp\""},
  };
  for (const streamedKind& k : streamedKinds) {
    for (const Case& c : cases) {
      const std::string what = k.what + " " + c.url;
      // The answer's ID, "s-9", differs from the one asked for, so the message shows which of the
      // two it quotes.
      svc->Script("GET /api/v2/" + k.collection + "/s-1",
                  {recordDoc(k.collection, "s-9", {{"status", "running"}, {"log-read-url", c.url}})});
      zve::Client& client = *zc;
      auto logs = k.logs(client, "s-1");
      ASSERT_FALSE(logs.ok()) << what;
      // A message that starts with a space is the rest of a sentence that begins with the kind:
      // for a query it becomes "query s-1 does not have a log URL". The others are compared as
      // they stand.
      EXPECT_EQ(logs.error().Text(), c.message[0] == ' ' ? k.what + c.message : c.message) << what;
      // One request, the read of the record: the URL is judged when Logs is called and not at the
      // first Read.
      EXPECT_EQ(svc->Requests().size(), 1u) << what;
      svc->ClearRequests();
    }
  }
  EXPECT_TRUE(logHost->Requests().empty());
}

TEST_F(StagesTest, QueryRunLogsTakeTheFullIDCheck) {
  RunRefusals({
      {"a slash", [&] { return zc->QueryRuns->Logs({}, "a/b").error(); }, "invalid value for query run id"},
      {"a space", [&] { return zc->QueryRuns->Logs({}, "a b").error(); }, "invalid value for query run id"},
      {"empty", [&] { return zc->QueryRuns->Logs({}, "").error(); }, "invalid value for query run id"},
  });
  // The read goes without a query.
  answer("GET /api/v2/queries/q-1", recordDoc("queries", "q-1", {{"log-read-url", logHost->URL() + "/logs/q"}}));
  // The answer has a log URL but no status, which is enough for Logs, since it does not fetch the
  // log itself.
  ASSERT_TRUE(zc->QueryRuns->Logs({}, "q-1").ok());
  // The whole target is compared, so a query string added to the read would fail here.
  EXPECT_THAT(heardTargets(*svc), ElementsAre("GET /api/v2/queries/q-1"));
}

// Uses one reader throughout, so each step depends on the place the one before it left: first some
// text, then a broken fetch, its repetition and last a failed re-read of the record.
TEST_F(StagesTest, StreamFaults) {
  const std::string logURL = logHost->URL() + "/logs/apply-1";
  answer("GET /api/v2/applies/apply-1", recordDoc("applies", "apply-1", {{"status", "running"}, {"log-read-url", logURL}}));
  // The literal is split because a, b and c are hex digits and would otherwise be taken into the
  // \x escape. The marker and three letters are four bytes, hence the offset 4 in the later
  // fetches. There is no end marker yet.
  logHost->AppendLog("/logs/apply-1", "\x02" "abc");
  auto logs = zc->Applies->Logs({}, "apply-1");
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  // Only a reference: logs owns the reader and must stay alive until the last Read.
  io::Reader& r = **logs;
  std::string buf(16, '\0');
  io::ReadResult res;
  runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, 1ms);
  ASSERT_TRUE(res.err.ok()) << res.err.Text();
  EXPECT_EQ(buf.substr(0, res.n), "abc");

  // The log host closes the connection before the body: the error, and the
  // next Read asks for the same place again.
  logHost->AppendLog("/logs/apply-1", "def" "\x03");
  // The scripted answer serves one fetch. The one after it gets the log again, which by now holds
  // the rest.
  logHost->Script("GET /logs/apply-1", {fakezve::CutBody("", 64)});
  runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, 1ms);
  EXPECT_FALSE(res.err.ok());
  // A failed fetch gives no bytes and does not move the offset, so nothing is skipped when the
  // caller reads again.
  EXPECT_EQ(res.n, 0u);
  runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, 1ms);
  ASSERT_TRUE(res.err.ok()) << res.err.Text();
  EXPECT_EQ(buf.substr(0, res.n), "def");
  auto fetched = logHost->RequestsTo("/logs/apply-1");
  // Three fetches: the first text, the broken one and its repetition. The last two have the same
  // offset, and the limit 16 is the size of buf.
  ASSERT_EQ(fetched.size(), 3u);
  EXPECT_EQ(fetched[1].query, "limit=16&offset=4");
  EXPECT_EQ(fetched[2].query, "limit=16&offset=4");

  // A re-read that fails is the reader's error.
  svc->Script("GET /api/v2/applies/apply-1", {fakezve::ErrorDocument(404, {"not found"})});
  runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, 1ms);
  // The 404 reaches the caller as the same error a plain read of the record would give, so it can
  // be compared with ErrResourceNotFound.
  EXPECT_EQ(res.err, zve::ErrResourceNotFound);
  EXPECT_EQ(res.n, 0u);
}

TEST_F(StagesTest, CancellingDuringAPauseEndsTheReadAtOnce) {
  auto [ctx, cancel] = context::WithCancel({});
  answer("GET /api/v2/plans/plan-1",
         recordDoc("plans", "plan-1", {{"status", "running"}, {"log-read-url", logHost->URL() + "/logs/plan-1"}}));
  // The log has no text and the plan is still running, so Read has nothing to return and goes into
  // its pause.
  logHost->AppendLog("/logs/plan-1", "");
  auto logs = zc->Plans->Logs(ctx, "plan-1");
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  io::ReadResult res;
  // The thread holds its own copy of the shared pointer. The result is written through a reference
  // and may be looked at only after the join.
  std::thread reading([&, reader = *logs] {
    char buf[8];
    res = reader->Read(buf, sizeof buf);
  });
  // Waits until Read is really paused on the clock. Cancelling earlier could hit the request
  // instead, and the test would no longer be about the pause. Nothing advances the clock here, so
  // only the cancellation can end the Read.
  clock.BlockUntilWaiters(1);
  cancel();
  reading.join();
  EXPECT_EQ(res.n, 0u);
  EXPECT_EQ(res.err, context::Canceled);
}

// ---- the output of a cost estimate ----

fakezve::Reply estimateDoc(const std::string& status) { return recordDoc("cost-estimates", "ce-1", {{"status", status}}); }

// Unlike the log streams above, Logs of a cost estimate does its waiting before it returns, so it
// has to run on a thread of its own while the test steps through the pauses.
TEST_F(StagesTest, CostEstimateOutputWaitsASecondWhileQueued) {
  const std::string output = "Resources: 3 of 4 estimated\n";
  // Two queued answers mean two pauses of a second. The third answer ends the wait, and the output
  // is asked for right after it, which makes four requests.
  svc->Script("GET /api/v2/cost-estimates/ce-1", {estimateDoc("queued"), estimateDoc("queued"), estimateDoc("finished")});
  answer("GET /api/v2/cost-estimates/ce-1/output", fakezve::Status(200, output));
  // Result needs something to hold until the thread assigns it. If the call never ran, this error
  // would show in the failure text.
  errors::Result<std::shared_ptr<io::Reader>> logs = errors::New("not run");
  std::thread reading([&] { logs = zc->CostEstimates->Logs({}, "ce-1"); });
  EXPECT_EQ(sleeps.pass(1), timing::Duration(1s));
  EXPECT_EQ(sleeps.pass(2), timing::Duration(1s));
  reading.join();
  ASSERT_TRUE(logs.ok()) << logs.error().Text();
  auto got = io::ReadAll(**logs);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(*got, output);
  EXPECT_THAT(heardTargets(*svc), ElementsAre("GET /api/v2/cost-estimates/ce-1", "GET /api/v2/cost-estimates/ce-1",
                                         "GET /api/v2/cost-estimates/ce-1", "GET /api/v2/cost-estimates/ce-1/output"));
}

TEST_F(StagesTest, CostEstimateOutputOfAnEstimateNotQueuedIsReadAtOnce) {
  answer("GET /api/v2/cost-estimates/ce-1/output", fakezve::Status(200, "out"));
  // Only "queued" is waited for. Even "pending" and "errored" go straight to the output, with one
  // read of the record before it.
  for (std::string status : {"finished", "pending", "errored"}) {
    svc->Script("GET /api/v2/cost-estimates/ce-1", {estimateDoc(status)});
    auto logs = zc->CostEstimates->Logs({}, "ce-1");
    ASSERT_TRUE(logs.ok()) << status << ": " << logs.error().Text();
    EXPECT_EQ(*io::ReadAll(**logs), "out") << status;
    EXPECT_THAT(heardTargets(*svc), ElementsAre("GET /api/v2/cost-estimates/ce-1", "GET /api/v2/cost-estimates/ce-1/output"))
        << status;
    svc->ClearRequests();
  }
}

TEST_F(StagesTest, CostEstimateOutputCancelledWhileQueued) {
  // A standing answer, not a script: the estimate stays queued however often it is read, so the
  // wait cannot end by itself.
  answer("GET /api/v2/cost-estimates/ce-1", estimateDoc("queued"));
  auto [ctx, cancel] = context::WithCancel({});
  errors::Result<std::shared_ptr<io::Reader>> logs = errors::New("not run");
  // The init capture gives the thread its own copy of the context taken from the structured
  // binding.
  std::thread reading([&, ctx = ctx] { logs = zc->CostEstimates->Logs(ctx, "ce-1"); });
  clock.BlockUntilWaiters(1);
  cancel();
  reading.join();
  ASSERT_FALSE(logs.ok());
  EXPECT_EQ(logs.error(), context::Canceled);
  // Cancelling ends the whole call, so the output is not tried once the wait has been given up.
  EXPECT_TRUE(svc->RequestsTo("/api/v2/cost-estimates/ce-1/output").empty());
}

// ---- golden decodes ----

TEST_F(StagesTest, APlanWithItsTimesLinksAndExports) {
  // The four resource counts are all different, so two fields swapped in the record's description
  // would show. The times have different offsets, to see that each keeps its own.
  const json::Value plan = fakezve::Relate(
      fakezve::Relate(
          fakezve::Resource("plans", "plan-1",
                            {{"has-changes", true},
                             {"generated-configuration", true},
                             {"log-read-url", "https://logs.zorvath.invalid/plan-1?sig=x"},
                             {"resource-additions", 1},
                             {"resource-changes", 2},
                             {"resource-destructions", 3},
                             {"resource-imports", 4},
                             {"status", "finished"},
                             {"status-timestamps", json::Value::Object{{"queued-at", "2026-12-17T19:45:00+01:00"},
                                                                       {"started-at", "2026-12-17T19:45:30Z"},
                                                                       {"finished-at", "2026-12-17T14:50:00-05:30"}}}}),
          "exports", json::Value::Array{fakezve::Ref("plan-exports", "pe-1"), fakezve::Ref("plan-exports", "pe-2")}),
      "hyok-encrypted-data-key", fakezve::Ref("hyok-encrypted-data-keys", "dek-1"));
  // The links are members of the resource itself, beside its attributes and relations, so they are
  // added to a copy of the finished object.
  json::Value withLinks = plan;
  withLinks.object().emplace_back("links", json::Value::Object{{"self", "/api/v2/plans/plan-1"},
                                                               {"json-output", "/api/v2/plans/plan-1/json-output"}});
  // Only "pe-1" is included. "pe-2" is left as a bare reference, to show what a relation without
  // its record decodes to.
  const std::vector<json::Value> included = {
      fakezve::Resource("plan-exports", "pe-1",
                        {{"data-type", "bundle"},
                         {"status", "finished"},
                         {"status-timestamps", json::Value::Object{{"expired-at", "2026-12-18T19:45:00+02:00"}}}}),
  };
  answer("GET /api/v2/plans/plan-1", fakezve::Document(withLinks, included));
  auto p = zc->Plans->Read({}, "plan-1");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_TRUE(p->HasChanges);
  EXPECT_TRUE(p->GeneratedConfiguration);
  EXPECT_EQ(p->LogReadURL, "https://logs.zorvath.invalid/plan-1?sig=x");
  EXPECT_EQ(p->ResourceAdditions, 1);
  EXPECT_EQ(p->ResourceChanges, 2);
  EXPECT_EQ(p->ResourceDestructions, 3);
  EXPECT_EQ(p->ResourceImports, 4);
  EXPECT_EQ(p->Status, zve::PlanFinished);
  ASSERT_NE(p->StatusTimestamps, nullptr);
  // 19:45 at +01:00 is 18:45 UTC. The instant and the offset are checked apart, as the decoded
  // time has to keep both.
  EXPECT_EQ(p->StatusTimestamps->QueuedAt.UnixSeconds(), moment::Time::Date(2026, 12, 17, 18, 45, 0, 0, 0).UnixSeconds());
  EXPECT_EQ(p->StatusTimestamps->QueuedAt.Offset(), 3600);
  EXPECT_EQ(p->StatusTimestamps->StartedAt, moment::Time::Date(2026, 12, 17, 19, 45, 30, 0, 0));
  // 14:50 at -05:30 is 20:20 UTC, and the offset is -(5 * 3600 + 30 * 60) = -19800 seconds.
  EXPECT_EQ(p->StatusTimestamps->FinishedAt.UnixSeconds(),
            moment::Time::Date(2026, 12, 17, 20, 20, 0, 0, 0).UnixSeconds());
  EXPECT_EQ(p->StatusTimestamps->FinishedAt.Offset(), -19800);
  EXPECT_TRUE(p->StatusTimestamps->CanceledAt.IsZero());
  ASSERT_EQ(p->Exports.size(), 2u);
  EXPECT_EQ(p->Exports[0]->ID, "pe-1");
  EXPECT_EQ(p->Exports[0]->DataType, zve::PlanExportDataType("bundle"));
  ASSERT_NE(p->Exports[0]->StatusTimestamps, nullptr);
  EXPECT_EQ(p->Exports[0]->StatusTimestamps->ExpiredAt.Offset(), 7200);
  // A reference that is not included still gives an entry with its ID, while its other fields keep
  // their defaults, so StatusTimestamps is null. Code that walks Exports must allow for that.
  EXPECT_EQ(p->Exports[1]->ID, "pe-2");
  EXPECT_EQ(p->Exports[1]->StatusTimestamps, nullptr);
  ASSERT_NE(p->HYOKEncryptedDataKey, nullptr);
  EXPECT_EQ(p->HYOKEncryptedDataKey->ID, "dek-1");
  EXPECT_EQ(p->Links.size(), 2u);
  ASSERT_EQ(p->Links.count("self"), 1u);
  // A link is a variant, and get_if gives null when it holds another alternative, so the pointer
  // is tested before it is read.
  const auto* self = std::get_if<json::Value>(&p->Links.at("self"));
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(*self, json::Value("/api/v2/plans/plan-1"));
}

TEST_F(StagesTest, AnApplyAndACostEstimateKeepTheirCountsAndCostTexts) {
  answer("GET /api/v2/applies/apply-1",
         recordDoc("applies", "apply-1",
                  {{"log-read-url", "https://logs.zorvath.invalid/apply-1"},
                   {"resource-additions", 5},
                   {"resource-changes", 6},
                   {"resource-destructions", 7},
                   {"resource-imports", 8},
                   {"status", "errored"},
                   {"status-timestamps", json::Value::Object{{"errored-at", "2026-12-17T19:45:00-08:00"},
                                                             {"force-canceled-at", "2026-12-17T19:46:00Z"}}}}));
  auto a = zc->Applies->Read({}, "apply-1");
  ASSERT_TRUE(a.ok()) << a.error().Text();
  EXPECT_EQ(a->LogReadURL, "https://logs.zorvath.invalid/apply-1");
  EXPECT_EQ(a->ResourceAdditions, 5);
  EXPECT_EQ(a->ResourceChanges, 6);
  EXPECT_EQ(a->ResourceDestructions, 7);
  EXPECT_EQ(a->ResourceImports, 8);
  EXPECT_EQ(a->Status, zve::ApplyErrored);
  ASSERT_NE(a->StatusTimestamps, nullptr);
  // -08:00 is -8 * 3600 = -28800 seconds.
  EXPECT_EQ(a->StatusTimestamps->ErroredAt.Offset(), -28800);
  EXPECT_EQ(a->StatusTimestamps->ForceCanceledAt, moment::Time::Date(2026, 12, 17, 19, 46, 0, 0, 0));

  answer("GET /api/v2/cost-estimates/ce-1",
         recordDoc("cost-estimates", "ce-1",
                  {{"delta-monthly-cost", "12.34"},
                   {"error-message", ""},
                   {"matched-resources-count", 3},
                   {"prior-monthly-cost", "0.00"},
                   {"proposed-monthly-cost", "12.340"},
                   {"resources-count", 4},
                   {"status", "finished"},
                   {"status-timestamps", json::Value::Object{{"pending-at", "2026-12-17T19:45:00+05:45"},
                                                             {"skipped-due-to-targeting-at", "2026-12-17T19:45:01Z"}}},
                   {"unmatched-resources-count", 1}}));
  auto ce = zc->CostEstimates->Read({}, "ce-1");
  ASSERT_TRUE(ce.ok()) << ce.error().Text();
  EXPECT_EQ(ce->DeltaMonthlyCost, "12.34");
  EXPECT_EQ(ce->PriorMonthlyCost, "0.00");
  // The costs are texts and stay as sent: "12.340" keeps its last zero, which a number would lose.
  EXPECT_EQ(ce->ProposedMonthlyCost, "12.340");
  EXPECT_EQ(ce->MatchedResourcesCount, 3);
  EXPECT_EQ(ce->ResourcesCount, 4);
  EXPECT_EQ(ce->UnmatchedResourcesCount, 1);
  EXPECT_EQ(ce->Status, zve::CostEstimateStatus("finished"));
  ASSERT_NE(ce->StatusTimestamps, nullptr);
  // +05:45 is 5 * 3600 + 45 * 60 = 20700 seconds, an offset that is not a whole number of hours.
  EXPECT_EQ(ce->StatusTimestamps->PendingAt.Offset(), 20700);
  EXPECT_EQ(ce->StatusTimestamps->SkippedDueToTargetingAt, moment::Time::Date(2026, 12, 17, 19, 45, 1, 0, 0));
}

}  // namespace
