/*
 * Exercises the organization service against a fake server, from requests through refusals to
 * decoded answers. Most of the detail concerns data retention policies, which exist in an older
 * form and in a newer choice between kinds; the tests fix when each form is filled and which calls
 * are needed to read it. A long sample answer covers the mapping of attributes and relations to
 * members. Replies are registered per method and path, and a later one for the same route takes
 * the place of the earlier one.
 */
#include <gmock/gmock.h>

#include "lib/zve/agent_pool.h"
#include "lib/zve/organization.h"
#include "lib/zve/run.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::doc;
using zve::testutil::keep;
using OrganizationsTest = zve::testutil::SecretServiceTest;

// The resource's id is what ends up in Name, so every answer built from this reads as the
// organization "acme", whatever name the request used.
const fakezve::Reply orgDoc = fakezve::Document(fakezve::Resource("organizations", "acme", {{"email", "a@b.c"}}));
// Shared by the read, set and delete calls for the policy; they differ in the HTTP method and the
// body.
const std::string policyLink = "organizations/acme/relationships/data-retention-policy";

// An organization answer whose data-retention-policy relation names
// policy (a JSON resource identifier; empty: no relation), with included
// resources (a JSON list; empty: none).
fakezve::Reply orgWithPolicy(const std::string& policy, const std::string& included = "") {
  // The two closing braces end the policy relation and the relationships object. The leading comma
  // belongs to this piece, so leaving the piece out still gives valid JSON.
  const std::string rel =
      policy.empty() ? "" : R"(,"relationships":{"data-retention-policy":{"data":)" + policy + "}}";
  const std::string inc = included.empty() ? "" : R"(,"included":)" + included;
  return doc(R"({"data":{"type":"organizations","id":"acme","attributes":{"email":"a@b.c"})" + rel + "}" + inc + "}");
}

const std::string olderRef = R"({"type":"data-retention-policy-delete-olders","id":"drp-1"})";
// The full record behind olderRef. Its type and id must equal those of the reference, as that pair
// links a relation to an included resource in JSON:API.
const std::string olderIncluded =
    R"([{"type":"data-retention-policy-delete-olders","id":"drp-1","attributes":{"delete-older-than-n-days":30}}])";
const std::string dontRef = R"({"type":"data-retention-policy-dont-deletes","id":"drp-2"})";

// A table of calls with the request each must send and the reply it gets. Rows that wrap their
// call in keep store the decoded answer in one of the locals below, for the checks after the
// table.
TEST_F(OrganizationsTest, EveryOperationSendsItsRequest) {
  zve::Organizations& orgs = *zc->Organizations;
  const zve::OrganizationListOptions searched{{.PageNumber = 2}, "acme"};
  zve::Organization read;
  zve::Capacity capacity;
  zve::Entitlements entitlements;
  zve::RunQueue queue;
  // Starts out non-null on purpose: the check for nullptr after the table can then pass only if
  // the call really delivered an empty choice.
  std::shared_ptr<zve::DataRetentionPolicyChoice> choice = std::make_shared<zve::DataRetentionPolicyChoice>();
  zve::DataRetentionPolicy legacy;
  zve::DataRetentionPolicyDeleteOlder older;
  zve::DataRetentionPolicyDontDelete dont;
  RunRows({
      {"List with a search and a page", [&] { return orgs.List({}, &searched).error(); }, "GET",
       "organizations?page%5Bnumber%5D=2&q=acme", "", fakezve::ListDocument({}, {})},
      {"List without options: no query", [&] { return orgs.List({}, nullptr).error(); }, "GET", "organizations", "",
       fakezve::ListDocument({}, {})},
      {"Create with a name and an email only",
       [&] { return orgs.Create({}, {.Name = "acme", .Email = "a@b.c"}).error(); }, "POST", "organizations",
       R"({"data":{"type":"organizations","attributes":{"name":"acme","email":"a@b.c"}}})", orgDoc},
      {"Create with settings given false and zero",
       [&] {
         // Values given as 0 or false must be written, because given and absent are different
         // things here. The row above sets neither and expects neither key in its body.
         return orgs.Create({}, {.Name = "acme",
                                 .Email = "a@b.c",
                                 .SessionTimeout = 0,
                                 .CostEstimationEnabled = false,
                                 .RegistryMonorepoSupportEnabled = true})
             .error();
       },
       "POST", "organizations",
       R"({"data":{"type":"organizations","attributes":{"name":"acme","email":"a@b.c","session-timeout":0,)"
       R"("cost-estimation-enabled":false,"registry-monorepo-support-enabled":true}}})",
       orgDoc},
      {"Delete", [&] { return orgs.Delete({}, "ac?me"); }, "DELETE", "organizations/ac%3Fme"},
      {"DeleteDataRetentionPolicy", [&] { return orgs.DeleteDataRetentionPolicy({}, "acme"); }, "DELETE",
       policyLink},
      {"Read sends no query", [&] { return keep(&read)(orgs.Read({}, "a%b")); }, "GET", "organizations/a%25b", "",
       orgDoc},
      {"ReadWithOptions with two includes",
       [&] { return orgs.ReadWithOptions({}, "acme", {{zve::OrganizationIncludeOpt("a"), {"b"}}}).error(); },
       "GET", "organizations/acme?include=a%2Cb", "", orgDoc},
      {"ReadWithOptions with none", [&] { return orgs.ReadWithOptions({}, "acme", {}).error(); }, "GET",
       "organizations/acme", "", orgDoc},
      {"ReadCapacity", [&] { return keep(&capacity)(orgs.ReadCapacity({}, "acme")); }, "GET",
       "organizations/acme/capacity", "",
       fakezve::Document(fakezve::Resource("organization-capacity", "acme", {{"pending", 3}, {"running", 1}}))},
      {"ReadEntitlements", [&] { return keep(&entitlements)(orgs.ReadEntitlements({}, "acme")); }, "GET",
       "organizations/acme/entitlement-set", "",
       fakezve::Document(fakezve::Resource("entitlement-sets", "org-acme",
                                           {{"agents", true}, {"sso", true}, {"trelvin-templates-and-addons", true}}))},
      {"ReadRunQueue with a page size",
       [&] { return keep(&queue)(orgs.ReadRunQueue({}, "acme", {{.PageSize = 50}})); }, "GET",
       "organizations/acme/runs/queue?page%5Bsize%5D=50", "",
       fakezve::ListDocument({fakezve::Resource("runs", "run-1", {{"status", "planning"}})},
                             {.current = 1, .pages = 2, .total = 2})},
      {"ReadDataRetentionPolicy", [&] { return keep(&legacy)(orgs.ReadDataRetentionPolicy({}, "acme")); }, "GET",
       policyLink, "",
       fakezve::Document(fakezve::Resource("data-retention-policies", "drp-0", {{"delete-older-than-n-days", 9}}))},
      {"ReadDataRetentionPolicyChoice without a policy reads the organization only",
       [&] { return keep(&choice)(orgs.ReadDataRetentionPolicyChoice({}, "acme")); }, "GET", "organizations/acme",
       "", orgDoc},
      {"SetDataRetentionPolicy",
       [&] { return keep(&legacy)(orgs.SetDataRetentionPolicy({}, "acme", {.DeleteOlderThanNDays = 7})); }, "PATCH",
       policyLink, R"({"data":{"type":"data-retention-policies","attributes":{"delete-older-than-n-days":7}}})",
       fakezve::Document(fakezve::Resource("data-retention-policies", "drp-0", {{"delete-older-than-n-days", 7}}))},
      {"SetDataRetentionPolicyDeleteOlder",
       [&] { return keep(&older)(orgs.SetDataRetentionPolicyDeleteOlder({}, "acme", {.DeleteOlderThanNDays = 30})); },
       "POST", policyLink,
       R"({"data":{"type":"data-retention-policy-delete-olders","attributes":{"delete-older-than-n-days":30}}})",
       fakezve::Document(
           fakezve::Resource("data-retention-policy-delete-olders", "drp-1", {{"delete-older-than-n-days", 30}}))},
      {"SetDataRetentionPolicyDontDelete: no attributes",
       [&] { return keep(&dont)(orgs.SetDataRetentionPolicyDontDelete({}, "acme", {})); }, "POST", policyLink,
       R"({"data":{"type":"data-retention-policy-dont-deletes"}})",
       fakezve::Document(fakezve::Resource("data-retention-policy-dont-deletes", "drp-2"))},
      {"Update with nothing set: no attributes", [&] { return orgs.Update({}, "acme", {}).error(); }, "PATCH",
       "organizations/acme", R"({"data":{"type":"organizations"}})", orgDoc},
      {"Update of a name, an email given empty and the default pool",
       [&] {
         // An update accepts an empty email and sends it as "", although Create refuses one. The
         // pool has just its ID and goes out as a relation, apart from the attributes.
         return orgs.Update({}, "acme",
                            {.Name = "acme2",
                             .Email = "",
                             .DefaultAgentPool = zve::testutil::withID<zve::AgentPool>("apool-1"),
                             .UserTokensEnabled = false})
             .error();
       },
       "PATCH", "organizations/acme",
       R"({"data":{"type":"organizations","attributes":{"name":"acme2","email":"","user-tokens-enabled":false},)"
       R"("relationships":{"default-agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}}}}})",
       orgDoc},
  });
  // The request asked for "a%b", but Name is "acme": it is taken from the answer, not from the
  // argument.
  EXPECT_EQ(read.Name, "acme");
  EXPECT_EQ(read.Email, "a@b.c");
  // The capacity record's id is decoded into Organization.
  EXPECT_EQ(capacity.Organization, "acme");
  EXPECT_EQ(capacity.Pending, 3);
  EXPECT_EQ(capacity.Running, 1);
  EXPECT_EQ(entitlements.ID, "org-acme");
  EXPECT_TRUE(entitlements.Agents);
  EXPECT_TRUE(entitlements.SSO);
  EXPECT_TRUE(entitlements.TrelvinTemplatesAndAddons);
  // The reply has no such attribute, so the member keeps its default of false.
  EXPECT_FALSE(entitlements.Teams);
  ASSERT_EQ(queue.Items.size(), 1u);
  EXPECT_EQ(queue.Items[0]->ID, "run-1");
  EXPECT_EQ(queue.Items[0]->Status, zve::RunStatus("planning"));
  ASSERT_NE(queue.Pagination, nullptr);
  // Two runs are counted in total while the page carries one, so this number has to come from the
  // paging data.
  EXPECT_EQ(queue.Pagination->TotalCount, 2);
  // The organization answered without a policy relation, so the choice is null and the call still
  // succeeds. That row also expects no request to the policy link.
  EXPECT_EQ(choice, nullptr);
  EXPECT_EQ(dont.ID, "drp-2");
}

// Two parts: the rules for Create's name and email, then one table that puts bad organization
// names through the operations that take a name.
TEST_F(OrganizationsTest, ChecksRunInOrderAndSendNothing) {
  zve::Organizations& orgs = *zc->Organizations;
  using Create = zve::OrganizationCreateOptions;
  // A missing and an empty name share one message. The name is judged completely before the email
  // is looked at: "ac me" without an email gives "invalid value for name", not "email is
  // required".
  RunRefusals({
      {"Create without a name", [&] { return orgs.Create({}, Create{.Email = "a@b.c"}).error(); },
       "name is required"},
      {"Create with an empty name, before the missing email", [&] { return orgs.Create({}, Create{.Name = ""}).error(); },
       "name is required"},
      {"Create with a name holding a space", [&] { return orgs.Create({}, Create{.Name = "ac me"}).error(); },
       "invalid value for name"},
      {"Create with a name holding a slash",
       [&] { return orgs.Create({}, Create{.Name = "a/b", .Email = "a@b.c"}).error(); }, "invalid value for name"},
      {"Create named \".\"", [&] { return orgs.Create({}, Create{.Name = ".", .Email = "a@b.c"}).error(); },
       "invalid value for name"},
      {"Create named \"..\"", [&] { return orgs.Create({}, Create{.Name = "..", .Email = "a@b.c"}).error(); },
       "invalid value for name"},
      {"Create without an email", [&] { return orgs.Create({}, Create{.Name = "acme"}).error(); },
       "email is required"},
      {"Create with an empty email", [&] { return orgs.Create({}, Create{.Name = "acme", .Email = ""}).error(); },
       "email is required"},
  });

  using Call = std::function<errors::Error(const std::string&)>;
  // The operations return results of different types; taking the error out of each lets them all
  // fit the one Call signature. The two Delete calls already return a plain error and do not need
  // it.
  auto errOf = [](auto r) { return r.error(); };
  // Options are left empty throughout, so the organization name is the fault that each call has to
  // report. An operation added to the service needs its own entry here to be covered.
  const std::vector<std::pair<std::string, Call>> byName = {
      {"Delete", [&](auto& n) { return orgs.Delete({}, n); }},
      {"DeleteDataRetentionPolicy", [&](auto& n) { return orgs.DeleteDataRetentionPolicy({}, n); }},
      {"Read", [&](auto& n) { return errOf(orgs.Read({}, n)); }},
      {"ReadCapacity", [&](auto& n) { return errOf(orgs.ReadCapacity({}, n)); }},
      {"ReadDataRetentionPolicy", [&](auto& n) { return errOf(orgs.ReadDataRetentionPolicy({}, n)); }},
      {"ReadDataRetentionPolicyChoice", [&](auto& n) { return errOf(orgs.ReadDataRetentionPolicyChoice({}, n)); }},
      {"ReadEntitlements", [&](auto& n) { return errOf(orgs.ReadEntitlements({}, n)); }},
      {"ReadRunQueue", [&](auto& n) { return errOf(orgs.ReadRunQueue({}, n, {})); }},
      {"ReadWithOptions", [&](auto& n) { return errOf(orgs.ReadWithOptions({}, n, {})); }},
      {"SetDataRetentionPolicy", [&](auto& n) { return errOf(orgs.SetDataRetentionPolicy({}, n, {})); }},
      {"SetDataRetentionPolicyDeleteOlder",
       [&](auto& n) { return errOf(orgs.SetDataRetentionPolicyDeleteOlder({}, n, {})); }},
      {"SetDataRetentionPolicyDontDelete",
       [&](auto& n) { return errOf(orgs.SetDataRetentionPolicyDontDelete({}, n, {})); }},
      {"Update", [&](auto& n) { return errOf(orgs.Update({}, n, {})); }},
  };
  for (const auto& [what, call] : byName) {
    // Covers an empty name, a slash, a space and the path step "..". With 13 operations this makes
    // 52 calls. The loop variable is a std::string because Call takes one by reference.
    for (const std::string bad : {"", "a/b", "a b", ".."}) {
      // The label joins operation and name, for example: Read of "a/b". Without it a failure
      // inside the two loops could not be placed.
      expectRefused(what + " of \"" + bad + "\"", call(bad), "invalid value for organization");
    }
  }
}

// Read also presents a delete-older policy in the older member DataRetentionPolicy, whereas Update
// leaves that member null for the same answer. The second half covers reading the choice itself,
// which takes a further request.
TEST_F(OrganizationsTest, ReadFillsTheOlderPolicyFormAndUpdateNever) {
  // One organization answer and the older form that Read should derive from it.
  struct Row {
    std::string what;
    fakezve::Reply answer;
    std::string id;  // of the older form; empty: none
    // Compared only when id is set; the rows without an older form carry 0 as filler.
    int days;
  };
  // Just the first row has an older form, drp-1 with 30 days. A dont-deletes policy has no number
  // of days to show there, so it gives null exactly as no policy does.
  const Row rows[] = {
      {"a delete-olders policy of 30 days", orgWithPolicy(olderRef, olderIncluded), "drp-1", 30},
      {"a dont-deletes policy", orgWithPolicy(dontRef), "", 0},
      {"no policy", orgWithPolicy(""), "", 0},
  };
  for (const Row& row : rows) {
    answer("GET /api/v2/organizations/acme", row.answer);
    // Update gets the very same reply as Read, so any difference between the two records arises in
    // the client and not in the data.
    answer("PATCH /api/v2/organizations/acme", row.answer);
    auto read = zc->Organizations->Read({}, "acme");
    // Stops the whole test, not just this row, since the lines below dereference the result.
    ASSERT_TRUE(read.ok()) << row.what << ": " << read.error().Text();
    if (row.id.empty()) {
      EXPECT_EQ(read->DataRetentionPolicy, nullptr) << row.what;
    } else {
      ASSERT_NE(read->DataRetentionPolicy, nullptr) << row.what;
      EXPECT_EQ(read->DataRetentionPolicy->ID, row.id) << row.what;
      EXPECT_EQ(read->DataRetentionPolicy->DeleteOlderThanNDays, row.days) << row.what;
    }
    auto updated = zc->Organizations->Update({}, "acme", {});
    ASSERT_TRUE(updated.ok()) << row.what << ": " << updated.error().Text();
    EXPECT_EQ(updated->DataRetentionPolicy, nullptr) << row.what;
    // The choice itself is decoded on both.
    EXPECT_EQ(updated->DataRetentionPolicyChoice != nullptr, read->DataRetentionPolicyChoice != nullptr) << row.what;
  }
  // The rows above sent six requests, a read and an update for each of three. They are dropped so
  // that the count further down covers the choice alone.
  svc->ClearRequests();

  // With a policy the choice is read from the link, as the kind named.
  answer("GET /api/v2/organizations/acme", orgWithPolicy(olderRef, olderIncluded));
  // The link answers 31 days while the resource included with the organization says 30. The
  // differing numbers reveal which of the two answers the choice was decoded from.
  answer("GET /api/v2/" + policyLink,
         fakezve::Document(
             fakezve::Resource("data-retention-policy-delete-olders", "drp-1", {{"delete-older-than-n-days", 31}})));
  auto choice = zc->Organizations->ReadDataRetentionPolicyChoice({}, "acme");
  ASSERT_TRUE(choice.ok()) << choice.error().Text();
  // The result holds a shared pointer, so a successful call can still deliver null; both levels
  // are checked before the days are read.
  ASSERT_NE(*choice, nullptr);
  ASSERT_NE((*choice)->DataRetentionPolicyDeleteOlder, nullptr);
  EXPECT_EQ((*choice)->DataRetentionPolicyDeleteOlder->DeleteOlderThanNDays, 31);
  // One request for the organization, which tells whether there is a policy, and one for the
  // policy link.
  EXPECT_EQ(svc->Requests().size(), 2u);

  // The older read cannot show the newer kind.
  auto legacy = zc->Organizations->ReadDataRetentionPolicy({}, "acme");
  // The link still answers with the delete-olders record set above. The older call does not pass
  // off the newer kind as its own but returns an error that names the call to use. Should it
  // succeed, "<ok>" appears in the failure output in place of an error text.
  EXPECT_EQ(legacy.ok() ? "<ok>" : legacy.error().Text(),
            "error reading deprecated DataRetentionPolicy, use ReadDataRetentionPolicyChoice instead");
}

// Decodes one large answer and compares a wide selection of members, so a wrong key in the record
// description shows up as a default value where a set one is expected.
TEST_F(OrganizationsTest, GoldenOrganizationAnswer) {
  // The adjacent literals join into a single JSON text. Flags are mostly true here because a false
  // one could not be told from a member that was not decoded.
  const std::string golden =
      R"({"data":{"type":"organizations","id":"acme","attributes":{)"
      R"("assessments-enforced":true,"collaborator-auth-policy":"two_factor_mandatory",)"
      R"("cost-estimation-enabled":true,"created-at":"2026-01-02T03:04:05Z","default-execution-mode":"agent",)"
      R"("email":"a@b.c","external-id":"org-1","is-unified":true,"owners-team-saml-role-id":"owners",)"
      R"("permissions":{"can-create-team":true,"can-update-pellix":true,"can-create-project":true},)"
      R"("saml-enabled":true,"stacks-enabled":true,"session-remember":20160,"session-timeout":20160,)"
      R"("trial-expires-at":"2027-01-01T00:00:00Z","two-factor-conformant":true,)"
      R"("send-passing-statuses-for-untriggered-speculative-plans":true,"remaining-testable-count":5,)"
      R"("speculative-plan-management-enabled":true,"enforce-hyok":true,"max-ttl-enabled":true,)"
      R"("aggregated-commit-status-enabled":true,"allow-force-delete-workspaces":true},)"
      R"("relationships":{"default-project":{"data":{"type":"projects","id":"prj-1"}},)"
      R"("default-agent-pool":{"data":{"type":"agent-pools","id":"apool-1"}},)"
      R"("primary-hyok-configuration":{"data":{"type":"hyok-configurations","id":"hyokc-1"}}}}})";
  answer("GET /api/v2/organizations/acme", doc(golden));
  auto o = zc->Organizations->Read({}, "acme");
  ASSERT_TRUE(o.ok()) << o.error().Text();
  EXPECT_EQ(o->Name, "acme");
  EXPECT_TRUE(o->AssessmentsEnforced);
  EXPECT_EQ(o->CollaboratorAuthPolicy, zve::AuthPolicyType("two_factor_mandatory"));
  // Times arrive as text: "2026-01-02T03:04:05Z" has to become 03:04:05 on 2 January 2026.
  EXPECT_EQ(o->CreatedAt, moment::Time::Date(2026, 1, 2, 3, 4, 5, 0, 0));
  EXPECT_EQ(o->DefaultExecutionMode, "agent");
  EXPECT_EQ(o->ExternalID, "org-1");
  EXPECT_TRUE(o->IsUnified);
  EXPECT_EQ(o->OwnersTeamSAMLRoleID, "owners");
  ASSERT_NE(o->Permissions, nullptr);
  EXPECT_TRUE(o->Permissions->CanCreateTeam);
  EXPECT_TRUE(o->Permissions->CanUpdatePellix);
  EXPECT_TRUE(o->Permissions->CanCreateProject);
  // can-destroy is not among the permissions sent, so it stays false while its neighbours are
  // true.
  EXPECT_FALSE(o->Permissions->CanDestroy);
  EXPECT_EQ(o->SessionRemember, 20160);
  EXPECT_EQ(o->TrialExpiresAt, moment::Time::Date(2027, 1, 1, 0, 0, 0, 0, 0));
  EXPECT_TRUE(o->SendPassingStatusesForUntriggeredSpeculativePlans);
  EXPECT_EQ(o->RemainingTestableCount, 5);
  EXPECT_TRUE(o->EnforceHYOK);
  EXPECT_TRUE(o->AggregatedCommitStatusEnabled);
  EXPECT_TRUE(o->AllowForceDeleteWorkspaces);
  // Not sent: absent, not false.
  EXPECT_EQ(o->UserTokensEnabled, std::nullopt);
  // The answer includes none of these three resources, so the pointers must be filled from the
  // type and id in the relation alone.
  ASSERT_NE(o->DefaultProject, nullptr);
  ASSERT_NE(o->DefaultAgentPool, nullptr);
  ASSERT_NE(o->PrimaryHYOKConfiguration, nullptr);

  // The counterpart to the missing key above: an explicit false must arrive as an optional that
  // holds false, not as an empty one.
  answer("GET /api/v2/organizations/acme",
         fakezve::Document(fakezve::Resource("organizations", "acme", {{"user-tokens-enabled", false}})));
  auto withTokens = zc->Organizations->Read({}, "acme");
  ASSERT_TRUE(withTokens.ok()) << withTokens.error().Text();
  EXPECT_EQ(withTokens->UserTokensEnabled, std::optional<bool>(false));
}

// Takes one call that returns a result and one that returns a bare error, so both ways of handing
// back a failure are covered.
TEST_F(OrganizationsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"Read", [&] { return zc->Organizations->Read({}, "acme").error(); }, "GET /api/v2/organizations/acme"},
      {"Delete", [&] { return zc->Organizations->Delete({}, "acme"); }, "DELETE /api/v2/organizations/acme", false},
  });
}

}  // namespace
