/*
 * Runs the client's stack deployment services against a fake server and checks the requests they
 * send, and for many calls also the record made from the reply. The first test hands a table of
 * calls to RunRows; its lambdas store results in local variables, which are examined once the
 * table has finished. The second passes bad identifiers, names and options and expects an exact
 * refusal text for each. Both use the fixture's client zc, while small helpers build the JSON
 * replies and flatten a body stream to text.
 */
#include <gmock/gmock.h>

#include "lib/zve/deployments.h"
#include "lib/zve/zve_test_util.h"
#include "platform/io/io.h"

namespace {

using zve::testutil::doc;
using zve::testutil::ServiceTest;


// A document with a single record and no attributes, enough for a reply whose content the test
// does not look at.
std::string one(const std::string& type, const std::string& id) {
  return R"({"data":{"type":")" + type + R"(","id":")" + id + R"("}})";
}
// A list of one record, x-1, with current-page 1 and no other paging value. The rows that use it
// ask only whether the call succeeds, so their replies differ in the type alone.
std::string many(const std::string& type) {
  return R"({"data":[{"type":")" + type + R"(","id":"x-1"}],"meta":{"pagination":{"current-page":1}}})";
}

// Turns either outcome into one string: the bytes on success, the error text in angle brackets on
// failure. A failed call then shows up as a readable mismatch when the string is compared.
std::string readAll(const errors::Result<zve::Body>& body) {
  if (!body.ok()) return "<" + body.error().Text() + ">";
  // The outcome of the read is kept until the body has been closed, so Close runs whether or not
  // the read failed.
  auto all = io::ReadAll(**body);
  (void)(*body)->Close();
  return all.ok() ? *all : "<" + all.error().Text() + ">";
}

// Each row gives a label, the call, the method, the path with its query, the expected request body
// and the reply. Rows for plain actions such as cancel stop after the path.
TEST_F(ServiceTest, DeploymentOperationsSendTheirRequests) {
  using fakezve::Document;
  using zve::testutil::keep;
  // Drops the record and keeps the error, so that calls with different result types all fit the
  // one return type of the rows.
  auto e = [](const auto& r) { return r.ok() ? errors::Error() : r.error(); };
  // Declared before the table because its lambdas write to these by reference. They hold results
  // only after RunRows has made the calls.
  std::string artifact, description;
  zve::StackDeploymentGroup group, byName;
  zve::StackDeploymentRun run, runWithGroup;
  zve::StackDeploymentGroupSummaryList summaries;
  zve::StackDiagnostic diagnostic;
  zve::StackState state;
  // Served for both group reads and included in one run reply, which is why sdg-1 and main are
  // expected from three calls below.
  const json::Value groupResource = fakezve::DeploymentGroupResource("sdg-1", "main", "succeeded", "stc-1");
  const json::Value runResource = fakezve::DeploymentRunResource("sdr-1", "running", "sdg-1");
  // Both names travel in one query value, joined by a comma that is then escaped: a and b become
  // deployments=a%2Cb.
  const zve::StackDeploymentGroupRerunOptions rerun{.Deployments = {"a", "b"}};
  const zve::StackDeploymentRunReadOptions include{.Include = {"stack-deployment-group"}};
  RunRows({
      {"deployments", [&] { return e(zc->StackDeployments->List({}, "st-1", nullptr)); }, "GET",
       "stacks/st-1/stack-deployments", "", doc(many("stack-deployments"))},
      {"groups", [&] { return e(zc->StackDeploymentGroups->List({}, "stc-1", nullptr)); }, "GET",
       "stack-configurations/stc-1/stack-deployment-groups", "", doc(many("stack-deployment-groups"))},
      {"group by name", [&] { return keep(&byName)(zc->StackDeploymentGroups->ReadByName({}, "stc-1", "a?b")); },
       "GET", "stack-configurations/stc-1/stack-deployment-groups/a%3Fb", "", Document(groupResource)},
      {"group", [&] { return keep(&group)(zc->StackDeploymentGroups->Read({}, "sdg-1")); }, "GET",
       "stack-deployment-groups/sdg-1", "", Document(groupResource)},
      {"group approve", [&] { return zc->StackDeploymentGroups->ApproveAllPlans({}, "sdg-1"); }, "POST",
       "stack-deployment-groups/sdg-1/approve-all-plans"},
      {"rerun", [&] { return zc->StackDeploymentGroups->Rerun({}, "sdg-1", &rerun); }, "POST",
       "stack-deployment-groups/sdg-1/rerun?deployments=a%2Cb"},
      {"group summaries",
       [&] { return keep(&summaries)(zc->StackDeploymentGroupSummaries->List({}, "stc-1", nullptr)); }, "GET",
       "stack-configurations/stc-1/stack-deployment-group-summaries", "",
       fakezve::ListDocument({fakezve::Resource("stack-deployment-group-summaries", "sdgs-1",
                                                {{"name", "main"}, {"status", "failed"}})},
                             {.total = 1})},
      {"runs", [&] { return e(zc->StackDeploymentRuns->List({}, "sdg-1", nullptr)); }, "GET",
       "stack-deployment-groups/sdg-1/stack-deployment-runs", "", doc(many("stack-deployment-runs"))},
      {"run", [&] { return keep(&run)(zc->StackDeploymentRuns->Read({}, "sdr-1")); }, "GET",
       "stack-deployment-runs/sdr-1", "", Document(runResource)},
      {"run with include",
       [&] { return keep(&runWithGroup)(zc->StackDeploymentRuns->ReadWithOptions({}, "sdr-1", &include)); }, "GET",
       "stack-deployment-runs/sdr-1?include=stack-deployment-group", "", Document(runResource, {groupResource})},
      {"run approve", [&] { return zc->StackDeploymentRuns->ApproveAllPlans({}, "sdr-1"); }, "POST",
       "stack-deployment-runs/sdr-1/approve-all-plans"},
      {"run cancel", [&] { return zc->StackDeploymentRuns->Cancel({}, "sdr-1"); }, "POST",
       "stack-deployment-runs/sdr-1/cancel"},
      {"steps", [&] { return e(zc->StackDeploymentSteps->List({}, "sdr-1", nullptr)); }, "GET",
       "stack-deployment-runs/sdr-1/stack-deployment-steps", "", doc(many("stack-deployment-steps"))},
      {"step",
       [&] {
         auto s = zc->StackDeploymentSteps->Read({}, "sds-1");
         // A step without its plan link is turned into an error here, so the row fails even when
         // the read itself succeeded.
         if (s.ok() && s->Links.count("plan") == 0) return errors::New("no links");
         return e(s);
       },
       "GET", "stack-deployment-steps/sds-1", "",
       doc(R"({"data":{"type":"stack-deployment-steps","id":"sds-1","links":{"plan":"/p"}}})")},
      {"step advance", [&] { return zc->StackDeploymentSteps->Advance({}, "sds-1"); }, "POST",
       "stack-deployment-steps/sds-1/advance"},
      {"step diagnostics", [&] { return e(zc->StackDeploymentSteps->Diagnostics({}, "sds-1")); }, "GET",
       "stack-deployment-steps/sds-1/stack-diagnostics", "", doc(many("stack-diagnostics"))},
      {"artifacts",
       [&]() -> errors::Error {
         // The lambda reports no error in any case; a failed read is caught when artifact is
         // compared after the table. The space in the name is sent as + because it stands in the
         // query.
         artifact = readAll(zc->StackDeploymentSteps->Artifacts({}, "sds-1", "plan description"));
         return nullptr;
       },
       "GET", "stack-deployment-steps/sds-1/artifacts?name=plan+description", "",
       doc(std::string("\x01raw\nbytes\x00", 11))},
      {"diagnostic", [&] { return keep(&diagnostic)(zc->StackDiagnostics->Read({}, "sd-1")); }, "GET",
       "stack-diagnostics/sd-1", "", Document(fakezve::DiagnosticResource("sd-1", "error", {"warning"}))},
      {"acknowledge", [&] { return zc->StackDiagnostics->Acknowledge({}, "sd-1"); }, "POST",
       "stack-diagnostics/sd-1/acknowledge", "", doc(one("stack-diagnostics", "sd-1"))},
      {"states", [&] { return e(zc->StackStates->List({}, "st-1", nullptr)); }, "GET", "stacks/st-1/stack-states", "",
       doc(many("stack-states"))},
      {"state", [&] { return keep(&state)(zc->StackStates->Read({}, "ss-1")); }, "GET", "stack-states/ss-1", "",
       Document(fakezve::Resource("stack-states", "ss-1", {{"generation", 3}, {"deployment", "prod"}}))},
      {"state description",
       [&]() -> errors::Error {
         description = readAll(zc->StackStates->Description({}, "ss-1"));
         return nullptr;
       },
       "GET", "stack-states/ss-1/description", "", doc("the description")},
  });

  for (const auto* g : {&group, &byName}) {
    EXPECT_EQ(g->ID, "sdg-1");
    EXPECT_EQ(g->Name, "main");
    EXPECT_EQ(g->Status.String(), "succeeded");
  }
  EXPECT_EQ(run.ID, "sdr-1");
  EXPECT_EQ(run.Status.String(), "running");
  // Asserted rather than expected, since the next lines dereference it. The name main is given
  // only in the included group, so finding it shows that the relation was filled from there.
  ASSERT_NE(runWithGroup.StackDeploymentGroup, nullptr);
  EXPECT_EQ(runWithGroup.StackDeploymentGroup->ID, "sdg-1");
  EXPECT_EQ(runWithGroup.StackDeploymentGroup->Name, "main");
  ASSERT_EQ(summaries.Items.size(), 1u);
  EXPECT_EQ(summaries.Items[0]->ID, "sdgs-1");
  EXPECT_EQ(summaries.Items[0]->Status, "failed");
  EXPECT_EQ(diagnostic.ID, "sd-1");
  EXPECT_EQ(diagnostic.Summary, "summary of sd-1");
  ASSERT_EQ(diagnostic.Diags.size(), 1u);
  EXPECT_EQ(diagnostic.Diags[0].Severity, "warning");
  EXPECT_EQ(state.ID, "ss-1");
  EXPECT_EQ(state.Generation, 3);
  // The length is passed because the data ends in a zero byte, which a plain literal conversion
  // would drop: 1 + 3 + 1 + 5 + 1 = 11 bytes.
  EXPECT_EQ(artifact, std::string("\x01raw\nbytes\x00", 11));
  EXPECT_EQ(description, "the description");
}

TEST_F(ServiceTest, DeploymentChecksRefuseBeforeSending) {
  // Options that are present but name no deployments must be refused just like a null pointer.
  const zve::StackDeploymentGroupRerunOptions none;
  // The first value is accepted and the other two are not. The expected message names foo alone,
  // so checking goes in order and ends at the first bad value.
  const zve::StackDeploymentRunReadOptions include{.Include = {"stack-deployment-group", "foo", "bar"}};
  // Both arguments are bad here, and the text shows that the identifier is checked before the
  // options.
  expectRefused("rerun blank id", zc->StackDeploymentGroups->Rerun({}, "a b", nullptr),
                "invalid stack deployment group ID: a b");
  expectRefused("rerun no options", zc->StackDeploymentGroups->Rerun({}, "sdg-1", nullptr),
                "no deployments specified for rerun");
  expectRefused("rerun no names", zc->StackDeploymentGroups->Rerun({}, "sdg-1", &none),
                "no deployments specified for rerun");
  // The configuration is checked before the name, so a/b is not mentioned although it would be
  // refused too.
  expectRefused("by name, no config", zc->StackDeploymentGroups->ReadByName({}, "", "a/b").error(),
                "invalid stack configuration id: ");
  // A slash in a name is refused, whereas the question mark of a?b in the table above is accepted
  // and escaped.
  expectRefused("by name, bad name", zc->StackDeploymentGroups->ReadByName({}, "stc-1", "a/b").error(),
                "invalid stack deployment group name: a/b");
  expectRefused("groups", zc->StackDeploymentGroups->List({}, "", nullptr).error(),
                "invalid stack configuration ID: ");
  expectRefused("group summaries", zc->StackDeploymentGroupSummaries->List({}, "a/b", nullptr).error(),
                "invalid stack configuration ID: a/b");
  expectRefused("group", zc->StackDeploymentGroups->Read({}, "a/b").error(), "invalid stack deployment group ID: a/b");
  expectRefused("group approve", zc->StackDeploymentGroups->ApproveAllPlans({}, ""),
                "invalid stack deployment group ID: ");
  expectRefused("include", zc->StackDeploymentRuns->ReadWithOptions({}, "sdr-1", &include).error(),
                "invalid include option: foo");
  expectRefused("deployments", zc->StackDeployments->List({}, "", nullptr).error(), "invalid value for stack ID");
}

}  // namespace
