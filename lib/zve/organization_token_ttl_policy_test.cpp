/*
 * Tests the token lifetime policies through the client against a fake server. The main test sends
 * updates and lists, keeps the decoded results and inspects them after the rows have run; the
 * others cover the order of the local checks and the handling of error answers.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_token_ttl_policy.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using TTLPoliciesTest = zve::testutil::SecretServiceTest;

// 30 days of 86,400,000 ms each; the signed 32-bit limit is 2,147,483,647, so a narrower field
// anywhere on the way would spoil the value.
constexpr int64_t kThirtyDays = 2592000000;  // milliseconds; beyond 32 bits

// The second policy has no timestamps, and the total of 2 is what later appears as
// Pagination->TotalCount.
const fakezve::Reply ttlPolicyList = fakezve::ListDocument(
    {fakezve::Resource("organization-token-ttl-policies", "ttl-1",
                       {{"token-type", "audit-trails"},
                        {"max-ttl-ms", kThirtyDays},
                        {"created-at", "2024-05-01T10:00:00Z"},
                        {"updated-at", "2024-06-01T08:30:00Z"}}),
     fakezve::Resource("organization-token-ttl-policies", "ttl-2", {{"token-type", "team"}, {"max-ttl-ms", 3600000}})},
    {.total = 2});

TEST_F(TTLPoliciesTest, TheWholeListIsSentInOrderAndTheAnswersItemsReturned) {
  zve::OrganizationTokenTTLPolicies& policies = *zc->OrganizationTokenTTLPolicies;
  zve::OrganizationTokenTTLPolicyUpdateOptions two;
  // The request names team first while the canned answer starts with audit-trails, so the checks
  // on updated can pass only if the result comes from the answer and is not an echo of the
  // request. The zero shows that an unset-looking limit is still written.
  two.Policies = {{.TokenType = zve::TokenType("team"), .MaxTTLMs = kThirtyDays},
                  {.TokenType = zve::TokenType("audit-trails"), .MaxTTLMs = 0}};
  zve::OrganizationTokenTTLPolicyListOptions paged;
  paged.PageSize = 10;
  std::vector<std::shared_ptr<zve::OrganizationTokenTTLPolicy>> updated;
  zve::OrganizationTokenTTLPolicyList listed;
  // keep stores a call's value in the variable it points to and passes the error on to the row, so
  // the records can be examined once RunRows returns.
  RunRows({
      {"Update with two policies: both keys of each, a zero kept",
       [&] { return keep(&updated)(policies.Update({}, "org", two)); }, "PATCH", "organizations/org/token-ttl-policies",
       R"({"data":{"type":"organization-token-ttl-policies","attributes":{"token-ttl-policies":[)"
       R"({"token-type":"team","max-ttl-ms":2592000000},{"token-type":"audit-trails","max-ttl-ms":0}]}}})",
       ttlPolicyList},
      {"List without options", [&] { return keep(&listed)(policies.List({}, "org", nullptr)); }, "GET",
       "organizations/org/token-ttl-policies", "", ttlPolicyList},
      {"List with a page size", [&] { return policies.List({}, "org", &paged).error(); }, "GET",
       "organizations/org/token-ttl-policies?page%5Bsize%5D=10", "", ttlPolicyList},
  });
  // The size is asserted first because the lines below index into the vector.
  ASSERT_EQ(updated.size(), 2u);
  EXPECT_EQ(updated[0]->ID, "ttl-1");
  EXPECT_EQ(updated[0]->TokenType, zve::TokenType("audit-trails"));
  EXPECT_EQ(updated[0]->MaxTTLMs, kThirtyDays);
  EXPECT_EQ(updated[0]->CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(updated[0]->UpdatedAt, moment::Time::Date(2024, 6, 1, 8, 30, 0, 0, 0));
  // One hour in milliseconds, from the second policy of the answer.
  EXPECT_EQ(updated[1]->MaxTTLMs, 3600000);
  ASSERT_EQ(listed.Items.size(), 2u);
  EXPECT_EQ(listed.Items[1]->TokenType, zve::TokenType("team"));
  ASSERT_NE(listed.Pagination, nullptr);
  EXPECT_EQ(listed.Pagination->TotalCount, 2);
}

TEST_F(TTLPoliciesTest, TheOrganizationIsCheckedBeforeThePolicies) {
  zve::OrganizationTokenTTLPolicies& policies = *zc->OrganizationTokenTTLPolicies;
  // The first row breaks both rules at once and expects the organization's error; the second has a
  // valid organization, so the empty list is reached and refused.
  RunRefusals({
      {"Update with a bad organization and no policies", [&] { return policies.Update({}, "a b", {}).error(); },
       "invalid value for organization"},
      {"Update without policies", [&] { return policies.Update({}, "org", {}).error(); }, "policies is required"},
      {"List", [&] { return policies.List({}, "", nullptr).error(); }, "invalid value for organization"},
  });
}

TEST_F(TTLPoliciesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::OrganizationTokenTTLPolicyUpdateOptions one;
  // One policy is needed here: an empty list would be refused locally and the error answer never
  // seen.
  one.Policies = {{.TokenType = zve::TokenType("team"), .MaxTTLMs = 1}};
  RunErrorAnswers({{"Update", [&] { return zc->OrganizationTokenTTLPolicies->Update({}, "org", one).error(); },
                    "PATCH /api/v2/organizations/org/token-ttl-policies"}});
}

}  // namespace
