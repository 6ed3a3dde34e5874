/*
 * Exercises the policy set parameter service through the client that the shared fixture provides,
 * with canned answers in place of the real service. Most tests are tables: each row pairs a label
 * and a call with the request, the refusal or the route expected of it, and a fixture runner goes
 * through them. Together they cover the exact requests, the order of the checks, the decoding of
 * answers, the errors that come back and the handling of secret values.
 */
#include "lib/zve/policy_set_parameter.h"

#include <gmock/gmock.h>

#include "lib/zve/policy_set_version.h"
#include "lib/zve/secret_test_util.h"

namespace {

using json::Value;
using zve::testutil::keep;
using PolicySetParametersTest = zve::testutil::SecretServiceTest;

// One minimal answer serves the rows that return a parameter, since those rows are mainly about
// the request. It leaves out value and sensitive.
const fakezve::Reply policySetParameterDoc =
    fakezve::Document(fakezve::Resource("vars", "var-1", {{"key", "k"}, {"category", "policy-set"}}));

// A row holds a label, the call, the method, the path with its query, the body and the answer. The
// GET rows expect an empty body, and the Delete row gives neither body nor answer.
TEST_F(PolicySetParametersTest, EveryOperationSendsItsRequest) {
  zve::PolicySetParameters& params = *zc->PolicySetParameters;
  // Value and Sensitive stay absent here, while the next options give them as "" and false. The
  // pair shows that absent fields are dropped and given ones are sent even when they equal the
  // type's default.
  const zve::PolicySetParameterCreateOptions bare{.Key = "k", .Category = zve::CategoryPolicySet};
  const zve::PolicySetParameterCreateOptions sensitive{
      .Key = "token", .Value = "", .Category = zve::CategoryPolicySet, .Sensitive = false};
  const zve::PolicySetParameterUpdateOptions changed{.Key = "k2", .Value = "v2", .Sensitive = true};
  // The inner braces initialize the ListOptions base, which comes first in the aggregate.
  const zve::PolicySetParameterListOptions paged{{.PageNumber = 2}};
  // Filled by keep in the first Create row, and therefore read only after RunRows has finished.
  zve::PolicySetParameter created;
  // IDs are escaped as path segments: "ps?1" becomes ps%3F1, as a bare question mark would start
  // the query, and "var%1" becomes var%251, so that its percent sign is not read as an escape. The
  // brackets of page[number] are escaped as %5B and %5D.
  RunRows({
      {"Create with a key and the category only: no value",
       [&] { return keep(&created)(params.Create({}, "ps-1", bare)); }, "POST", "policy-sets/ps-1/parameters",
       R"({"data":{"type":"vars","attributes":{"key":"k","category":"policy-set"}}})", policySetParameterDoc},
      {"Create with a given empty value and false sensitivity: both sent",
       [&] { return params.Create({}, "ps-1", sensitive).error(); }, "POST", "policy-sets/ps-1/parameters",
       R"({"data":{"type":"vars","attributes":{"key":"token","value":"","category":"policy-set",)"
       R"("sensitive":false}}})",
       policySetParameterDoc},
      {"List with paging", [&] { return params.List({}, "ps-1", &paged).error(); }, "GET",
       "policy-sets/ps-1/parameters?page%5Bnumber%5D=2", "", fakezve::ListDocument({}, {})},
      {"List without options", [&] { return params.List({}, "ps-1", nullptr).error(); }, "GET",
       "policy-sets/ps-1/parameters", "", fakezve::ListDocument({}, {})},
      {"Read", [&] { return params.Read({}, "ps-1", "var-1").error(); }, "GET", "policy-sets/ps-1/parameters/var-1",
       "", policySetParameterDoc},
      {"Update with nothing set is sent unchecked", [&] { return params.Update({}, "ps-1", "var-1", {}).error(); },
       "PATCH", "policy-sets/ps-1/parameters/var-1", R"({"data":{"type":"vars"}})", policySetParameterDoc},
      {"Update of key, value and sensitivity", [&] { return params.Update({}, "ps-1", "var-1", changed).error(); },
       "PATCH", "policy-sets/ps-1/parameters/var-1",
       R"({"data":{"type":"vars","attributes":{"key":"k2","value":"v2","sensitive":true}}})", policySetParameterDoc},
      {"Delete escapes both IDs", [&] { return params.Delete({}, "ps?1", "var%1"); }, "DELETE",
       "policy-sets/ps%3F1/parameters/var%251"},
  });
  // The ID and category come from the canned answer, so this shows that Create returns the decoded
  // record and not merely success.
  EXPECT_EQ(created.ID, "var-1");
  EXPECT_EQ(created.Category, zve::CategoryPolicySet);
}

// Many rows break two rules at once, because only such a call can show which check runs first. A
// row with a single fault shows the message of that check alone.
TEST_F(PolicySetParametersTest, ChecksRunInOrderAndSendNothing) {
  zve::PolicySetParameters& params = *zc->PolicySetParameters;
  using C = zve::PolicySetParameterCreateOptions;
  // With "a b" as set ID and empty options, the set ID is reported; with an empty key and a wrong
  // category, the key is. The bad IDs cover the empty string, a space, a slash and a line break. A
  // category given as "" must fail as a wrong value and not as a missing one.
  RunRefusals({
      {"Create: the set ID before the document", [&] { return params.Create({}, "a b", C{}).error(); },
       "invalid value for policy set ID"},
      {"Create without a key", [&] { return params.Create({}, "ps-1", C{.Category = zve::CategoryPolicySet}).error(); },
       "key is required"},
      {"Create with an empty key and a wrong category",
       [&] { return params.Create({}, "ps-1", C{.Key = "", .Category = zve::CategoryZorvath}).error(); },
       "key is required"},
      {"Create with an empty key and no category", [&] { return params.Create({}, "ps-1", C{.Key = ""}).error(); },
       "key is required"},
      {"Create without a category", [&] { return params.Create({}, "ps-1", C{.Key = "k"}).error(); },
       "category is required"},
      {"Create of a configuration variable",
       [&] { return params.Create({}, "ps-1", C{.Key = "k", .Category = zve::CategoryZorvath}).error(); },
       "category must be policy-set"},
      {"Create of an environment variable",
       [&] { return params.Create({}, "ps-1", C{.Key = "k", .Category = zve::CategoryEnv}).error(); },
       "category must be policy-set"},
      {"Create with a category given empty",
       [&] { return params.Create({}, "ps-1", C{.Key = "k", .Category = zve::CategoryType("")}).error(); },
       "category must be policy-set"},
      {"Read: an empty parameter ID", [&] { return params.Read({}, "ps-1", "").error(); },
       "invalid value for parameter ID"},
      {"Read: the set ID first, whatever the parameter ID", [&] { return params.Read({}, "a/b", "").error(); },
       "invalid value for policy set ID"},
      {"Update: the set ID first", [&] { return params.Update({}, "", "a b", {}).error(); },
       "invalid value for policy set ID"},
      {"Update: the parameter ID", [&] { return params.Update({}, "ps-1", "a/b", {}).error(); },
       "invalid value for parameter ID"},
      {"Delete: the set ID first", [&] { return params.Delete({}, " ", ""); }, "invalid value for policy set ID"},
      {"Delete: the parameter ID", [&] { return params.Delete({}, "ps-1", "a\nb"); }, "invalid value for parameter ID"},
      {"List", [&] { return params.List({}, "", nullptr).error(); }, "invalid value for policy set ID"},
  });
}

// Covers what the request tables leave open: each attribute reaching its field, the related set
// being resolved, and a list with its paging.
TEST_F(PolicySetParametersTest, AParameterDecodesWithItsPolicySet) {
  Value param = fakezve::Resource("vars", "var-1",
                                  {{"key", "region"}, {"value", "eu-west"}, {"category", "policy-set"},
                                   {"sensitive", false}});
  // The relation carries only the type and ID of the set. Its name is in the included resource of
  // the answer below, and the decoder has to join the two by type and ID.
  param = fakezve::Relate(param, "configurable", fakezve::Ref("policy-sets", "ps-1"));
  answer("GET /api/v2/policy-sets/ps-1/parameters/var-1",
         fakezve::Document(param, {fakezve::Resource("policy-sets", "ps-1", {{"name", "baseline"}})}));
  auto got = zc->PolicySetParameters->Read({}, "ps-1", "var-1");
  // Stops the test on failure, because the lines below dereference the result; the error text is
  // printed to explain why.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->ID, "var-1");
  EXPECT_EQ(got->Key, "region");
  EXPECT_EQ(got->Value, "eu-west");
  EXPECT_EQ(got->Category, zve::CategoryPolicySet);
  EXPECT_FALSE(got->Sensitive);
  ASSERT_NE(got->PolicySet, nullptr);
  EXPECT_EQ(got->PolicySet->ID, "ps-1");
  // The name occurs only in the included resource, so a set built from the bare reference would
  // have the right ID but fail here.
  EXPECT_EQ(got->PolicySet->Name, "baseline");

  // A list keeps the service's order and its paging.
  answer("GET /api/v2/policy-sets/ps-1/parameters",
         fakezve::ListDocument({fakezve::Resource("vars", "var-1", {{"key", "a"}}),
                                fakezve::Resource("vars", "var-2", {{"key", "b"}, {"sensitive", true}})},
                               {.current = 1, .total = 2}));
  auto list = zc->PolicySetParameters->List({}, "ps-1", nullptr);
  ASSERT_TRUE(list.ok()) << list.error().Text();
  // The size must be asserted before the items are indexed.
  ASSERT_EQ(list->Items.size(), 2u);
  EXPECT_EQ(list->Items[0]->Key, "a");
  // The two items differ in key and sensitivity, so swapped items would fail here or on the line
  // above.
  EXPECT_TRUE(list->Items[1]->Sensitive);
  ASSERT_NE(list->Pagination, nullptr);
  EXPECT_EQ(list->Pagination->CurrentPage, 1);
}

// Each operation is run against an error answer on its route, so a method that dropped or replaced
// the error would show up. The arguments must be valid, or a local check would refuse the call
// before any request was made.
TEST_F(PolicySetParametersTest, ErrorAnswersComeBackAsTheRequestCoresErrors) {
  zve::PolicySetParameters& params = *zc->PolicySetParameters;
  // Update can pass empty options since its document is not checked, whereas Create needs a key
  // and the right category to get as far as the request.
  RunErrorAnswers({
      {"Create",
       [&] { return params.Create({}, "ps-1", {.Key = "k", .Category = zve::CategoryPolicySet}).error(); },
       "POST /api/v2/policy-sets/ps-1/parameters"},
      {"List", [&] { return params.List({}, "ps-1", nullptr).error(); }, "GET /api/v2/policy-sets/ps-1/parameters"},
      {"Read", [&] { return params.Read({}, "ps-1", "var-1").error(); },
       "GET /api/v2/policy-sets/ps-1/parameters/var-1"},
      {"Update", [&] { return params.Update({}, "ps-1", "var-1", {}).error(); },
       "PATCH /api/v2/policy-sets/ps-1/parameters/var-1"},
      {"Delete", [&] { return params.Delete({}, "ps-1", "var-1"); },
       "DELETE /api/v2/policy-sets/ps-1/parameters/var-1", false},
  });
}

// Create and Update are the operations that carry a value in their request, so both are run with
// the same secret.
TEST_F(PolicySetParametersTest, ASensitiveValueIsNeverShown) {
  // A distinctive string, so that finding it in a text cannot be a coincidence, as it could be
  // with a short value such as "v".
  const std::string value = "psp-secret-7f3a9c";
  const zve::PolicySetParameterCreateOptions create{
      .Key = "token", .Value = value, .Category = zve::CategoryPolicySet, .Sensitive = true};
  // Sensitive is left unset here, so this row does not depend on the flag being part of the
  // request.
  const zve::PolicySetParameterUpdateOptions update{.Value = value};
  RunSecrets({
      {"Create", [&] { return zc->PolicySetParameters->Create({}, "ps-1", create).error(); },
       "POST /api/v2/policy-sets/ps-1/parameters", value},
      {"Update", [&] { return zc->PolicySetParameters->Update({}, "ps-1", "var-1", update).error(); },
       "PATCH /api/v2/policy-sets/ps-1/parameters/var-1", value},
  });
}

}  // namespace
