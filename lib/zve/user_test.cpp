/*
 * Checks the Users service against scripted answers: the request each operation sends, the record
 * decoded from an answer, and the errors that come back. The fixture supplies the client zc and
 * the table runners; a row pairs a call with the request it should produce.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/user.h"

namespace {

using zve::testutil::keep;
using UsersTest = zve::testutil::SecretServiceTest;

// Shared by the rows below, which need just enough of a user to show that the answer was decoded.
const fakezve::Reply userDoc = fakezve::Document(fakezve::Resource("users", "user-1", {{"username", "ana"}}));

TEST_F(UsersTest, EveryOperationSendsItsRequest) {
  zve::Users& users = *zc->Users;
  zve::User me;
  // A row holds a label, the call, the method, the path, the expected body and the answer to give.
  // Type is left empty in both updates, yet the body says "users", which comes from the record's
  // description.
  RunRows({
      {"ReadCurrent", [&] { return keep(&me)(users.ReadCurrent({})); }, "GET", "account/details", "", userDoc},
      {"UpdateCurrent with nothing set: no attributes", [&] { return users.UpdateCurrent({}, {}).error(); }, "PATCH",
       "account/update", R"({"data":{"type":"users"}})", userDoc},
      {"UpdateCurrent with both fields, the empty one too",
       [&] { return users.UpdateCurrent({}, {.Username = "ana", .Email = ""}).error(); }, "PATCH", "account/update",
       R"({"data":{"type":"users","attributes":{"username":"ana","email":""}}})", userDoc},
  });
  // Only the ReadCurrent row stores its record in me; the update rows keep just the error.
  EXPECT_EQ(me.ID, "user-1");
  EXPECT_EQ(me.Username, "ana");
}

TEST_F(UsersTest, AUserAnswerHoldsItsSettingsAndLeavesUnsentFlagsAbsent) {
  // One false among trues, "verified" in one group and "can-change-email" in the other, shows up a
  // field that is tied to a neighbour's attribute.
  const json::Value::Object common = {
      {"avatar-url", "https://zve.acme.io/a.png"},
      {"email", "ana@acme.io"},
      {"is-service-account", true},
      {"two-factor", json::Value::Object{{"enabled", true}, {"verified", false}}},
      {"unconfirmed-email", "new@acme.io"},
      {"username", "ana"},
      {"v2-only", true},
      {"permissions", json::Value::Object{{"can-create-organizations", true},
                                          {"can-change-email", false},
                                          {"can-change-username", true},
                                          {"can-manage-user-tokens", true},
                                          {"can-view2fa-settings", true},
                                          {"can-manage-qcp-account", true}}},
  };
  struct Case {
    std::string what;
    json::Value::Object flags;
    std::optional<bool> siteAdmin, admin, sso;
  };
  // The optionals are compared whole, so false and absent count as different: a flag decoded as
  // false when it was not sent fails the second case.
  const std::vector<Case> cases = {
      {"flags sent as false", {{"is-site-admin", false}, {"is-admin", false}, {"is-sso-login", true}}, false, false, true},
      {"flags not sent", {}, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy, so the flags of the first do not carry over into the
    // second.
    json::Value::Object attributes = common;
    for (const auto& f : c.flags) attributes.push_back(f);
    // The route is spelled with its /api/v2 prefix here, unlike the paths in the request rows
    // above.
    answer("GET /api/v2/account/details", fakezve::Document(fakezve::Resource("users", "user-1", attributes)));
    auto u = zc->Users->ReadCurrent({});
    ASSERT_TRUE(u.ok()) << c.what << ": " << u.error().Text();
    EXPECT_EQ(u->AvatarURL, "https://zve.acme.io/a.png") << c.what;
    EXPECT_EQ(u->Email, "ana@acme.io") << c.what;
    EXPECT_TRUE(u->IsServiceAccount) << c.what;
    // Stops the test before the null pointer would be followed; the same goes for Permissions
    // below.
    ASSERT_NE(u->TwoFactor, nullptr) << c.what;
    EXPECT_TRUE(u->TwoFactor->Enabled) << c.what;
    EXPECT_FALSE(u->TwoFactor->Verified) << c.what;
    EXPECT_EQ(u->UnconfirmedEmail, "new@acme.io") << c.what;
    EXPECT_TRUE(u->V2Only) << c.what;
    EXPECT_EQ(u->IsSiteAdmin, c.siteAdmin) << c.what;
    EXPECT_EQ(u->IsAdmin, c.admin) << c.what;
    EXPECT_EQ(u->IsSsoLogin, c.sso) << c.what;
    ASSERT_NE(u->Permissions, nullptr) << c.what;
    const zve::UserPermissions& p = *u->Permissions;
    EXPECT_TRUE(p.CanCreateOrganizations && !p.CanChangeEmail && p.CanChangeUsername && p.CanManageUserTokens &&
                p.CanView2FaSettings && p.CanManageQcpAccount)
        << c.what;
  }
}

TEST_F(UsersTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"UpdateCurrent", [&] { return zc->Users->UpdateCurrent({}, {.Username = "ana"}).error(); },
                    "PATCH /api/v2/account/update"}});
}

}  // namespace
