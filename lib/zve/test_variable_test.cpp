/*
 * Checks the TestVariables service against a scripted fake server, in tables of calls: the request
 * each one sends, the calls refused before sending, then server errors and sensitive values. Rows
 * use one complete module identity, or one that leaves parts out on purpose. Create, Read and
 * Update get the same answer, since their rows look at the request and the error, not at the
 * decoded variable.
 */
#include "lib/zve/test_variable.h"

#include "lib/zve/secret_test_util.h"
#include "lib/zve/workspace.h"

namespace {

using TestVariableServiceTest = zve::testutil::SecretServiceTest;

// Each part has a different value, so a swap of two path segments would show: after the
// organization the path has registry name, namespace, name and provider.
const zve::RegistryModuleID kTestVarModuleID{
    .Organization = "org", .Name = "n", .Provider = "p", .Namespace = "ns", .RegistryName = zve::RegistryName("private")};
const std::string kTestVarsOfModule = "organizations/org/tests/registry-modules/private/ns/n/p/vars";
const fakezve::Reply kTestVarAnswer =
    fakezve::Document(fakezve::Resource("vars", "var-1", {{"key", "k"}, {"category", "env"}}));

TEST_F(TestVariableServiceTest, EveryOperationSendsItsRequest) {
  zve::TestVariables& tv = *zc->TestVariables;
  // Only PageNumber is set, so the query has page[number], percent-encoded, and no page size.
  const zve::VariableListOptions page{{.PageNumber = 2}};
  RunRows({
      {"Create", [&] { return tv.Create({}, kTestVarModuleID, {.Key = "k", .Value = "v", .Category = zve::CategoryEnv}).error(); },
       "POST", kTestVarsOfModule, R"({"data":{"type":"vars","attributes":{"key":"k","value":"v","category":"env"}}})",
       kTestVarAnswer},
      {"Update with an empty document: sent as it is",
       [&] { return tv.Update({}, kTestVarModuleID, "var-1", {}).error(); }, "PATCH", kTestVarsOfModule + "/var-1",
       R"({"data":{"type":"vars"}})", kTestVarAnswer},
      {"Update of the value, sensitive",
       [&] { return tv.Update({}, kTestVarModuleID, "var-1", {.Value = "w", .Sensitive = true}).error(); }, "PATCH",
       kTestVarsOfModule + "/var-1", R"({"data":{"type":"vars","attributes":{"value":"w","sensitive":true}}})",
       kTestVarAnswer},
      {"Read", [&] { return tv.Read({}, kTestVarModuleID, "var-1").error(); }, "GET", kTestVarsOfModule + "/var-1", "",
       kTestVarAnswer},
      {"Delete", [&] { return tv.Delete({}, kTestVarModuleID, "var-1"); }, "DELETE", kTestVarsOfModule + "/var-1"},
      {"List with a page", [&] { return tv.List({}, kTestVarModuleID, &page).error(); }, "GET",
       kTestVarsOfModule + "?page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"List of an identity of only an ID", [&] { return tv.List({}, {.ID = "mod-1"}, nullptr).error(); }, "GET",
       "organizations//tests/registry-modules/////vars", "", fakezve::ListDocument({}, {})},
  });
}

TEST_F(TestVariableServiceTest, ChecksRunInOrderAndSendNothing) {
  zve::TestVariables& tv = *zc->TestVariables;
  const std::string badID = "invalid value for variable ID";
  // The first row lacks identity, key and category at once, and the organization is what gets
  // reported. A bare ID such as mod-1 is enough for List in the test above, but the ID "a b" is
  // not, and the missing organization is reported instead. With only the organization given, the
  // name is the next part asked for.
  RunRefusals({
      {"Create: the identity first", [&] { return tv.Create({}, {}, {}).error(); }, "invalid value for organization"},
      {"Create without a key", [&] { return tv.Create({}, kTestVarModuleID, {.Category = zve::CategoryEnv}).error(); },
       "key is required"},
      {"Create with an empty key",
       [&] { return tv.Create({}, kTestVarModuleID, {.Key = "", .Category = zve::CategoryEnv}).error(); },
       "key is required"},
      {"Create with a key and no category", [&] { return tv.Create({}, kTestVarModuleID, {.Key = "k"}).error(); },
       "category is required"},
      {"Read of \"..\"", [&] { return tv.Read({}, kTestVarModuleID, "..").error(); }, badID},
      {"Update of a slash", [&] { return tv.Update({}, kTestVarModuleID, "a/b", {}).error(); }, badID},
      {"Delete of nothing", [&] { return tv.Delete({}, kTestVarModuleID, ""); }, badID},
      {"Delete: the identity first", [&] { return tv.Delete({}, {.ID = "a b"}, ""); },
       "invalid value for organization"},
      {"List", [&] { return tv.List({}, {.Organization = "org"}, nullptr).error(); }, "name is required"},
  });
}

TEST_F(TestVariableServiceTest, ErrorAnswersAndSecrets) {
  zve::TestVariables& tv = *zc->TestVariables;
  RunErrorAnswers({
      {"Read", [&] { return tv.Read({}, kTestVarModuleID, "var-1").error(); },
       "GET /api/v2/" + kTestVarsOfModule + "/var-1"},
      {"Delete", [&] { return tv.Delete({}, kTestVarModuleID, "var-1"); },
       "DELETE /api/v2/" + kTestVarsOfModule + "/var-1", false},
  });
  // The two errors become one text joined by a newline, with the title, blank line and detail of
  // the first kept as they are.
  svc->Script("GET /api/v2/" + kTestVarsOfModule, {fakezve::ErrorDocument(422, {"T1\n\nD1", "T2"})});
  EXPECT_EQ(tv.List({}, kTestVarModuleID, nullptr).error().Text(), "T1\n\nD1\nT2");

  // This text is both the value sent and the last field of each row below, so the two stay in
  // step.
  const std::string secret = "tv-s3cr3t-9f8e7d";
  RunSecrets({
      {"Create of a sensitive value",
       [&] {
         return tv.Create({}, kTestVarModuleID,
                          {.Key = "token", .Value = secret, .Category = zve::CategoryEnv, .Sensitive = true})
             .error();
       },
       "POST /api/v2/" + kTestVarsOfModule, secret},
      {"Update of a sensitive value",
       [&] { return tv.Update({}, kTestVarModuleID, "var-1", {.Value = secret, .Sensitive = true}).error(); },
       "PATCH /api/v2/" + kTestVarsOfModule + "/var-1", secret},
  });
}

}  // namespace
