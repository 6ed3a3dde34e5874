// A GMock of the stack service client, for the tests of whatever calls it.
//
// Example:
//   auto c = std::make_shared<client::testutil::MockClient>();
//   EXPECT_CALL(*c, GetStackById(testing::_, "st-1"))
//       .WillOnce(testing::Return(errors::Result<std::shared_ptr<const client::Stack>>(stack)));
#pragma once

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "internal/client/client.h"

namespace client::testutil {

// Lets a test script the answers of the service client and check the calls made to it without a
// ZVEClient or a network. Code under test holds it as a client::Client, so calls arrive through
// the virtual functions and are matched against the EXPECT_CALLs set before them. GoogleMock
// checks the expectations when the mock is destroyed, so a shared_ptr that outlives the test also
// delays that check. The override in each entry makes the compiler reject a signature that has
// drifted from client.h, and a pure virtual without an entry leaves the class abstract.
class MockClient : public client::Client {
 public:
  using Ctx = const context::Context&;
  using Str = const std::string&;

  MOCK_METHOD(errors::Error, ApproveAllPlansForDeploymentGroup, (Ctx, Str), (override));
  MOCK_METHOD(errors::Error, ApproveAllPlansForDeploymentRun, (Ctx, Str), (override));
  MOCK_METHOD(errors::Error, CancelDeploymentRun, (Ctx, Str), (override));
  // An action such as Return hands out copies of the shared_ptr, not of the stack. Since the
  // record isn't const here, a change made by one caller is seen by the others and by the test.
  MOCK_METHOD(errors::Result<std::shared_ptr<zve::Stack>>, CreateStack, (Ctx, const zve::StackCreateOptions&),
              (override));
  // The writer arrives by reference, so an action that only returns an error leaves it untouched.
  // To imitate a download, the action has to write to the third argument itself before returning.
  MOCK_METHOD(errors::Error, DownloadCurrentWorkspaceState, (Ctx, Str, io::Writer&), (override));
  MOCK_METHOD(errors::Result<ConfigurationRun>, FetchStackConfiguration, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentRun>>, GetDeploymentRun, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentStep>>, GetDeploymentStep, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::string>, GetDeploymentStepArtifacts, (Ctx, Str, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const Project>>, GetProjectByName, (Ctx, Str, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const Stack>>, GetStackById, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const Stack>>, GetStackByName, (Ctx, Str, Str, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const Configuration>>, GetStackConfiguration, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<DiagnosticsSummary>, GetStackConfigurationDiagnosticsSummary, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const Configuration>>, GetStackConfigurationWithIngress, (Ctx, Str),
              (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentGroup>>, GetStackDeploymentGroup, (Ctx, Str),
              (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentGroup>>, GetStackDeploymentGroupByName,
              (Ctx, Str, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<zve::Workspace>>, GetWorkspaceWithCurrentRun, (Ctx, Str),
              (override));
  MOCK_METHOD(bool, IsMocked, (), (const, override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentGroupCollection>>, ListDeploymentGroups,
              (Ctx, Str, int, int), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentRunCollection>>, ListDeploymentRuns,
              (Ctx, Str, int, int), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const DeploymentStepCollection>>, ListDeploymentSteps,
              (Ctx, Str, int), (override));
  // Paging arguments are passed on as plain ints, so a matcher sees a 0 as 0, though ZVEClient
  // leaves it out of the request.
  MOCK_METHOD(errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>>,
              ListStackConfigurationDiagnostics, (Ctx, Str, int, int), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const ConfigurationCollection>>, ListStackConfigurations,
              (Ctx, Str, int, int), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>>,
              ListStackDeploymentStepDiagnostics, (Ctx, Str), (override));
  MOCK_METHOD(errors::Result<std::shared_ptr<const StackCollection>>, ListStacks, (Ctx, Str, Str, int, int),
              (override));
  MOCK_METHOD(errors::Result<std::vector<std::shared_ptr<zve::Variable>>>, ListWorkspaceVariables, (Ctx, Str),
              (override));
  MOCK_METHOD(errors::Error, RerunDeploymentGroup, (Ctx, Str, const std::vector<std::string>&), (override));
  MOCK_METHOD(errors::Result<ConfigurationRun>, UploadStackConfiguration, (Ctx, Str, bool, Str), (override));
};

}  // namespace client::testutil
