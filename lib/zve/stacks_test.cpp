/*
 * Tests the stack, stack configuration and configuration summary services through the client zc
 * against a fake service, comparing the requests it recorded and the values or errors that came
 * back. A table runs the plain operations one by one, and smaller tests cover refused input,
 * mapped errors and decoding. The upload and await tests run the code under test on its own
 * thread, because it sleeps on a fake clock that the test thread moves on one wait at a time.
 * Handlers run on the service's side, so what they record is guarded by a mutex.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "lib/zve/stackrecords.h"
#include "lib/zve/stacks.h"
#include "lib/zve/upload_test_util.h"
#include "lib/zve/zve_test_util.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using zve::testutil::doc;
using zve::testutil::keep;
using zve::testutil::ServiceTest;


// The latest configuration is named here by type and id alone, with no "included" part, so a
// decoded stack can carry just its ID, stc-9.
const std::string stackDoc =
    R"({"data":{"type":"stacks","id":"st-1","attributes":{"name":"web","upstream-count":2,)"
    R"("vcs-repo":{"identifier":"o/r","branch":"main"},"created-at":"2024-05-01T10:00:00Z"},)"
    R"("relationships":{"project":{"data":{"type":"projects","id":"prj-1"}},)"
    R"("latest-stack-configuration":{"data":{"type":"stack-configurations","id":"stc-9"}}}}})";
// The ingress attributes appear twice: as a reference under "relationships" and in full under
// "included", joined by type and id (ia-1).
const std::string configDoc =
    R"({"data":{"type":"stack-configurations","id":"stc-1","attributes":{"status":"pending",)"
    R"("sequence-number":3,"speculative":true,"components":[{"name":"a","expanded":true},{"name":"b"}]},)"
    R"("relationships":{"ingress-attributes":{"data":{"type":"ingress-attributes","id":"ia-1"}}}},)"
    R"("included":[{"type":"ingress-attributes","id":"ia-1","attributes":{"branch":"main","commit-sha":"abc",)"
    R"("pull-request-number":7},"links":{"self":"/api/v2/ingress-attributes/ia-1"}}]})";
// A list answer with one bare item, x-1, and paging data whose total count is 1; it serves for any
// resource type given.
const std::string listDoc(const std::string& type) {
  return R"({"data":[{"type":")" + type + R"(","id":"x-1"}],"meta":{"pagination":{"current-page":1,"total-count":1}}})";
}

using Call = std::function<errors::Error()>;

// One operation: the answer to install, the call to make and the single request expected from it.
struct Row {
  std::string what;
  std::string route;  // under /api/v2/, raw
  std::string reply;
  // Stores the decoded answer in a local of the test where there is one, and returns just the
  // error.
  Call call;
  std::string method;
  std::string target;
  std::string body = "";  // byte for byte
};

// Each operation is run once; the values decoded on the way are checked after the loop.
TEST_F(ServiceTest, EveryOperationSendsItsRequestAndDecodesTheAnswer) {
  auto stacks = zc->Stacks.get();
  auto configs = zc->StackConfigurations.get();
  zve::Stack stack;
  zve::StackConfiguration config;
  zve::StackList stackList;
  zve::StackConfigurationList configList;
  zve::StackConfigurationSummaryList summaryList;
  zve::StackDiagnosticsList diags;
  std::string schemas;
  // Expected as filter[project][id], page[number], search[name] and sort, with keys in
  // alphabetical order, brackets escaped and the space of "we b" sent as a plus sign. The page
  // size is not set and must not appear.
  const zve::StackListOptions listOpts{{.PageNumber = 2}, "prj-1", "name", "we b"};
  // Fields left unset, such as the description, stay out of the expected body, but the missing
  // agent pool is still written as a relationship with null data. The project goes out as type and
  // id only.
  const zve::StackCreateOptions create{.Name = "web",
                                       .SpeculativeEnabled = true,
                                       .VCSRepo = std::make_shared<zve::StackVCSRepoOptions>(
                                           zve::StackVCSRepoOptions{.Identifier = "o/r"}),
                                       .Project = std::make_shared<zve::Project>(zve::Project{.ID = "prj-1"}),
                                       .TriggerPatterns = {"*.zv"}};
  // Only the description is set, yet the expected body also holds null for trigger-patterns,
  // vcs-repo and agent-pool, as these are written whether set or not.
  const zve::StackUpdateOptions update{.Description = "new"};
  // The id a/b?c shows that an id stays one path segment: it must arrive as a%2Fb%3Fc, not as a
  // deeper path with a query. The summaries row uses a plain id because that List refuses one such
  // as a/b before sending.
  const std::vector<Row> rows = {
      {"Stacks.List", "GET /api/v2/organizations/a%2Fb%3Fc/stacks", listDoc("stacks"),
       [&] { return keep(&stackList)(stacks->List({}, "a/b?c", &listOpts)); }, "GET",
       "organizations/a%2Fb%3Fc/stacks?filter%5Bproject%5D%5Bid%5D=prj-1&page%5Bnumber%5D=2&search%5Bname%5D=we+b&"
       "sort=name"},
      {"Stacks.Read", "GET /api/v2/stacks/a%2Fb%3Fc", stackDoc,
       [&] { return keep(&stack)(stacks->Read({}, "a/b?c")); }, "GET", "stacks/a%2Fb%3Fc"},
      {"Stacks.Create", "POST /api/v2/stacks", stackDoc, [&] { return keep(&stack)(stacks->Create({}, create)); },
       "POST", "stacks",
       R"({"data":{"type":"stacks","attributes":{"name":"web","speculative-enabled":true,)"
       R"("trigger-patterns":["*.zv"],"vcs-repo":{"identifier":"o/r"}},)"
       R"("relationships":{"agent-pool":{"data":null},"project":{"data":{"type":"projects","id":"prj-1"}}}}})"
       "\n"},
      {"Stacks.Update", "PATCH /api/v2/stacks/a%2Fb%3Fc", stackDoc,
       [&] { return keep(&stack)(stacks->Update({}, "a/b?c", update)); }, "PATCH", "stacks/a%2Fb%3Fc",
       R"({"data":{"type":"","attributes":{"description":"new","trigger-patterns":null,"vcs-repo":null},)"
       R"("relationships":{"agent-pool":{"data":null}}}})"
       "\n"},
      {"Stacks.Delete", "DELETE /api/v2/stacks/a%2Fb%3Fc", "", [&] { return stacks->Delete({}, "a/b?c"); }, "DELETE",
       "stacks/a%2Fb%3Fc"},
      {"Stacks.ForceDelete", "DELETE /api/v2/stacks/stk-1", "", [&] { return stacks->ForceDelete({}, "stk-1"); },
       "DELETE", "stacks/stk-1?force=true"},
      {"Stacks.FetchLatestFromVcs", "POST /api/v2/stacks/a%2Fb%3Fc/fetch-latest-from-vcs", stackDoc,
       [&] { return keep(&stack)(stacks->FetchLatestFromVcs({}, "a/b?c")); }, "POST",
       "stacks/a%2Fb%3Fc/fetch-latest-from-vcs"},
      {"StackConfigurations.Read", "GET /api/v2/stack-configurations/a%2Fb%3Fc", configDoc,
       [&] { return keep(&config)(configs->Read({}, "a/b?c")); }, "GET", "stack-configurations/a%2Fb%3Fc"},
      {"StackConfigurations.List", "GET /api/v2/stacks/a%2Fb%3Fc/stack-configurations",
       listDoc("stack-configurations"), [&] { return keep(&configList)(configs->List({}, "a/b?c", nullptr)); },
       "GET", "stacks/a%2Fb%3Fc/stack-configurations"},
      {"StackConfigurations.JSONSchemas", "GET /api/v2/stack-configurations/a%2Fb%3Fc/json-schemas",
       "{\"a\": [1, 2]}\n", [&] { return keep(&schemas)(configs->JSONSchemas({}, "a/b?c")); }, "GET",
       "stack-configurations/a%2Fb%3Fc/json-schemas"},
      {"StackConfigurations.Diagnostics", "GET /api/v2/stack-configurations/a%2Fb%3Fc/stack-diagnostics",
       R"({"data":[{"type":"stack-diagnostics","id":"sd-1","attributes":{"severity":"error",)"
       R"("diags":[{"summary":"bad","range":{"filename":"a.zv","start":{"line":3}}}]}}]})",
       [&] { return keep(&diags)(configs->Diagnostics({}, "a/b?c")); }, "GET",
       "stack-configurations/a%2Fb%3Fc/stack-diagnostics"},
      {"StackConfigurationSummaries.List", "GET /api/v2/stacks/st-1/stack-configuration-summaries",
       listDoc("stack-configuration-summaries"),
       [&] { return keep(&summaryList)(zc->StackConfigurationSummaries->List({}, "st-1", nullptr)); }, "GET",
       "stacks/st-1/stack-configuration-summaries"},
  };
  // The calls capture the locals above by reference, so they must run while those are in scope.
  for (const Row& row : rows) {
    // An empty reply stands for a 204, as for the two deletes; the others answer 200. The route is
    // installed anew for each row, since several rows share the same locals and reply.
    answer(row.route, doc(row.reply, row.reply.empty() ? 204 : 200));
    errors::Error err = row.call();
    EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
    auto reqs = svc->Requests();
    // Clearing after each row is what lets the next one expect exactly one request.
    svc->ClearRequests();
    // An assertion and not an expectation, since reqs[0] is read next.
    ASSERT_EQ(reqs.size(), 1u) << row.what;
    EXPECT_EQ(reqs[0].method, row.method) << row.what;
    EXPECT_EQ(reqs[0].target, "/api/v2/" + row.target) << row.what;
    EXPECT_EQ(reqs[0].body, row.body) << row.what;
  }

  EXPECT_EQ(stackList.Items.size(), 1u);
  ASSERT_NE(stackList.Pagination, nullptr);
  EXPECT_EQ(stackList.Pagination->TotalCount, 1);
  // Read, Create, Update and FetchLatestFromVcs all wrote to this variable, so what is checked
  // here is the answer to the last of them.
  EXPECT_EQ(stack.Name, "web");
  EXPECT_EQ(stack.UpstreamCount, 2);
  ASSERT_NE(stack.VCSRepo, nullptr);
  EXPECT_EQ(stack.VCSRepo->Branch, "main");
  ASSERT_NE(stack.Project, nullptr);
  EXPECT_EQ(stack.Project->ID, "prj-1");
  ASSERT_NE(stack.LatestStackConfiguration, nullptr);
  EXPECT_EQ(stack.LatestStackConfiguration->ID, "stc-9");
  // The schemas come back byte for byte, with the space after the colon and the final newline
  // kept.
  EXPECT_EQ(schemas, "{\"a\": [1, 2]}\n");
  ASSERT_EQ(diags.Items.size(), 1u);
  ASSERT_EQ(diags.Items[0]->Diags.size(), 1u);
  EXPECT_EQ(diags.Items[0]->Diags[0].Summary, "bad");
  ASSERT_NE(diags.Items[0]->Diags[0].Range, nullptr);
  EXPECT_EQ(diags.Items[0]->Diags[0].Range->Start.Line, 3);
  ASSERT_EQ(configList.Items.size(), 1u);
  ASSERT_NE(configList.Pagination, nullptr);
  ASSERT_EQ(summaryList.Items.size(), 1u);
  EXPECT_EQ(summaryList.Items[0]->ID, "x-1");
}

// The configuration refers to its ingress attributes by type and id; the branch, commit and pull
// request number can only come from the matching "included" entry.
TEST_F(ServiceTest, AConfigurationCarriesItsIngressAttributesAndBareComponents) {
  answer("GET /api/v2/stack-configurations/stc-1", doc(configDoc));
  auto sc = zc->StackConfigurations->Read({}, "stc-1");
  ASSERT_TRUE(sc.ok()) << sc.error().Text();
  EXPECT_EQ(sc->Status.String(), "pending");
  EXPECT_EQ(sc->SequenceNumber, 3);
  EXPECT_TRUE(sc->Speculative);
  ASSERT_NE(sc->IngressAttributes, nullptr);
  EXPECT_EQ(sc->IngressAttributes->Branch, "main");
  EXPECT_EQ(sc->IngressAttributes->CommitSHA, "abc");
  EXPECT_EQ(sc->IngressAttributes->PullRequestNumber, 7);
  EXPECT_EQ(sc->IngressAttributes->Links.count("self"), 1u);
  // The components carry plain keys the codec does not read.
  ASSERT_EQ(sc->Components.size(), 2u);
  for (const auto& c : sc->Components) {
    EXPECT_EQ(c.Name, "");
    EXPECT_FALSE(c.Expanded);
  }
}

// The schemas are returned as raw bytes and not decoded as a JSON:API document, so the request
// must ask for plain JSON.
TEST_F(ServiceTest, JSONSchemasAskForPlainJSON) {
  answer("GET /api/v2/stack-configurations/stc-1/json-schemas", doc("{}"));
  ASSERT_TRUE(zc->StackConfigurations->JSONSchemas({}, "stc-1").ok());
  auto reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("Accept"), "application/json");
}

// Each refusal must come from a check in the client, with the exact text and before a request goes
// out.
TEST_F(ServiceTest, ChecksRefuseBeforeSending) {
  auto create = [&](zve::StackCreateOptions o) { return zc->Stacks->Create({}, o).error(); };
  auto project = std::make_shared<zve::Project>(zve::Project{.ID = "prj-1"});
  expectRefused("no name", create({.Project = project}), "name is required");
  expectRefused("no project", create({.Name = "web"}), "project is required");
  // A project that is present but has an empty ID counts as no project.
  expectRefused("project without id", create({.Name = "web", .Project = std::make_shared<zve::Project>()}),
                "project is required");
  // Empty, with a space, with a slash, and a path step upwards. The refused id is repeated in the
  // message, so "a b" gives "invalid stack ID: a b".
  for (std::string id : {"", "a b", "a/b", ".."}) {
    expectRefused("summaries " + id, zc->StackConfigurationSummaries->List({}, id, nullptr).error(),
                  "invalid stack ID: " + id);
  }
}

// A known status turns into an error that errors::Is can match; otherwise the text is made of the
// answer's error entries, joined by newlines.
TEST_F(ServiceTest, ErrorAnswersComeBackAsTheRequestCoreMapsThem) {
  answer("GET /api/v2/stacks/st-404", fakezve::ErrorDocument(404, {"not found"}));
  answer("GET /api/v2/stacks/st-500", fakezve::ErrorDocument(500, {"boom", "again"}));
  answer("GET /api/v2/stacks/st-cfg", doc(configDoc));
  EXPECT_TRUE(errors::Is(zc->Stacks->Read({}, "st-404").error(), zve::ErrResourceNotFound));
  EXPECT_EQ(zc->Stacks->Read({}, "st-500").error().Text(), "boom\nagain");
  // A successful answer of the wrong resource type must fail, naming the type found, instead of
  // giving an empty stack.
  auto other = zc->Stacks->Read({}, "st-cfg");
  ASSERT_FALSE(other.ok());
  EXPECT_THAT(other.error().Text(), HasSubstr("stack-configurations"));
  // JSONSchemas skips the decoding of records but must still map error answers as the other reads
  // do.
  answer("GET /api/v2/stack-configurations/stc-1/json-schemas", fakezve::ErrorDocument(401, {"unauthorized"}));
  EXPECT_TRUE(errors::Is(zc->StackConfigurations->JSONSchemas({}, "stc-1").error(), zve::ErrUnauthorized));
}

}  // namespace

namespace {

// Prepares a small directory to pack and the answer to the creating POST, and records the time of
// each poll for the upload URL.
class UploadTest : public zve::testutil::UploadServiceTest {
 protected:
  // The base goes first, since it sets up what the following lines use.
  void SetUp() override {
    UploadServiceTest::SetUp();
    wd.Write("main.zvstack.vexl", "stack {}\n");
    wd.Write("sub/mod.zv", "x\n");
    answer("POST /api/v2/stacks/st-1/stack-configurations", doc(configDoc, 201));
    // Poll times are counted from here; the fake clock moves only when a test lets a wait pass.
    start = clock.Monotonic();
  }
  // Answers the upload-url polls: null until the nth, then the upload URL
  // (n == 0: never); records when each came.
  void pollAnswers(int n) {
    // The poll is recorded before it is counted, so with n = 3 the polls find sizes 1, 2 and 3,
    // and the third gets the URL. The lambda copies n because it is called after this method has
    // returned.
    svc->Handle("GET /api/v2/stack-configurations/stc-1/upload-url", [this, n](const fakezve::Request&) {
      std::lock_guard<std::mutex> lock(mu);
      polls.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock.Monotonic() - start).count());
      if (n == 0 || int(polls.size()) < n) return httpserver::JSON(R"({"data":{"source-upload-url":null}})");
      return httpserver::JSON(R"({"data":{"source-upload-url":")" + foreign->UploadURL("/up/stc-1") + R"("}})");
    });
  }
  // Runs CreateAndUpload, letting its n waits pass; returns their lengths too.
  errors::Result<zve::StackConfiguration> run(size_t n) {
    // A placeholder error, so that a call that never assigned its result could not pass for a
    // success.
    errors::Result<zve::StackConfiguration> got = errors::New("not run");
    // CreateAndUpload blocks in its waits on the fake clock, so it needs a thread of its own while
    // this one releases wait 1 to n. With n too small the join below would hang; n must be the
    // exact number of waits.
    std::thread t([&] { got = zc->StackConfigurations->CreateAndUpload({}, "st-1", wd.Path().string(), nullptr); });
    for (size_t k = 1; k <= n; k++) waits.push_back(sleeps.pass(k));
    t.join();
    return got;
  }
  std::vector<timing::Duration> waits;

  // The origin of the times in polls.
  std::chrono::steady_clock::time_point start;
  // Guards polls while the service answers; the tests read it after the uploading thread was
  // joined.
  std::mutex mu;
  // Whole seconds from start, one entry per poll.
  std::vector<int64_t> polls;
};

// Three waits of 2 s give polls at 2, 4 and 6 s; the third brings the URL and the PUT follows
// without another wait.
TEST_F(UploadTest, CreatesPollsEveryTwoSecondsAndUploadsThePackedDirectory) {
  pollAnswers(3);
  auto sc = run(3);
  ASSERT_TRUE(sc.ok()) << sc.error().Text();
  EXPECT_EQ(sc->ID, "stc-1");
  EXPECT_EQ(sc->Status.String(), "pending");
  EXPECT_EQ(polls, (std::vector<int64_t>{2, 4, 6}));
  auto reqs = svc->Requests();
  // One POST and three polls. The PUT is not among them, as it goes to the foreign server.
  ASSERT_EQ(reqs.size(), 4u);
  EXPECT_EQ(reqs[0].method, "POST");
  auto body = json::Parse(reqs[0].body);
  ASSERT_TRUE(body.ok());
  // Compared as parsed JSON, so spacing and key order do not matter; the type may be the resource
  // name or empty.
  EXPECT_TRUE(*body == *json::Parse(R"({"data":{"type":"stack-configurations"}})") ||
              *body == *json::Parse(R"({"data":{"type":""}})"))
      << reqs[0].body;
  auto puts = foreign->RequestsTo("/up/stc-1");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].method, "PUT");
  // The upload URL belongs to another host, which must not receive the client's token.
  EXPECT_EQ(puts[0].Header("Authorization"), "");
  // The listing shows that the directory was packed with its subdirectory, under relative names.
  const std::string names = zve::testutil::tarListing(puts[0].body, (wd.Path() / "out.tar.gz").string());
  EXPECT_THAT(names, HasSubstr("main.zvstack.vexl"));
  EXPECT_THAT(names, HasSubstr("sub/mod.zv"));
}

// Seven waits of 2 s bring the polls at 2 to 14 s. The eighth wait is cut to the 1 s left of the
// 15, and ends in the timeout rather than in another poll.
TEST_F(UploadTest, NoUploadURLWithinFifteenSecondsLeavesTheConfiguration) {
  pollAnswers(0);
  auto sc = run(8);
  ASSERT_FALSE(sc.ok());
  EXPECT_EQ(sc.error().Text(),
            "error retrieving upload URL for stack configuration \"stc-1\": "
            "timeout waiting for upload URL for stack configuration \"stc-1\"");
  EXPECT_EQ(polls, (std::vector<int64_t>{2, 4, 6, 8, 10, 12, 14}));
  EXPECT_EQ(waits.back(), timing::Duration(1s));
  EXPECT_EQ(svc->RequestsTo("/api/v2/stack-configurations/stc-1").size(), 0u);  // no clean-up
  EXPECT_TRUE(foreign->Requests().empty());
}

// An error answer is not taken as "no URL yet": after one wait and one 422 the call gives up,
// leaving the POST and that single poll as the requests made.
TEST_F(UploadTest, AFailedPollStopsAtOnce) {
  svc->Script("GET /api/v2/stack-configurations/stc-1/upload-url", {fakezve::Status(422, "")});
  auto sc = run(1);
  ASSERT_FALSE(sc.ok());
  EXPECT_EQ(sc.error().Text(),
            "error retrieving upload URL for stack configuration \"stc-1\": "
            "error getting upload URL for stack configuration \"stc-1\": error HTTP response: 422");
  EXPECT_EQ(svc->Requests().size(), 2u);
}

// The cancel falls into the wait before the first poll, so the call must return the context's
// error without having asked for the URL.
TEST_F(UploadTest, CancellingDuringAPollEndsItWithTheContextsError) {
  pollAnswers(0);
  auto [ctx, cancel] = context::WithCancel({});
  errors::Result<zve::StackConfiguration> got = errors::New("not run");
  // The context is copied into the lambda by name because a structured binding cannot be captured
  // by reference before C++20.
  std::thread t([&, c = ctx] { got = zc->StackConfigurations->CreateAndUpload(c, "st-1", wd.Path().string(), nullptr); });
  // Makes sure the task is asleep on the clock before the cancel; otherwise it could arrive before
  // the wait had begun.
  clock.BlockUntilWaiters(1);
  cancel();
  t.join();
  ASSERT_FALSE(got.ok());
  EXPECT_TRUE(errors::Is(got.error(), context::Canceled)) << got.error().Text();
  EXPECT_TRUE(polls.empty());
}

TEST_F(UploadTest, UploadTarGzipSendsTheArchiveAsItIs) {
  zve::testutil::ExpectArchiveSentAsIs(*svc, *foreign, [&](const std::string& url, const std::string& archive) {
    return zc->StackConfigurations->UploadTarGzip({}, url, archive);
  });
}

// Serves a scripted run of statuses and notes when each read came, to check both the results and
// the growing waits.
class AwaitTest : public ServiceTest {
 protected:
  // Serves the statuses in order, the last one again and again.
  void statuses(std::vector<std::string> s) {
    // With two statuses the reads take index 0, 1, 1 and so on. The list must not be empty, since
    // the last index is its size less one. It is copied into the handler, which outlives this
    // call.
    svc->Handle("GET /api/v2/stack-configurations/stc-1", [this, s](const fakezve::Request&) {
      std::lock_guard<std::mutex> lock(mu);
      readTimes.push_back(
          std::chrono::duration_cast<std::chrono::milliseconds>(clock.Monotonic().time_since_epoch()).count() -
          base);
      const std::string& st = s[std::min(reads++, s.size() - 1)];
      return doc(R"({"data":{"type":"stack-configurations","id":"stc-1","attributes":{"status":")" + st + R"("}}})");
    });
  }
  // Guards reads and readTimes, which the handler changes while a test may be looking.
  std::mutex mu;
  size_t reads = 0;
  std::vector<int64_t> readTimes;
  // The clock's time in milliseconds when a case began; readTimes are relative to it.
  int64_t base = 0;
  // Waits are numbered through the whole test, so this one runs on from case to case while reads
  // starts again at 0.
  size_t sleepsSoFar = 0;
};

// A repeated status gives no result but still counts as an attempt: pending, pending, completed
// gives pending at attempt 1 and completed at attempt 3.
TEST_F(AwaitTest, SendsEachNewStatusAndClosesOnAWantedOne) {
  struct Case {
    std::vector<std::string> statuses;
    std::vector<std::pair<std::string, int>> results;  // status, read attempts
    std::vector<int64_t> readsAtMs;
  };
  // The gaps between reads are 3000, 3446, 3958 and 4547 ms and then stay at 5000. The second case
  // is long enough to reach that limit, and shows that "failed" also ends the wait.
  const std::vector<Case> cases = {
      {{"pending", "pending", "completed"}, {{"pending", 1}, {"completed", 3}}, {3000, 6446, 10404}},
      {{"pending", "pending", "pending", "pending", "pending", "failed"},
       {{"pending", 1}, {"failed", 6}},
       {3000, 6446, 10404, 14951, 19951, 24951}},
  };
  for (const Case& c : cases) {
    reads = 0;
    readTimes.clear();
    statuses(c.statuses);
    // Taken before the task starts, so the first read falls at 3000.
    base = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Monotonic().time_since_epoch()).count();
    std::vector<zve::WaitForStatusResult> got;
    {
      auto ch = zc->StackConfigurations->AwaitCompleted({}, "stc-1");
      // Results are received on a second thread, because the task waits to hand each one over and
      // would not reach its next sleep while this thread was passing the waits.
      std::thread recv([&] {
        while (auto r = ch.Receive()) got.push_back(*r);
      });
      for (size_t k = 1; k <= c.readsAtMs.size(); k++) sleepsSoFar++, (void)sleeps.pass(sleepsSoFar);
      recv.join();
    }
    ASSERT_EQ(got.size(), c.results.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].ID, "stc-1");
      EXPECT_EQ(got[i].Status, c.results[i].first);
      EXPECT_EQ(got[i].ReadAttempts, c.results[i].second);
      EXPECT_TRUE(got[i].Error.ok());
      // Quit marks the last result and no earlier one.
      EXPECT_EQ(got[i].Quit, i + 1 == got.size());
    }
    EXPECT_EQ(readTimes, c.readsAtMs);
  }
}

// The error arrives as a result with Quit set, and the channel is closed after it.
TEST_F(AwaitTest, AFailedReadIsTheLastResult) {
  svc->Script("GET /api/v2/stack-configurations/stc-1", {fakezve::ErrorDocument(404, {"not found"})});
  auto ch = zc->StackConfigurations->AwaitStatus({}, "stc-1", "deploying");
  // The first read too comes only after a wait of 3 s.
  EXPECT_EQ(sleeps.pass(1), timing::Duration(3s));
  auto r = ch.Receive();
  ASSERT_TRUE(r.has_value());
  EXPECT_TRUE(errors::Is(r->Error, zve::ErrResourceNotFound));
  EXPECT_TRUE(r->Quit);
  EXPECT_FALSE(ch.Receive().has_value());
}

// Unlike a failed read, a cancelled wait gives a result whose Quit is false, though the channel
// closes after it all the same.
TEST_F(AwaitTest, CancellingDuringAWaitSendsTheContextsError) {
  statuses({"pending"});
  auto [ctx, cancel] = context::WithCancel({});
  auto ch = zc->StackConfigurations->AwaitCompleted(ctx, "stc-1");
  clock.BlockUntilWaiters(1);
  cancel();
  auto r = ch.Receive();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Error.Text(), "context canceled: context canceled");
  EXPECT_TRUE(errors::Is(r->Error, context::Canceled));
  EXPECT_FALSE(r->Quit);
  EXPECT_FALSE(ch.Receive().has_value());
  EXPECT_EQ(reads, 0u);
}

// The destructor of the channel must end the task in both places where it can block; if it did
// not, the closing brace of a block would hang.
TEST_F(AwaitTest, DroppingTheReceiverEndsTheTask) {
  statuses({"pending", "running"});
  {
    // Dropped while the task waits on the clock.
    auto ch = zc->StackConfigurations->AwaitCompleted({}, "stc-1");
    clock.BlockUntilWaiters(1);
  }
  {
    // Dropped while the task waits to hand over its first result.
    auto ch = zc->StackConfigurations->AwaitCompleted({}, "stc-1");
    (void)sleeps.pass(2);
    // Looks until the service has had the first read. The lock is released after each look, so the
    // handler can get in to count it.
    while (true) {
      std::lock_guard<std::mutex> lock(mu);
      if (reads > 0) break;
    }
  }
  // Each drop joined its task: nothing is left to read or wait.
  EXPECT_EQ(clock.Waiters(), 0u);
}

}  // namespace
