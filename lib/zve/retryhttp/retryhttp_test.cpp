/*
 * Runs the retrying client against a scripted local HTTP server and checks how many requests
 * arrive, which waits are asked for, and what answer or error comes back. Most server tests go
 * through a fixture that starts a fresh server, and through a client wrapper that notes each
 * backoff but returns a zero wait, so they run without real delays. Tests of the waiting itself
 * use a fake clock moved by hand, or short real waits. The tests at the end call the backoff and
 * duration functions directly, with no server. Expected error texts are compared word for word in
 * many places, so a change of wording in the client shows up here.
 */
#include "lib/zve/retryhttp/retryhttp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <future>
#include <thread>

#include "lib/zve/pooledhttp/pooledhttp.h"
#include "platform/timing/fake.h"
#include "tests/httpserver/httpserver.h"

namespace retryhttp {
namespace {

using httpserver::Reply;
using namespace std::chrono_literals;

Reply status(int code, std::string body = "") {
  Reply r;
  r.status = code;
  r.body = std::move(body);
  return r;
}
// Takes the reply by value and hands it back, so a call can wrap status(...) inside a script list.
Reply withHeader(Reply r, std::string k, std::string v) {
  r.headers.emplace_back(std::move(k), std::move(v));
  return r;
}

// An HTTP date carries whole seconds only, so any fraction of t is lost. Tests must either start
// from a whole second or compare within a range. The time is broken down in UTC because the text
// ends in a fixed "GMT".
std::string httpDate(std::chrono::system_clock::time_point t) {
  time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&tt, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

// A read failure comes back as its text in angle brackets, so a comparison with the expected body
// fails and shows the cause. The body is read to its end but not closed.
std::string readAll(http::ReadCloser& body) {
  auto all = io::ReadAll(body);
  return all.ok() ? *all : "<" + all.error().Text() + ">";
}

// A client that records the waits the default backoff asks for and does not
// actually wait them.
struct Recorded {
  // Starts with the defaults of NewClient: 4 retries and waits of 1 s to 30 s. Tests change single
  // fields after construction.
  std::shared_ptr<Client> client = NewClient();
  std::vector<Duration> waits;
  Recorded() {
    client->Logger = nullptr;
    // The lambda holds this, so a Recorded must stay where it was built: a copy's client would
    // still write into the first object's waits. The overload without a clock is used, so
    // "Retry-After" dates count from the system's time here, not from the client's Clock.
    client->Backoff = [this](Duration min, Duration max, int attempt, const http::ResponsePtr& resp) {
      waits.push_back(DefaultBackoff(min, max, attempt, resp));
      // Zero is what the client really waits, which is why the log lines checked below say "0s"
      // while waits holds the full durations.
      return Duration(0);
    };
  }
};

// Each test gets its own server, so request records, scripts and connection counts start empty and
// one test cannot disturb another.
class RetryTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests may use server without
  // checking it.
  void SetUp() override {
    auto s = httpserver::Server::Start();
    ASSERT_TRUE(s.ok()) << s.error().Text();
    server = std::move(*s);
  }
  // Builds a GET without a body and runs the whole retry loop before returning. With a fake clock
  // the call blocks until another thread moves the clock.
  Outcome get(Client& c, const std::string& path, context::Context ctx = {}) {
    auto req = NewRequestWithContext(ctx, "GET", server->URL() + path);
    EXPECT_TRUE(req.ok());
    return c.Do(*req);
  }
  std::unique_ptr<httpserver::Server> server;
};

TEST_F(RetryTest, DefaultsAskFiveTimesWithDoublingWaits) {
  server->Script("/busy", {status(503, "busy")});
  Recorded rec;
  Outcome out = get(*rec.client, "/busy");
  EXPECT_EQ(out.Response, nullptr);
  ASSERT_FALSE(out.Err.ok());
  // Five attempts are the first one plus RetryMax of 4. Nothing follows "attempt(s)" because a bad
  // status gives no transport error and the policy hands over no error of its own.
  EXPECT_EQ(out.Err.Text(), "GET " + server->URL() + "/busy giving up after 5 attempt(s)");
  EXPECT_EQ(out.Err.Unwrap(), errors::Error()) << "the default policy passes no cause";
  EXPECT_EQ(server->RequestsTo("/busy").size(), 5u);
  // The waits are 1 s times 2^0, 2^1, 2^2 and 2^3, all below the 30 s maximum. There are four for
  // five attempts, as no wait follows the last one.
  EXPECT_EQ(rec.waits, (std::vector<Duration>{1s, 2s, 4s, 8s}));
  EXPECT_EQ(server->Connections(), 1u) << "drained answers leave the connection reusable";
}

TEST_F(RetryTest, TheWaitBetweenAttemptsIsOnTheClientsClock) {
  server->Script("/flaky", {status(503), status(200, "fine")});
  auto c = NewClient();
  c->Logger = nullptr;
  timing::FakeClock clock(std::chrono::system_clock::time_point{});
  c->Clock = &clock;
  // Do blocks in its wait, so it runs on another thread while this one moves the clock.
  auto done = std::async(std::launch::async, [&] { return get(*c, "/flaky"); });
  // The clock may move only once the client is waiting on it. Advancing earlier would be lost: the
  // 1 s would then be counted from the later time and the steps below would not end it.
  clock.BlockUntilWaiters(1);
  clock.Advance(999ms);  // the first wait is RetryWaitMin, 1s
  // A zero timeout only polls: the client must still be waiting after 999 ms of its 1 s.
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(server->RequestsTo("/flaky").size(), 1u);
  clock.Advance(1ms);
  Outcome out = done.get();
  ASSERT_TRUE(out.Err.ok()) << out.Err.Text();
  EXPECT_EQ(out.Response->StatusCode, 200);
  EXPECT_EQ(readAll(*out.Response->Body), "fine");
  EXPECT_EQ(server->RequestsTo("/flaky").size(), 2u);
}

// A "Retry-After" date counts from the client's own now, not the
// system's: on a clock a year behind, a date 90 s ahead of it waits 90 s.
TEST_F(RetryTest, ARetryAfterDateIsReadOnTheClientsClock) {
  // Rounded down to a whole second because the header date cannot carry a fraction; otherwise the
  // wait would come out shorter than 90 s and could end at the 89 s step.
  const auto start = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now() - 24h * 365);
  server->Script("/later", {withHeader(status(503), "Retry-After", httpDate(start + 90s)), status(200, "fine")});
  auto c = NewClient();
  c->Logger = nullptr;
  timing::FakeClock clock(start);
  c->Clock = &clock;
  auto done = std::async(std::launch::async, [&] { return get(*c, "/later"); });
  clock.BlockUntilWaiters(1);
  // 89 s must not be enough and one more second must be. Read against the system's time, the date
  // would lie about a year in the past and give no wait at all.
  clock.Advance(89s);
  EXPECT_EQ(done.wait_for(0s), std::future_status::timeout);
  EXPECT_EQ(server->RequestsTo("/later").size(), 1u);
  clock.Advance(1s);
  Outcome out = done.get();
  ASSERT_TRUE(out.Err.ok()) << out.Err.Text();
  EXPECT_EQ(readAll(*out.Response->Body), "fine");
  EXPECT_EQ(DefaultBackoff(clock, 1s, 30s, 0, out.Response), 1s) << "a 200 gives the exponential wait";
}

TEST_F(RetryTest, StatusesDecide) {
  struct Case {
    // The status the server gives to every request, the number of requests expected with two
    // retries allowed, and whether Do returns that answer instead of an error.
    int status;
    size_t attempts;
    bool answer;
  };
  const Case cases[] = {
      {200, 1, true}, {404, 1, true}, {501, 1, true}, {400, 1, true}, {500, 3, false},
      {502, 3, false}, {503, 3, false}, {504, 3, false}, {429, 3, false},
  };
  for (const auto& c : cases) {
    server->ClearRequests();
    std::string path = "/s" + std::to_string(c.status);
    server->Script(path, {status(c.status, "body")});
    Recorded rec;
    rec.client->RetryMax = 2;
    Outcome out = get(*rec.client, path);
    EXPECT_EQ(server->RequestsTo(path).size(), c.attempts) << c.status;
    if (c.answer) {
      // A status that is not retried is no error: the answer comes back with its body still
      // readable, even for 400, 404 and 501.
      ASSERT_NE(out.Response, nullptr) << c.status;
      EXPECT_TRUE(out.Err.ok());
      EXPECT_EQ(out.Response->StatusCode, c.status);
      EXPECT_EQ(readAll(*out.Response->Body), "body");
      (void)out.Response->Body->Close();
    } else {
      EXPECT_EQ(out.Response, nullptr);
      EXPECT_EQ(out.Err.Text(), "GET " + server->URL() + path + " giving up after 3 attempt(s)") << c.status;
    }
  }
}

TEST_F(RetryTest, RetryMaxZeroMakesOneAttempt) {
  server->Script("/busy", {status(500)});
  Recorded rec;
  rec.client->RetryMax = 0;
  Outcome out = get(*rec.client, "/busy");
  EXPECT_EQ(out.Err.Text(), "GET " + server->URL() + "/busy giving up after 1 attempt(s)");
  EXPECT_EQ(server->RequestsTo("/busy").size(), 1u);
  EXPECT_TRUE(rec.waits.empty());
}

TEST_F(RetryTest, RecoversAfterRetryableAnswers) {
  server->Script("/flaky", {status(502), withHeader(status(429), "Retry-After", "0"), status(200, "ok")});
  Recorded rec;
  Outcome out = get(*rec.client, "/flaky");
  ASSERT_TRUE(out.Err.ok()) << out.Err.Text();
  EXPECT_EQ(readAll(*out.Response->Body), "ok");
  (void)out.Response->Body->Close();
  // The 502 waits 1 s * 2^0. The 429 would wait 1 s * 2^1 = 2 s by the exponential rule, but its
  // "Retry-After" of 0 replaces that.
  EXPECT_EQ(rec.waits, (std::vector<Duration>{1s, 0s}));
}

// The server's "Retry-After" of a 429 or 503 answer, in seconds or as a
// date, sets the wait before the next attempt.
TEST_F(RetryTest, RetryAfterFromTheServer) {
  const auto inAnHour = std::chrono::system_clock::now() + 1h;
  server->Script("/later", {withHeader(status(429), "Retry-After", "2"),
                            withHeader(status(503), "Retry-After", httpDate(inAnHour)),
                            withHeader(status(503), "Retry-After", "7"),
                            withHeader(status(429), "Retry-After", httpDate(inAnHour - 2h)),
                            status(200, "ok")});
  Recorded rec;
  Outcome out = get(*rec.client, "/later");
  ASSERT_TRUE(out.Err.ok()) << out.Err.Text();
  (void)out.Response->Body->Close();
  ASSERT_EQ(rec.waits.size(), 4u);
  EXPECT_EQ(rec.waits[0], 2s);
  // A range is needed because the date loses its fraction of a second and some time passes before
  // the backoff reads it. The result is far above the 30 s maximum, which does not bound a wait
  // the server asks for.
  EXPECT_GT(rec.waits[1], 58min);
  EXPECT_LE(rec.waits[1], 1h);
  EXPECT_EQ(rec.waits[2], 7s);
  EXPECT_EQ(rec.waits[3], 0s) << "a date in the past";
}

// Only a little of a discarded answer is read: a large one is not read to
// its end to keep its connection, so every attempt needs a new one.
TEST_F(RetryTest, DiscardedAnswersAreDrainedOnlyABit) {
  server->Script("/small", {status(503, std::string(4000, 's'))});
  // 4 << 20 is 4 MiB, against 4000 bytes for the small answer; the client's drain limit has to lie
  // between the two for this test to hold.
  server->Script("/large", {status(503, std::string(4 << 20, 'l'))});
  Recorded rec;
  rec.client->RetryMax = 2;
  ASSERT_FALSE(get(*rec.client, "/small").Err.ok());
  EXPECT_EQ(server->Connections(), 1u) << "a small answer is drained and its connection reused";
  // Giving up closes the idle connections: the large answers start afresh.
  ASSERT_FALSE(get(*rec.client, "/large").Err.ok());
  EXPECT_EQ(server->RequestsTo("/large").size(), 3u);
  // The count covers the server's whole life: one connection shared by the three small answers,
  // plus one for each of the three large ones.
  EXPECT_EQ(server->Connections(), 4u);
}

// The waits are really waited: each retry comes no sooner than its backoff.
TEST_F(RetryTest, WaitsBetweenAttempts) {
  server->Script("/busy", {status(500)});
  auto c = NewClient();
  c->Logger = nullptr;
  c->RetryWaitMin = 30ms;
  c->RetryWaitMax = 1s;
  c->RetryMax = 2;
  Outcome out = get(*c, "/busy");
  ASSERT_FALSE(out.Err.ok());
  auto reqs = server->RequestsTo("/busy");
  ASSERT_EQ(reqs.size(), 3u);
  // The gaps are at least 30 ms * 2^0 and 30 ms * 2^1. Only lower bounds are checked, since a busy
  // machine may stretch a gap but must not shorten it.
  EXPECT_GE(reqs[1].at - reqs[0].at, 30ms);
  EXPECT_GE(reqs[2].at - reqs[1].at, 60ms);
}

TEST_F(RetryTest, FailuresThatAreNotRetried) {
  auto tls = httpserver::Server::Start({.tls = true});
  ASSERT_TRUE(tls.ok());
  (*tls)->Script("/x", {status(200)});
  // The path redirects to itself, so following it can only end at the redirect limit.
  server->Script("/loop", {httpserver::Redirect(302, "/loop")});
  struct Case {
    std::string name;
    // Builds the request when its case runs; the invalid header case has to change the request
    // after making it.
    std::function<errors::Result<Request>()> make;
    std::string cause;
  };
  const Case cases[] = {
      {"untrusted certificate", [&] { return NewRequestWithContext({}, "GET", (*tls)->URL() + "/x"); },
       "x509: certificate verification failed"},
      {"unsupported scheme", [&] { return NewRequestWithContext({}, "GET", "ftp://127.0.0.1/x"); },
       "unsupported protocol scheme \"ftp\""},
      {"invalid header",
       [&] {
         auto r = NewRequestWithContext({}, "GET", server->URL() + "/x");
         if (r.ok()) r->Header().Set("Authorization", "Bearer a\r\nX-Evil: 1");
         return r;
       },
       "invalid header field value for \"Authorization\""},
      {"redirect limit", [&] { return NewRequestWithContext({}, "GET", server->URL() + "/loop"); },
       "stopped after 10 redirects"},
  };
  for (const auto& c : cases) {
    Recorded rec;
    int attempts = 0;
    // Attempts are counted in the client's hook because some of these requests fail before they
    // reach a server.
    rec.client->RequestLogHook = [&](Logger*, const http::Request&, int) { attempts++; };
    auto req = c.make();
    ASSERT_TRUE(req.ok()) << c.name;
    Outcome out = rec.client->Do(*req);
    EXPECT_EQ(attempts, 1) << c.name;
    ASSERT_FALSE(out.Err.ok()) << c.name;
    // The colon and cause appear here, unlike after a bad status: the transport's own error is
    // used although the default policy returns none.
    EXPECT_NE(out.Err.Text().find(" giving up after 1 attempt(s): "), std::string::npos) << out.Err.Text();
    EXPECT_NE(out.Err.Text().find(c.cause), std::string::npos) << out.Err.Text();
    EXPECT_NE(errors::As<http::URLError>(out.Err), nullptr) << c.name << ": the cause stays reachable";
  }
}

TEST_F(RetryTest, TransportFailuresAreRetried) {
  // Starting a server and stopping it gives an address where connections are expected to fail,
  // without fixing a port in the test.
  auto gone = httpserver::Server::Start();
  ASSERT_TRUE(gone.ok());
  std::string url = (*gone)->URL() + "/x";
  (*gone)->Stop();
  Recorded rec;
  rec.client->RetryMax = 2;
  auto req = NewRequestWithContext({}, "GET", url);
  ASSERT_TRUE(req.ok());
  Outcome out = rec.client->Do(*req);
  ASSERT_FALSE(out.Err.ok());
  // rfind from position 0 tests for a prefix. The text after it is left open because it comes from
  // the failed connection and may differ between systems.
  EXPECT_EQ(out.Err.Text().rfind("GET " + url + " giving up after 3 attempt(s): Get \"" + url + "\": ", 0), 0u)
      << out.Err.Text();
  EXPECT_EQ(rec.waits.size(), 2u);
}

TEST_F(RetryTest, PasswordsAreMaskedInErrorsAndLogs) {
  server->Script("/busy", {status(503)});
  // Formats each line at once, so the test compares finished text and not formats with arguments.
  struct capture : Logger {
    std::vector<std::string> lines;
    void Printf(std::string_view f, std::span<const text::Arg> a) override { lines.push_back(text::Format(f, a)); }
  };
  auto log = std::make_shared<capture>();
  Recorded rec;
  rec.client->Logger = log;
  rec.client->RetryMax = 1;
  std::string url = "http://user:secret@" + server->HostPort() + "/busy";
  auto req = NewRequestWithContext({}, "GET", url);
  ASSERT_TRUE(req.ok());
  Outcome out = rec.client->Do(*req);
  std::string shown = "http://user:xxxxx@" + server->HostPort() + "/busy";
  EXPECT_EQ(out.Err.Text(), "GET " + shown + " giving up after 2 attempt(s)");
  // The request is logged once at the start, then one line is written per retry. With RetryMax of
  // 1 the only retry shows "1 left", and the final failure adds no line.
  EXPECT_EQ(log->lines, (std::vector<std::string>{"[DEBUG] GET " + shown,
                                                  "[DEBUG] GET " + shown + " (status: 503): retrying in 0s (1 left)"}));
  for (const auto& l : log->lines) EXPECT_EQ(l.find("secret"), std::string::npos);
  // Masking concerns only the text that is shown: the request itself still carries its
  // credentials.
  EXPECT_EQ(server->RequestsTo("/busy")[0].Header("Authorization"), "Basic dXNlcjpzZWNyZXQ=");
}

TEST_F(RetryTest, LeveledLoggerAndHooks) {
  server->Script("/flaky", {status(500), status(200)});
  struct leveled : LeveledLogger {
    std::vector<std::string> lines;
    void add(std::string_view level, std::string_view msg, KeysAndValues kv) {
      std::string l = std::string(level) + " " + std::string(msg);
      // Walks the list in pairs of key and value. Testing i + 1 also leaves out a last key without
      // a value and copes with an empty list.
      for (size_t i = 0; i + 1 < kv.size(); i += 2) {
        std::string k, v;
        text::FormatArg(k, {}, kv[i]);
        text::FormatArg(v, {}, kv[i + 1]);
        l += " " + k + "=" + v;
      }
      lines.push_back(l);
    }
    void Error(std::string_view m, KeysAndValues kv) override { add("ERROR", m, kv); }
    void Info(std::string_view m, KeysAndValues kv) override { add("INFO", m, kv); }
    void Debug(std::string_view m, KeysAndValues kv) override { add("DEBUG", m, kv); }
    void Warn(std::string_view m, KeysAndValues kv) override { add("WARN", m, kv); }
  };
  auto log = std::make_shared<leveled>();
  Recorded rec;
  rec.client->Logger = log;
  std::vector<int> attempts;
  // The hook takes a printf-style Logger even though the client holds a leveled one, so it must be
  // given an adapter and not null. The expected lines show that what it prints arrives at the INFO
  // level.
  rec.client->RequestLogHook = [&](Logger* l, const http::Request&, int i) {
    attempts.push_back(i);
    ASSERT_NE(l, nullptr);
    l->Logf("attempt %d", i);
  };
  int answers = 0;
  rec.client->ResponseLogHook = [&](Logger*, const http::Response&) { answers++; };
  Outcome out = get(*rec.client, "/flaky");
  ASSERT_TRUE(out.Err.ok());
  (void)out.Response->Body->Close();
  EXPECT_EQ(attempts, (std::vector<int>{0, 1}));
  // The response hook also sees the 500 that is thrown away, not just the final answer.
  EXPECT_EQ(answers, 2);
  const std::string url = server->URL() + "/flaky";
  // The order matters: the request line comes before the first hook call, and the retry line
  // between the two attempts. "remaining=4" counts the retry about to be made.
  EXPECT_EQ(log->lines, (std::vector<std::string>{
                            "DEBUG performing request method=GET url=" + url,
                            "INFO attempt 0",
                            "DEBUG retrying request request=GET " + url + " (status: 500) timeout=0s remaining=4",
                            "INFO attempt 1",
                        }));
}

TEST_F(RetryTest, TheRequestContext) {
  server->Script("/busy", {status(503)});
  auto ended = context::WithCancel({});
  // Cancelled before Do is called, yet one attempt is still counted; the policy then stops with
  // the context's error, which becomes the cause in the text.
  ended.cancel();
  Recorded rec;
  Outcome out = get(*rec.client, "/busy", ended.ctx);
  ASSERT_FALSE(out.Err.ok());
  EXPECT_EQ(out.Err.Text(), "GET " + server->URL() + "/busy giving up after 1 attempt(s): context canceled");
  EXPECT_TRUE(errors::Is(out.Err, context::Canceled));

  // Cancelled during a long wait (a large Retry-After): the context's error, no answer.
  server->Script("/later", {withHeader(status(429), "Retry-After", "3600")});
  auto c = NewClient();
  c->Logger = nullptr;
  timing::FakeClock clock(std::chrono::system_clock::time_point{});
  c->Clock = &clock;
  auto live = context::WithCancel({});
  std::thread t([&] {
    // Cancelling only after the client waits on the clock makes sure the wait is what gets
    // interrupted. The clock is never advanced, so nothing but the cancel can end the 3600 s.
    clock.BlockUntilWaiters(1);  // the client is in its wait
    live.cancel();
  });
  out = get(*c, "/later", live.ctx);
  t.join();
  EXPECT_EQ(out.Response, nullptr);
  // Compared for equality, not with Is: an interrupted wait returns the context's error itself,
  // without the "giving up after" text around it.
  EXPECT_EQ(out.Err, context::Canceled);
}

TEST_F(RetryTest, BodiesAreSentWholeOnEveryAttempt) {
  server->Script("/b", {status(500), status(200)});
  auto reader = [](std::string s) {
    // Derives from io::Reader alone, with neither Seek nor Len, so SetBody must read it in at once
    // and replay the bytes it kept.
    struct plain : io::Reader {
      std::string data;
      size_t pos = 0;
      io::ReadResult Read(char* buf, size_t len) override {
        if (pos >= data.size()) return {0, errors::ErrEOF};
        size_t n = std::min(len, data.size() - pos);
        std::memcpy(buf, data.data() + pos, n);
        pos += n;
        return {n, nullptr};
      }
    };
    auto r = std::make_shared<plain>();
    r->data = std::move(s);
    return std::shared_ptr<io::Reader>(r);
  };
  auto seekable = std::make_shared<BytesReader>("0123456789");
  // Moves past "0123", so the body must be the 6 bytes from position 4 on and a retry must go back
  // to there, not to the first byte.
  ASSERT_TRUE(seekable->Seek(4, 0).ok());
  struct Case {
    std::string name;
    RawBody raw;
    std::string want;
    // The expected ContentLength. The reader function gets 4 because SetBody calls it once and
    // asks the BytesReader it makes for its length.
    int64_t length;
  };
  std::vector<Case> cases;
  cases.push_back({"bytes", RawBody(std::string("payload")), "payload", 7});
  cases.push_back({"buffer", RawBody(std::make_shared<Buffer>("buffered")), "buffered", 8});
  cases.push_back({"bytes reader from its position", RawBody(seekable), "456789", 6});
  cases.push_back({"reader", RawBody(reader("streamed")), "streamed", 8});
  cases.push_back({"empty reader", RawBody(reader("")), "", 0});
  cases.push_back({"reader func",
                   RawBody(ReaderFunc([]() -> errors::Result<std::shared_ptr<io::Reader>> {
                     return std::shared_ptr<io::Reader>(std::make_shared<BytesReader>("made"));
                   })),
                   "made", 4});
  for (auto& c : cases) {
    // Scripted anew for each case so that the first request meets the 500 again; otherwise the
    // body might be sent just once and its replay would go untested.
    server->Script("/b", {status(500), status(200)});
    server->ClearRequests();
    Recorded rec;
    auto req = NewRequestWithContext({}, "POST", server->URL() + "/b", c.raw);
    ASSERT_TRUE(req.ok()) << c.name << ": " << req.error().Text();
    EXPECT_EQ(req->Req->ContentLength, c.length) << c.name;
    // Reading the body before Do also shows that it is not used up: both attempts below must still
    // send all of it.
    auto bytes = req->BodyBytes();
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(*bytes, c.want) << c.name;
    Outcome out = rec.client->Do(*req);
    ASSERT_TRUE(out.Err.ok()) << c.name << ": " << out.Err.Text();
    (void)out.Response->Body->Close();
    auto got = server->RequestsTo("/b");
    ASSERT_EQ(got.size(), 2u) << c.name;
    for (const auto& g : got) {
      EXPECT_EQ(g.body, c.want) << c.name;
      if (c.length > 0) {
        EXPECT_EQ(g.Header("Content-Length"), std::to_string(c.length)) << c.name;
      }
    }
    // An empty body is still announced with a length of 0 on this POST, not left without the
    // header.
    if (c.length == 0) {
      EXPECT_EQ(got[0].Header("Content-Length"), "0") << c.name;
    }
  }
  // The buffer itself was not consumed by the attempts.
  auto buf = std::make_shared<Buffer>("kept");
  auto req = NewRequestWithContext({}, "POST", server->URL() + "/b", RawBody(buf));
  ASSERT_TRUE(req.ok());
  EXPECT_EQ(buf->Bytes(), "kept");
}

TEST(Body, UnsupportedKindsAndFailingReaders) {
  // An int converts to none of the accepted body types, so the catch-all constructor takes it and
  // keeps just its type name for the error.
  auto bad = NewRequestWithContext({}, "POST", "http://127.0.0.1/", RawBody(42));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "cannot handle type int");

  struct failing : io::Reader {
    io::ReadResult Read(char*, size_t) override { return {0, errors::New("disk on fire")}; }
  };
  // A plain reader is read while the request is being made, so its failure surfaces here and not
  // at the first attempt.
  auto r = NewRequestWithContext({}, "POST", "http://127.0.0.1/", RawBody(std::shared_ptr<io::Reader>(std::make_shared<failing>())));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().Text(), "disk on fire");

  // The function is called once for the length while the body is set, so its error also stops the
  // request from being made.
  auto f = NewRequestWithContext({}, "POST", "http://127.0.0.1/", RawBody(ReaderFunc([]() -> errors::Result<std::shared_ptr<io::Reader>> {
                                   return errors::New("no body today");
                                 })));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().Text(), "no body today");

  // A URL that does not parse fails with the parser's error unchanged.
  auto parse = NewRequestWithContext({}, "GET", "http://a b/");
  ASSERT_FALSE(parse.ok());
  EXPECT_EQ(parse.error().Text(), url::Parse("http://a b/").error().Text());
  EXPECT_NE(errors::As<url::Error>(parse.error()), nullptr);
}

// A relative reference is a URL that parses; it fails only when sent, and
// that failure is not retried.
TEST(Body, ARelativeReferenceFailsWhenSent) {
  auto req = NewRequestWithContext({}, "GET", "not a url");
  ASSERT_TRUE(req.ok()) << req.error().Text();
  Recorded rec;
  int attempts = 0;
  rec.client->RequestLogHook = [&](Logger*, const http::Request&, int) { attempts++; };
  Outcome out = rec.client->Do(*req);
  EXPECT_EQ(attempts, 1);
  ASSERT_FALSE(out.Err.ok());
  // The space shows as %20 because the URL is written out in escaped form, both in the client's
  // text and in the cause.
  EXPECT_EQ(out.Err.Text(),
            "GET not%20a%20url giving up after 1 attempt(s): Get \"not%20a%20url\": unsupported protocol scheme \"\"");
}

TEST_F(RetryTest, ResponseHandlerPrepareRetryAndErrorHandler) {
  server->Script("/h", {status(200, "first"), status(200, "second")});
  Recorded rec;
  auto req = NewRequestWithContext({}, "GET", server->URL() + "/h");
  ASSERT_TRUE(req.ok());
  int calls = 0;
  req->SetResponseHandler([&](const http::ResponsePtr& resp) -> errors::Error {
    calls++;
    // The handler uses up the body to judge it. Its error makes a 200 count as a failed attempt,
    // so "first" is retried and "second" accepted.
    return readAll(*resp->Body) == "first" ? errors::New("not yet") : nullptr;
  });
  int prepared = 0;
  rec.client->PrepareRetry = [&](http::Request& q) -> errors::Error {
    prepared++;
    q.Header.Set("X-Retry", "1");
    return nullptr;
  };
  Outcome out = rec.client->Do(*req);
  ASSERT_TRUE(out.Err.ok()) << out.Err.Text();
  (void)out.Response->Body->Close();
  EXPECT_EQ(calls, 2);
  // Two attempts but one call: the preparation runs before a retry, not before the first request.
  EXPECT_EQ(prepared, 1);
  EXPECT_EQ(server->RequestsTo("/h")[1].Header("X-Retry"), "1");

  server->Script("/p", {status(500)});
  // A failed preparation ends the loop after one attempt, although four retries were allowed.
  rec.client->PrepareRetry = [](http::Request&) -> errors::Error { return errors::New("cannot prepare"); };
  out = get(*rec.client, "/p");
  EXPECT_EQ(out.Err.Text(), "GET " + server->URL() + "/p giving up after 1 attempt(s): cannot prepare");
  // Cleared because the next case retries with the same client and would otherwise stop at this
  // error.
  rec.client->PrepareRetry = nullptr;

  server->Script("/e", {status(503, "still busy")});
  rec.client->RetryMax = 1;
  // With an error handler set, its outcome replaces the usual "giving up" error. The 503 came
  // without a transport error, so Err is empty next to the answer.
  rec.client->ErrorHandler = PassthroughErrorHandler;
  out = get(*rec.client, "/e");
  ASSERT_NE(out.Response, nullptr);
  EXPECT_TRUE(out.Err.ok());
  EXPECT_EQ(out.Response->StatusCode, 503);
  EXPECT_EQ(readAll(*out.Response->Body), "still busy") << "the last answer comes back unread";
  (void)out.Response->Body->Close();
}

TEST_F(RetryTest, StandardClientUnwrapsTheURLError) {
  server->Script("/busy", {status(503)});
  server->Script("/ok", {status(200, "fine")});
  Recorded rec;
  rec.client->RetryMax = 1;
  // The variable named std does not hide the namespace: a name before :: is looked up only among
  // namespaces, types and templates, so std::string below still works.
  auto std = rec.client->StandardClient();
  auto req = http::NewRequestWithContext({}, "GET", server->URL() + "/ok");
  ASSERT_TRUE(req.ok());
  auto resp = std->Do(*req);
  ASSERT_TRUE(resp.ok());
  EXPECT_EQ(readAll(*(*resp)->Body), "fine");
  (void)(*resp)->Body->Close();

  req = http::NewRequestWithContext({}, "GET", server->URL() + "/busy");
  resp = std->Do(*req);
  ASSERT_FALSE(resp.ok());
  const std::string url = server->URL() + "/busy";
  // The standard client puts the method and quoted URL in front; the rest is the retrying client's
  // own error, passed through the round tripper.
  EXPECT_EQ(resp.error().Text(), "Get \"" + url + "\": GET " + url + " giving up after 2 attempt(s)");
}

TEST(Backoff, DefaultBackoffTable) {
  auto answer = [](int code, std::vector<std::string> retryAfter) {
    auto r = std::make_shared<http::Response>();
    r->StatusCode = code;
    // Add keeps repeated values in order, which the case with two "Retry-After" values relies on.
    for (auto& v : retryAfter) r->Header.Add("Retry-After", v);
    return r;
  };
  auto now = std::chrono::system_clock::now();
  struct Case {
    std::string name;
    http::ResponsePtr resp;
    int attempt;
    Duration want;
  };
  const Case cases[] = {
      {"no answer", nullptr, 0, 1s},
      {"doubles", nullptr, 3, 8s},
      {"capped at the maximum", nullptr, 5, 30s},
      {"huge attempt", nullptr, 2000, 30s},
      {"429 seconds", answer(429, {"7"}), 0, 7s},
      {"503 seconds beyond the maximum", answer(503, {"120"}), 0, 120s},
      {"429 zero", answer(429, {"0"}), 2, 0s},
      {"429 negative", answer(429, {"-5"}), 2, 4s},
      {"only the first value counts", answer(503, {"x", "9"}), 1, 2s},
      {"empty", answer(503, {""}), 0, 1s},
      {"500 ignores Retry-After", answer(500, {"7"}), 1, 2s},
      {"past date", answer(503, {httpDate(now - 1h)}), 1, 0s},
      {"not RFC 1123", answer(429, {"2030-01-01T00:00:00Z"}), 1, 2s},
  };
  for (const auto& c : cases) {
    // Without a usable header the wait is 1 s * 2^attempt: attempt 3 gives 8 s, and attempt 5
    // gives 32 s, cut to 30 s. Attempt 2000 must also end at 30 s and not overflow. A negative,
    // empty or unreadable header falls back to this rule, so "-5" at attempt 2 gives 4 s.
    EXPECT_EQ(DefaultBackoff(1s, 30s, c.attempt, c.resp), c.want) << c.name;
  }
  // Kept out of the table because the result depends on the moment of the call and can only be
  // bounded.
  Duration future = DefaultBackoff(1s, 30s, 0, answer(429, {httpDate(now + 1h)}));
  EXPECT_GT(future, 58min);
  EXPECT_LE(future, 1h);
}

TEST(Backoff, LinearJitter) {
  // With equal limits there is no room for jitter, so the results are exact: 700 ms times 1, 2 and
  // 3.
  EXPECT_EQ(LinearJitterBackoff(700ms, 700ms, 0, nullptr), 700ms);
  EXPECT_EQ(LinearJitterBackoff(700ms, 700ms, 1, nullptr), 1400ms);
  EXPECT_EQ(LinearJitterBackoff(700ms, 700ms, 2, nullptr), 2100ms);
  // A maximum below the minimum adds no jitter and does not cap the wait: 900 ms * 2.
  EXPECT_EQ(LinearJitterBackoff(900ms, 700ms, 1, nullptr), 1800ms);
  for (int attempt = 0; attempt < 5; attempt++) {
    Duration d = LinearJitterBackoff(700ms, 900ms, attempt, nullptr);
    // The jitter is random, so only its range is checked. At attempt 2 the wait is (700 ms +
    // jitter) * 3 with a jitter below 200 ms: from 2100 ms up to, but not including, 2700 ms.
    EXPECT_GE(d, 700ms * (attempt + 1));
    EXPECT_LT(d, 900ms * (attempt + 1));
  }
}

TEST(FormatDuration, ShortNotation) {
  EXPECT_EQ(FormatDuration(0s), "0s");
  EXPECT_EQ(FormatDuration(2s), "2s");
  EXPECT_EQ(FormatDuration(750ms), "750ms");
  EXPECT_EQ(FormatDuration(1500ms), "1.5s");
  EXPECT_EQ(FormatDuration(90s), "1m30s");
  // Once hours are written, the minutes and seconds follow even when they are zero.
  EXPECT_EQ(FormatDuration(3600s), "1h0m0s");
  EXPECT_EQ(FormatDuration(1500us), "1.5ms");
  EXPECT_EQ(FormatDuration(12ns), "12ns");
}

TEST(Logger, AnyOtherKindStopsTheProgram) {
  // Derives from the common base only, so it compiles as a client's Logger and its kind can be
  // judged only at run time.
  struct neither : LoggerBase {};
  // The block runs in a child process that has to die, and its standard error is matched against
  // the pattern. The pattern stops before the type's name, which depends on the compiler.
  EXPECT_DEATH(
      {
        auto c = NewClient();
        c->Logger = std::make_shared<neither>();
        auto req = NewRequestWithContext({}, "GET", "http://127.0.0.1:1/");
        c->Do(*req);
      },
      "invalid logger type passed, must be Logger or LeveledLogger, was ");
}

}  // namespace
}  // namespace retryhttp
