/*
 * Exercises Callback from the caller's side against two fake servers: the fixture's svc stands for
 * the client's own service, and foreign hosts the callback URLs. A typical test scripts an answer
 * on foreign, calls through the callback helper and then reads the requests foreign recorded.
 * Together the tests pin the address, the document, the order of the checks and where the access
 * token may appear. The retry tests also depend on the fixture's clock, which has to be driven
 * while a call is waiting.
 */
#include <gmock/gmock.h>

#include <thread>

#include "lib/zve/run_task_integration.h"
#include "lib/zve/secret_test_util.h"

namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

// The text is distinctive so that a substring search in an error text finds it if it leaks.
const std::string accessToken = "zve-callback-access-4b7e2f";

// The service fixture with a second fake as the host of callback URLs.
class RunTasksIntegrationTest : public zve::testutil::SecretServiceTest {
 protected:
  void SetUp() override {
    SecretServiceTest::SetUp();
    auto f = fakezve::Service::Start({.foreign = true});
    // A fatal failure in SetUp keeps the test body from running, so the tests can use foreign
    // without a null check.
    ASSERT_TRUE(f.ok());
    foreign = std::move(*f);
  }

  // The options are taken by value and moved on, so the shared running constant can be passed
  // again and again. Only the cancellation case gives a context of its own.
  errors::Error callback(const std::string& url, const std::string& token, zve::TaskResultCallbackRequestOptions o,
                         const context::Context& ctx = {}) {
    return zc->RunTasksIntegration->Callback(ctx, url, token, std::move(o));
  }

  // The request carries the access token and nothing of the client's.
  void expectOnlyTheAccessToken(const fakezve::Request& r) {
    // The count is checked beside the value, because a second Authorization header with the
    // client's token might go unnoticed by a look at one value.
    EXPECT_EQ(r.HeaderCount("Authorization"), 1u);
    EXPECT_EQ(r.Header("Authorization"), "Bearer " + accessToken);
  }

  std::unique_ptr<fakezve::Service> foreign;
};

// The smallest options that pass the status check, for tests that are not about the document.
const zve::TaskResultCallbackRequestOptions running{.Status = zve::TaskResultStatus("running")};

TEST_F(RunTasksIntegrationTest, OnePatchToTheAddressAsGivenWithOnlyTheAccessToken) {
  // The "%2F" has to arrive undecoded: as a plain slash it would split "run%2F1" into two path
  // segments and name another address.
  const std::string url = foreign->UploadURL("/cb/run%2F1/results");
  // The outcome's Body and the second tag's Level stay unset, so the wanted document below also
  // shows that empty members are left out.
  zve::TaskResultCallbackRequestOptions o{
      .Status = zve::TaskResultStatus("failed"),
      .Message = "2 findings",
      .URL = "https://scan.acme.invalid/report/1",
      .Outcomes = {std::make_shared<zve::TaskResultOutcome>(zve::TaskResultOutcome{
          .OutcomeID = "out-1",
          .Description = "open bucket",
          .Tags = {{"Severity", {{.Label = "High", .Level = "error"}, {.Label = "Public"}}}}})}};
  errors::Error err = callback(url, accessToken, o);
  ASSERT_TRUE(err.ok()) << err.Text();
  // The call must go to the callback host alone and not touch the client's own service.
  EXPECT_TRUE(svc->Requests().empty());
  auto reqs = foreign->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "PATCH");
  EXPECT_EQ(reqs[0].target, "/cb/run%2F1/results");
  expectOnlyTheAccessToken(reqs[0]);
  EXPECT_EQ(reqs[0].Header("Accept"), "application/vnd.api+json");
  EXPECT_EQ(reqs[0].Header("Content-Type"), "application/vnd.api+json");
  auto got = json::Parse(reqs[0].body);
  auto want = json::Parse(
      R"({"data":{"type":"task-results","attributes":{"status":"failed","message":"2 findings",)"
      R"("url":"https://scan.acme.invalid/report/1"},"relationships":{"outcomes":{"data":[)"
      R"({"type":"task-result-outcomes","attributes":{"outcome-id":"out-1","description":"open bucket",)"
      R"("tags":{"Severity":[{"label":"High","level":"error"},{"label":"Public"}]}}}]}}}})");
  ASSERT_TRUE(got.ok()) << reqs[0].body;
  ASSERT_TRUE(want.ok());
  EXPECT_TRUE(sorted(*got) == sorted(*want)) << reqs[0].body;

  // The least document: the status alone; "running" is one of the three.
  foreign->ClearRequests();
  ASSERT_TRUE(callback(url, accessToken, running).ok());
  reqs = foreign->Requests();
  // The record was cleared before this call, so the count of one covers the second document alone.
  ASSERT_EQ(reqs.size(), 1u);
  got = json::Parse(reqs[0].body);
  want = json::Parse(R"({"data":{"type":"task-results","attributes":{"status":"running"}}})");
  ASSERT_TRUE(got.ok()) << reqs[0].body;
  EXPECT_TRUE(sorted(*got) == sorted(*want)) << reqs[0].body;
}

// A "%s" in the address is no placeholder: the call goes out (the request
// core rewrites the query as it does for every request, dropping the pair
// it cannot read) instead of stopping the process.
// The address is no pattern to fill, and its query goes as given, byte for
// byte: also pairs that do not read as query pairs, and escapes as written.
TEST_F(RunTasksIntegrationTest, TheAddressIsNoPatternToFill) {
  // Each pair would change under a rewrite: decoding turns "%2F" into a slash, "%s;y" is no valid
  // escape and holds a semicolon, and "%7e" would come back from a re-encoding as "~" or "%7E".
  const std::string url = foreign->UploadURL("/cb/1") + "?sig=a%2Fb&x=%s;y&z=%7e";
  errors::Error err = callback(url, accessToken, running);
  ASSERT_TRUE(err.ok()) << err.Text();
  auto reqs = foreign->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/cb/1?sig=a%2Fb&x=%s;y&z=%7e");
}

TEST_F(RunTasksIntegrationTest, ARetryCarriesOnlyTheAccessTokenToo) {
  zc->RetryServerErrors(true);
  const std::string url = foreign->UploadURL("/cb/1");
  // Only the first try is scripted to fail; the second gets the fake's ordinary answer, which
  // makes two requests in all.
  foreign->Script("PATCH /cb/1", {fakezve::Status(500)});
  errors::Error err;
  // The pause before the second try waits on the fixture's clock, so the call runs inside
  // runAdvancing, which moves that clock meanwhile.
  runAdvancing([&] { err = callback(url, accessToken, running); }, 100ms);
  ASSERT_TRUE(err.ok()) << err.Text();
  auto reqs = foreign->Requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& r : reqs) {
    EXPECT_EQ(r.method, "PATCH");
    expectOnlyTheAccessToken(r);
  }
}

TEST_F(RunTasksIntegrationTest, ChecksRunInOrderAndSendNothing) {
  const std::string url = foreign->UploadURL("/cb/1");
  const std::string statusMessage =
      "invalid value for task result status. Must be either `failed`, `passed`, or `running`";
  // Rows about order break two checks at once: the status "done" comes with an ftp address, and
  // the status error must win. In the last row "%s" stands in the path, where it is a bad escape
  // and parsing fails; in a query the same text goes through.
  RunRefusals({
      {"no URL and no token", [&] { return callback("", "", running); }, "invalid value for callback URL"},
      {"no token", [&] { return callback(url, "", running); }, "invalid value for access token"},
      {"no status", [&] { return callback(url, accessToken, {}); }, statusMessage},
      {"a status in another case",
       [&] { return callback(url, accessToken, {.Status = zve::TaskResultStatus("Running")}); }, statusMessage},
      {"a status check before the address's",
       [&] { return callback("ftp://127.0.0.1/cb", accessToken, {.Status = zve::TaskResultStatus("done")}); },
       statusMessage},
      {"plain http to another host", [&] { return callback("http://scan.acme.invalid/cb", accessToken, running); },
       "invalid address: plain http is only allowed to a loopback host"},
      {"another scheme", [&] { return callback("ftp://127.0.0.1/cb", accessToken, running); },
       "unsupported protocol scheme \"ftp\""},
      {"an address that is no URL", [&] { return callback("http://127.0.0.1/cb%s", accessToken, running); },
       "parse \"http://127.0.0.1/cb%s\": invalid URL escape \"%s\""},
  });
  // Several rows use foreign's real address, so a request sent too early would be recorded here.
  EXPECT_TRUE(foreign->Requests().empty());
}

TEST_F(RunTasksIntegrationTest, FailuresHoldNeitherToken) {
  const std::string url = foreign->UploadURL("/cb/1");
  // A fatal assertion in this lambda leaves only the lambda, so the cases after it still run.
  auto expectClean = [&](const std::string& what, const errors::Error& err) {
    ASSERT_FALSE(err.ok()) << what;
    EXPECT_THAT(err.Text(), Not(HasSubstr(accessToken))) << what;
    EXPECT_THAT(err.Text(), Not(HasSubstr("Bearer"))) << what;
  };

  // Answered 401: the request core's error.
  foreign->Script("PATCH /cb/1", {fakezve::ErrorDocument(401, {"unauthorized"})});
  errors::Error err = callback(url, accessToken, running);
  expectClean("a 401", err);
  // The error must stay recognisable to callers as well as free of the token.
  EXPECT_TRUE(errors::Is(err, zve::ErrUnauthorized)) << err.Text();

  // A closed port: the transport's error.
  std::string closed;
  {
    // Starting a fake yields a port that was really in use. The fake is destroyed at the end of
    // this block, so the saved address then has no listener.
    auto gone = fakezve::Service::Start({.foreign = true});
    ASSERT_TRUE(gone.ok());
    closed = (*gone)->URL() + "/cb/1";
  }
  expectClean("a closed port", callback(closed, accessToken, running));

  // Cancelled while waiting to retry: the context's error.
  zc->RetryServerErrors(true);
  foreign->Script("PATCH /cb/1", {fakezve::Status(500), fakezve::Status(500)});
  auto [ctx, cancel] = context::WithCancel({});
  // The thread holds its own copy of ctx but refers to err and url in this frame. It must
  // therefore be joined before err is read.
  std::thread calling([&, ctx = ctx] { err = callback(url, accessToken, running, ctx); });
  // Waits until the call has had its first 500 and sits in the retry pause. Cancelling earlier
  // could interrupt the request itself and test another path.
  clock.BlockUntilWaiters(1);
  cancel();
  calling.join();
  expectClean("cancelled", err);
  EXPECT_EQ(err.Text(), "context canceled");
}

TEST_F(RunTasksIntegrationTest, ARedirectToAnotherHostDropsTheToken) {
  const std::string landed = foreign->UploadURL("/cb/landed");
  const std::string there = "http://localhost:" + landed.substr(landed.rfind(':') + 1);
  // A 307 obliges the client to repeat the same method, which is why the second request is
  // expected to be a PATCH too.
  fakezve::Reply moved = fakezve::Status(307);
  moved.headers = {{"Location", there}};
  const std::string url = foreign->UploadURL("/cb/moved");
  foreign->Script("PATCH /cb/moved", {moved});
  errors::Error err = callback(url, accessToken, running);
  ASSERT_TRUE(err.ok()) << err.Text();
  auto reqs = foreign->Requests();
  // Both requests are recorded by foreign, since the two host names lead to the same server.
  ASSERT_EQ(reqs.size(), 2u);
  expectOnlyTheAccessToken(reqs[0]);
  EXPECT_EQ(reqs[1].method, "PATCH");
  EXPECT_EQ(reqs[1].target, "/cb/landed");
  EXPECT_FALSE(reqs[1].HasHeader("Authorization"));
}

TEST_F(RunTasksIntegrationTest, TheAccessTokenNeverShows) {
  const std::string url = foreign->UploadURL("/cb/1");
  // The row names foreign explicitly because the request arrives there and not at the fixture's
  // own service.
  RunSecrets({
      {"Callback", [&] { return callback(url, accessToken, running); }, "PATCH /cb/1", accessToken, foreign.get()},
  });
}

}  // namespace
