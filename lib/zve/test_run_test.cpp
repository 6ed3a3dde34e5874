/*
 * Checks the TestRuns service against a scripted fake server: the requests its calls send, the
 * calls refused before sending, server errors, the decoding of a run and the reading of its log.
 * The tables share one module identity and one module record, changed by a small callback where a
 * row needs it. The log tests keep the API and the log on two servers, so their requests can be
 * counted apart. When a test steps through pauses, the reader runs on its own thread while the
 * test moves the clock.
 */
#include "lib/zve/test_run.h"

#include <gmock/gmock.h>

#include <thread>

#include "lib/zve/secret_test_util.h"
#include "tests/fakezve/registry.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using zve::testutil::withID;
using TestRunServiceTest = zve::testutil::SecretServiceTest;

// Five different values, so a part that lands in the wrong path segment shows. The path orders
// them organization, registry name, namespace, name, provider, which is not the order of the
// fields here.
const zve::RegistryModuleID kTestRunModuleID{
    .Organization = "org", .Name = "n", .Provider = "p", .Namespace = "ns", .RegistryName = zve::RegistryName("private")};
const std::string kTestRunsOfModule = "organizations/org/tests/registry-modules/private/ns/n/p/test-runs";
const fakezve::Reply kTestRunAnswer =
    fakezve::Document(fakezve::Resource("test-runs", "trun-1", {{"status", "queued"}}));

// kTestRunModuleID with one change.
zve::RegistryModuleID testRunModuleWith(const std::function<void(zve::RegistryModuleID&)>& change) {
  zve::RegistryModuleID id = kTestRunModuleID;
  change(id);
  return id;
}

// The module of kTestRunModuleID as the service reads it, with one change.
std::shared_ptr<zve::RegistryModule> testRunModule(
    const std::function<void(zve::RegistryModule&)>& change = [](zve::RegistryModule&) {}) {
  // Built afresh on each call, its organization too, so a row may write through Organization or
  // set it to null without touching other rows. The ID mod-1 appears in the body's relation but
  // not in the path, which is made of the names.
  auto m = std::make_shared<zve::RegistryModule>();
  m->ID = "mod-1";
  m->Name = "n";
  m->Provider = "p";
  m->Namespace = "ns";
  m->RegistryName = zve::RegistryName("private");
  m->Organization = std::make_shared<zve::Organization>(zve::Organization{.Name = "org"});
  change(*m);
  return m;
}

// A create document for configuration version cv-1 and module.
zve::TestRunCreateOptions testRunCreate(std::shared_ptr<zve::RegistryModule> module) {
  zve::TestRunCreateOptions o;
  o.ConfigurationVersion = withID<zve::ConfigurationVersion>("cv-1");
  o.RegistryModule = std::move(module);
  return o;
}

// Holds the relationships member alone, with its own closing brace. A row puts the opening of the
// document and of data before it and "}}" after it, which closes data and then the document.
const char* const kTestRunRelations =
    R"("relationships":{"configuration-version":{"data":{"type":"configuration-versions","id":"cv-1"}},)"
    R"("registry-module":{"data":{"type":"registry-modules","id":"mod-1"}}})";

TEST_F(TestRunServiceTest, EveryOperationSendsItsRequest) {
  zve::TestRuns& tr = *zc->TestRuns;
  const zve::TestRunListOptions page{{.PageSize = 10}};
  zve::TestRunCreateOptions plain = testRunCreate(testRunModule());
  plain.Variables = {{.Key = "k", .Value = "v"}};
  // Given values are written even when they are false or zero.
  zve::TestRunCreateOptions every = testRunCreate(testRunModule());
  every.Filters = {"tests/a.zvtest.vexl", "tests/b.zvtest.vexl"};
  every.TestDirectory = "";
  every.Verbose = false;
  every.Parallelism = 0;
  // Each row gives a label, the call, the expected method, path with query and body, and last the
  // answer to give. In the row with only an ID, the organization leaves one empty segment and the
  // other four parts leave four, hence the five slashes before test-runs.
  RunRows({
      {"List with a page size", [&] { return tr.List({}, kTestRunModuleID, &page).error(); }, "GET",
       kTestRunsOfModule + "?page%5Bsize%5D=10", "", fakezve::ListDocument({}, {})},
      {"List without options", [&] { return tr.List({}, kTestRunModuleID, nullptr).error(); }, "GET",
       kTestRunsOfModule, "", fakezve::ListDocument({}, {})},
      {"an identity of only an ID: its empty parts are empty segments, and it is sent",
       [&] { return tr.List({}, {.ID = "mod-1"}, nullptr).error(); }, "GET",
       "organizations//tests/registry-modules/////test-runs", "", fakezve::ListDocument({}, {})},
      {"a namespace \"..\" stays one segment",
       [&] { return tr.List({}, testRunModuleWith([](auto& id) { id.Namespace = ".."; }), nullptr).error(); },
       "GET", "organizations/org/tests/registry-modules/private/%2E%2E/n/p/test-runs", "",
       fakezve::ListDocument({}, {})},
      {"Read", [&] { return tr.Read({}, kTestRunModuleID, "trun-1").error(); }, "GET", kTestRunsOfModule + "/trun-1",
       "", kTestRunAnswer},
      {"Read escapes the run ID", [&] { return tr.Read({}, kTestRunModuleID, "trun?1").error(); }, "GET",
       kTestRunsOfModule + "/trun%3F1", "", kTestRunAnswer},
      {"Cancel: no body", [&] { return tr.Cancel({}, kTestRunModuleID, "trun-1"); }, "POST",
       kTestRunsOfModule + "/trun-1/cancel"},
      {"ForceCancel: no body", [&] { return tr.ForceCancel({}, kTestRunModuleID, "trun-1"); }, "POST",
       kTestRunsOfModule + "/trun-1/force-cancel"},
      {"Create: the module's own identity, the absent attributes left out",
       [&] { return tr.Create({}, plain).error(); }, "POST", kTestRunsOfModule,
       std::string(R"({"data":{"type":"test-runs","attributes":{"variables":[{"key":"k","value":"v"}]},)") +
           kTestRunRelations + "}}",
       kTestRunAnswer},
      {"Create with every attribute given", [&] { return tr.Create({}, every).error(); }, "POST", kTestRunsOfModule,
       std::string(R"({"data":{"type":"test-runs","attributes":{)"
                   R"("filters":["tests/a.zvtest.vexl","tests/b.zvtest.vexl"],)"
                   R"("test-directory":"","verbose":false,"parallelism":0},)") +
           kTestRunRelations + "}}",
       kTestRunAnswer},
      {"Create in the public registry",
       [&] {
         return tr.Create({}, testRunCreate(testRunModule([](auto& m) { m.RegistryName = zve::RegistryName("public"); })))
             .error();
       },
       "POST", "organizations/org/tests/registry-modules/public/ns/n/p/test-runs",
       std::string(R"({"data":{"type":"test-runs",)") + kTestRunRelations + "}}", kTestRunAnswer},
  });
}

// Several rows break two things at once, and the message shows which check comes first: an empty
// identity with run ID a/b reports the organization, and create options with nothing set report
// the configuration version before the module.
TEST_F(TestRunServiceTest, ChecksRunInOrderAndSendNothing) {
  zve::TestRuns& tr = *zc->TestRuns;
  const std::string badRun = "invalid value for test run id";
  // Returns a callable for a row. It holds its own copy of the options, because o is gone once
  // create returns, while tr is a reference that outlives the rows.
  auto create = [&](zve::TestRunCreateOptions o) { return [&tr, o] { return tr.Create({}, o).error(); }; };
  zve::TestRunCreateOptions none;
  zve::TestRunCreateOptions noModule;
  noModule.ConfigurationVersion = withID<zve::ConfigurationVersion>("cv-1");
  // A bare ID is enough for List in the test above, but Create takes its identity from the related
  // module without the ID, so mod-1 with an empty name is still refused.
  RunRefusals({
      {"Read with a slash in the run ID", [&] { return tr.Read({}, kTestRunModuleID, "a/b").error(); }, badRun},
      {"Read with an empty run ID", [&] { return tr.Read({}, kTestRunModuleID, "").error(); }, badRun},
      {"Read: the identity first", [&] { return tr.Read({}, {}, "a/b").error(); }, "invalid value for organization"},
      {"Cancel", [&] { return tr.Cancel({}, kTestRunModuleID, "a b"); }, badRun},
      {"ForceCancel", [&] { return tr.ForceCancel({}, kTestRunModuleID, ".."); }, badRun},
      {"ForceCancel: the identity first",
       [&] { return tr.ForceCancel({}, testRunModuleWith([](auto& id) { id.Name = ""; }), ""); }, "name is required"},
      {"Logs", [&] { return tr.Logs({}, kTestRunModuleID, "").error(); }, badRun},
      {"Logs: the identity first",
       [&] { return tr.Logs({}, testRunModuleWith([](auto& id) { id.RegistryName = zve::RegistryName("other"); }), "trun-1").error(); },
       "invalid value for registry-name. It must be either \"private\" or \"public\""},
      {"List", [&] { return tr.List({}, testRunModuleWith([](auto& id) { id.Provider = "a/b"; }), nullptr).error(); },
       "invalid value for provider"},
      {"Create without a configuration version, nor a module", create(none),
       "invalid value for configuration version ID"},
      {"Create without a module", create(noModule), "registry module is required"},
      {"Create with a module without organization",
       create(testRunCreate(testRunModule([](auto& m) { m.Organization = nullptr; }))), "organization is required"},
      {"Create in the public registry without a namespace",
       create(testRunCreate(testRunModule([](auto& m) {
         m.RegistryName = zve::RegistryName("public");
         m.Namespace = "";
       }))),
       "namespace is required for public registry"},
      {"Create: the module's ID is no shortcut past its name",
       create(testRunCreate(testRunModule([](auto& m) { m.Name = ""; }))), "name is required"},
      {"Create: an organization named \"..\"",
       create(testRunCreate(testRunModule([](auto& m) { m.Organization->Name = ".."; }))),
       "invalid value for organization"},
  });
}

TEST_F(TestRunServiceTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::TestRuns& tr = *zc->TestRuns;
  RunErrorAnswers({
      {"Read", [&] { return tr.Read({}, kTestRunModuleID, "trun-1").error(); },
       "GET /api/v2/" + kTestRunsOfModule + "/trun-1"},
      {"Create", [&] { return tr.Create({}, testRunCreate(testRunModule())).error(); },
       "POST /api/v2/" + kTestRunsOfModule},
      {"Cancel", [&] { return tr.Cancel({}, kTestRunModuleID, "trun-1"); },
       "POST /api/v2/" + kTestRunsOfModule + "/trun-1/cancel", false},
  });
  // Two errors in one answer become one text: each error stays as given and a newline joins them,
  // so T1, a blank line and D1 are followed by T2.
  svc->Script("GET /api/v2/" + kTestRunsOfModule, {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(tr.List({}, kTestRunModuleID, nullptr).error().Text(), "T1\n\nD1\nT2");
}

TEST_F(TestRunServiceTest, ARunDecodesWithItsTimesCountersAndRelations) {
  // The six times differ in their seconds and the four counters in their numbers, so two
  // attributes swapped in decoding would fail the test.
  json::Value run = fakezve::Resource(
      "test-runs", "trun-1",
      {{"status", "finished"},
       {"status-timestamps", json::Value::Object{{"canceled-at", "2026-12-01T10:00:01+01:00"},
                                                 {"errored-at", "2026-12-01T10:00:02-02:30"},
                                                 {"finished-at", "2026-12-01T10:00:03Z"},
                                                 {"force-canceled-at", "2026-12-01T10:00:04+05:45"},
                                                 {"queued-at", "2026-12-01T09:59:00.250+00:00"},
                                                 {"started-at", "2026-12-01T09:59:30-08:00"}}},
       {"test-status", "fail"},
       {"tests-passed", 7},
       {"tests-failed", 2},
       {"tests-errored", 1},
       {"tests-skipped", 3},
       {"log-read-url", "https://logs.zorvath.invalid/trun-1?sig=s"}});
  // Both relations are references of type and ID alone. Only the module is also among the included
  // resources below, so it is expected back with a name and provider, while the configuration
  // version is checked just for its ID.
  run = fakezve::Relate(run, "configuration-version", fakezve::Ref("configuration-versions", "cv-1"));
  run = fakezve::Relate(run, "registry-module", fakezve::Ref("registry-modules", "mod-1"));
  answer("GET /api/v2/" + kTestRunsOfModule + "/trun-1",
         fakezve::Document(run, {fakezve::Resource("registry-modules", "mod-1", {{"name", "n"}, {"provider", "p"}})}));
  auto r = zc->TestRuns->Read({}, kTestRunModuleID, "trun-1");
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->ID, "trun-1");
  EXPECT_EQ(r->Status, zve::TestRunStatus("finished"));
  EXPECT_EQ(r->TestStatus, zve::TestStatus("fail"));
  EXPECT_EQ(r->TestsPassed, 7);
  EXPECT_EQ(r->TestsFailed, 2);
  EXPECT_EQ(r->TestsErrored, 1);
  EXPECT_EQ(r->TestsSkipped, 3);
  EXPECT_EQ(r->LogReadURL, "https://logs.zorvath.invalid/trun-1?sig=s");
  // Each time keeps the offset it came with.
  auto at = [](int h, int m, int sec, int nsec, int offset) { return moment::Time::Date(2026, 12, 1, h, m, sec, nsec, offset); };
  const zve::TestRunStatusTimestamps& ts = r->StatusTimestamps;
  // The last argument is the offset in seconds, negative west of UTC: +01:00 is 3600, -02:30 is
  // -(7200 + 1800) = -9000, +05:45 is 18000 + 2700 = 20700. The fraction .250 becomes 250000000
  // nanoseconds.
  EXPECT_EQ(ts.CanceledAt, at(10, 0, 1, 0, 3600));
  EXPECT_EQ(ts.ErroredAt, at(10, 0, 2, 0, -(2 * 3600 + 30 * 60)));
  EXPECT_EQ(ts.FinishedAt, at(10, 0, 3, 0, 0));
  EXPECT_EQ(ts.ForceCanceledAt, at(10, 0, 4, 0, 5 * 3600 + 45 * 60));
  EXPECT_EQ(ts.QueuedAt, at(9, 59, 0, 250000000, 0));
  EXPECT_EQ(ts.StartedAt, at(9, 59, 30, 0, -8 * 3600));
  ASSERT_NE(r->ConfigurationVersion, nullptr);
  EXPECT_EQ(r->ConfigurationVersion->ID, "cv-1");
  ASSERT_NE(r->RegistryModule, nullptr);
  EXPECT_EQ(r->RegistryModule->ID, "mod-1");
  EXPECT_EQ(r->RegistryModule->Name, "n");
  EXPECT_EQ(r->RegistryModule->Provider, "p");
}

// ---- the log of a run ----

class TestRunLogTest : public zve::testutil::UploadServiceTest {
 protected:
  const std::string runPath = kTestRunsOfModule + "/trun-1";
  const std::string logPath = "/logs/trun-1";

  // The run at runPath in these statuses, its log on the second instance.
  void runWith(std::vector<std::string> statuses) {
    // With the run on svc and its log on foreign, the request lists of the two servers tell run
    // reads from log fetches.
    fakezve::AddTestRun(*svc, runPath,
                        {.id = "trun-1", .statuses = std::move(statuses), .logURL = foreign->URL() + logPath + "?sig=s"});
  }
  // The reader Logs handed back.
  std::shared_ptr<io::Reader> logsOf(const context::Context& ctx = {}) {
    // A function that returns a value cannot use the ASSERT macros, so a failure is recorded here
    // and null returned. Callers assert that the result is not null before reading.
    auto logs = zc->TestRuns->Logs(ctx, kTestRunModuleID, "trun-1");
    EXPECT_TRUE(logs.ok()) << logs.error().Text();
    return logs.ok() ? *logs : nullptr;
  }
  size_t runReads() const { return svc->RequestsTo("/api/v2/" + runPath).size(); }
  // One Read of r, the clock advanced while it waits.
  io::ReadResult readOnce(io::Reader& r) {
    // The bytes read are dropped with buf and only the count and error go back, so this suits
    // reads that are expected to yield no text.
    std::string buf(64, '\0');
    io::ReadResult res;
    runAdvancing([&] { res = r.Read(buf.data(), buf.size()); }, std::chrono::milliseconds(1));
    return res;
  }
};

TEST_F(TestRunLogTest, LogsReadsTheRunOnceAndFetchesNothingMore) {
  runWith({"running"});
  ASSERT_NE(logsOf(), nullptr);
  EXPECT_EQ(runReads(), 1u);
  EXPECT_EQ(svc->Requests().size(), 1u);
  EXPECT_TRUE(foreign->Requests().empty());
}

TEST_F(TestRunLogTest, TheLogComesInPiecesUntilTheRunHasFinished) {
  // The answer names the run differently: the re-reads still go to the run
  // the caller named.
  fakezve::AddTestRun(*svc, runPath,
                      {.id = "trun-other", .statuses = {"running", "running", "finished"},
                       .logURL = foreign->URL() + logPath + "?sig=s"});
  // The log opens with byte 0x02 and closes with 0x03, and the reader strips both. A hex escape
  // takes in every hex digit that follows it, so text beginning with a digit or a letter from a to
  // f would need a split literal after the marker.
  foreign->AppendLog(logPath, "\x02one ");
  std::shared_ptr<io::Reader> logs = logsOf();
  ASSERT_NE(logs, nullptr);
  // Starts as an error, so the check below fails if the thread stores nothing. It is read only
  // after join, which makes the thread's write visible here.
  errors::Result<std::string> all = errors::New("not read");
  std::thread reading([&] { all = io::ReadAll(*logs); });
  // After "one " nothing new: the run is asked once ("running") and the
  // reader pauses.
  clock.BlockUntilWaiters(1);
  // Appended while the reader waits, so it can be fetched only after the pause ends. Appending
  // after the pass would race with that fetch.
  foreign->AppendLog(logPath, "two ");
  EXPECT_EQ(sleeps.pass(1), timing::Duration(std::chrono::milliseconds(574)));
  clock.BlockUntilWaiters(1);
  // This piece carries the closing marker, and the run's third status is "finished", so the reader
  // can end without a further pause.
  foreign->AppendLog(logPath, "three\x03");
  sleeps.pass(2);
  reading.join();
  ASSERT_TRUE(all.ok()) << all.error().Text();
  EXPECT_EQ(*all, "one two three");
  // Read by Logs, then asked twice: "running", then "finished".
  auto reads = svc->Requests();
  ASSERT_EQ(reads.size(), 3u);
  for (const auto& r : reads) EXPECT_EQ(r.method + " " + r.target, "GET /api/v2/" + runPath);
  auto fetched = foreign->RequestsTo(logPath);
  ASSERT_FALSE(fetched.empty());
  for (const auto& f : fetched) EXPECT_FALSE(f.HasHeader("Authorization")) << f.query;
  // The offset counts raw bytes, not text handed out: 5 for the marker and "one ", 4 for "two ", 6
  // for "three" and its marker, 15 in all, though the caller gets 13 characters.
  EXPECT_THAT(fetched.back().query, ::testing::EndsWith("&offset=15"));  // both markers counted
}

TEST_F(TestRunLogTest, ARunThatKeepsRunningKeepsTheReaderWaitingUntilTheContextEnds) {
  runWith({"running"});
  foreign->AppendLog(logPath, "\x02");
  // The context given to Logs also governs the later reads: Read takes none of its own, so
  // cancelling this one is how the waiting reader is stopped.
  auto wc = context::WithCancel({});
  std::shared_ptr<io::Reader> logs = logsOf(wc.ctx);
  ASSERT_NE(logs, nullptr);
  io::ReadResult res;
  std::thread reading([&] {
    char buf[16];
    res = logs->Read(buf, sizeof buf);
  });
  // Ten pauses: the run is asked again at the tenth empty read.
  for (size_t k = 1; k <= 10; k++) sleeps.pass(k);
  clock.BlockUntilWaiters(1);
  wc.cancel();
  reading.join();
  EXPECT_EQ(res.n, 0u);
  EXPECT_EQ(res.err, context::Canceled);
  EXPECT_EQ(runReads(), 2u);
}

TEST_F(TestRunLogTest, LogsNeedsALogURLThatParses) {
  fakezve::AddTestRun(*svc, runPath, {.id = "trun-1", .statuses = {"running"}, .logURL = ""});
  EXPECT_EQ(zc->TestRuns->Logs({}, kTestRunModuleID, "trun-1").error().Text(),
            "test run trun-1 does not have a log URL");
  EXPECT_EQ(runReads(), 1u);

  svc->ClearRequests();
  // The port x is not a number, so the URL does not parse. The error is expected to show the host
  // and path but not the value of sig in the query.
  fakezve::AddTestRun(*svc, runPath, {.id = "trun-1", .statuses = {"running"}, .logURL = "http://127.0.0.1:x/logs?sig=s3cr3t"});
  errors::Error err = zc->TestRuns->Logs({}, kTestRunModuleID, "trun-1").error();
  EXPECT_THAT(err.Text(), StartsWith("invalid log URL: "));
  EXPECT_THAT(err.Text(), HasSubstr("http://127.0.0.1:x/logs"));
  EXPECT_THAT(err.Text(), Not(HasSubstr("s3cr3t")));
  EXPECT_EQ(runReads(), 1u);
  EXPECT_TRUE(foreign->Requests().empty());

  // A failed read of the run is Logs' own error.
  svc->Script("GET /api/v2/" + runPath, {fakezve::ErrorDocument(404, {"not found"})});
  EXPECT_TRUE(errors::Is(zc->TestRuns->Logs({}, kTestRunModuleID, "trun-1").error(), zve::ErrResourceNotFound));
}

TEST_F(TestRunLogTest, FailuresWhileReadingAreTheReadersNotLogs) {
  runWith({"running"});
  struct Case {
    std::string what;
    fakezve::Reply reply;
  };
  const std::vector<Case> cases = {
      {"a 502 of the log", fakezve::ErrorDocument(502, {"log store down"})},
      {"a reset of the log", fakezve::Reset()},
  };
  for (const Case& c : cases) {
    foreign->Script("GET " + logPath, {c.reply});
    std::shared_ptr<io::Reader> logs = logsOf();
    ASSERT_NE(logs, nullptr) << c.what;
    io::ReadResult res = readOnce(*logs);
    EXPECT_FALSE(res.err.ok()) << c.what;
    EXPECT_EQ(res.n, 0u) << c.what;
    EXPECT_THAT(res.err.Text(), Not(HasSubstr("sig=s"))) << c.what;
  }
  // The run cannot be read again once the log has ended.
  foreign->AppendLog(logPath, "\x02\x03");
  // The first answer serves the read by Logs, the second the reader's own. The log holds both
  // markers and no text, so the single Read has nothing to hand out before it asks for the run,
  // and the 404 comes back as its error.
  svc->Script("GET /api/v2/" + runPath,
              {fakezve::Document(fakezve::TestRunResource({.logURL = foreign->URL() + logPath}, "running")),
               fakezve::ErrorDocument(404, {"not found"})});
  std::shared_ptr<io::Reader> logs = logsOf();
  ASSERT_NE(logs, nullptr);
  EXPECT_TRUE(errors::Is(readOnce(*logs).err, zve::ErrResourceNotFound));
}

}  // namespace
