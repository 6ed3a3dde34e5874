/*
 * Checks the policies service against a fake API: the exact requests, the refusals before sending,
 * the errors that come back and the decoding of a policy. Operations run through zc->Policies, and
 * svc records what arrives and plays back the scripted replies. Table rows pair a call with its
 * expected request or message, and opa() supplies valid create options that the refusal rows then
 * spoil. Policy text is treated as raw bytes, which must pass through Upload and Download
 * unchanged.
 */
#include <gmock/gmock.h>

#include <thread>

#include "lib/zve/policy.h"
#include "lib/zve/secret_test_util.h"

namespace {

using namespace std::chrono_literals;
using zve::testutil::keep;
using PoliciesTest = zve::testutil::SecretServiceTest;

// A minimal answer for rows that are about the request; its content is not looked at there.
const fakezve::Reply policyDoc = fakezve::Document(fakezve::Resource("policies", "pol-1", {{"name", "p"}}));
// A policy's text as a service would keep it: line ends, a zero byte and
// a byte that is no UTF-8 survive.
const std::string policyText("main = rule { true }\r\n\0\xff", 24);

// Options that pass the create checks: a name, the query an opa policy needs, and a level without
// an enforce list.
zve::PolicyCreateOptions opa() {
  return {.Name = "p",
          .Kind = zve::PolicyKind("opa"),
          .Query = "data.main",
          .EnforcementLevel = zve::EnforcementLevel("mandatory")};
}

// Bodies are compared as whole JSON texts, so an attribute that is sent though it was not set
// makes a row fail.
TEST_F(PoliciesTest, EveryOperationSendsItsRequest) {
  zve::Policies& ps = *zc->Policies;
  // The leading {} is the embedded paging options, left unset, so no page parameter is expected in
  // the URL.
  const zve::PolicyListOptions filtered{{}, "s", zve::PolicyKind("opa")};
  const zve::PolicyListOptions paged{{.PageNumber = 3}};
  // A list that is given but empty differs from one not given: it goes out as "enforce":[], while
  // opa(), which sets none, sends no enforce key.
  zve::PolicyCreateOptions emptyEnforce{.Name = "p", .Enforce = std::vector<zve::EnforcementOptions>{}};
  // A kind other than opa may go without a query. The empty description is sent as "", because it
  // was given.
  zve::PolicyCreateOptions entries{.Name = "p",
                                   .Kind = zve::PolicyKind("other"),
                                   .Description = "",
                                   .Enforce = std::vector<zve::EnforcementOptions>{
                                       {.Path = "a/*.zv", .Mode = zve::EnforcementLevel("advisory")}}};
  // Filled by the Download row while RunRows runs and compared after it.
  std::string downloaded;
  // In the List rows the brackets of the parameter names are percent-encoded: filter[kind] becomes
  // filter%5Bkind%5D. Filter and search are set together there, and the expected URL has filter
  // first.
  RunRows({
      {"Create of an opa policy with a level sends no enforce", [&] { return ps.Create({}, "org", opa()).error(); },
       "POST", "organizations/org/policies",
       R"({"data":{"type":"policies","attributes":{"name":"p","kind":"opa","query":"data.main",)"
       R"("enforcement-level":"mandatory"}}})",
       policyDoc},
      {"Create with an enforce list given empty and no level sends the empty list",
       [&] { return ps.Create({}, "org", emptyEnforce).error(); }, "POST", "organizations/org/policies",
       R"({"data":{"type":"policies","attributes":{"name":"p","enforce":[]}}})", policyDoc},
      {"Create with enforce entries and a given empty description",
       [&] { return ps.Create({}, "org", entries).error(); }, "POST", "organizations/org/policies",
       R"({"data":{"type":"policies","attributes":{"name":"p","kind":"other","description":"",)"
       R"("enforce":[{"path":"a/*.zv","mode":"advisory"}]}}})",
       policyDoc},
      {"Delete", [&] { return ps.Delete({}, "pol?1"); }, "DELETE", "policies/pol%3F1"},
      {"Download", [&] { return keep(&downloaded)(ps.Download({}, "pol-1")); }, "GET", "policies/pol-1/download", "",
       fakezve::Status(200, policyText)},
      {"List with a search and a kind", [&] { return ps.List({}, "org", &filtered).error(); }, "GET",
       "organizations/org/policies?filter%5Bkind%5D=opa&search%5Bname%5D=s", "", fakezve::ListDocument({}, {})},
      {"List with paging only", [&] { return ps.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/policies?page%5Bnumber%5D=3", "", fakezve::ListDocument({}, {})},
      {"List without options", [&] { return ps.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/policies", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return ps.Read({}, "pol-1").error(); }, "GET", "policies/pol-1", "", policyDoc},
      {"Update with nothing set: no attributes", [&] { return ps.Update({}, "pol-1", {}).error(); }, "PATCH",
       "policies/pol-1", R"({"data":{"type":"policies"}})", policyDoc},
      {"Update with a query and an enforce list given empty",
       [&] {
         // An empty query is sent as "query":"" here, although Create refuses one for an opa
         // policy.
         return ps.Update({}, "pol-1", {.Query = "", .Enforce = std::vector<zve::EnforcementOptions>{}}).error();
       },
       "PATCH", "policies/pol-1", R"({"data":{"type":"policies","attributes":{"query":"","enforce":[]}}})",
       policyDoc},
      {"Upload of empty bytes: an empty body", [&] { return ps.Upload({}, "pol-1", ""); }, "PUT",
       "policies/pol-1/upload", "", fakezve::Status(200)},
  });
  // policyText is 24 bytes long: 20 characters of rule, CR, LF, a zero byte and 0xff. Handling it
  // as a C string would cut it to 22 bytes, and a text conversion could alter the last one.
  EXPECT_EQ(downloaded, policyText);
}

// Create checks the organization, then the name, the query and the enforcement, and reports the
// first failure. A row that aims at a later check must therefore satisfy the earlier ones.
TEST_F(PoliciesTest, ChecksRunInOrderAndSendNothing) {
  zve::Policies& ps = *zc->Policies;
  using Options = zve::PolicyCreateOptions;
  using Entries = std::vector<zve::EnforcementOptions>;
  // Starts each time from a fresh opa() and applies one change, so rows do not influence each
  // other.
  auto with = [](auto change) {
    Options o = opa();
    change(o);
    return o;
  };
  const zve::EnforcementLevel advisory("advisory");
  // In the first row the empty Options would fail on their own as well, but the organization's
  // message wins. The ID rows cover an empty text, a slash, a tab and "..", which as a path
  // segment would point to the parent.
  RunRefusals({
      {"Create: the organization first", [&] { return ps.Create({}, "a b", Options{}).error(); },
       "invalid value for organization"},
      {"Create without a name", [&] { return ps.Create({}, "org", with([](Options& o) { o.Name.reset(); })).error(); },
       "name is required"},
      {"Create with an empty name", [&] { return ps.Create({}, "org", with([](Options& o) { o.Name = ""; })).error(); },
       "name is required"},
      {"Create with a name holding a space",
       [&] { return ps.Create({}, "org", with([](Options& o) { o.Name = "a b"; })).error(); },
       "invalid value for name"},
      {"Create of opa without a query",
       [&] { return ps.Create({}, "org", with([](Options& o) { o.Query.reset(); })).error(); },
       "query cannot be empty"},
      {"Create of opa with an empty query",
       [&] { return ps.Create({}, "org", with([](Options& o) { o.Query = ""; })).error(); }, "query cannot be empty"},
      {"Create of another kind without a query goes on to the enforcement",
       [&] {
         // The query and the level are both taken away. The message is about the enforcement,
         // which shows that a missing query does not stop a policy of another kind.
         return ps.Create({}, "org", with([](Options& o) {
                  o.Kind = zve::PolicyKind("other");
                  o.Query.reset();
                  o.EnforcementLevel.reset();
                })).error();
       },
       "enforce or enforcement-level is required"},
      {"Create with an enforce list given empty and a level",
       [&] { return ps.Create({}, "org", with([](Options& o) { o.Enforce = Entries{}; })).error(); },
       "enforce and enforcement-level may not both be specified together"},
      {"Create with an entry without a path",
       [&] {
         // The level from opa() has to go first. With it still set, the list would be refused for
         // being given together with a level, before its entries were looked at.
         return ps.Create({}, "org", with([&](Options& o) {
                  o.EnforcementLevel.reset();
                  o.Enforce = Entries{{.Mode = advisory}};
                })).error();
       },
       "enforcement path is required"},
      {"Create with an entry with an empty path",
       [&] {
         return ps.Create({}, "org", with([&](Options& o) {
                  o.EnforcementLevel.reset();
                  o.Enforce = Entries{{.Path = "", .Mode = advisory}};
                })).error();
       },
       "enforcement path is required"},
      {"Create: the first failing entry decides (no mode before no path)",
       [&] {
         return ps.Create({}, "org", with([&](Options& o) {
                  o.EnforcementLevel.reset();
                  // The first entry has no mode and the second no path. The mode's message shows
                  // that each entry is checked completely before the next; checking the paths of
                  // the whole list first would report the path.
                  o.Enforce = Entries{{.Path = "a.zv"}, {.Mode = advisory}};
                })).error();
       },
       "enforcement mode is required"},
      {"Delete", [&] { return ps.Delete({}, ""); }, "invalid value for policy ID"},
      {"Download", [&] { return ps.Download({}, "a/b").error(); }, "invalid value for policy ID"},
      {"List", [&] { return ps.List({}, "", nullptr).error(); }, "invalid value for organization"},
      {"Read", [&] { return ps.Read({}, "..").error(); }, "invalid value for policy ID"},
      {"Update", [&] { return ps.Update({}, "a\tb", {}).error(); }, "invalid value for policy ID"},
      {"Upload", [&] { return ps.Upload({}, "", policyText); }, "invalid value for policy ID"},
  });
}

// This upload goes to the API itself, so unlike one to a version's upload link it carries the
// bearer token.
TEST_F(PoliciesTest, UploadPutsTheBytesWithTheTokenAndSendsThemWholeOnARetry) {
  // The first attempt is turned away as rate-limited and the second gets the 200, which makes two
  // recorded requests.
  svc->Script("PUT /api/v2/policies/pol-1/upload", {fakezve::RateLimited()});
  answer("PUT /api/v2/policies/pol-1/upload", fakezve::Status(200));
  errors::Error err;
  runAdvancing([&] { err = zc->Policies->Upload({}, "pol-1", policyText); }, 50ms);
  EXPECT_TRUE(err.ok()) << err.Text();
  auto puts = svc->Requests();
  ASSERT_EQ(puts.size(), 2u);
  // Both attempts are held to the same expectations. A retry that continued from an already
  // consumed body would arrive short or empty and fail here.
  for (const auto& p : puts) {
    EXPECT_EQ(p.method, "PUT");
    EXPECT_EQ(p.target, "/api/v2/policies/pol-1/upload");
    EXPECT_EQ(p.Header("Authorization"), "Bearer T");
    EXPECT_EQ(p.Header("Accept"), "application/json");
    EXPECT_EQ(p.Header("Content-Type"), "application/octet-stream");
    EXPECT_EQ(p.body, policyText);
  }
}

// Upload has no result but its error, so an HTTP status, a broken connection and a cancelled
// context must each come back through it.
TEST_F(PoliciesTest, UploadFailuresComeBack) {
  struct Row {
    std::string what;
    fakezve::Reply reply;
    std::string message;  // empty: any error
  };
  // Only the 404 has a text fixed here; for the other two it is enough that the upload fails.
  const Row rows[] = {
      {"a 500", fakezve::Status(500), ""},
      {"a 404", fakezve::ErrorDocument(404, {"not found"}), "resource not found"},
      {"a reset connection", fakezve::Reset(), ""},
  };
  for (const Row& row : rows) {
    // The reply is scripted anew for each row, and the recorded requests are cleared at the end of
    // it.
    svc->Script("PUT /api/v2/policies/pol-1/upload", {row.reply});
    errors::Error err = zc->Policies->Upload({}, "pol-1", policyText);
    ASSERT_FALSE(err.ok()) << row.what;
    if (!row.message.empty()) {
      EXPECT_EQ(err.Text(), row.message) << row.what;
    }
    svc->ClearRequests();
  }

  // The PUT is kept unanswered so that the cancel meets an upload in progress.
  svc->Hold("PUT /api/v2/policies/pol-1/upload");
  errors::Error err;
  auto [ctx, cancel] = context::WithCancel({});
  // err belongs to the thread until the join below, and is not read before that.
  std::thread uploading([&, ctx = ctx] { err = zc->Policies->Upload(ctx, "pol-1", policyText); });
  // Waits until the request has reached the fake; cancelling earlier could end the call before
  // anything was sent.
  svc->AwaitHeld("PUT /api/v2/policies/pol-1/upload", 1);
  cancel();
  uploading.join();
  EXPECT_EQ(err.Text(), "context canceled");
  svc->Release("PUT /api/v2/policies/pol-1/upload");
}

TEST_F(PoliciesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Read", [&] { return zc->Policies->Read({}, "pol-1").error(); }, "GET /api/v2/policies/pol-1"},
      {"Download",
       [&] {
         auto bytes = zc->Policies->Download({}, "pol-1");
         // Gives an empty error when the download succeeded, so a wrongly accepted answer shows up
         // as a missing error.
         return bytes.ok() ? errors::Error() : bytes.error();
       },
       "GET /api/v2/policies/pol-1/download"},
  });
}

// Also covers the older single level next to the enforce list: an answer may hold both, though
// Create refuses them together.
TEST_F(PoliciesTest, APolicyDecodesWithItsEnforcementAndCount) {
  // The organization is a bare reference with the ID "acme" and no included resource, so what the
  // test learns of it has to come from that reference.
  const json::Value policy = fakezve::Relate(
      fakezve::Resource("policies", "pol-1",
                        {{"name", "no-public"},
                         {"kind", "opa"},
                         {"query", "data.main.deny"},
                         {"description", "d"},
                         {"enforce", json::Value::Array{json::Value::Object{{"path", "a.zv"}, {"mode", "advisory"}},
                                                        json::Value::Object{{"path", "b.zv"}, {"mode", "mandatory"}}}},
                         {"enforcement-level", "mandatory"},
                         {"policy-set-count", 3},
                         {"updated-at", "2026-12-17T19:45:00.5Z"}}),
      "organization", fakezve::Ref("organizations", "acme"));
  answer("GET /api/v2/policies/pol-1", fakezve::Document(policy));
  auto p = zc->Policies->Read({}, "pol-1");
  ASSERT_TRUE(p.ok()) << p.error().Text();
  EXPECT_EQ(p->Name, "no-public");
  EXPECT_EQ(p->Kind, zve::PolicyKind("opa"));
  // Compared with a filled optional, so a query that was not decoded fails too.
  EXPECT_EQ(p->Query, std::optional<std::string>("data.main.deny"));
  EXPECT_EQ(p->Description, "d");
  // Stops the test on a wrong size, because the lines below index the list and follow its
  // pointers.
  ASSERT_EQ(p->Enforce.size(), 2u);
  EXPECT_EQ(p->Enforce[0]->Path, "a.zv");
  EXPECT_EQ(p->Enforce[0]->Mode, zve::EnforcementLevel("advisory"));
  EXPECT_EQ(p->Enforce[1]->Mode, zve::EnforcementLevel("mandatory"));
  EXPECT_EQ(p->EnforcementLevel, zve::EnforcementLevel("mandatory"));
  EXPECT_EQ(p->PolicySetCount, 3);
  // The fraction .5 becomes 500000000 nanoseconds.
  EXPECT_EQ(p->UpdatedAt, moment::Time::Date(2026, 12, 17, 19, 45, 0, 500000000, 0));
  ASSERT_NE(p->Organization, nullptr);
  // The reference's ID ends up in Name: an organization is identified by its name.
  EXPECT_EQ(p->Organization->Name, "acme");
}

}  // namespace
