#include <gmock/gmock.h>

#include "lib/zve/deployments.h"
#include "lib/zve/zve_test_util.h"
#include "platform/io/io.h"

namespace {

using zve::testutil::doc;
using zve::testutil::ServiceTest;


std::string one(const std::string& type, const std::string& id) {
  return R"({"data":{"type":")" + type + R"(","id":")" + id + R"("}})";
}
std::string many(const std::string& type) {
  return R"({"data":[{"type":")" + type + R"(","id":"x-1"}],"meta":{"pagination":{"current-page":1}}})";
}

std::string readAll(const errors::Result<zve::Body>& body) {
  if (!body.ok()) return "<" + body.error().Text() + ">";
  auto all = io::ReadAll(**body);
  (void)(*body)->Close();
  return all.ok() ? *all : "<" + all.error().Text() + ">";
}

TEST_F(ServiceTest, DeploymentOperationsSendTheirRequests) {
  struct Row {
    std::string what, route, reply;
    std::function<errors::Error()> call;
    std::string method, target;
  };
  auto e = [](const auto& r) { return r.ok() ? errors::Error() : r.error(); };
  std::string artifact, description;
  const zve::StackDeploymentGroupRerunOptions rerun{.Deployments = {"a", "b"}};
  const zve::StackDeploymentRunReadOptions include{.Include = {"stack-deployment-group"}};
  const std::vector<Row> rows = {
      {"deployments", "GET /api/v2/stacks/st-1/stack-deployments", many("stack-deployments"),
       [&] { return e(zc->StackDeployments->List({}, "st-1", nullptr)); }, "GET", "stacks/st-1/stack-deployments"},
      {"groups", "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups", many("stack-deployment-groups"),
       [&] { return e(zc->StackDeploymentGroups->List({}, "stc-1", nullptr)); }, "GET",
       "stack-configurations/stc-1/stack-deployment-groups"},
      {"group by name", "GET /api/v2/stack-configurations/stc-1/stack-deployment-groups/a%3Fb",
       one("stack-deployment-groups", "sdg-1"), [&] { return e(zc->StackDeploymentGroups->ReadByName({}, "stc-1", "a?b")); },
       "GET", "stack-configurations/stc-1/stack-deployment-groups/a%3Fb"},
      {"group", "GET /api/v2/stack-deployment-groups/sdg-1", one("stack-deployment-groups", "sdg-1"),
       [&] { return e(zc->StackDeploymentGroups->Read({}, "sdg-1")); }, "GET", "stack-deployment-groups/sdg-1"},
      {"group approve", "POST /api/v2/stack-deployment-groups/sdg-1/approve-all-plans", "",
       [&] { return zc->StackDeploymentGroups->ApproveAllPlans({}, "sdg-1"); }, "POST",
       "stack-deployment-groups/sdg-1/approve-all-plans"},
      {"rerun", "POST /api/v2/stack-deployment-groups/sdg-1/rerun", "",
       [&] { return zc->StackDeploymentGroups->Rerun({}, "sdg-1", &rerun); }, "POST",
       "stack-deployment-groups/sdg-1/rerun?deployments=a%2Cb"},
      {"group summaries", "GET /api/v2/stack-configurations/stc-1/stack-deployment-group-summaries",
       many("stack-deployment-group-summaries"),
       [&] { return e(zc->StackDeploymentGroupSummaries->List({}, "stc-1", nullptr)); }, "GET",
       "stack-configurations/stc-1/stack-deployment-group-summaries"},
      {"runs", "GET /api/v2/stack-deployment-groups/sdg-1/stack-deployment-runs", many("stack-deployment-runs"),
       [&] { return e(zc->StackDeploymentRuns->List({}, "sdg-1", nullptr)); }, "GET",
       "stack-deployment-groups/sdg-1/stack-deployment-runs"},
      {"run", "GET /api/v2/stack-deployment-runs/sdr-1", one("stack-deployment-runs", "sdr-1"),
       [&] { return e(zc->StackDeploymentRuns->Read({}, "sdr-1")); }, "GET", "stack-deployment-runs/sdr-1"},
      {"run with include", "GET /api/v2/stack-deployment-runs/sdr-1", one("stack-deployment-runs", "sdr-1"),
       [&] { return e(zc->StackDeploymentRuns->ReadWithOptions({}, "sdr-1", &include)); }, "GET",
       "stack-deployment-runs/sdr-1?include=stack-deployment-group"},
      {"run approve", "POST /api/v2/stack-deployment-runs/sdr-1/approve-all-plans", "",
       [&] { return zc->StackDeploymentRuns->ApproveAllPlans({}, "sdr-1"); }, "POST",
       "stack-deployment-runs/sdr-1/approve-all-plans"},
      {"run cancel", "POST /api/v2/stack-deployment-runs/sdr-1/cancel", "",
       [&] { return zc->StackDeploymentRuns->Cancel({}, "sdr-1"); }, "POST", "stack-deployment-runs/sdr-1/cancel"},
      {"steps", "GET /api/v2/stack-deployment-runs/sdr-1/stack-deployment-steps", many("stack-deployment-steps"),
       [&] { return e(zc->StackDeploymentSteps->List({}, "sdr-1", nullptr)); }, "GET",
       "stack-deployment-runs/sdr-1/stack-deployment-steps"},
      {"step", "GET /api/v2/stack-deployment-steps/sds-1",
       R"({"data":{"type":"stack-deployment-steps","id":"sds-1","links":{"plan":"/p"}}})",
       [&] {
         auto s = zc->StackDeploymentSteps->Read({}, "sds-1");
         if (s.ok() && s->Links.count("plan") == 0) return errors::New("no links");
         return e(s);
       },
       "GET", "stack-deployment-steps/sds-1"},
      {"step advance", "POST /api/v2/stack-deployment-steps/sds-1/advance", "",
       [&] { return zc->StackDeploymentSteps->Advance({}, "sds-1"); }, "POST", "stack-deployment-steps/sds-1/advance"},
      {"step diagnostics", "GET /api/v2/stack-deployment-steps/sds-1/stack-diagnostics", many("stack-diagnostics"),
       [&] { return e(zc->StackDeploymentSteps->Diagnostics({}, "sds-1")); }, "GET",
       "stack-deployment-steps/sds-1/stack-diagnostics"},
      {"artifacts", "GET /api/v2/stack-deployment-steps/sds-1/artifacts", std::string("\x01raw\nbytes\x00", 11),
       [&] {
         artifact = readAll(zc->StackDeploymentSteps->Artifacts({}, "sds-1", "plan description"));
         return errors::Error();
       },
       "GET", "stack-deployment-steps/sds-1/artifacts?name=plan+description"},
      {"diagnostic", "GET /api/v2/stack-diagnostics/sd-1", one("stack-diagnostics", "sd-1"),
       [&] { return e(zc->StackDiagnostics->Read({}, "sd-1")); }, "GET", "stack-diagnostics/sd-1"},
      {"acknowledge", "POST /api/v2/stack-diagnostics/sd-1/acknowledge", one("stack-diagnostics", "sd-1"),
       [&] { return zc->StackDiagnostics->Acknowledge({}, "sd-1"); }, "POST", "stack-diagnostics/sd-1/acknowledge"},
      {"states", "GET /api/v2/stacks/st-1/stack-states", many("stack-states"),
       [&] { return e(zc->StackStates->List({}, "st-1", nullptr)); }, "GET", "stacks/st-1/stack-states"},
      {"state", "GET /api/v2/stack-states/ss-1", one("stack-states", "ss-1"),
       [&] { return e(zc->StackStates->Read({}, "ss-1")); }, "GET", "stack-states/ss-1"},
      {"state description", "GET /api/v2/stack-states/ss-1/description", "the description",
       [&] {
         description = readAll(zc->StackStates->Description({}, "ss-1"));
         return errors::Error();
       },
       "GET", "stack-states/ss-1/description"},
  };
  for (const Row& row : rows) {
    answer(row.route, doc(row.reply, row.reply.empty() ? 204 : 200));
    errors::Error err = row.call();
    EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
    expectSent(row.what, row.method, row.target);
  }
  EXPECT_EQ(artifact, std::string("\x01raw\nbytes\x00", 11));
  EXPECT_EQ(description, "the description");
}

TEST_F(ServiceTest, DeploymentChecksRefuseBeforeSending) {
  const zve::StackDeploymentGroupRerunOptions none;
  const zve::StackDeploymentRunReadOptions include{.Include = {"stack-deployment-group", "foo", "bar"}};
  expectRefused("rerun blank id", zc->StackDeploymentGroups->Rerun({}, "a b", nullptr),
                "invalid stack deployment group ID: a b");
  expectRefused("rerun no options", zc->StackDeploymentGroups->Rerun({}, "sdg-1", nullptr),
                "no deployments specified for rerun");
  expectRefused("rerun no names", zc->StackDeploymentGroups->Rerun({}, "sdg-1", &none),
                "no deployments specified for rerun");
  expectRefused("by name, no config", zc->StackDeploymentGroups->ReadByName({}, "", "a/b").error(),
                "invalid stack configuration id: ");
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
