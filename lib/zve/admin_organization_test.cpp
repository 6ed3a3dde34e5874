/*
 * Tests the administration services for organizations, workspaces and users against canned
 * replies. Tables of calls cover three things: the exact request each operation sends, the
 * identifiers refused before sending, and the errors that failing answers turn into. Separate
 * tests decode fuller documents and check the records field by field, including relations. The
 * tests share the fixture's client and the small reply documents defined first, which hold just
 * enough for a call to decode its answer.
 */
#include <gmock/gmock.h>

#include "lib/zve/admin_organization.h"
#include "lib/zve/admin_user.h"
#include "lib/zve/admin_workspace.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using AdminOrganizationsTest = zve::testutil::SecretServiceTest;

// These replies carry little beyond a type and an identifier, because the request tables look at
// what is sent. Their types matter too: the last test serves them on the wrong paths to provoke a
// type mismatch.
const fakezve::Reply adminOrgDoc = fakezve::Document(fakezve::Resource("organizations", "acme"));
const fakezve::Reply adminOrgList = fakezve::ListDocument({fakezve::Resource("organizations", "acme")}, {.total = 1});
const fakezve::Reply adminWorkspaceDoc = fakezve::Document(fakezve::Resource("workspaces", "ws-1", {{"name", "web"}}));
const fakezve::Reply adminUserDoc = fakezve::Document(fakezve::Resource("users", "user-1", {{"username", "ana"}}));

// A row gives a label, the call, then the expected method, path with query, body and, where the
// call decodes an answer, the reply to serve. Calls that return a record are reduced to their
// error, so every row's call yields the same type.
TEST_F(AdminOrganizationsTest, EveryOperationSendsItsRequest) {
  zve::AdminOrganizations& orgs = *zc->Admin.Organizations;
  // The empty braces fill the ListOptions base, so no page key may appear in the query. The space
  // in "a b" shows the encoding: it must arrive as q=a+b.
  const zve::AdminOrganizationListOptions search{{}, "a b", {"owners"}};
  // The inner braces set the base's paging fields. The two numbers differ, so swapped keys would
  // show up in the expected query.
  const zve::AdminOrganizationListModuleConsumersOptions page{{.PageNumber = 2, .PageSize = 5}};
  // One optional is set and the sudo flag is false, so apply-timeout must be the only attribute in
  // the body.
  const zve::AdminOrganizationUpdateOptions sudoOff{.ApplyTimeout = "2h", .ZorvathWorkerSudoEnabled = false};
  // IsDisabled and WorkspaceLimit are set to false and 0. Being optionals that hold a value, they
  // must still be sent, which tells "set to zero" from "not given".
  const zve::AdminOrganizationUpdateOptions sudoOn{.IsDisabled = false, .ZorvathWorkerSudoEnabled = true,
                                                   .WorkspaceLimit = 0};
  RunRows({
      {"Delete", [&] { return orgs.Delete({}, "acme"); }, "DELETE", "admin/organizations/acme"},
      {"List without options", [&] { return orgs.List({}, nullptr).error(); }, "GET", "admin/organizations", "",
       adminOrgList},
      {"List: the query and the include in key order", [&] { return orgs.List({}, &search).error(); }, "GET",
       "admin/organizations?include=owners&q=a+b", "", adminOrgList},
      {"ListModuleConsumers sends both page keys", [&] { return orgs.ListModuleConsumers({}, "acme", &page).error(); },
       "GET", "admin/organizations/acme/relationships/module-consumers?page%5Bnumber%5D=2&page%5Bsize%5D=5", "",
       adminOrgList},
      {"ListModuleConsumers without options", [&] { return orgs.ListModuleConsumers({}, "acme", nullptr).error(); },
       "GET", "admin/organizations/acme/relationships/module-consumers", "", adminOrgList},
      {"Read", [&] { return orgs.Read({}, "acme").error(); }, "GET", "admin/organizations/acme", "", adminOrgDoc},
      {"Update with sudo off: the flag is left out, the document has no type",
       [&] { return orgs.Update({}, "acme", sudoOff).error(); }, "PATCH", "admin/organizations/acme",
       R"({"data":{"type":"","attributes":{"apply-timeout":"2h"}}})", adminOrgDoc},
      {"Update with sudo on and given zero values", [&] { return orgs.Update({}, "acme", sudoOn).error(); }, "PATCH",
       "admin/organizations/acme",
       R"({"data":{"type":"","attributes":{"is-disabled":false,"zorvath-worker-sudo-enabled":true,)"
       R"("workspace-limit":0}}})",
       adminOrgDoc},
      {"UpdateModuleConsumers in the given order",
       [&] { return orgs.UpdateModuleConsumers({}, "acme", {"b", "c"}); }, "PATCH",
       "admin/organizations/acme/relationships/module-consumers",
       R"({"data":[{"type":"organizations","id":"b"},{"type":"organizations","id":"c"}]})"},
      {"UpdateModuleConsumers with none", [&] { return orgs.UpdateModuleConsumers({}, "acme", {}); }, "PATCH",
       "admin/organizations/acme/relationships/module-consumers", R"({"data":[]})"},
  });
}

// Runs the workspace and user operations through the same table. The list rows fill every filter,
// so that each field is seen to reach its own query key.
TEST_F(AdminOrganizationsTest, WorkspacesAndUsersSendTheirRequests) {
  zve::AdminWorkspaces& workspaces = *zc->Admin.Workspaces;
  zve::AdminUsers& users = *zc->Admin.Users;
  // The values follow the order of the fields: base, query, includes, run status, sort. The two
  // includes become one key joined by an encoded comma, include=organization%2Ccurrent_run.
  const zve::AdminWorkspaceListOptions ws{{}, "web", {"organization", "current_run"}, "errored", "-name"};
  // The admin and suspended filters are strings, so "false" is a value like any other and is sent
  // as filter[suspended]=false. Setting the page size alone must add page[size] without
  // page[number].
  const zve::AdminUserListOptions us{{.PageSize = 10}, "ana", "true", "false", {"orgs"}};
  const fakezve::Reply userList = fakezve::ListDocument({fakezve::Resource("users", "user-1")}, {.total = 1});
  // Collects the users that the action calls return, since the table itself sees no more than
  // their errors.
  std::vector<zve::AdminUser> acted;
  // Stores the user on success and hands the error on to the table. The ok() test comes first
  // because a failed result has no user to copy.
  auto act = [&](errors::Result<zve::AdminUser> r) {
    if (r.ok()) acted.push_back(*r);
    return r.error();
  };
  RunRows({
      {"workspaces: Delete", [&] { return workspaces.Delete({}, "ws-1"); }, "DELETE", "admin/workspaces/ws-1"},
      {"workspaces: List with every key", [&] { return workspaces.List({}, &ws).error(); }, "GET",
       "admin/workspaces?filter%5Bcurrent_run%5D%5Bstatus%5D=errored&include=organization%2Ccurrent_run&q=web&sort=-name",
       "", fakezve::ListDocument({}, {})},
      {"workspaces: Read", [&] { return workspaces.Read({}, "ws-1").error(); }, "GET", "admin/workspaces/ws-1", "",
       adminWorkspaceDoc},
      {"users: Delete", [&] { return users.Delete({}, "user-1"); }, "DELETE", "admin/users/user-1"},
      {"users: List with every key", [&] { return users.List({}, &us).error(); }, "GET",
       "admin/users?filter%5Badmin%5D=true&filter%5Bsuspended%5D=false&include=orgs&page%5Bsize%5D=10&q=ana", "",
       userList},
      {"users: List without options", [&] { return users.List({}, nullptr).error(); }, "GET", "admin/users", "",
       userList},
      {"users: Disable2FA", [&] { return act(users.Disable2FA({}, "user-1")); }, "POST",
       "admin/users/user-1/actions/disable_two_factor", "", adminUserDoc},
      {"users: GrantAdmin", [&] { return act(users.GrantAdmin({}, "user-1")); }, "POST",
       "admin/users/user-1/actions/grant_admin", "", adminUserDoc},
      {"users: RevokeAdmin", [&] { return act(users.RevokeAdmin({}, "user-1")); }, "POST",
       "admin/users/user-1/actions/revoke_admin", "", adminUserDoc},
      {"users: Suspend", [&] { return act(users.Suspend({}, "user-1")); }, "POST", "admin/users/user-1/actions/suspend",
       "", adminUserDoc},
      {"users: Unsuspend", [&] { return act(users.Unsuspend({}, "user-1")); }, "POST",
       "admin/users/user-1/actions/unsuspend", "", adminUserDoc},
  });
  // One user for each of the five actions: Disable2FA, GrantAdmin, RevokeAdmin, Suspend and
  // Unsuspend. A call that failed would have added none, so the count guards the loop below
  // against passing on an empty list.
  ASSERT_EQ(acted.size(), 5u);
  for (const zve::AdminUser& u : acted) EXPECT_EQ(u.Username, "ana");
}

// Each row passes an identifier that must be refused: empty, with a slash, a space or a tab, or
// one of the path steps "." and "..". Put into a path as they are, several of these would change
// which resource it names.
TEST_F(AdminOrganizationsTest, IdentifiersAreCheckedInOrderBeforeSending) {
  zve::AdminOrganizations& orgs = *zc->Admin.Organizations;
  zve::AdminUsers& users = *zc->Admin.Users;
  const std::string badOrg = "invalid value for organization";
  const std::string badUser = "invalid value for user";
  // For UpdateModuleConsumers the bad name is tried in each position: as the organization, as a
  // later consumer after a valid one, and as the sole consumer. All give the same message.
  RunRefusals({
      {"Delete", [&] { return orgs.Delete({}, ""); }, badOrg},
      {"ListModuleConsumers", [&] { return orgs.ListModuleConsumers({}, "a/b", nullptr).error(); }, badOrg},
      {"Read", [&] { return orgs.Read({}, "a b").error(); }, badOrg},
      {"Update", [&] { return orgs.Update({}, "..", {}).error(); }, badOrg},
      {"UpdateModuleConsumers: the organization", [&] { return orgs.UpdateModuleConsumers({}, "", {"b"}); }, badOrg},
      {"UpdateModuleConsumers: an empty consumer after a good one",
       [&] { return orgs.UpdateModuleConsumers({}, "acme", {"b", ""}); }, badOrg},
      {"UpdateModuleConsumers: a consumer with a slash",
       [&] { return orgs.UpdateModuleConsumers({}, "acme", {"b/c"}); }, badOrg},
      {"workspaces: Read", [&] { return zc->Admin.Workspaces->Read({}, "a/b").error(); }, "invalid value for workspace"},
      {"workspaces: Delete", [&] { return zc->Admin.Workspaces->Delete({}, ""); }, "invalid value for workspace"},
      {"users: Delete", [&] { return users.Delete({}, "a b"); }, badUser},
      {"users: Disable2FA", [&] { return users.Disable2FA({}, "").error(); }, badUser},
      {"users: GrantAdmin", [&] { return users.GrantAdmin({}, "a/b").error(); }, badUser},
      {"users: RevokeAdmin", [&] { return users.RevokeAdmin({}, ".").error(); }, badUser},
      {"users: Suspend", [&] { return users.Suspend({}, "..").error(); }, badUser},
      {"users: Unsuspend", [&] { return users.Unsuspend({}, "a\tb").error(); }, badUser},
  });
}

// Decodes a full organization and checks that its resource identifier, "acme", ends up in Name, as
// there is no name attribute in the document.
TEST_F(AdminOrganizationsTest, AnOrganizationIsNamedByItsIdentifier) {
  // global-module-sharing is given as false and global-provider-sharing is left out, so the two
  // optionals must decode differently.
  json::Value org = fakezve::Resource("organizations", "acme",
                                      {{"access-beta-tools", true},
                                       {"external-id", "org-Xy12"},
                                       {"global-module-sharing", false},
                                       {"is-disabled", true},
                                       {"notification-email", "ops@acme.io"},
                                       {"sso-enabled", true},
                                       {"zorvath-build-worker-apply-timeout", "24h"},
                                       {"zorvath-build-worker-plan-timeout", "2h"},
                                       {"apply-timeout", "1h"},
                                       {"plan-timeout", "30m"},
                                       {"zorvath-worker-sudo-enabled", true},
                                       {"workspace-limit", 50}});
  org = fakezve::Relate(org, "owners", json::Value::Array{fakezve::Ref("users", "user-1")});
  // The relation holds just a reference to user-1; the user's attributes stand in the included
  // resources, the second argument here.
  answer("GET /api/v2/admin/organizations/acme",
         fakezve::Document(org, {fakezve::Resource("users", "user-1", {{"email", "ana@acme.io"}})}));
  auto got = zc->Admin.Organizations->Read({}, "acme");
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Name, "acme");
  EXPECT_TRUE(got->AccessBetaTools);
  EXPECT_EQ(got->ExternalID, "org-Xy12");
  // Compares the optional itself: an empty one does not equal false, so this passes only if the
  // false in the document was decoded.
  EXPECT_EQ(got->GlobalModuleSharing, false);
  EXPECT_EQ(got->GlobalProviderSharing, std::nullopt);
  EXPECT_TRUE(got->IsDisabled);
  EXPECT_EQ(got->NotificationEmail, "ops@acme.io");
  EXPECT_TRUE(got->SsoEnabled);
  EXPECT_EQ(got->ZorvathBuildWorkerApplyTimeout, "24h");
  EXPECT_EQ(got->ZorvathBuildWorkerPlanTimeout, "2h");
  EXPECT_EQ(got->ApplyTimeout, "1h");
  EXPECT_EQ(got->PlanTimeout, "30m");
  EXPECT_TRUE(got->ZorvathWorkerSudoEnabled);
  EXPECT_EQ(got->WorkspaceLimit, 50);
  // Stops the test here if the owner is missing, before Owners[0] is read.
  ASSERT_EQ(got->Owners.size(), 1u);
  EXPECT_EQ(got->Owners[0]->ID, "user-1");
  // The email appears only in the included resource, so this shows that the reference was joined
  // with it.
  EXPECT_EQ(got->Owners[0]->Email, "ana@acme.io");
}

// Decodes one workspace and one user, each with nested objects and relations. The workspace comes
// from a read, the user from the answer to an action.
TEST_F(AdminOrganizationsTest, AWorkspaceAndAUserDecodeWithTheirRelations) {
  json::Value ws = fakezve::Resource("workspaces", "ws-1",
                                     {{"name", "web"}, {"locked", true},
                                      {"vcs-repo", json::Value::Object{{"identifier", "acme/web"}}}});
  ws = fakezve::Relate(ws, "organization", fakezve::Ref("organizations", "acme"));
  ws = fakezve::Relate(ws, "current-run", fakezve::Ref("runs", "run-1"));
  // Only the run is included in full. The organization remains a bare reference, so its record can
  // be filled from the identifier alone.
  answer("GET /api/v2/admin/workspaces/ws-1",
         fakezve::Document(ws, {fakezve::Resource("runs", "run-1", {{"status", "planning"}})}));
  auto w = zc->Admin.Workspaces->Read({}, "ws-1");
  ASSERT_TRUE(w.ok()) << w.error().Text();
  EXPECT_EQ(w->Name, "web");
  EXPECT_TRUE(w->Locked);
  // The nested object and the relations are pointers, so each is asserted to be set before it is
  // followed.
  ASSERT_NE(w->VCSRepo, nullptr);
  EXPECT_EQ(w->VCSRepo->Identifier, "acme/web");
  ASSERT_NE(w->Organization, nullptr);
  // Name comes from the reference's identifier, because that is the organization's primary field.
  EXPECT_EQ(w->Organization->Name, "acme");
  ASSERT_NE(w->CurrentRun, nullptr);
  // The status is an attribute of the included run, so it is there only if the reference to run-1
  // was resolved.
  EXPECT_EQ(w->CurrentRun->Status, zve::RunPlanning);

  json::Value user = fakezve::Resource("users", "user-1",
                                       {{"email", "ana@acme.io"},
                                        {"username", "ana"},
                                        {"avatar-url", "https://zve.acme.io/a.png"},
                                        {"two-factor", json::Value::Object{{"enabled", true}, {"verified", true}}},
                                        {"is-admin", true},
                                        {"is-suspended", true},
                                        {"is-service-account", true}});
  // Two references with no included resources: each must still give an organization with its name,
  // in the order of the document, so "lab" is at index 1.
  user = fakezve::Relate(user, "organizations",
                         json::Value::Array{fakezve::Ref("organizations", "acme"), fakezve::Ref("organizations", "lab")});
  // Suspend answers with the user as it stands after the action, which is why is-suspended is true
  // in this document.
  answer("POST /api/v2/admin/users/user-1/actions/suspend", fakezve::Document(user));
  auto u = zc->Admin.Users->Suspend({}, "user-1");
  ASSERT_TRUE(u.ok()) << u.error().Text();
  EXPECT_EQ(u->Email, "ana@acme.io");
  EXPECT_EQ(u->Username, "ana");
  EXPECT_EQ(u->AvatarURL, "https://zve.acme.io/a.png");
  ASSERT_NE(u->TwoFactor, nullptr);
  EXPECT_TRUE(u->TwoFactor->Enabled && u->TwoFactor->Verified);
  EXPECT_TRUE(u->IsAdmin && u->IsSuspended && u->IsServiceAccount);
  ASSERT_EQ(u->Organizations.size(), 2u);
  EXPECT_EQ(u->Organizations[1]->Name, "lab");
}

// First checks how failing answers come back from a sample of calls of the three services, then
// how a well-formed answer of the wrong resource type is reported.
TEST_F(AdminOrganizationsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({
      {"organizations: Read", [&] { return zc->Admin.Organizations->Read({}, "acme").error(); },
       "GET /api/v2/admin/organizations/acme"},
      {"organizations: UpdateModuleConsumers",
       [&] { return zc->Admin.Organizations->UpdateModuleConsumers({}, "acme", {"b"}); },
       "PATCH /api/v2/admin/organizations/acme/relationships/module-consumers", false},
      {"workspaces: List", [&] { return zc->Admin.Workspaces->List({}, nullptr).error(); },
       "GET /api/v2/admin/workspaces"},
      {"users: GrantAdmin", [&] { return zc->Admin.Users->GrantAdmin({}, "user-1").error(); },
       "POST /api/v2/admin/users/user-1/actions/grant_admin"},
  });
  // An answer of another type is no record of the operation's.
  answer("GET /api/v2/admin/organizations/acme", adminWorkspaceDoc);
  // Continues the mismatch set up above: a workspace is asked for and an organization comes back,
  // and the same document answers the user action.
  answer("GET /api/v2/admin/workspaces/ws-1", adminOrgDoc);
  answer("POST /api/v2/admin/users/user-1/actions/grant_admin", adminOrgDoc);
  // The message names the received type first and the expected one second. The expected type comes
  // from the record's primary tag, here "organizations" on AdminOrganization's Name.
  EXPECT_EQ(zc->Admin.Organizations->Read({}, "acme").error().Text(),
            R"(Trying to Unmarshal an object of type "workspaces", but "organizations" does not match)");
  EXPECT_EQ(zc->Admin.Workspaces->Read({}, "ws-1").error().Text(),
            R"(Trying to Unmarshal an object of type "organizations", but "workspaces" does not match)");
  EXPECT_EQ(zc->Admin.Users->GrantAdmin({}, "user-1").error().Text(),
            R"(Trying to Unmarshal an object of type "organizations", but "users" does not match)");
}

}  // namespace
