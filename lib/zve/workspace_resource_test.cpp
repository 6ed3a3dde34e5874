/*
 * Checks the workspace resource listing against scripted answers: the request it sends, the fields
 * it decodes, the IDs it refuses and the errors it passes on. Each test hands a table to a helper
 * of the fixture, and the first one then inspects the list that a row stored.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace_resource.h"

namespace {

using WorkspaceResourcesTest = zve::testutil::SecretServiceTest;

TEST_F(WorkspaceResourcesTest, ListSendsItsPageAndKeepsTheTimesAsText) {
  // The inner braces fill the ListOptions base. PageNumber stays unset, so only page[size]=100 may
  // appear in the query.
  const zve::WorkspaceResourceListOptions page{{.PageSize = 100}};
  zve::WorkspaceResourcesList list;
  // Only the first row stores its result, so list still holds its two resources afterwards. The
  // second row proves the escaping: ws?1 must travel as ws%3F1.
  RunRows({
      {"List with a page size", [&] { return zve::testutil::keep(&list)(zc->WorkspaceResources->List({}, "ws-1", &page)); },
       "GET", "workspaces/ws-1/resources?page%5Bsize%5D=100", "",
       fakezve::ListDocument({fakezve::Resource("resources", "wsr-1",
                                                {{"address", "module.web.aws_instance.a[\"x\"]"},
                                                 {"name", "a"},
                                                 {"created-at", "2026-12-17T10:00:00.123+01:00"},
                                                 {"updated-at", "not a time"},
                                                 {"module", "web"},
                                                 {"provider", "registry.zorvath.invalid/acme/aws"},
                                                 {"provider-type", "aws_instance"},
                                                 {"modified-by-state-version-id", "sv-1"},
                                                 {"name-index", "[\"x\"]"}}),
                              fakezve::Resource("resources", "wsr-2", {{"name", "b"}})},
                             {.current = 1, .pages = 1, .total = 2})},
      {"List without options", [&] { return zc->WorkspaceResources->List({}, "ws?1", nullptr).error(); }, "GET",
       "workspaces/ws%3F1/resources", "", fakezve::ListDocument({}, {})},
  });
  // The checks below index Items[0] and Items[1], so a wrong size has to end the test here.
  ASSERT_EQ(list.Items.size(), 2u);
  const zve::WorkspaceResource& r = *list.Items[0];
  EXPECT_EQ(r.ID, "wsr-1");
  EXPECT_EQ(r.Address, "module.web.aws_instance.a[\"x\"]");
  EXPECT_EQ(r.CreatedAt, "2026-12-17T10:00:00.123+01:00");
  // Text that is no time at all survives unchanged, which would fail if the codec parsed the
  // field.
  EXPECT_EQ(r.UpdatedAt, "not a time");
  EXPECT_EQ(r.Module, "web");
  EXPECT_EQ(r.Provider, "registry.zorvath.invalid/acme/aws");
  EXPECT_EQ(r.ProviderType, "aws_instance");
  EXPECT_EQ(r.ModifiedByStateVersionID, "sv-1");
  EXPECT_EQ(r.NameIndex, std::optional<std::string>("[\"x\"]"));
  // The second resource was sent with a name only; its absent index must differ from an empty
  // text.
  EXPECT_EQ(list.Items[1]->NameIndex, std::nullopt);
  ASSERT_NE(list.Pagination, nullptr);
  EXPECT_EQ(list.Pagination->TotalCount, 2);
}

// An empty ID and one with a slash are refused by the same check, before a request is made.
TEST_F(WorkspaceResourcesTest, ABadWorkspaceIsRefusedAndErrorAnswersComeBack) {
  RunRefusals({
      {"List", [&] { return zc->WorkspaceResources->List({}, "", nullptr).error(); }, "invalid value for workspace ID"},
      {"List with a slash", [&] { return zc->WorkspaceResources->List({}, "a/b", nullptr).error(); },
       "invalid value for workspace ID"},
  });
  RunErrorAnswers({
      {"List", [&] { return zc->WorkspaceResources->List({}, "ws-1", nullptr).error(); },
       "GET /api/v2/workspaces/ws-1/resources"},
  });
}

}  // namespace
