/*
 * Checks the tag service against a fake server: the exact request of each operation, the refusals
 * that must happen before sending, and the handling of an error reply. The list row also keeps its
 * decoded answer, which is examined after the table has run.
 */
#include <gmock/gmock.h>

#include "lib/zve/organization_tag.h"
#include "lib/zve/secret_test_util.h"

namespace {

using zve::testutil::keep;
using OrganizationTagsTest = zve::testutil::SecretServiceTest;

// One tag with a count and a relation to its organization, so that decoding an attribute, a number
// and a relation can be checked together.
const json::Value tag = fakezve::Relate(fakezve::Resource("tags", "tag-1", {{"name", "prod"}, {"instance-count", 3}}),
                                        "organization", fakezve::Ref("organizations", "org"));

// IDs in the path are escaped, while those in the body are not: "tag%1" becomes tag%251 in the
// path, but "ws?2" stays as it is in the JSON.
TEST_F(OrganizationTagsTest, EveryOperationSendsItsRequest) {
  zve::OrganizationTags& tags = *zc->OrganizationTags;
  // The initializers follow the base class first, then the members in order: page size 5, Filter
  // "ws-1", Query "prod".
  const zve::OrganizationTagsListOptions filtered{{.PageSize = 5}, "ws-1", "prod"};
  zve::OrganizationTagsList list;
  RunRows({
      {"AddWorkspaces",
       [&] { return tags.AddWorkspaces({}, "tag-1", {{"ws-1", "ws?2"}}); }, "POST", "tags/tag-1/relationships/workspaces",
       R"({"data":[{"type":"workspaces","id":"ws-1"},{"type":"workspaces","id":"ws?2"}]})"},
      {"AddWorkspaces with the tag ID escaped", [&] { return tags.AddWorkspaces({}, "tag%1", {{"ws-1"}}); }, "POST",
       "tags/tag%251/relationships/workspaces", R"({"data":[{"type":"workspaces","id":"ws-1"}]})"},
      {"Delete", [&] { return tags.Delete({}, "org", {{"tag-1", "tag-2"}}); }, "DELETE", "organizations/org/tags",
       R"({"data":[{"type":"tags","id":"tag-1"},{"type":"tags","id":"tag-2"}]})"},
      {"List without options", [&] { return tags.List({}, "org", nullptr).error(); }, "GET", "organizations/org/tags",
       "", fakezve::ListDocument({}, {})},
      {"List with a filter, a search and a page size", [&] { return keep(&list)(tags.List({}, "org", &filtered)); },
       "GET", "organizations/org/tags?filter%5Bexclude%5D%5Btaggable%5D%5Bid%5D=ws-1&page%5Bsize%5D=5&q=prod", "",
       fakezve::ListDocument({tag}, {.current = 1, .pages = 2, .total = 6})},
  });
  // These look at the answer that the last row stored in list through keep. The size is asserted
  // first because the lines below index into Items.
  ASSERT_EQ(list.Items.size(), 1u);
  EXPECT_EQ(list.Items[0]->ID, "tag-1");
  EXPECT_EQ(list.Items[0]->Name, "prod");
  EXPECT_EQ(list.Items[0]->InstanceCount, 3);
  ASSERT_NE(list.Items[0]->Organization, nullptr);
  EXPECT_EQ(list.Items[0]->Organization->Name, "org");
  ASSERT_NE(list.Pagination, nullptr);
  // The total comes from the paging data of the reply, so it is 6 although this page holds one
  // item.
  EXPECT_EQ(list.Pagination->TotalCount, 6);
}

// Where a row has more than one fault, the message shows which check comes first: Delete with
// "a/b" and no tags reports the organization, and of "a b" and "c/d" the first is named.
TEST_F(OrganizationTagsTest, ChecksRunInOrderAndSendNothing) {
  zve::OrganizationTags& tags = *zc->OrganizationTags;
  RunRefusals({
      {"Delete: the organization first", [&] { return tags.Delete({}, "a/b", {}); }, "invalid value for organization"},
      {"Delete of no tags", [&] { return tags.Delete({}, "org", {}); }, "you must specify at least one tag id to remove"},
      {"Delete: the first bad ID, as given", [&] { return tags.Delete({}, "org", {{"tag-1", "a b", "c/d"}}); },
       "a b is not a valid id value"},
      {"Delete of an empty ID", [&] { return tags.Delete({}, "org", {{"tag-1", ""}}); }, " is not a valid id value"},
      {"AddWorkspaces: the tag ID before the list", [&] { return tags.AddWorkspaces({}, "", {}); }, "invalid tag id"},
      {"AddWorkspaces to no workspaces", [&] { return tags.AddWorkspaces({}, "tag-1", {}); },
       "you must specify at least one workspace to add tag to"},
      {"AddWorkspaces with a bad workspace ID", [&] { return tags.AddWorkspaces({}, "tag-1", {{"ws-1", ".."}}); },
       ".. is not a valid id value"},
      {"List", [&] { return tags.List({}, " ", nullptr).error(); }, "invalid value for organization"},
  });
}

// Unlike the request rows, the route here is written with its method and the full "/api/v2/" path.
TEST_F(OrganizationTagsTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"List", [&] { return zc->OrganizationTags->List({}, "org", nullptr).error(); },
                    "GET /api/v2/organizations/org/tags"}});
}

}  // namespace
