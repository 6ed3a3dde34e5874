/*
 * Tests the variable set variable service against a scripted fake service. Tables of rows pair a
 * call with the request it must send, the refusal it must give before sending, or the error it
 * must return. A last table makes sure that sensitive values stay out of errors and logs. The
 * calls go through the service object held by the fixture's client, zc.
 */
#include <gmock/gmock.h>

#include "lib/zve/secret_test_util.h"
#include "lib/zve/variable_set.h"
#include "lib/zve/variable_set_variable.h"
#include "lib/zve/workspace.h"

namespace {

using zve::testutil::keep;
using VariableSetVariablesTest = zve::testutil::SecretServiceTest;

// The answer used by the rows that return one variable. Except for sensitive, its attributes
// differ from the defaults of VariableSetVariable, so a field the codec failed to read would show
// up in the checks on the decoded record.
const json::Value setVariable = fakezve::Relate(fakezve::Resource("vars", "var-1",
                                                                {{"key", "region"},
                                                                 {"value", "eu"},
                                                                 {"description", "where"},
                                                                 {"category", "zorvath"},
                                                                 {"vexl", true},
                                                                 {"sensitive", false},
                                                                 {"version-id", "v-2"}}),
                                              "varset", fakezve::Ref("varsets", "varset-1"));

// A row gives its name, the call, the method, the path with its query, the expected body and the
// scripted answer. An empty body string stands for a request without a body, as in the rows that
// pass null options.
TEST_F(VariableSetVariablesTest, EveryOperationSendsItsRequest) {
  zve::VariableSetVariables& vars = *zc->VariableSetVariables;
  const zve::VariableSetVariableCreateOptions keyAndCategory{.Key = "k", .Category = zve::CategoryEnv};
  // Value is present but empty and VEXL is present but false. Both must reach the body, which
  // proves that omission depends on presence and not on the value.
  const zve::VariableSetVariableCreateOptions full{.Key = "k",
                                                   .Value = "",
                                                   .Description = "d",
                                                   .Category = zve::CategoryZorvath,
                                                   .VEXL = false,
                                                   .Sensitive = true};
  const zve::VariableSetVariableUpdateOptions everything{
      .Key = "k", .Value = "v", .Description = "d", .VEXL = true, .Sensitive = true};
  // The outer braces are for the options struct and the inner ones for its ListOptions base, where
  // PageNumber lives. The number appears in the query with its brackets escaped, as
  // page%5Bnumber%5D=2.
  const zve::VariableSetVariableListOptions page{{.PageNumber = 2}};
  zve::VariableSetVariable created;
  // Escaping is tested with IDs that pass the check yet hold characters special in a URL:
  // "varset?1" becomes varset%3F1, and "var%1" becomes var%251 because the percent sign itself is
  // escaped.
  RunRows({
      {"Create with a key and a category: no value",
       [&] { return keep(&created)(vars.Create({}, "varset-1", &keyAndCategory)); }, "POST",
       "varsets/varset-1/relationships/vars", R"({"data":{"type":"vars","attributes":{"key":"k","category":"env"}}})",
       fakezve::Document(setVariable)},
      {"Create with every field, empty and false ones too", [&] { return vars.Create({}, "varset-1", &full).error(); },
       "POST", "varsets/varset-1/relationships/vars",
       R"({"data":{"type":"vars","attributes":{"key":"k","value":"","description":"d","category":"zorvath",)"
       R"("vexl":false,"sensitive":true}}})",
       fakezve::Document(setVariable)},
      {"Create without options: no body", [&] { return vars.Create({}, "varset-1", nullptr).error(); }, "POST",
       "varsets/varset-1/relationships/vars", "", fakezve::Document(setVariable)},
      {"Delete", [&] { return vars.Delete({}, "varset-1", "var-1"); }, "DELETE",
       "varsets/varset-1/relationships/vars/var-1"},
      {"List without options", [&] { return vars.List({}, "varset-1", nullptr).error(); }, "GET",
       "varsets/varset-1/relationships/vars", "", fakezve::ListDocument({setVariable}, {})},
      {"List of page 2", [&] { return vars.List({}, "varset-1", &page).error(); }, "GET",
       "varsets/varset-1/relationships/vars?page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"Read, both IDs escaped", [&] { return vars.Read({}, "varset?1", "var%1").error(); }, "GET",
       "varsets/varset%3F1/relationships/vars/var%251", "", fakezve::Document(setVariable)},
      {"Update of everything it has: never a category",
       [&] { return vars.Update({}, "varset-1", "var-1", &everything).error(); }, "PATCH",
       "varsets/varset-1/relationships/vars/var-1",
       R"({"data":{"type":"vars","attributes":{"key":"k","value":"v","description":"d","vexl":true,)"
       R"("sensitive":true}}})",
       fakezve::Document(setVariable)},
      {"Update without options", [&] { return vars.Update({}, "varset-1", "var-1", nullptr).error(); }, "PATCH",
       "varsets/varset-1/relationships/vars/var-1", "", fakezve::Document(setVariable)},
  });
  // The record was filled by the first row and holds what the service answered, not what was sent:
  // the request carried key "k" and category env, while the answer says "region" and zorvath.
  EXPECT_EQ(created.ID, "var-1");
  EXPECT_EQ(created.Key, "region");
  EXPECT_EQ(created.Value, "eu");
  EXPECT_EQ(created.Description, "where");
  EXPECT_EQ(created.Category, zve::CategoryZorvath);
  EXPECT_TRUE(created.VEXL);
  EXPECT_FALSE(created.Sensitive);
  EXPECT_EQ(created.VersionID, "v-2");
  // ASSERT rather than EXPECT, because the next line reads through the pointer and must not run if
  // the relation was not decoded.
  ASSERT_NE(created.VariableSet, nullptr);
  EXPECT_EQ(created.VariableSet->ID, "varset-1");
}

// Rows with two faults pin the order of the checks: set ID, then variable ID or key, then
// category. The IDs tried cover an empty string, a lone space, an inner space, a slash and "..",
// the last two of which could otherwise change the path.
TEST_F(VariableSetVariablesTest, ChecksRunInOrderAndSendNothing) {
  zve::VariableSetVariables& vars = *zc->VariableSetVariables;
  // Lacks both key and category. With the bad set ID "a b" it must still yield the set's error,
  // and with a good set ID the key's error.
  const zve::VariableSetVariableCreateOptions none;
  const zve::VariableSetVariableCreateOptions emptyKey{.Key = "", .Category = zve::CategoryEnv};
  const zve::VariableSetVariableCreateOptions noCategory{.Key = "k"};
  const std::string badSet = "invalid variable set ID";
  const std::string badVar = "invalid value for variable ID";
  RunRefusals({
      {"Create: the set ID first", [&] { return vars.Create({}, "a b", &none).error(); }, badSet},
      {"Create without a key or a category: the key", [&] { return vars.Create({}, "varset-1", &none).error(); },
       "key is required"},
      {"Create with an empty key", [&] { return vars.Create({}, "varset-1", &emptyKey).error(); }, "key is required"},
      {"Create without a category", [&] { return vars.Create({}, "varset-1", &noCategory).error(); },
       "category is required"},
      {"Delete with both IDs bad: the set first", [&] { return vars.Delete({}, "", "a b"); }, badSet},
      {"Delete", [&] { return vars.Delete({}, "varset-1", "a/b"); }, badVar},
      {"List", [&] { return vars.List({}, "..", nullptr).error(); }, badSet},
      {"Read", [&] { return vars.Read({}, "varset-1", "").error(); }, badVar},
      {"Update", [&] { return vars.Update({}, "varset-1", " ", nullptr).error(); }, badVar},
  });
}

// One call is enough here to show that this service hands back the errors of the shared request
// code; the path in the row includes the /api/v2 prefix, which the rows of the first test leave
// out.
TEST_F(VariableSetVariablesTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  RunErrorAnswers({{"Read", [&] { return zc->VariableSetVariables->Read({}, "varset-1", "var-1").error(); },
                    "GET /api/v2/varsets/varset-1/relationships/vars/var-1"}});
}

// Covers Create and Update, the two calls whose body carries a value. Each row passes the value
// along as the text that must not turn up.
TEST_F(VariableSetVariablesTest, ASensitiveValueNeverShowsInAnErrorOrALogLine) {
  // A distinctive string, so that finding it in an error or a log line can only mean that the
  // value leaked, not that a common word matched.
  const std::string value = "s3cr3t-db-password-7f2a";
  const zve::VariableSetVariableCreateOptions sensitive{
      .Key = "db_password", .Value = value, .Category = zve::CategoryEnv, .Sensitive = true};
  // Has no key, which an update allows; the request is still sent and so reaches the scripted
  // answer.
  const zve::VariableSetVariableUpdateOptions changed{.Value = value, .Sensitive = true};
  RunSecrets({
      {"Create", [&] { return zc->VariableSetVariables->Create({}, "varset-1", &sensitive).error(); },
       "POST /api/v2/varsets/varset-1/relationships/vars", value},
      {"Update", [&] { return zc->VariableSetVariables->Update({}, "varset-1", "var-1", &changed).error(); },
       "PATCH /api/v2/varsets/varset-1/relationships/vars/var-1", value},
  });
}

}  // namespace
