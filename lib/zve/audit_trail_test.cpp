/*
 * Tests the audit trail listing against a fake server: the exact request it sends, its use of the
 * rate limiter, error mapping, decoding, and where the bearer token may go. The fixture answers
 * with an empty list unless a test installs another handler or scripts a reply. Most tests call
 * List and then look at what the fake recorded, so they clear earlier requests first. Those about
 * leaks start a fake of their own with a distinctive token.
 */
#include <gmock/gmock.h>

#include <functional>

#include "lib/zve/audit_trail.h"
#include "lib/zve/secret_test_util.h"
#include "lib/zve/zve_test_util.h"
#include "tests/httpserver/httpserver.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using zve::testutil::ServiceTest;

// Written out in full rather than taken from the client, since the path must not follow the
// client's base path.
const char* const kPath = "/api/v2/organization/audit-trail";

// Adds a standing answer for the audit trail to the shared fixture. The base SetUp must run first,
// as the handler is installed on svc.
class AuditTrailTest : public zve::testutil::SecretServiceTest {
 protected:
  void SetUp() override {
    SecretServiceTest::SetUp();
    svc->Handle(std::string("GET ") + kPath, [](const fakezve::Request&) { return httpserver::JSON(R"({"data":[]})"); });
  }

  // The requests to the audit trail, forgotten afterwards.
  std::vector<fakezve::Request> sent() {
    // Copies the matching requests before clearing the record, so each call sees just what was
    // sent since the last one.
    auto reqs = svc->RequestsTo(kPath);
    svc->ClearRequests();
    return reqs;
  }
};

TEST_F(AuditTrailTest, TheListIsAskedWithItsOwnRequest) {
  // Half a second past noon at an offset of 7200 seconds. The query must drop the fraction and
  // keep the offset, giving 2024-05-01T12:00:00+02:00 with its colons and plus sign escaped; a
  // bare plus would be read as a space.
  const zve::AuditTrailListOptions sincePage{.Since = moment::Time::Date(2024, 5, 1, 12, 0, 0, 500000000, 7200),
                                             .ListOptions = std::make_shared<zve::ListOptions>(
                                                 zve::ListOptions{.PageSize = 20})};
  const zve::AuditTrailListOptions none{};
  struct Case {
    std::string what;
    const zve::AuditTrailListOptions* options;
    std::string target;
  };
  const std::vector<Case> cases = {
      {"without options", nullptr, kPath},
      {"with empty options", &none, kPath},
      {"since a time, one page size", &sincePage,
       std::string(kPath) + "?page%5Bsize%5D=20&since=2024-05-01T12%3A00%3A00%2B02%3A00"},
  };
  for (const Case& c : cases) {
    // The label in each message names the failing case, as the loop shares its expectations among
    // all of them.
    auto got = zc->AuditTrails->List({}, c.options);
    ASSERT_TRUE(got.ok()) << c.what << ": " << got.error().Text();
    auto reqs = sent();
    ASSERT_EQ(reqs.size(), 1u) << c.what;
    EXPECT_EQ(reqs[0].method, "GET") << c.what;
    EXPECT_EQ(reqs[0].target, c.target) << c.what;
    EXPECT_EQ(reqs[0].body, "") << c.what;
  }

  // The same second in UTC, 10:00 instead of 12:00 at +02:00. A zero offset must be written as Z.
  const zve::AuditTrailListOptions utc{.Since = moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0),
                                       .ListOptions = std::make_shared<zve::ListOptions>(
                                           zve::ListOptions{.PageSize = 20})};
  ASSERT_TRUE(zc->AuditTrails->List({}, &utc).ok());
  auto reqs = sent();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, std::string(kPath) + "?page%5Bsize%5D=20&since=2024-05-01T10%3A00%3A00Z");
}

TEST_F(AuditTrailTest, OnlyItsThreeHeadersGoWhateverTheClientWasGiven) {
  // Gives the client a base path and headers that an ordinary service call would use, to show that
  // this request takes neither.
  zve::Config c = config();
  c.Address = svc->URL() + "/prefix";
  c.BasePath = "/prefix/api/v2/";
  c.Headers.Set("User-Agent", "mine/1.0");
  c.Headers.Set("X-Extra", "1");
  auto own = client(c);
  ASSERT_NE(own, nullptr);
  // Forgets whatever was sent while the client was being created, so that just one request is
  // expected below.
  svc->ClearRequests();
  int hooked = 0;
  const context::Context ctx =
      zve::ContextWithResponseHeaderHook({}, [&](int, const http::Header&) { hooked++; });

  auto got = own->AuditTrails->List(ctx, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  auto reqs = sent();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, kPath);
  std::vector<std::string> names;
  for (const auto& [name, value] : reqs[0].headers) {
    // Host and Accept-Encoding are passed over because List does not set them; every other header
    // has to be one of the three expected.
    if (name != "Host" && name != "Accept-Encoding") names.push_back(name + ": " + value);
  }
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("User-Agent: go-zve", "Authorization: Bearer T",
                                                     "Content-Type: application/json"));
  // The hook travels in ctx, but List never goes through the code that would call it.
  EXPECT_EQ(hooked, 0);
}

TEST_F(AuditTrailTest, ItTakesOneTokenOfTheLimiter) {
  fakezve::Ping ping;
  ping.headers = {{"X-RateLimit-Limit", "1"}};  // one token, the next 1.5 s later
  // Must be set before the client is created, because the client takes its limit from the ping.
  svc->SetPing(ping);
  auto limited = client();
  ASSERT_NE(limited, nullptr);
  svc->ClearRequests();

  ASSERT_TRUE(limited->AuditTrails->List({}, nullptr).ok());
  EXPECT_EQ(sent().size(), 1u);
  // The one token is spent, and the next comes after 1.5 s, beyond this 1 s deadline. Wait
  // therefore refuses instead of sleeping until the deadline passes.
  auto [ctx, cancel] = context::WithTimeout({}, std::chrono::seconds(1));
  auto got = limited->AuditTrails->List(ctx, nullptr);
  cancel();
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "rate: Wait(n=1) would exceed context deadline");
  // The refusal came before sending, so the fake has seen nothing.
  EXPECT_TRUE(sent().empty());
}

TEST_F(AuditTrailTest, ErrorStatusesAreMappedAsForEveryService) {
  struct Case {
    std::string what;
    fakezve::Reply reply;
    std::string message;  // empty: any error
  };
  // The 422 row holds two errors, one with title and detail and one with a title alone, which are
  // joined by a newline. The last two rows answer with success and fail later, in decoding or in
  // reading the body.
  const std::vector<Case> cases = {
      {"unauthorized", fakezve::Status(401), "unauthorized"},
      {"not found", fakezve::Status(404), "resource not found"},
      {"refused", fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}), "T1\n\nD1\nT2"},
      {"unavailable without a body", fakezve::Status(503), "503 Service Unavailable"},
      {"a body that is no JSON", httpserver::JSON("<html>"), "invalid character '<' looking for beginning of value"},
      {"cut mid-document", fakezve::CutBody(R"({"data":[{"id":"ae-1")", 200), ""},
  };
  for (const Case& c : cases) {
    // The scripted reply is served in place of the fixture's standing empty list.
    svc->Script(std::string("GET ") + kPath, {c.reply});
    auto got = zc->AuditTrails->List({}, nullptr);
    ASSERT_FALSE(got.ok()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(got.error().Text(), c.message) << c.what;
    }
    EXPECT_THAT(got.error().Text(), Not(HasSubstr("error HTTP response"))) << c.what;
  }
}

TEST_F(AuditTrailTest, APageDecodesIntoItsRecords) {
  // The first event fills every field; the second leaves most out, to show that absent members
  // keep their defaults. Neither has a pagination object beside it.
  svc->Handle(std::string("GET ") + kPath, [](const fakezve::Request&) {
    return httpserver::JSON(R"({"data":[)"
                 R"({"id":"ae-1","version":"0","type":"Resource","timestamp":"2024-05-01T12:00:00.25+02:00",)"
                 R"("auth":{"accessor_id":"user-1","description":"alice","type":"Client","impersonator_id":null,)"
                 R"("organization_id":"org-1"},"request":{"id":"req-1"},)"
                 R"("resource":{"id":"ws-1","type":"workspace","action":"create",)"
                 R"("meta":{"name":"web","tags":["a",1],"nested":{"deep":true},"none":null}}},)"
                 R"({"id":"ae-2","timestamp":"2024-05-02T00:00:00Z","auth":{"impersonator_id":"user-9"},)"
                 R"("resource":{"meta":{}}}]})");
  });
  auto got = zc->AuditTrails->List({}, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // An answer without "pagination" leaves the pointer null, so callers must test it before use.
  EXPECT_EQ(got->AuditTrailPagination, nullptr);
  ASSERT_EQ(got->Items.size(), 2u);
  const zve::AuditTrail& a = *got->Items[0];
  EXPECT_EQ(a.ID, "ae-1");
  EXPECT_EQ(a.Version, "0");
  EXPECT_EQ(a.Type, "Resource");
  // 12:00 at +02:00 is 10:00 UTC, which is 1714557600. The fraction .25 becomes 250000000 ns, and
  // the offset is kept rather than normalised to UTC.
  EXPECT_EQ(a.Timestamp.UnixSeconds(), 1714557600);
  EXPECT_EQ(a.Timestamp.Nanosecond(), 250000000);
  EXPECT_EQ(a.Timestamp.Offset(), 7200);
  EXPECT_EQ(a.Auth.AccessorID, "user-1");
  EXPECT_EQ(a.Auth.Description, "alice");
  EXPECT_EQ(a.Auth.Type, "Client");
  // A JSON null leaves the optional empty; the second event, with "user-9", shows the other case.
  EXPECT_FALSE(a.Auth.ImpersonatorID.has_value());
  EXPECT_EQ(a.Auth.OrganizationID, "org-1");
  EXPECT_EQ(a.Request.ID, "req-1");
  EXPECT_EQ(a.Resource.ID, "ws-1");
  EXPECT_EQ(a.Resource.Type, "workspace");
  EXPECT_EQ(a.Resource.Action, "create");
  // The key "none" counts although its value is null: Meta keeps the entry, so a null differs from
  // a missing key.
  ASSERT_EQ(a.Resource.Meta.size(), 4u);
  // Nested arrays and objects survive as JSON values, compared here through their marshalled text.
  EXPECT_EQ(json::Marshal(a.Resource.Meta.at("tags")).value_or(""), R"(["a",1])");
  EXPECT_EQ(json::Marshal(a.Resource.Meta.at("nested")).value_or(""), R"({"deep":true})");
  EXPECT_TRUE(a.Resource.Meta.at("none").is_null());
  EXPECT_EQ(got->Items[1]->Auth.ImpersonatorID, std::optional<std::string>("user-9"));
  EXPECT_TRUE(got->Items[1]->Resource.Meta.empty());

  // Five different numbers, so that two swapped field names would show.
  svc->Handle(std::string("GET ") + kPath, [](const fakezve::Request&) {
    return httpserver::JSON(R"({"pagination":{"current_page":2,"prev_page":1,"next_page":3,"total_pages":4,"total_count":70},)"
                 R"("data":[]})");
  });
  got = zc->AuditTrails->List({}, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  ASSERT_NE(got->AuditTrailPagination, nullptr);
  EXPECT_EQ(got->AuditTrailPagination->CurrentPage, 2);
  EXPECT_EQ(got->AuditTrailPagination->PreviousPage, 1);
  EXPECT_EQ(got->AuditTrailPagination->NextPage, 3);
  EXPECT_EQ(got->AuditTrailPagination->TotalPages, 4);
  EXPECT_EQ(got->AuditTrailPagination->TotalCount, 70);
}

TEST_F(AuditTrailTest, ARedirectElsewhereLosesTheToken) {
  auto other = fakezve::Service::Start({.foreign = true});
  ASSERT_TRUE(other.ok());
  (*other)->Handle(std::string("GET ") + kPath, [](const fakezve::Request&) { return httpserver::JSON(R"({"data":[]})"); });
  // A 307 keeps the method, so the other server receives a GET on the same path.
  fakezve::Reply moved = fakezve::Status(307);
  // Another host name for the same machine: the token stays behind.
  std::string elsewhere = (*other)->URL();
  elsewhere.replace(elsewhere.find("127.0.0.1"), 9, "localhost");
  moved.headers = {{"Location", elsewhere + kPath}};
  svc->Script(std::string("GET ") + kPath, {moved});
  auto got = zc->AuditTrails->List({}, nullptr);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  auto reached = (*other)->RequestsTo(kPath);
  // The redirect must have been followed once; otherwise the missing header below would prove
  // nothing.
  ASSERT_EQ(reached.size(), 1u);
  EXPECT_FALSE(reached[0].HasHeader("Authorization"));
}

// A token long and odd enough to be looked for in errors and logs.
const char* const kToken = "at-secret-9f3b2c";

// A client of a fake of its own that wants kToken.
void startOwn(std::unique_ptr<fakezve::Service>& fake, std::shared_ptr<zve::Client>& own,
              const std::function<std::shared_ptr<zve::Client>(zve::Config)>& client, zve::Config c) {
  // Hands its results back through references because ASSERT macros need a function returning
  // void. A failed ASSERT leaves only this function, which is why callers check the client for
  // null again.
  auto s = fakezve::Service::Start({.token = kToken});
  ASSERT_TRUE(s.ok());
  fake = std::move(*s);
  c.Address = fake->URL();
  c.Token = kToken;
  own = client(c);
  ASSERT_NE(own, nullptr);
}

TEST_F(AuditTrailTest, ARefusedConnectionNamesTheURLButNotTheToken) {
  std::unique_ptr<fakezve::Service> fake;
  std::shared_ptr<zve::Client> gone;
  startOwn(fake, gone, [&](zve::Config c) { return client(c); }, config());
  ASSERT_NE(gone, nullptr);
  // The fake has to be up while the client is created and is taken down only now, so that List
  // itself meets the refused connection.
  fake.reset();  // nothing listens there any more
  auto got = gone->AuditTrails->List({}, nullptr);
  ASSERT_FALSE(got.ok());
  EXPECT_THAT(got.error().Text(), HasSubstr(kPath));
  EXPECT_THAT(got.error().Text(), Not(HasSubstr(kToken)));
}

TEST_F(AuditTrailTest, TheTokenStaysOutOfErrorsAndLogs) {
  std::unique_ptr<fakezve::Service> fake;
  std::shared_ptr<zve::Client> own;
  startOwn(fake, own, [&](zve::Config c) { return client(c); }, config());
  ASSERT_NE(own, nullptr);
  // Passes the private fake along, since kToken is the token of that server and not of the
  // fixture's svc.
  RunSecrets({{"List", [&] { return own->AuditTrails->List({}, nullptr).error(); }, std::string("GET ") + kPath, kToken,
               fake.get()}});
}

}  // namespace
