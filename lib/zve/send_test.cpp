/*
 * Sends prepared requests to a scripted fake service and checks what comes back: filled models,
 * raw bytes, plain JSON, mapped errors and retries. The fixture seeds three stacks and builds one
 * client; get() prepares a request, and Do, DoJSON or DoRaw sends it. Replies given to Script are
 * used up in order, after which the fake answers from the seeded stacks, so one scripted failure
 * followed by a success needs only one reply. Waits run on the fixture's clock, so a test that
 * reaches a backoff must advance that clock or cancel the context.
 */
#include <gmock/gmock.h>

#include "lib/zve/jsonapi/records_test_util.h"
#include "lib/zve/zve_test_util.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using zve::testutil::ClientTest;

struct Stack {
  std::string ID;
  std::string Name;
};
JSONAPI_RECORD(Stack, "zve.Stack", JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// The usual list shape: the paging and the items are untagged, and Do fills them from the answer's
// paging data and its resources.
struct StackList {
  std::shared_ptr<zve::Pagination> Pagination;
  std::vector<std::shared_ptr<Stack>> Items;
};
JSONAPI_RECORD(StackList, "zve.StackList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Declares both paging forms, to pin down which one is filled when a model offers the two.
struct BothPaging {
  std::shared_ptr<zve::Pagination> Pagination;
  std::shared_ptr<zve::PaginationNextPrev> PaginationNextPrev;
  std::vector<std::shared_ptr<Stack>> Items;
};
JSONAPI_RECORD(BothPaging, "zve.BothPaging", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(PaginationNextPrev),
               JSONAPI_FIELD(Items));

// A list without a paging field must still get its items.
struct NoPaging {
  std::vector<std::shared_ptr<Stack>> Items;
};
JSONAPI_RECORD(NoPaging, "zve.NoPaging", JSONAPI_FIELD(Items));

// Has the name Items but not the list type, so that Do has to refuse the model.
struct ItemsNotAList {
  std::string Items;
};
JSONAPI_RECORD(ItemsNotAList, "zve.ItemsNotAList", JSONAPI_FIELD(Items));

class SendTest : public ClientTest {
 protected:
  // The base set-up comes first, as the lines after it use svc and client(). The item counts and
  // totals of 3 in the tests rest on the stacks st-1 to st-3 seeded here.
  void SetUp() override {
    ClientTest::SetUp();
    fakezve::Ping ping;
    ping.headers.clear();  // unlimited: the limiter plays no part here
    svc->SetPing(ping);
    zc = client();
    ASSERT_NE(zc, nullptr);
    for (int i = 1; i <= 3; i++) {
      svc->AddResource("organizations/o/stacks",
                       fakezve::Resource("stacks", "st-" + std::to_string(i), {{"name", "s" + std::to_string(i)}}));
    }
  }
  // Prepares a GET without sending it. It uses EXPECT_TRUE because gtest's ASSERT macros return
  // without a value and so cannot stand in a function that returns one.
  zve::ClientRequest get(const std::string& path, const zve::ListOptions* opts = nullptr) {
    auto r = zc->NewRequest("GET", path, opts);
    EXPECT_TRUE(r.ok()) << r.error().Text();
    return *r;
  }
  std::shared_ptr<zve::Client> zc;
};

TEST_F(SendTest, ListsFillTheirItemsAndPaging) {
  // Three stacks in pages of two make two pages; the second holds only s3. Being the last, it
  // reports 0 as its next page.
  zve::ListOptions page{.PageNumber = 2, .PageSize = 2};
  StackList list;
  ASSERT_TRUE(get("organizations/o/stacks", &page).Do({}, &list).ok());
  ASSERT_EQ(list.Items.size(), 1u);
  EXPECT_EQ(list.Items[0]->Name, "s3");
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->CurrentPage, 2);
  EXPECT_EQ(list.Pagination->PreviousPage, 1);
  EXPECT_EQ(list.Pagination->NextPage, 0);
  EXPECT_EQ(list.Pagination->TotalCount, 3);
  EXPECT_EQ(list.Pagination->TotalPages, 2);

  // With both forms declared, only PaginationNextPrev is filled and Pagination stays null.
  BothPaging both;
  ASSERT_TRUE(get("organizations/o/stacks").Do({}, &both).ok());
  EXPECT_EQ(both.Items.size(), 3u);
  EXPECT_EQ(both.Pagination, nullptr);
  ASSERT_NE(both.PaginationNextPrev, nullptr);
  EXPECT_EQ(both.PaginationNextPrev->CurrentPage, 1);

  NoPaging bare;
  ASSERT_TRUE(get("organizations/o/stacks").Do({}, &bare).ok());
  EXPECT_EQ(bare.Items.size(), 3u);

  Stack one;
  ASSERT_TRUE(get("stacks/st-2").Do({}, &one).ok());
  EXPECT_EQ(one.ID, "st-2");
  EXPECT_EQ(one.Name, "s2");
}

TEST_F(SendTest, ModelsThatCannotBeFilled) {
  std::vector<std::string> list;
  std::string text;
  int number = 7;
  // The refusal starts with the model's own value as text: "[]" for the empty vector, nothing for
  // the empty string (hence the leading space), and 7 for the number.
  EXPECT_EQ(get("stacks/st-1").Do({}, &list).Text(), "[] must be a struct or an io.Writer");
  EXPECT_EQ(get("stacks/st-1").Do({}, &text).Text(), " must be a struct or an io.Writer");
  EXPECT_EQ(get("stacks/st-1").Do({}, &number).Text(), "7 must be a struct or an io.Writer");
  ItemsNotAList odd;
  EXPECT_EQ(get("organizations/o/stacks").Do({}, &odd).Text(), "model field \"Items\" must be a slice");
}

TEST_F(SendTest, AbsentModelsAndSinks) {
  svc->Script("GET /api/v2/raw", {fakezve::CutBody("", 0)});
  EXPECT_TRUE(get("stacks/st-1").Do({}, nullptr).ok());
  // A buffer takes the body's bytes as they came, so the JSON text itself can be searched.
  io::Buffer sink;
  ASSERT_TRUE(get("stacks/st-1").Do({}, &sink).ok());
  EXPECT_THAT(sink.str(), HasSubstr("\"id\":\"st-1\""));
}

TEST_F(SendTest, DoJSONAndDoRawByStatus) {
  json::Value v;
  // DoJSON reports a failure by its status alone, where Do gives the text of the error document.
  EXPECT_EQ(get("nowhere").DoJSON({}, &v).Text(), "error HTTP response: 404");
  svc->Script("GET /api/v2/plain", {fakezve::Status(401)});
  EXPECT_EQ(get("plain").DoJSON({}, &v).Text(), "error HTTP response: 401");
  // The bodies of those two are never read, so whether their connection
  // could be kept depends on how fast the bytes came: count from here.
  const size_t before = svc->server().Connections();

  // The two replies serve the two calls below in turn. A 304 counts as success but leaves the
  // caller's value as it was; the next answer is decoded.
  svc->Script("GET /api/v2/plain", {fakezve::Status(304), httpserver::JSON("{\"a\":[1,2]}")});
  json::Value untouched = "keep";
  EXPECT_TRUE(get("plain").DoJSON({}, &untouched).ok());
  EXPECT_EQ(untouched, json::Value("keep"));
  ASSERT_TRUE(get("plain").DoJSON({}, &v).ok());
  EXPECT_EQ(*json::Marshal(v), "{\"a\":[1,2]}");

  svc->Script("GET /api/v2/raw", {fakezve::Status(304), fakezve::Status(500),
                                  fakezve::Status(200, "bytes")});
  // For DoRaw a 304 is success with a null body, so a caller must test the pointer as well as ok()
  // before reading.
  auto notModified = get("raw").DoRaw({});
  ASSERT_TRUE(notModified.ok());
  EXPECT_EQ(*notModified, nullptr);
  EXPECT_EQ(get("raw").DoRaw({}).error().Text(), "error HTTP response: 500");
  auto body = get("raw").DoRaw({});
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(*io::ReadAll(**body), "bytes");
  (void)(*body)->Close();  // read to the end
  // Every answer read above went back to the pool: at most one connection
  // (made after an unread body) served them all.
  EXPECT_LE(svc->server().Connections(), before + 1);
}

TEST_F(SendTest, ACyclicIncludedAnswerIsReadAndEnds) {
  // The stack's latest configuration is included and names the stack again.
  svc->Script("GET /api/v2/stacks/st-1",
              {httpserver::JSON(R"({"data":{"type":"stacks","id":"st-1","attributes":{"name":"s1"},)"
                                R"("relationships":{"latest-stack-configuration":{"data":)"
                                R"({"type":"stack-configurations","id":"sc-1"}}}},)"
                                R"("included":[{"type":"stack-configurations","id":"sc-1",)"
                                R"("relationships":{"stack":{"data":{"type":"stacks","id":"st-1"}}}},)"
                                R"({"type":"stacks","id":"st-1","attributes":{"name":"s1"},)"
                                R"("relationships":{"latest-stack-configuration":{"data":)"
                                R"({"type":"stack-configurations","id":"sc-1"}}}}]})")});
  // This is the codec tests' Stack, not the one declared above, which has no relationship to
  // follow.
  jsonapi::testutil::Stack s;
  ASSERT_TRUE(get("stacks/st-1").Do({}, &s).ok());
  EXPECT_EQ(s.Name, "s1");
  ASSERT_NE(s.LatestStackConfiguration, nullptr);
  EXPECT_EQ(s.LatestStackConfiguration->ID, "sc-1");
  ASSERT_NE(s.LatestStackConfiguration->Stack, nullptr);
  EXPECT_EQ(s.LatestStackConfiguration->Stack->ID, "st-1");
}

TEST_F(SendTest, ACutBodyGivesTheTransportsError) {
  svc->Script("GET /api/v2/stacks/st-1", {fakezve::CutBody("{\"data\":{\"type\":\"sta", 500)});
  Stack s;
  errors::Error err = get("stacks/st-1").Do({}, &s);
  ASSERT_FALSE(err.ok());
  // "must be" is the wording of the refused models tested earlier; its absence shows that the
  // error is not about the model.
  EXPECT_THAT(err.Text(), Not(HasSubstr("must be")));
}

TEST_F(SendTest, ServerErrorsAreRetriedOnlyWhenAsked) {
  svc->Script("GET /api/v2/stacks/st-1", {fakezve::ErrorDocument(500, {"boom"})});
  EXPECT_EQ(get("stacks/st-1").Do({}, nullptr).Text(), "boom");
  EXPECT_EQ(svc->RequestsTo("/api/v2/stacks/st-1").size(), 1u);

  // On: the same prepared request now retries, after 700 to 900 ms.
  zve::ClientRequest r = get("stacks/st-1");
  // r was prepared while retries were off, so the retry below proves that the setting is read on
  // sending and not fixed by NewRequest.
  zc->RetryServerErrors(true);
  svc->Script("GET /api/v2/stacks/st-1", {fakezve::ErrorDocument(503, {"busy"})});
  auto start = clock.Monotonic();
  errors::Error err;
  runAdvancing([&] { err = r.Do({}, nullptr); }, 10ms);
  EXPECT_TRUE(err.ok()) << err.Text();
  // One request from the first part, then the 503 and its successful retry.
  EXPECT_EQ(svc->RequestsTo("/api/v2/stacks/st-1").size(), 3u);
  EXPECT_GE(clock.Monotonic() - start, 700ms);
  // The longest first wait, 900 ms, plus one 10 ms step of the clock.
  EXPECT_LE(clock.Monotonic() - start, 910ms);
}

TEST_F(SendTest, RateLimitedAnswersAreRetriedAndTheLastOneMapped) {
  // One first send and 30 retries use up all 31 replies. One retry more would reach the seeded
  // stack and succeed, so the error below also proves that retrying stops there.
  std::vector<fakezve::Reply> storm(31, fakezve::RateLimited("0.75"));
  svc->Script("GET /api/v2/stacks/st-1", storm);
  std::vector<int> attempts;
  zve::Config c = config();
  // Calls without a response are left out, so attempts counts only the waits that follow an
  // answer. Numbering starts at 0: 30 retries end with 29, and the last answer has no retry after
  // it.
  c.RetryLogHook = [&](int attempt, const http::ResponsePtr& resp) {
    if (resp) attempts.push_back(attempt);
  };
  auto logged = client(c);
  ASSERT_NE(logged, nullptr);
  auto r = logged->NewRequest("GET", "stacks/st-1");
  ASSERT_TRUE(r.ok());
  errors::Error err;
  runAdvancing([&] { err = r->Do({}, nullptr); }, 50ms);
  EXPECT_EQ(err.Text(), "Too many requests");
  EXPECT_EQ(svc->RequestsTo("/api/v2/stacks/st-1").size(), 31u);
  ASSERT_EQ(attempts.size(), 30u);
  EXPECT_EQ(attempts.back(), 29);
}

TEST_F(SendTest, CancellingAWaitReturnsTheContextsError) {
  // A reset too large for any duration is clamped, and the wait still ends
  // with the context.
  svc->Script("GET /api/v2/stacks/st-1", {fakezve::RateLimited("1e300")});
  auto [ctx, cancel] = context::WithCancel({});
  errors::Error err;
  std::thread t([&, c = ctx] { err = get("stacks/st-1").Do(c, nullptr); });
  // Cancels only once Do is waiting on the clock; an earlier cancel could end the call before the
  // backoff under test began. err is read after join, when the thread can no longer write it.
  clock.BlockUntilWaiters(1);
  cancel();
  t.join();
  EXPECT_EQ(err, context::Canceled);
}

TEST_F(SendTest, ResponseHeaderHookSeesEveryAnswer) {
  std::vector<int> seen;
  // The hook travels in the context, so both calls below report to the same list, the failed one
  // included.
  auto ctx = zve::ContextWithResponseHeaderHook({}, [&](int status, const http::Header& h) {
    seen.push_back(status);
    EXPECT_FALSE(h.Get("Content-Type").empty());
  });
  EXPECT_TRUE(get("stacks/st-1").Do(ctx, nullptr).ok());
  EXPECT_FALSE(get("stacks/none").Do(ctx, nullptr).ok());
  EXPECT_EQ(seen, (std::vector<int>{200, 404}));
}

TEST_F(SendTest, BackoffWaits) {
  auto resp = std::make_shared<http::Response>();
  resp->StatusCode = 429;
  struct Case {
    std::optional<std::string> reset;
    timing::Duration low, high;
  };
  // The wait is the reset in seconds, raised to the 100 ms minimum if smaller, plus a random part
  // below 400 - 100 = 300 ms. So "2" gives 2000 up to 2300 ms, while "0.05" (50 ms), a negative,
  // an absent or an unreadable value gives 100 up to 400 ms.
  const Case cases[] = {
      {"0.75", 750ms, 1050ms}, {std::nullopt, 100ms, 400ms}, {"abc", 100ms, 400ms},
      {"0.05", 100ms, 400ms},  {"-3", 100ms, 400ms},          {"2", 2000ms, 2300ms},
      // Decimal only: "0x10" would be 16 s.
      {"0x10", 100ms, 400ms},  {"0x1p4", 100ms, 400ms},        {"16 s", 100ms, 400ms},
      {"1.6e1", 16000ms, 16300ms},
  };
  for (const auto& tc : cases) {
    // Drops the previous case's header, without which the absent case would see an old value.
    resp->Header = {};
    if (tc.reset) resp->Header.Set("X-RateLimit-Reset", *tc.reset);
    for (int attempt : {0, 7}) {  // the attempt plays no part
      auto wait = zc->retryHTTPBackoff(100ms, 400ms, attempt, resp);
      EXPECT_GE(wait, tc.low) << tc.reset.value_or("(absent)");
      EXPECT_LT(wait, tc.high) << tc.reset.value_or("(absent)");
    }
  }
  // 1e300 seconds exceed what a duration can hold; the result must be the largest duration, with
  // no random part pushing it past the end.
  resp->Header.Set("X-RateLimit-Reset", "1e300");
  EXPECT_EQ(zve::rateLimitBackoff(100ms, 400ms, resp, random), timing::Duration::max());

  // Other answers and transport failures: (attempt + 1) × 700 to 900 ms.
  auto failed = std::make_shared<http::Response>();
  failed->StatusCode = 502;
  for (int attempt = 0; attempt < 3; attempt++) {
    // The null response stands for a transport failure and must wait as long as a 502: for attempt
    // 2, 2100 to 2700 ms.
    for (const http::ResponsePtr& r : {failed, http::ResponsePtr()}) {
      auto wait = zc->retryHTTPBackoff(100ms, 400ms, attempt, r);
      EXPECT_GE(wait, (attempt + 1) * 700ms);
      EXPECT_LE(wait, (attempt + 1) * 900ms);
    }
  }
}

TEST_F(SendTest, TheRetryPolicy) {
  auto resp = std::make_shared<http::Response>();
  const errors::Error transport = errors::New("connection refused");
  struct Case {
    bool flag;
    int status;  // 0: a transport failure
    bool retry;
  };
  // A 429 is retried whatever the flag says, server errors and transport failures only with it,
  // and a 404 not even then.
  const Case cases[] = {{false, 429, true}, {false, 500, false}, {false, 0, false}, {false, 200, false},
                        {true, 429, true},  {true, 500, true},   {true, 503, true}, {true, 0, true},
                        {true, 404, false}};
  for (const auto& tc : cases) {
    zc->RetryServerErrors(tc.flag);
    resp->StatusCode = tc.status;
    auto d = tc.status == 0 ? zc->retryHTTPCheck({}, nullptr, transport) : zc->retryHTTPCheck({}, resp, {});
    EXPECT_EQ(d.retry, tc.retry) << tc.flag << " " << tc.status;
    // A transport failure is handed back whether or not it is retried; an answer's status gives no
    // error at this stage.
    EXPECT_EQ(d.err, tc.status == 0 ? transport : errors::Error());
  }
  // Cancellation outranks the status: this 429 would otherwise be retried.
  auto [ctx, cancel] = context::WithCancel({});
  cancel();
  resp->StatusCode = 429;
  auto d = zc->retryHTTPCheck(ctx, resp, {});
  EXPECT_FALSE(d.retry);
  EXPECT_EQ(d.err, context::Canceled);
}

TEST_F(SendTest, EightThreadsShareOneClient) {
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int t = 0; t < 8; t++) {
    // Each round has its own request and list, so the threads share only the client and the atomic
    // counter. Failures are not asserted here but show as a total below 8 × 10 = 80.
    threads.emplace_back([&] {
      for (int i = 0; i < 10; i++) {
        auto r = zc->NewRequest("GET", "organizations/o/stacks");
        StackList list;
        if (r.ok() && r->Do({}, &list).ok() && list.Items.size() == 3) ok++;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok.load(), 80);
}

}  // namespace
