/*
 * Tests the workspace variable service against a scripted fake service. It checks the requests
 * sent and the records decoded, the refusals made before sending, answers with unusual content,
 * and failures passed up from the request code. The first two tests run tables of rows through the
 * fixture, while the last two script an answer themselves, make the call and look at the result.
 * The calls go through the client zc.
 */
#include <gmock/gmock.h>

#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve_test_util.h"

namespace {

using zve::testutil::keep;
using zve::testutil::Refusal;
using zve::testutil::ServiceTest;

// Shared by the tests as the usual answer. It relates to its workspace under the name
// configurable, which must end up in the record's Workspace field.
const json::Value variable = fakezve::Relate(fakezve::Resource("vars", "var-1",
                                                                {{"key", "region"},
                                                                 {"value", "eu"},
                                                                 {"description", "where"},
                                                                 {"category", "zorvath"},
                                                                 {"vexl", true},
                                                                 {"sensitive", false},
                                                                 {"version-id", "v-9"}}),
                                              "configurable", fakezve::Ref("workspaces", "ws-1"));

// Besides the requests, this keeps two decoded answers, created and page, and checks their fields
// once the table has run.
TEST_F(ServiceTest, EveryVariableOperationSendsItsRequest) {
  zve::Variables& vars = *zc->Variables;
  zve::Variable created;
  zve::VariableList page;
  // A PageSize of 0 counts as unset, so the query holds page%5Bnumber%5D=3 and no size.
  const zve::VariableListOptions third{{.PageNumber = 3, .PageSize = 0}};
  const zve::VariableCreateOptions minimal{.Key = "region", .Category = zve::CategoryEnv};
  // The empty Value and the false VEXL are present, so they must be sent; in minimal the same
  // fields are absent and must not appear in the body at all.
  const zve::VariableCreateOptions full{.Key = "region",
                                        .Value = "",
                                        .Description = "d",
                                        .Category = zve::CategoryZorvath,
                                        .VEXL = false,
                                        .Sensitive = true};
  // Update takes its options as an object here rather than a pointer, so even with every field
  // absent a body is sent: the type alone, without an attributes member. ListAll differs from List
  // in its path, all-vars in place of vars, but takes the same options.
  RunRows({
      {"Create with a key and a category only: no value, no sensitive",
       [&] { return keep(&created)(vars.Create({}, "ws-1", minimal)); }, "POST", "workspaces/ws-1/vars",
       R"({"data":{"type":"vars","attributes":{"key":"region","category":"env"}}})", fakezve::Document(variable)},
      {"Create with every field, empty and false ones too", [&] { return vars.Create({}, "ws-1", full).error(); },
       "POST", "workspaces/ws-1/vars",
       R"({"data":{"type":"vars","attributes":{"key":"region","value":"","description":"d","category":"zorvath",)"
       R"("vexl":false,"sensitive":true}}})",
       fakezve::Document(variable)},
      {"Delete", [&] { return vars.Delete({}, "ws-1", "var-1"); }, "DELETE", "workspaces/ws-1/vars/var-1"},
      {"List without options sends no paging keys", [&] { return vars.List({}, "ws-1", nullptr).error(); }, "GET",
       "workspaces/ws-1/vars", "", fakezve::ListDocument({}, {})},
      {"List of page 3 with size 0 sends the page number only",
       [&] { return keep(&page)(vars.List({}, "ws-1", &third)); }, "GET", "workspaces/ws-1/vars?page%5Bnumber%5D=3",
       "", fakezve::ListDocument({variable}, {.current = 3, .pages = 4, .total = 61})},
      {"ListAll", [&] { return vars.ListAll({}, "ws-1", &third).error(); }, "GET",
       "workspaces/ws-1/all-vars?page%5Bnumber%5D=3", "", fakezve::ListDocument({}, {})},
      {"Read, both IDs escaped", [&] { return vars.Read({}, "ws?1", "var%1").error(); }, "GET",
       "workspaces/ws%3F1/vars/var%251", "", fakezve::Document(variable)},
      {"Update with every field absent", [&] { return vars.Update({}, "ws-1", "var-1", {}).error(); }, "PATCH",
       "workspaces/ws-1/vars/var-1", R"({"data":{"type":"vars"}})", fakezve::Document(variable)},
      {"Update of the value only", [&] { return vars.Update({}, "ws-1", "var-1", {.Value = "us"}).error(); },
       "PATCH", "workspaces/ws-1/vars/var-1", R"({"data":{"type":"vars","attributes":{"value":"us"}}})",
       fakezve::Document(variable)},
  });

  // What the migration reads of a variable.
  EXPECT_EQ(created.ID, "var-1");
  // These values come from the scripted answer. The request's category was env, so finding zorvath
  // shows that the record was decoded and not copied from the options.
  EXPECT_EQ(created.Key, "region");
  EXPECT_EQ(created.Value, "eu");
  EXPECT_EQ(created.Description, "where");
  EXPECT_EQ(created.Category, zve::CategoryZorvath);
  EXPECT_TRUE(created.VEXL);
  EXPECT_FALSE(created.Sensitive);
  EXPECT_EQ(created.VersionID, "v-9");
  // Stops the test before the next line would read through a null pointer.
  ASSERT_NE(created.Workspace, nullptr);
  EXPECT_EQ(created.Workspace->ID, "ws-1");
  // The size is asserted along with the pointer below: if the list did not decode, the paging
  // checks would say little.
  ASSERT_EQ(page.Items.size(), 1u);
  ASSERT_NE(page.Pagination, nullptr);
  EXPECT_EQ(page.Pagination->CurrentPage, 3);
  // The answer was scripted with only current 3, pages 4 and total 61. The neighbours follow from
  // these: 3 - 1 = 2 before, and 3 + 1 = 4 after, which is also the last page.
  EXPECT_EQ(page.Pagination->PreviousPage, 2);
  EXPECT_EQ(page.Pagination->NextPage, 4);
  EXPECT_EQ(page.Pagination->TotalCount, 61);
  EXPECT_EQ(page.Pagination->TotalPages, 4);
}

// Each row expects the first failing check to decide the error. For Create that is the workspace
// ID, then the key, then the category, so "a/b" with empty options reports the workspace. For
// calls on one variable the workspace ID comes before the variable ID, as the row with "" and "a
// b" shows.
TEST_F(ServiceTest, VariableChecksRunInOrderAndSendNothing) {
  zve::Variables& vars = *zc->Variables;
  RunRefusals({
      {"Create with a bad workspace ID comes before the document",
       [&] { return vars.Create({}, "a/b", {}).error(); }, "invalid value for workspace ID"},
      {"Create without a key or a category: the key first", [&] { return vars.Create({}, "ws-1", {}).error(); },
       "key is required"},
      {"Create with an empty key", [&] { return vars.Create({}, "ws-1", {.Key = "", .Category = zve::CategoryEnv}).error(); },
       "key is required"},
      {"Create with a key and no category", [&] { return vars.Create({}, "ws-1", {.Key = "k"}).error(); },
       "category is required"},
      {"Read with both IDs bad: the workspace first", [&] { return vars.Read({}, "", "a b").error(); },
       "invalid value for workspace ID"},
      {"Read with a bad variable ID", [&] { return vars.Read({}, "ws-1", "a b").error(); },
       "invalid value for variable ID"},
      {"Update with a bad variable ID", [&] { return vars.Update({}, "ws-1", "", {}).error(); },
       "invalid value for variable ID"},
      {"Delete with a bad variable ID", [&] { return vars.Delete({}, "ws-1", "a/b"); },
       "invalid value for variable ID"},
      {"ListAll with a bad workspace ID", [&] { return vars.ListAll({}, " ", nullptr).error(); },
       "invalid value for workspace ID"},
  });
}

// Two answers that differ from the usual one must still be accepted: a category with no constant
// in these tests, and a list without paging data.
TEST_F(ServiceTest, VariableAnswersKeepUnknownCategoriesAndPageWithoutMeta) {
  // This variable has just a key and a category, so the read also shows that missing attributes
  // and a missing relation are no error.
  answer("GET /api/v2/workspaces/ws-1/vars/var-2",
         fakezve::Document(fakezve::Resource("vars", "var-2", {{"key", "k"}, {"category", "policy-set"}})));
  auto v = zc->Variables->Read({}, "ws-1", "var-2");
  ASSERT_TRUE(v.ok()) << v.error().Text();
  // The text must come back exactly as the service sent it, so that a category the client does not
  // know is not lost or turned into another.
  EXPECT_EQ(v->Category.String(), "policy-set");

  // No paging meta: a zero paging record, so a loop over the pages reads
  // page 1 and stops.
  answer("GET /api/v2/workspaces/ws-1/vars", fakezve::Document(json::Value(json::Value::Array{variable})));
  auto list = zc->Variables->List({}, "ws-1", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  ASSERT_EQ(list->Items.size(), 1u);
  // The paging record must exist even when the answer has none, so callers can read it without a
  // null check; its fields are then 0.
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->TotalPages, 0);
  EXPECT_EQ(list->Pagination->CurrentPage, 0);
}

// Runs the same Read against different failing answers and compares the error text.
TEST_F(ServiceTest, VariableFailuresOfTheRequestCoreComeBackUnchanged) {
  // One failing answer and the text Read must return for it; what labels the row in a failed
  // check.
  struct Row {
    std::string what;
    fakezve::Reply reply;
    std::string message;  // empty: any error
  };
  // The text does not always come from the answer. A 404 saying "not found" turns into the fixed
  // "resource not found", while the message of a 422 is passed on word for word.
  const Row rows[] = {
      {"an unknown variable", fakezve::ErrorDocument(404, {"not found"}), "resource not found"},
      {"no access", fakezve::ErrorDocument(401, {"unauthorized"}), "unauthorized"},
      {"the service's messages", fakezve::ErrorDocument(422, {"Key has already been taken"}),
       "Key has already been taken"},
      {"a body cut short", fakezve::CutBody(R"({"data":{"type":"vars","id":"var-1","attr)", 400), ""},
  };
  for (const Row& row : rows) {
    // The route is the same for each row, so the row's reply is scripted just before its call.
    svc->Script("GET /api/v2/workspaces/ws-1/vars/var-1", {row.reply});
    auto v = zc->Variables->Read({}, "ws-1", "var-1");
    // A failure here ends the whole test, later rows included, because v has no error to read
    // below if the call succeeded.
    ASSERT_FALSE(v.ok()) << row.what;
    // For the body cut short it only matters that the call fails, so its text is left unchecked.
    if (!row.message.empty()) {
      EXPECT_EQ(v.error().Text(), row.message) << row.what;
    }
  }
}

}  // namespace
