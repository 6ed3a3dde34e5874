/*
 * Runs the reserved tag key service against canned answers and compares the requests it sends. One
 * table covers successful calls, another the checks that stop a call before sending. Two further
 * tests cover the spelling of the time keys and the handling of an error answer.
 */
#include <gmock/gmock.h>

#include "lib/zve/reserved_tag_key.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using ReservedTagKeysTest = zve::testutil::SecretServiceTest;

// Overrides are disabled in this answer although the first Create row sends false, so a true in
// the result can only have come from the answer.
const fakezve::Reply keyDoc = fakezve::Document(fakezve::Resource(
    "reserved-tag-keys", "rtk-1", {{"key", "env"}, {"disable-overrides", true}, {"created_at", "2024-05-01T10:00:00Z"}}));

TEST_F(ReservedTagKeysTest, EveryOperationSendsItsRequest) {
  zve::ReservedTagKeys& keys = *zc->ReservedTagKeys;
  // The inner braces fill the ListOptions base. PageSize stays 0 and is left out, so the query
  // holds just the page number.
  const zve::ReservedTagKeyListOptions second{{.PageNumber = 2}};
  zve::ReservedTagKey created;
  // A row gives a name, the call, then the expected method, path and body, and the answer to
  // serve. Optional fields separate unset from empty: Update with {} sends only the type, while an
  // empty Key and a false are both written. "rtk?1" is a valid identifier, and its "?" is escaped
  // so that it cannot start a query.
  RunRows({
      {"Create with overrides allowed: false is sent",
       [&] { return keep(&created)(keys.Create({}, "org", {.Key = "env", .DisableOverrides = false})); }, "POST",
       "organizations/org/reserved-tag-keys",
       R"({"data":{"type":"reserved-tag-keys","attributes":{"key":"env","disable-overrides":false}}})", keyDoc},
      {"Create with the key only", [&] { return keys.Create({}, "org", {.Key = "env"}).error(); }, "POST",
       "organizations/org/reserved-tag-keys", R"({"data":{"type":"reserved-tag-keys","attributes":{"key":"env"}}})",
       keyDoc},
      {"Delete", [&] { return keys.Delete({}, "rtk?1"); }, "DELETE", "reserved-tag-keys/rtk%3F1"},
      {"List without options", [&] { return keys.List({}, "org", nullptr).error(); }, "GET",
       "organizations/org/reserved-tag-keys", "", fakezve::ListDocument({}, {})},
      {"List of page 2", [&] { return keys.List({}, "org", &second).error(); }, "GET",
       "organizations/org/reserved-tag-keys?page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"Update with nothing set", [&] { return keys.Update({}, "rtk-1", {}).error(); }, "PATCH",
       "reserved-tag-keys/rtk-1", R"({"data":{"type":"reserved-tag-keys"}})", keyDoc},
      {"Update of both", [&] { return keys.Update({}, "rtk-1", {.Key = "", .DisableOverrides = false}).error(); },
       "PATCH", "reserved-tag-keys/rtk-1",
       R"({"data":{"type":"reserved-tag-keys","attributes":{"key":"","disable-overrides":false}}})", keyDoc},
  });
  // created was filled by the first row through keep, so these checks must follow RunRows.
  EXPECT_EQ(created.ID, "rtk-1");
  EXPECT_EQ(created.Key, "env");
  EXPECT_TRUE(created.DisableOverrides);
}

TEST_F(ReservedTagKeysTest, ChecksRunInOrderAndSendNothing) {
  zve::ReservedTagKeys& keys = *zc->ReservedTagKeys;
  const std::string badID = "invalid value for reserved tag key ID";
  // The first row breaks two rules at once, an empty organization and a missing key, and expects
  // the organization's error; this pins the order of the checks.
  RunRefusals({
      {"Create: the organization first", [&] { return keys.Create({}, "", {}).error(); },
       "invalid value for organization"},
      {"Create without a key", [&] { return keys.Create({}, "org", {.DisableOverrides = true}).error(); },
       "key is required"},
      {"Delete", [&] { return keys.Delete({}, "a b"); }, badID},
      {"List", [&] { return keys.List({}, "a/b", nullptr).error(); }, "invalid value for organization"},
      {"Update", [&] { return keys.Update({}, "", {}).error(); }, badID},
  });
}

// The service writes these two times with underscores; the hyphenated keys
// of other resources fill nothing here.
TEST_F(ReservedTagKeysTest, TheTimesAreReadFromTheirUnderscoredKeys) {
  answer("PATCH /api/v2/reserved-tag-keys/rtk-1",
         fakezve::Document(fakezve::Resource("reserved-tag-keys", "rtk-1",
                                             {{"created_at", "2024-05-01T10:00:00Z"},
                                              {"updated_at", "2024-05-02T11:30:00Z"}})));
  auto k = zc->ReservedTagKeys->Update({}, "rtk-1", {});
  ASSERT_TRUE(k.ok()) << k.error().Text();
  EXPECT_EQ(k->CreatedAt.String(), "2024-05-01T10:00:00Z");
  EXPECT_EQ(k->UpdatedAt.String(), "2024-05-02T11:30:00Z");

  // The same route is answered anew, now with hyphenated keys. The call still succeeds, since
  // unknown attributes are no error, and both times stay zero.
  answer("PATCH /api/v2/reserved-tag-keys/rtk-1",
         fakezve::Document(fakezve::Resource("reserved-tag-keys", "rtk-1",
                                             {{"created-at", "2024-05-01T10:00:00Z"},
                                              {"updated-at", "2024-05-02T11:30:00Z"}})));
  k = zc->ReservedTagKeys->Update({}, "rtk-1", {});
  ASSERT_TRUE(k.ok()) << k.error().Text();
  EXPECT_TRUE(k->CreatedAt.IsZero());
  EXPECT_TRUE(k->UpdatedAt.IsZero());
}

TEST_F(ReservedTagKeysTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  // Create alone is tried here; the service's other methods go through the same op and send.
  RunErrorAnswers({{"Create", [&] { return zc->ReservedTagKeys->Create({}, "org", {.Key = "env"}).error(); },
                    "POST /api/v2/organizations/org/reserved-tag-keys"}});
}

}  // namespace
