/*
 * Runs the audit configuration service, and the IP ranges call of Meta, against a fake HTTP
 * service. The fixture supplies the client zc and the fake service svc; a test sets the reply for
 * a route, makes the call, then checks the request sent, the decoded record or the error text.
 * Tables of rows cover the requests, the refused names and the failing answers, while separate
 * tests look closely at decoding and at conditional reads.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_audit_configuration.h"
#include "lib/zve/zve_test_util.h"
#include "tests/httpserver/httpserver.h"

namespace {

using zve::testutil::Refusal;
using zve::testutil::SentRow;
using zve::testutil::ServiceTest;

// Shared answer for the Read and Update rows. The half second in updated-at makes the decoder
// accept fractional times, and the relation is what later fills Organization.
const fakezve::Reply auditConfigurationDoc = fakezve::Document(fakezve::Relate(
    fakezve::Resource("audit-configurations", "ac-1",
                      {{"audit-trails", json::Value::Object{{"enabled", true}}},
                       {"updated-at", "2024-05-01T10:00:00.5Z"}}),
    "organization", fakezve::Ref("organizations", "org")));

TEST_F(ServiceTest, EveryAuditConfigurationOperationSendsItsRequest) {
  zve::OrganizationAuditConfigurations& configs = *zc->OrganizationAuditConfigurations;
  // Both records are filled by keep while RunRows makes the calls, so the checks on them have to
  // come after it.
  zve::OrganizationAuditConfigurationTest tested;
  zve::OrganizationAuditConfiguration updated;
  // UseDefaultOrganization is not set here, yet the expected body holds it as false, because the
  // streaming record is sent whole.
  const zve::OrganizationAuditConfigurationOptions streaming{
      .QCPAuditLogStreaming = zve::OrganizationAuditConfigAuditStreaming{.Enabled = true, .OrganizationID = "qo-1"}};
  // A row gives its label, the call, the expected method, path and body, and the reply to serve.
  // The two Update rows each set one setting and expect the other to be missing from the body.
  RunRows({
      {"Read", [&] { return configs.Read({}, "org").error(); }, "GET", "organizations/org/audit-configuration", "",
       auditConfigurationDoc},
      {"Update audit trails", [&] { return zve::testutil::keep(&updated)(configs.Update({}, "org", {.AuditTrails = zve::OrganizationAuditConfigAuditTrails{.Enabled = true}})); },
       "PATCH", "organizations/org/audit-configuration",
       R"({"data":{"type":"","attributes":{"audit-trails":{"enabled":true}}}})", auditConfigurationDoc},
      {"Update streaming", [&] { return configs.Update({}, "org", streaming).error(); }, "PATCH",
       "organizations/org/audit-configuration",
       R"({"data":{"type":"","attributes":{"qcp-audit-log-streaming":)"
       R"({"enabled":true,"organization-id":"qo-1","use-default-organization":false}}}})",
       auditConfigurationDoc},
      {"Test", [&] { return zve::testutil::keep(&tested)(configs.Test({}, "org")); }, "POST",
       "organizations/org/audit-configuration/test", "", httpserver::JSON(R"({"request-id":"req-9"})")},
  });
  EXPECT_EQ(tested.RequestID, std::optional<std::string>("req-9"));
  ASSERT_TRUE(updated.AuditTrails.has_value());
  EXPECT_TRUE(updated.AuditTrails->Enabled);
  // Asserted, not just expected, because the next line dereferences the pointer.
  ASSERT_NE(updated.Organization, nullptr);
  EXPECT_EQ(updated.Organization->Name, "org");
}

TEST_F(ServiceTest, AuditConfigurationChecksRefuseBeforeSending) {
  zve::OrganizationAuditConfigurations& configs = *zc->OrganizationAuditConfigurations;
  const std::string bad = "invalid value for organization";
  // Each operation gets its own bad name, since each makes its own id call and could lose the
  // check separately. A slash, as in "a/b", would add a path segment, and ".." would climb out of
  // the organizations path.
  RunRefusals({
      {"Read", [&] { return configs.Read({}, "a/b").error(); }, bad},
      {"Test", [&] { return configs.Test({}, "").error(); }, bad},
      {"Update", [&] { return configs.Update({}, "..", {}).error(); }, bad},
  });
}

TEST_F(ServiceTest, AnAuditConfigurationDecodesWithSomeTimestampsAbsent) {
  // Only two of the eight timestamps are given, one for audit trails and one for streaming, so
  // that present and absent times are decoded from the same object.
  answer("GET /api/v2/organizations/org/audit-configuration",
         fakezve::Document(fakezve::Resource(
             "audit-configurations", "ac-1",
             {{"audit-trails", json::Value::Object{{"enabled", false}}},
              {"qcp-audit-log-streaming", json::Value::Object{{"enabled", true},
                                                              {"organization-id", "qo-1"},
                                                              {"use-default-organization", true}}},
              {"permissions", json::Value::Object{{"can-enable-qcp-audit-log-streaming", true},
                                                  {"can-set-qcp-audit-log-streaming-organization-id", false},
                                                  {"can-use-default-audit-log-streaming-organization", true}}},
              {"timestamps", json::Value::Object{{"audit-trails-enabled-at", "2024-05-01T10:00:00Z"},
                                                 {"qcp-audit-log-streaming-last-failure", "2024-05-02T09:30:00Z"}}},
              {"updated-at", "2024-05-03T00:00:00Z"}})));
  auto got = zc->OrganizationAuditConfigurations->Read({}, "org");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->ID, "ac-1");
  ASSERT_TRUE(got->AuditTrails.has_value());
  EXPECT_FALSE(got->AuditTrails->Enabled);
  ASSERT_TRUE(got->QCPAuditLogStreaming.has_value());
  EXPECT_EQ(got->QCPAuditLogStreaming->OrganizationID, "qo-1");
  EXPECT_TRUE(got->QCPAuditLogStreaming->UseDefaultOrganization);
  ASSERT_TRUE(got->Permissions.has_value());
  // The false between two true values shows that the middle field reads its own key, the one
  // ending in organization-id.
  EXPECT_TRUE(got->Permissions->CanEnableQCPAuditLogStreaming);
  EXPECT_FALSE(got->Permissions->CanSetQCPAuditLogStreamingOrganization);
  EXPECT_TRUE(got->Permissions->CanUseDefaultAuditLogStreamingOrganization);
  ASSERT_TRUE(got->Timestamps.has_value());
  ASSERT_TRUE(got->Timestamps->AuditTrailsEnabledAt.has_value());
  // Midnight UTC on 1 May 2024 is 1714521600; ten hours add 36000, giving 1714557600.
  EXPECT_EQ(got->Timestamps->AuditTrailsEnabledAt->UnixSeconds(), 1714557600);
  ASSERT_TRUE(got->Timestamps->QCPAuditLogStreamingLastFailure.has_value());
  // Midnight on 2 May is 1714608000, and 9 h 30 min adds 34200.
  EXPECT_EQ(got->Timestamps->QCPAuditLogStreamingLastFailure->UnixSeconds(), 1714642200);
  EXPECT_FALSE(got->Timestamps->AuditTrailsDisabledAt.has_value());
  EXPECT_FALSE(got->Timestamps->AuditTrailsLastSuccess.has_value());
  EXPECT_FALSE(got->Timestamps->QCPAuditLogStreamingEnabledAt.has_value());
  EXPECT_EQ(got->UpdatedAt.UnixSeconds(), 1714694400);
}

TEST_F(ServiceTest, AuditConfigurationAnswersThatFail) {
  zve::OrganizationAuditConfigurations& configs = *zc->OrganizationAuditConfigurations;
  struct Case {
    std::string what;
    std::string route;
    fakezve::Reply reply;
    std::function<errors::Error()> call;
    std::string message;  // empty: any error
  };
  // The 422 rows show the difference between send and sendJSON: Update joins the errors of the
  // document with a newline, giving T1, a blank line, D1, then T2, while Test reports only the
  // status. The cut document has no expected message, so just the failure itself is checked.
  const std::vector<Case> cases = {
      {"Read of an unknown organization", "GET /api/v2/organizations/org/audit-configuration", fakezve::Status(404),
       [&] { return configs.Read({}, "org").error(); }, "resource not found"},
      {"Update refused", "PATCH /api/v2/organizations/org/audit-configuration",
       fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"}), [&] { return configs.Update({}, "org", {}).error(); },
       "T1\n\nD1\nT2"},
      {"Read cut mid-document", "GET /api/v2/organizations/org/audit-configuration",
       zve::testutil::doc(R"({"data":{"type":"audit-con)"),
       [&] { return configs.Read({}, "org").error(); }, ""},
      {"Test refused: the error document is not read", "POST /api/v2/organizations/org/audit-configuration/test",
       fakezve::ErrorDocument(422, {"T1"}), [&] { return configs.Test({}, "org").error(); },
       "error HTTP response: 422"},
  };
  for (const Case& c : cases) {
    // Set right before the call because cases share routes: both Read cases use the same GET, and
    // the later reply has to replace the earlier one.
    answer(c.route, c.reply);
    errors::Error err = c.call();
    // A case that wrongly succeeds ends the whole test here, so the cases after it do not run.
    ASSERT_FALSE(err.ok()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(err.Text(), c.message) << c.what;
    }
  }
}

TEST_F(ServiceTest, IPRangesAreReadWithAnOptionalCondition) {
  // Declared before ctx because the hook captures it by reference and writes to it during the
  // read.
  std::vector<int> hooked;
  const context::Context ctx = zve::ContextWithResponseHeaderHook(
      {}, [&](int status, const http::Header&) { hooked.push_back(status); });
  // This route lies under /api/meta, not under the /api/v2 prefix of the organization routes.
  svc->Handle("GET /api/meta/ip-ranges", [](const fakezve::Request&) {
    return httpserver::JSON(R"({"api":["10.0.0.0/8"],"notifications":["192.0.2.0/24"],"pellix":[],"vcs":["198.51.100.0/24","203.0.113.0/24"]})");
  });
  auto got = zc->Meta.IPRanges->Read(ctx, "");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_THAT(got->API, ::testing::ElementsAre("10.0.0.0/8"));
  EXPECT_THAT(got->Notifications, ::testing::ElementsAre("192.0.2.0/24"));
  EXPECT_TRUE(got->Pellix.empty());
  EXPECT_THAT(got->VCS, ::testing::ElementsAre("198.51.100.0/24", "203.0.113.0/24"));
  auto reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/api/meta/ip-ranges");
  EXPECT_FALSE(reqs[0].HasHeader("If-Modified-Since"));
  EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer T");
  // The hook travels in ctx and ran once, with the status of this answer. The later reads pass a
  // fresh context, so they do not reach it.
  EXPECT_THAT(hooked, ::testing::ElementsAre(200));
  // Without this, the count of one request after the next read would also include the first.
  svc->ClearRequests();

  svc->Script("GET /api/meta/ip-ranges", {fakezve::Status(304)});
  // The second argument goes out unchanged as If-Modified-Since. A 304 is a success with four
  // empty lists, so a caller sees "not modified" as empty ranges, not as an error. Since got is
  // reused, the check also shows that nothing of the first answer remains.
  got = zc->Meta.IPRanges->Read({}, "Tue, 01 Oct 2024 00:00:00 GMT");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_TRUE(got->API.empty() && got->Notifications.empty() && got->Pellix.empty() && got->VCS.empty());
  reqs = svc->Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Header("If-Modified-Since"), "Tue, 01 Oct 2024 00:00:00 GMT");

  // A server error does fail the read, and its text carries the status only, not the "broken" from
  // the error document.
  svc->Script("GET /api/meta/ip-ranges", {fakezve::ErrorDocument(500, {"broken"})});
  got = zc->Meta.IPRanges->Read({}, "");
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(got.error().Text(), "error HTTP response: 500");
}

}  // namespace
