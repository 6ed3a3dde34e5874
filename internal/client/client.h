// The program's one interface to the hosted service: the stack operations
// the commands, the name resolution and the migration ask for, each giving
// the small records of records.h (or, for workspaces and variables, the API
// client's own records).
//
// ZVEClient implements it over the API client (zve::Client). With a token
// NewZVEClient makes the API client, which probes the service at once;
// without one every operation but IsMocked fails with ErrTokenNotSet and
// nothing is contacted.
//
// Example:
//   auto c = client::NewZVEClient(ctx, address, displayHost, token);
//   if (!c.ok()) return c.error();             // the probe's error, unchanged
//   auto stack = (*c)->GetStackByName(ctx, "org", "prj-1", "web");
//   if (!stack.ok()) return stack.error();     // "stack 'web' not found in ..."
//
// Operations never retry on their own (the API client's retries and rate
// limit apply to all but the state download) and never return a partial
// result: on failure the records are absent and the run URL is empty.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/client/records.h"
#include "lib/zve/stacks.h"
#include "lib/zve/variable.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"

namespace zve {
class Client;
}

namespace client {

// A configuration made by an upload or a fetch, with the address of its page
// in the service's web interface.
struct ConfigurationRun {
  std::shared_ptr<const client::Configuration> Configuration;  // never null
  std::string RunURL;
};

// A page number or size of 0 is left out of the request: the service's
// default applies.
class Client {
 public:
  virtual ~Client() = default;

  virtual errors::Error ApproveAllPlansForDeploymentGroup(const context::Context& ctx, const std::string& groupID) = 0;
  virtual errors::Error ApproveAllPlansForDeploymentRun(const context::Context& ctx, const std::string& runID) = 0;
  virtual errors::Error CancelDeploymentRun(const context::Context& ctx, const std::string& runID) = 0;
  virtual errors::Result<std::shared_ptr<zve::Stack>> CreateStack(const context::Context& ctx,
                                                                  const zve::StackCreateOptions& options) = 0;
  // Streams the workspace's current state file into out; what was written
  // before a failure stays written.
  virtual errors::Error DownloadCurrentWorkspaceState(const context::Context& ctx, const std::string& workspaceID,
                                                      io::Writer& out) = 0;
  virtual errors::Result<ConfigurationRun> FetchStackConfiguration(const context::Context& ctx,
                                                                   const std::string& stackID) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentRun>> GetDeploymentRun(const context::Context& ctx,
                                                                                const std::string& runID) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentStep>> GetDeploymentStep(const context::Context& ctx,
                                                                                  const std::string& stepID) = 0;
  // The artifact's whole text.
  virtual errors::Result<std::string> GetDeploymentStepArtifacts(const context::Context& ctx,
                                                                 const std::string& stepID,
                                                                 const std::string& artifactName) = 0;
  virtual errors::Result<std::shared_ptr<const Project>> GetProjectByName(const context::Context& ctx,
                                                                          const std::string& projectName,
                                                                          const std::string& organization) = 0;
  virtual errors::Result<std::shared_ptr<const Stack>> GetStackById(const context::Context& ctx,
                                                                    const std::string& stackID) = 0;
  virtual errors::Result<std::shared_ptr<const Stack>> GetStackByName(const context::Context& ctx,
                                                                      const std::string& organization,
                                                                      const std::string& projectID,
                                                                      const std::string& stackName) = 0;
  virtual errors::Result<std::shared_ptr<const Configuration>> GetStackConfiguration(const context::Context& ctx,
                                                                                     const std::string& id) = 0;
  virtual errors::Result<DiagnosticsSummary> GetStackConfigurationDiagnosticsSummary(const context::Context& ctx,
                                                                                     const std::string& id) = 0;
  // The configuration with its IngressAttributes when the service has them.
  virtual errors::Result<std::shared_ptr<const Configuration>> GetStackConfigurationWithIngress(
      const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentGroup>> GetStackDeploymentGroup(const context::Context& ctx,
                                                                                         const std::string& id) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentGroup>> GetStackDeploymentGroupByName(
      const context::Context& ctx, const std::string& configurationID, const std::string& name) = 0;
  // The API's workspace record with its current run.
  virtual errors::Result<std::shared_ptr<zve::Workspace>> GetWorkspaceWithCurrentRun(
      const context::Context& ctx, const std::string& workspaceID) = 0;
  // True for a stand-in whose uploads need no local validation; never for
  // ZVEClient.
  virtual bool IsMocked() const = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentGroupCollection>> ListDeploymentGroups(
      const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentRunCollection>> ListDeploymentRuns(
      const context::Context& ctx, const std::string& groupID, int pageNumber, int pageSize) = 0;
  virtual errors::Result<std::shared_ptr<const DeploymentStepCollection>> ListDeploymentSteps(
      const context::Context& ctx, const std::string& runID, int pageNumber) = 0;
  virtual errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ListStackConfigurationDiagnostics(
      const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) = 0;
  virtual errors::Result<std::shared_ptr<const ConfigurationCollection>> ListStackConfigurations(
      const context::Context& ctx, const std::string& stackID, int pageNumber, int pageSize) = 0;
  // Without paging: every paging number is 0.
  virtual errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ListStackDeploymentStepDiagnostics(
      const context::Context& ctx, const std::string& stepID) = 0;
  // An empty projectID lists the organization's stacks.
  virtual errors::Result<std::shared_ptr<const StackCollection>> ListStacks(const context::Context& ctx,
                                                                            const std::string& organization,
                                                                            const std::string& projectID,
                                                                            int pageNumber, int pageSize) = 0;
  // Every variable of the workspace, all pages in order.
  virtual errors::Result<std::vector<std::shared_ptr<zve::Variable>>> ListWorkspaceVariables(
      const context::Context& ctx, const std::string& workspaceID) = 0;
  virtual errors::Error RerunDeploymentGroup(const context::Context& ctx, const std::string& groupID,
                                             const std::vector<std::string>& deployments) = 0;
  // Packs directory and uploads it as a new configuration of the stack.
  virtual errors::Result<ConfigurationRun> UploadStackConfiguration(const context::Context& ctx,
                                                                    const std::string& stackID, bool speculative,
                                                                    const std::string& directory) = 0;
};

// "The QCP Zorvath API token is not set. ...": what every service operation
// of a client without a token fails with.
const errors::Error& ErrTokenNotSet();

// "https://%s/app/%s/projects/%s/stacks/%s/configurations/%s", unescaped.
std::string runURL(const std::string& displayHostname, const std::string& organization, const std::string& projectID,
                   const std::string& stackID, const std::string& configurationID);

class ZVEClient : public Client {
 public:
  // api is null for a client without a token.
  ZVEClient(std::shared_ptr<zve::Client> api, std::string displayHostname, std::string token);

  const std::string& DisplayHostname() const { return displayHostname_; }
  bool HasToken() const { return !token_.empty(); }
  // The API client; null without a token.
  const std::shared_ptr<zve::Client>& API() const { return api_; }

  // The error every service operation starts with: ErrTokenNotSet without
  // an API client, else none.
  errors::Error RequireAPI() const;

  errors::Error ApproveAllPlansForDeploymentGroup(const context::Context& ctx, const std::string& groupID) override;
  errors::Error ApproveAllPlansForDeploymentRun(const context::Context& ctx, const std::string& runID) override;
  errors::Error CancelDeploymentRun(const context::Context& ctx, const std::string& runID) override;
  errors::Result<std::shared_ptr<zve::Stack>> CreateStack(const context::Context& ctx,
                                                          const zve::StackCreateOptions& options) override;
  // The state version's download address is fetched without the API
  // client's limiter or retries, on a plain HTTP client, cancelled by ctx.
  // The token goes along only when that address is of the API's own origin
  // (scheme, host and port), and never across a redirect to another one.
  errors::Error DownloadCurrentWorkspaceState(const context::Context& ctx, const std::string& workspaceID,
                                              io::Writer& out) override;
  errors::Result<ConfigurationRun> FetchStackConfiguration(const context::Context& ctx,
                                                           const std::string& stackID) override;
  errors::Result<std::shared_ptr<const DeploymentRun>> GetDeploymentRun(const context::Context& ctx,
                                                                        const std::string& runID) override;
  errors::Result<std::shared_ptr<const DeploymentStep>> GetDeploymentStep(const context::Context& ctx,
                                                                          const std::string& stepID) override;
  errors::Result<std::string> GetDeploymentStepArtifacts(const context::Context& ctx, const std::string& stepID,
                                                         const std::string& artifactName) override;
  errors::Result<std::shared_ptr<const Project>> GetProjectByName(const context::Context& ctx,
                                                                  const std::string& projectName,
                                                                  const std::string& organization) override;
  errors::Result<std::shared_ptr<const Stack>> GetStackById(const context::Context& ctx,
                                                            const std::string& stackID) override;
  errors::Result<std::shared_ptr<const Stack>> GetStackByName(const context::Context& ctx,
                                                              const std::string& organization,
                                                              const std::string& projectID,
                                                              const std::string& stackName) override;
  errors::Result<std::shared_ptr<const Configuration>> GetStackConfiguration(const context::Context& ctx,
                                                                             const std::string& id) override;
  errors::Result<DiagnosticsSummary> GetStackConfigurationDiagnosticsSummary(const context::Context& ctx,
                                                                             const std::string& id) override;
  errors::Result<std::shared_ptr<const Configuration>> GetStackConfigurationWithIngress(
      const context::Context& ctx, const std::string& id) override;
  errors::Result<std::shared_ptr<const DeploymentGroup>> GetStackDeploymentGroup(const context::Context& ctx,
                                                                                 const std::string& id) override;
  errors::Result<std::shared_ptr<const DeploymentGroup>> GetStackDeploymentGroupByName(
      const context::Context& ctx, const std::string& configurationID, const std::string& name) override;
  errors::Result<std::shared_ptr<zve::Workspace>> GetWorkspaceWithCurrentRun(const context::Context& ctx,
                                                                             const std::string& workspaceID) override;
  bool IsMocked() const override { return false; }
  errors::Result<std::shared_ptr<const DeploymentGroupCollection>> ListDeploymentGroups(
      const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) override;
  errors::Result<std::shared_ptr<const DeploymentRunCollection>> ListDeploymentRuns(const context::Context& ctx,
                                                                                    const std::string& groupID,
                                                                                    int pageNumber,
                                                                                    int pageSize) override;
  errors::Result<std::shared_ptr<const DeploymentStepCollection>> ListDeploymentSteps(const context::Context& ctx,
                                                                                      const std::string& runID,
                                                                                      int pageNumber) override;
  errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ListStackConfigurationDiagnostics(
      const context::Context& ctx, const std::string& configurationID, int pageNumber, int pageSize) override;
  errors::Result<std::shared_ptr<const ConfigurationCollection>> ListStackConfigurations(const context::Context& ctx,
                                                                                         const std::string& stackID,
                                                                                         int pageNumber,
                                                                                         int pageSize) override;
  errors::Result<std::shared_ptr<ConfigurationDiagnosticsCollection>> ListStackDeploymentStepDiagnostics(
      const context::Context& ctx, const std::string& stepID) override;
  errors::Result<std::shared_ptr<const StackCollection>> ListStacks(const context::Context& ctx,
                                                                    const std::string& organization,
                                                                    const std::string& projectID, int pageNumber,
                                                                    int pageSize) override;
  errors::Result<std::vector<std::shared_ptr<zve::Variable>>> ListWorkspaceVariables(
      const context::Context& ctx, const std::string& workspaceID) override;
  errors::Error RerunDeploymentGroup(const context::Context& ctx, const std::string& groupID,
                                     const std::vector<std::string>& deployments) override;
  errors::Result<ConfigurationRun> UploadStackConfiguration(const context::Context& ctx, const std::string& stackID,
                                                            bool speculative, const std::string& directory) override;

  // ---- for the tests and the benchmark of the state download ----
  // The HTTP client of the state download (default: the shared transport,
  // no time-out). Set it before the first download.
  void setDownloadHTTP(http::Client hc) { download_ = std::move(hc); }

 private:
  // The project of a stack read from the service.
  errors::Result<zve::Project> readProject(const context::Context& ctx, const zve::Stack& stack);

  std::shared_ptr<zve::Client> api_;
  std::string displayHostname_;
  std::string token_;
  http::Client download_;
};

// An empty token gives a client without an API client and no error, and
// nothing is contacted. Otherwise the API client is made for address (empty:
// the API client's default) with the token and server errors not retried;
// it probes the service under ctx, and its error is returned unchanged.
errors::Result<std::shared_ptr<Client>> NewZVEClient(const context::Context& ctx, std::string_view address,
                                                     std::string_view displayHostname, std::string_view token);

// ---- the state download, on its own for its tests ----

// Streams downloadURL into out with hc under ctx. "Authorization: Bearer
// token" is set only when downloadURL has apiBase's origin; hc must keep
// credentials to the same origin on redirects. Failures (the first value the
// workspace id): "failed to create download request for workspace '%s': %w";
// "failed to download current state for workspace '%s': %w" (transport, a
// scheme other than http or https included); "... unexpected status %s";
// "failed to write state for workspace '%s': %w" (reading or writing).
errors::Error downloadState(const context::Context& ctx, const http::Client& hc, const url::URL& apiBase,
                            const std::string& token, const std::string& workspaceID, const std::string& downloadURL,
                            io::Writer& out);

}  // namespace client
