/*
 * Drives the SCIM resource through the client against canned answers. The tests cover the requests
 * sent for tokens, groups and mappings, the refusals that send nothing, the decoding of answers,
 * the errors that come back, and the hiding of the token. They share the fixture's client zc and
 * its table of answers, and most hand rows to one of the fixture's runners. A row holds its call
 * as a lambda, so the call is made when the runner gets to it.
 */
#include <gmock/gmock.h>

#include "lib/zve/admin_setting.h"
#include "lib/zve/admin_setting_scim.h"
#include "lib/zve/admin_setting_scim_group.h"
#include "lib/zve/admin_setting_scim_group_mapping.h"
#include "lib/zve/admin_setting_scim_token.h"
#include "lib/zve/secret_test_util.h"

namespace {

using AdminSCIMTest = zve::testutil::SecretServiceTest;

// One answer serves the rows for Create, CreateWithOptions and Read, which look at the request and
// need only a reply that decodes as a token.
const fakezve::Reply scimTokenDoc =
    fakezve::Document(fakezve::Resource("authentication-tokens", "at-1", {{"description", "idp"}}));

// A row gives its name, the call, the method, the path with its query, the expected body and the
// reply. Rows for calls that read no answer stop early and leave the reply at its default.
TEST_F(AdminSCIMTest, EveryOperationSendsItsRequest) {
  zve::SCIMResource& scim = *zc->Admin.Settings->SCIM;
  // Midnight at offset 0, which the iso8601 tag turns into 2025-01-01T00:00:00Z in the expected
  // body.
  const zve::AdminSCIMTokenCreateOptions expiring{.Description = "idp",
                                                  .ExpiredAt = moment::Time::Date(2025, 1, 1, 0, 0, 0, 0, 0)};
  // The inner braces fill the ListOptions base and "ops" fills Query. The page size of 0 is left
  // out of the URL, so only the page number and the query appear, with the brackets escaped as %5B
  // and %5D.
  const zve::AdminSCIMGroupListOptions groups{{.PageNumber = 2, .PageSize = 0}, "ops"};
  // Nothing is set here, which passes the check for values below 0 and yields a path with no query
  // string.
  const zve::AdminSCIMGroupListOptions zeroPage{};
  const zve::AdminSCIMGroupMappingCreateOptions mapping{.SCIMGroupID = "scim-grp-1"};
  // False and not absent, to show that resuming still writes the flag.
  const zve::AdminSCIMGroupMappingUpdateOptions resume{.SCIMSyncPaused = false};
  const fakezve::Reply groupList = fakezve::ListDocument({fakezve::Resource("scim-groups", "g-1")}, {.total = 1});
  // The token bodies have an empty type because their options declare no primary field, while the
  // mapping bodies carry a type and no id.
  RunRows({
      {"tokens: Create sends the description and no expiry", [&] { return scim.Tokens->Create({}, "idp").error(); },
       "POST", "admin/scim-tokens", R"({"data":{"type":"","attributes":{"description":"idp"}}})", scimTokenDoc},
      {"tokens: CreateWithOptions with an expiry", [&] { return scim.Tokens->CreateWithOptions({}, expiring).error(); },
       "POST", "admin/scim-tokens",
       R"({"data":{"type":"","attributes":{"description":"idp","expired-at":"2025-01-01T00:00:00Z"}}})", scimTokenDoc},
      {"tokens: Delete goes to the general token path", [&] { return scim.Tokens->Delete({}, "at-1"); }, "DELETE",
       "authentication-tokens/at-1"},
      {"tokens: List", [&] { return scim.Tokens->List({}).error(); }, "GET", "admin/scim-tokens", "",
       fakezve::ListDocument({}, {})},
      {"tokens: Read under admin", [&] { return scim.Tokens->Read({}, "at-1").error(); }, "GET",
       "admin/scim-tokens/at-1", "", scimTokenDoc},
      {"groups: List without options", [&] { return scim.Groups->List({}, nullptr).error(); }, "GET",
       "admin/scim-groups", "", groupList},
      {"groups: List with a page and a query", [&] { return scim.Groups->List({}, &groups).error(); }, "GET",
       "admin/scim-groups?page%5Bnumber%5D=2&q=ops", "", groupList},
      {"groups: page zero passes", [&] { return scim.Groups->List({}, &zeroPage).error(); }, "GET",
       "admin/scim-groups", "", groupList},
      {"mappings: Create", [&] { return scim.SCIMGroupMappings->Create({}, "team-1", &mapping); }, "POST",
       "admin/teams/team-1/scim-group-mapping",
       R"({"data":{"type":"scim-group-mappings","attributes":{"scim-group-id":"scim-grp-1"}}})"},
      {"mappings: Update sends a false flag", [&] { return scim.SCIMGroupMappings->Update({}, "team-1", &resume); },
       "PATCH", "admin/teams/team-1/scim-group-mapping",
       R"({"data":{"type":"scim-group-mappings","attributes":{"scim-sync-paused":false}}})"},
      {"mappings: Delete", [&] { return scim.SCIMGroupMappings->Delete({}, "team-1"); }, "DELETE",
       "admin/teams/team-1/scim-group-mapping"},
  });
}

// Each row pairs a call with the exact error text it must return. Where a call has two faults, the
// row fixes which one is reported: team ID "a/b" with null options gives the team ID error and not
// the one about options.
TEST_F(AdminSCIMTest, ChecksRunInOrderAndSendNothing) {
  zve::SCIMResource& scim = *zc->Admin.Settings->SCIM;
  zve::AdminSCIMGroupMappings& mappings = *scim.SCIMGroupMappings;
  // Only the size is negative here, and only the number in badNumber, so each half of the page
  // check is tried alone.
  const zve::AdminSCIMGroupListOptions badSize{{.PageSize = -1}};
  const zve::AdminSCIMGroupListOptions badNumber{{.PageNumber = -1, .PageSize = 5}};
  // SCIMGroupID keeps its empty default, which must be refused just as the one with a slash is.
  const zve::AdminSCIMGroupMappingCreateOptions noGroup{};
  const zve::AdminSCIMGroupMappingCreateOptions slashGroup{.SCIMGroupID = "a/b"};
  const zve::AdminSCIMGroupMappingUpdateOptions noFlag{};
  const std::string badToken = "invalid value for token ID";
  const std::string badTeam = "invalid value for team ID";
  // The bad token and team IDs are a space inside, an empty string, a slash and two dots. Such an
  // ID would otherwise become part of the path, where a slash or two dots can change which
  // resource is addressed. The description is tried both empty and absent, and both give the same
  // message.
  RunRefusals({
      {"tokens: Read", [&] { return scim.Tokens->Read({}, "a b").error(); }, badToken},
      {"tokens: Delete", [&] { return scim.Tokens->Delete({}, ""); }, badToken},
      {"tokens: Create with an empty description", [&] { return scim.Tokens->Create({}, "").error(); },
       "SCIM token description can't be blank"},
      {"tokens: CreateWithOptions without a description",
       [&] { return scim.Tokens->CreateWithOptions({}, {}).error(); }, "SCIM token description can't be blank"},
      {"groups: page size -1", [&] { return scim.Groups->List({}, &badSize).error(); },
       "invalid value for page size or number"},
      {"groups: page number -1", [&] { return scim.Groups->List({}, &badNumber).error(); },
       "invalid value for page size or number"},
      {"mappings: Create, a bad team ID before the missing options",
       [&] { return mappings.Create({}, "a/b", nullptr); }, badTeam},
      {"mappings: Create without options", [&] { return mappings.Create({}, "team-1", nullptr); },
       "Create Options are required to create a SCIM Group Mapping"},
      {"mappings: Create without a group ID", [&] { return mappings.Create({}, "team-1", &noGroup); },
       "invalid value for SCIM group ID"},
      {"mappings: Create with a group ID holding a slash", [&] { return mappings.Create({}, "team-1", &slashGroup); },
       "invalid value for SCIM group ID"},
      {"mappings: Update, a bad team ID before the missing options", [&] { return mappings.Update({}, "", nullptr); },
       badTeam},
      {"mappings: Update without options", [&] { return mappings.Update({}, "team-1", nullptr); },
       "Update Options are required to update SCIM Group Mapping"},
      {"mappings: Update without the flag", [&] { return mappings.Update({}, "team-1", &noFlag); },
       "SCIM Sync can either be paused or unpaused, can not be nil"},
      {"mappings: Delete", [&] { return mappings.Delete({}, ".."); }, badTeam},
  });
}

// Each answer is set before the call that needs it. The ASSERT lines stop the test before a failed
// result, a short list or a null pointer is read.
TEST_F(AdminSCIMTest, TheResourceDecodesSettingsTokensAndGroups) {
  zve::SCIMResource& scim = *zc->Admin.Settings->SCIM;
  // The key is the method and the full path, including the /api/v2 prefix that the expected paths
  // in the request rows leave out.
  answer("GET /api/v2/admin/scim-settings",
         fakezve::Document(fakezve::Resource("scim-settings", "scim",
                                             {{"enabled", true},
                                              {"paused", true},
                                              {"site-admin-group-scim-id", "grp-admins"},
                                              {"site-admin-group-display-name", "Admins"}})));
  // Read on the resource forwards to its SCIMSettings member, so this call and the later one on
  // the member meet the same answer.
  auto settings = scim.Read({});
  ASSERT_TRUE(settings.ok()) << settings.error().Text();
  EXPECT_TRUE(settings->Enabled && settings->Paused);
  EXPECT_EQ(settings->SiteAdminGroupSCIMID, "grp-admins");
  EXPECT_EQ(settings->SiteAdminGroupDisplayName, "Admins");
  // The same operations through the resource and its settings field.
  EXPECT_TRUE(scim.SCIMSettings->Read({}).ok());

  // A token list carries no paging metadata.
  json::Value doc = json::Value::MakeObject();
  // Built by hand with "data" as its only member. The first token has all three times and the
  // second only a description, so missing times must not make the listing fail.
  doc.set("data", json::Value::Array{
                      fakezve::Resource("authentication-tokens", "at-1",
                                        {{"created-at", "2024-05-01T10:00:00Z"},
                                         {"last-used-at", "2024-05-02T11:00:00Z"},
                                         {"expired-at", "2025-05-01T10:00:00Z"},
                                         {"description", "idp"}}),
                      fakezve::Resource("authentication-tokens", "at-2", {{"description", "spare"}}),
                  });
  answer("GET /api/v2/admin/scim-tokens", zve::testutil::doc(*json::Marshal(doc)));
  auto tokens = scim.Tokens->List({});
  ASSERT_TRUE(tokens.ok()) << tokens.error().Text();
  ASSERT_EQ(tokens->Items.size(), 2u);
  const zve::AdminSCIMToken& t = *tokens->Items[0];
  EXPECT_EQ(t.ID, "at-1");
  EXPECT_EQ(t.CreatedAt, moment::Time::Date(2024, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(t.LastUsedAt, moment::Time::Date(2024, 5, 2, 11, 0, 0, 0, 0));
  EXPECT_EQ(t.ExpiredAt, moment::Time::Date(2025, 5, 1, 10, 0, 0, 0, 0));
  EXPECT_EQ(t.Description, "idp");
  // The answer holds no token attribute, so the field keeps its empty default and decoding still
  // succeeds.
  EXPECT_EQ(t.Token, "");
  EXPECT_EQ(tokens->Items[1]->Description, "spare");

  answer("GET /api/v2/admin/scim-groups",
         fakezve::ListDocument({fakezve::Resource("scim-groups", "g-1", {{"name", "ops"}})}, {.total = 1}));
  auto groups = scim.Groups->List({}, nullptr);
  ASSERT_TRUE(groups.ok()) << groups.error().Text();
  ASSERT_EQ(groups->Items.size(), 1u);
  EXPECT_EQ(groups->Items[0]->Name, "ops");
  // Groups are paged, unlike tokens, so the total of 1 given to ListDocument must arrive in
  // TotalCount.
  ASSERT_NE(groups->Pagination, nullptr);
  EXPECT_EQ(groups->Pagination->TotalCount, 1);
}

// Takes one call from each of the four services, along with the route it uses. The trailing false
// stands on the two Deletes, which return a bare error and decode no answer.
TEST_F(AdminSCIMTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::SCIMResource& scim = *zc->Admin.Settings->SCIM;
  RunErrorAnswers({
      {"settings: Delete", [&] { return scim.Delete({}); }, "DELETE /api/v2/admin/scim-settings", false},
      {"tokens: Read", [&] { return scim.Tokens->Read({}, "at-1").error(); }, "GET /api/v2/admin/scim-tokens/at-1"},
      {"groups: List", [&] { return scim.Groups->List({}, nullptr).error(); }, "GET /api/v2/admin/scim-groups"},
      {"mappings: Delete", [&] { return scim.SCIMGroupMappings->Delete({}, "team-1"); },
       "DELETE /api/v2/admin/teams/team-1/scim-group-mapping", false},
  });
  // A well-formed answer can still fail: at-1 arrives here as a "scim-groups" resource, and
  // decoding compares that with the type in AdminSCIMToken's primary tag.
  answer("GET /api/v2/admin/scim-tokens/at-1", fakezve::Document(fakezve::Resource("scim-groups", "at-1")));
  EXPECT_EQ(scim.Tokens->Read({}, "at-1").error().Text(),
            R"(Trying to Unmarshal an object of type "scim-groups", but "authentication-tokens" does not match)");
}

// Covers Create and Read, the calls tried here with an answer that carries the secret. The caller
// must still get it from the Token field, while error texts and log lines must not show it.
TEST_F(AdminSCIMTest, TheTokenNeverShowsInAnErrorOrALogLine) {
  zve::AdminSCIMTokens& tokens = *zc->Admin.Settings->SCIM->Tokens;
  const std::string token = "zvscim-4b1f0e9d7c2a6e85";
  // Reduces a result to its Token text and passes an error through unchanged, so both rows can
  // return the same type.
  auto tokenOf = [](errors::Result<zve::AdminSCIMToken> r) -> errors::Result<std::string> {
    if (!r.ok()) return r.error();
    return r->Token;
  };
  // Each row names the route, the resource type, the attribute that holds the secret, and the
  // secret to look for.
  RunAnswerSecrets({
      {"Create", [&] { return tokenOf(tokens.Create({}, "idp")); }, "POST /api/v2/admin/scim-tokens",
       "authentication-tokens", "token", token},
      {"Read", [&] { return tokenOf(tokens.Read({}, "at-1")); }, "GET /api/v2/admin/scim-tokens/at-1",
       "authentication-tokens", "token", token},
  });
}

}  // namespace
