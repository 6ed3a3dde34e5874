// The client of the hosted service's JSON:API.
//
// NewClient makes a Client for one command call: it probes the service once
// ("ping" under the API base), sizes the client's rate limiter from the
// answer and remembers the service's versions. Operations build a
// ClientRequest with NewRequestWithAdditionalQueryParams (request.h) and
// send it with Do, DoJSON or DoRaw; error answers become the errors of
// response.h.
//
// Example:
//   zve::Config cfg;
//   cfg.Address = "https://app.zorvath.invalid";
//   cfg.Token = token;
//   auto c = zve::NewClient(ctx, &cfg);
//   if (!c.ok()) return c.error();          // the probe's transport error, unwrapped
//   zve::ListOptions page{.PageNumber = 2, .PageSize = 20};
//   auto req = (*c)->NewRequest("GET", "organizations/" + zve::PathEscape(org) + "/stacks", &page);
//   if (!req.ok()) return req.error();
//   StackList list;                          // Items, Pagination
//   if (auto err = req->Do(ctx, &list); !err.ok()) return err;
//
// A Client may be used by any number of threads once NewClient returned it;
// RetryServerErrors and SetFakeRemoteAPIVersion are meant for before that.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "lib/zve/admin.h"
#include "lib/zve/ip_range.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/ratelimit/ratelimit.h"
#include "platform/timing/timing.h"
#include "platform/url/url.h"

namespace zve {

// Where the client goes when neither the configuration nor ZVE_ADDRESS nor
// ZVE_HOSTNAME names a service. A reserved name: it never resolves, so no
// token is ever sent to a host nobody chose.
inline constexpr std::string_view DefaultAddress = "https://app.zorvath.invalid";

// Called before each retry wait with the attempt index and the answer that
// caused the retry (null after a transport failure).
using RetryLogHook = std::function<void(int attempt, const http::ResponsePtr& resp)>;

// The caller's settings; an empty text, an empty header table and a null
// reference leave the default in place.
struct Config {
  std::string Address;  // scheme and host; any path is replaced by the base paths
  std::string BasePath;
  std::string RegistryBasePath;
  std::string Token;
  http::Header Headers;  // each name replaces that name's default values
  std::shared_ptr<http::Client> HTTPClient;
  zve::RetryLogHook RetryLogHook;
  // Retry answers of 500 and above and transport failures (else only 429).
  bool RetryServerErrors = false;

  // Seams for tests; null: the process's clock and random source. The
  // limiter, the retry waits and the log reader's pauses use them.
  timing::Clock* Clock = nullptr;
  timing::Random* Random = nullptr;
};

// The defaults: ZVE_ADDRESS (else "https://" and ZVE_HOSTNAME, else
// DefaultAddress), ZVE_TOKEN, the base paths "/api/v2/" and "/api/registry/",
// "User-Agent: go-zve", a client on a new pooled transport without an
// overall time-out. The package's only reads of the environment.
Config DefaultConfig();

// The service interfaces; each is declared in the header named after its
// resource, which a caller includes to use it.
class Agents;
class AgentPools;
class AgentTokens;
class Applies;
class AuditTrails;
class Comments;
class ConfigurationVersions;
class CostEstimates;
class GHAInstallations;
class GPGKeys;
class HYOKConfigurations;
class HYOKCustomerKeyVersions;
class HYOKEncryptedDataKeys;
class NotificationConfigurations;
class OAuthClients;
class OAuthTokens;
class OrganizationAuditConfigurations;
class OrganizationMemberships;
class OrganizationTags;
class OrganizationTokenTTLPolicies;
class OrganizationTokens;
class Organizations;
class PlanExports;
class Plans;
class Policies;
class PolicyChecks;
class PolicyEvaluations;
class PolicySetOutcomes;
class PolicySetParameters;
class PolicySetVersions;
class PolicySets;
class Projects;
class QueryRuns;
class RegistryComponents;
class RegistryModules;
class RegistryNoCodeModules;
class RegistryProviderPlatforms;
class RegistryProviderVersions;
class RegistryProviders;
class ReservedTagKeys;
class RunEvents;
class RunTasks;
class RunTasksIntegration;
class RunTriggers;
class Runs;
class SSHKeys;
class StackConfigurationSummaries;
class StackConfigurations;
class StackDeploymentGroupSummaries;
class StackDeploymentGroups;
class StackDeploymentRuns;
class StackDeploymentSteps;
class StackDeployments;
class StackDiagnostics;
class StackStates;
class Stacks;
class StateVersionOutputs;
class StateVersions;
class TaskResults;
class TaskStages;
class TeamAccesses;
class TeamMembers;
class TeamProjectAccesses;
class TeamTokens;
class Teams;
class TestRuns;
class TestVariables;
class UserTokens;
class Users;
class VariableSetVariables;
class VariableSets;
class Variables;
template <class Kind>
class OIDCConfigurationService;
struct AWSOIDCKind;
struct AzureOIDCKind;
struct GCPOIDCKind;
struct OmbrelOIDCKind;
using AWSOIDCConfigurations = OIDCConfigurationService<AWSOIDCKind>;
using AzureOIDCConfigurations = OIDCConfigurationService<AzureOIDCKind>;
using GCPOIDCConfigurations = OIDCConfigurationService<GCPOIDCKind>;
using OmbrelOIDCConfigurations = OIDCConfigurationService<OmbrelOIDCKind>;
class WorkspaceResources;
class WorkspaceRunTasks;
class Workspaces;

namespace detail {
// What the retry policy of the retrying client reads at every attempt; it
// lives as long as the last request that may still be sent.
struct Policy {
  std::atomic<bool> retryServerErrors{false};
  zve::RetryLogHook retryLogHook;
  timing::Clock* clock = nullptr;
  timing::Random* random = nullptr;
};
}  // namespace detail

class Client {
 public:
  // Use NewClient.
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const std::string& AppName() const { return appName_; }
  // True exactly when the service calls itself "QCP Zorvath".
  bool IsCloud() const { return appName_ == "QCP Zorvath"; }
  bool IsEnterprise() const { return !IsCloud(); }
  const std::string& RemoteAPIVersion() const { return remoteAPIVersion_; }
  const std::string& RemoteZVEVersion() const { return remoteZVEVersion_; }
  const std::string& RemoteZVENumericVersion() const { return remoteZVENumericVersion_; }
  // Copies: changing one leaves the client as it is.
  url::URL BaseURL() const { return baseURL_; }
  url::URL BaseRegistryURL() const { return registryBaseURL_; }
  void SetFakeRemoteAPIVersion(std::string v) { remoteAPIVersion_ = std::move(v); }
  // Read by the retry policy at every attempt, also of requests already built.
  void RetryServerErrors(bool on) { policy_->retryServerErrors.store(on); }

  // Builds one request. path is resolved against the registry base when it
  // holds "/api/registry/", else against the API base; a query written into
  // it stays. GET: the options' "url" fields become the query; POST, PATCH
  // and DELETE: the options are the JSON:API (or plain JSON) body; PUT: the
  // options are the raw body (RequestOptions::Body). extra's keys replace
  // those of the path's query, which replace the options'. Nothing is sent.
  errors::Result<ClientRequest> NewRequestWithAdditionalQueryParams(std::string_view method, std::string_view path,
                                                                    RequestOptions options,
                                                                    const url::Values* extra) const;
  errors::Result<ClientRequest> NewRequest(std::string_view method, std::string_view path,
                                           RequestOptions options = {}) const {
    return NewRequestWithAdditionalQueryParams(method, path, std::move(options), nullptr);
  }

  // ---- used by the services of this package; not for other callers ----

  // PUTs body to an upload URL the service handed out (http or https only),
  // without the token and without the limiter, through the retrying client;
  // the whole body goes again on each attempt. Failures: "specified URL was
  // not valid: %w"; "error HTTP response: %d"; the transport's error. URLs
  // in errors are shown without their query: it carries the permission.
  errors::Error doForeignPUTRequest(const context::Context& ctx, std::string_view uploadURL,
                                    retryhttp::RawBody body) const;

  const std::string& token() const { return token_; }
  const http::Header& headers() const { return headers_; }
  const std::shared_ptr<retryhttp::Client>& http() const { return http_; }
  const std::shared_ptr<ratelimit::Limiter>& limiter() const { return limiter_; }
  timing::Clock& clock() const { return *policy_->clock; }

  // The retry policy and backoff plugged into the retrying client.
  retryhttp::RetryDecision retryHTTPCheck(const context::Context& ctx, const http::ResponsePtr& resp,
                                          const errors::Error& err) const;
  retryhttp::Duration retryHTTPBackoff(retryhttp::Duration min, retryhttp::Duration max, int attempt,
                                       const http::ResponsePtr& resp) const;

 private:
  friend errors::Result<std::shared_ptr<Client>> NewClient(const context::Context& ctx, const Config* cfg);

  url::URL baseURL_;
  url::URL registryBaseURL_;
  std::string token_;
  http::Header headers_;
  std::shared_ptr<retryhttp::Client> http_;
  std::shared_ptr<ratelimit::Limiter> limiter_;
  std::shared_ptr<detail::Policy> policy_ = std::make_shared<detail::Policy>();
  std::string remoteAPIVersion_;
  std::string remoteZVEVersion_;
  std::string remoteZVENumericVersion_;
  std::string appName_;

 public:
  // The site administration services (admin.h).
  zve::Admin Admin;
  // The service objects of the resource families; NewClient makes one per
  // family, each holding only this client.
  std::unique_ptr<zve::ConfigurationVersions> ConfigurationVersions;
  std::unique_ptr<zve::Stacks> Stacks;
  std::unique_ptr<zve::StackConfigurations> StackConfigurations;
  std::unique_ptr<zve::StackConfigurationSummaries> StackConfigurationSummaries;
  std::unique_ptr<zve::StackDeployments> StackDeployments;
  std::unique_ptr<zve::StackDeploymentGroups> StackDeploymentGroups;
  std::unique_ptr<zve::StackDeploymentGroupSummaries> StackDeploymentGroupSummaries;
  std::unique_ptr<zve::StackDeploymentRuns> StackDeploymentRuns;
  std::unique_ptr<zve::StackDeploymentSteps> StackDeploymentSteps;
  std::unique_ptr<zve::StackDiagnostics> StackDiagnostics;
  std::unique_ptr<zve::StackStates> StackStates;
  std::unique_ptr<zve::Workspaces> Workspaces;
  std::unique_ptr<zve::Projects> Projects;
  zve::Meta Meta;
  std::unique_ptr<zve::Agents> Agents;
  std::unique_ptr<zve::AgentPools> AgentPools;
  std::unique_ptr<zve::AgentTokens> AgentTokens;
  std::unique_ptr<zve::AuditTrails> AuditTrails;
  std::unique_ptr<zve::AWSOIDCConfigurations> AWSOIDCConfigurations;
  std::unique_ptr<zve::AzureOIDCConfigurations> AzureOIDCConfigurations;
  std::unique_ptr<zve::GCPOIDCConfigurations> GCPOIDCConfigurations;
  std::unique_ptr<zve::OmbrelOIDCConfigurations> OmbrelOIDCConfigurations;
  std::unique_ptr<zve::GHAInstallations> GHAInstallations;
  std::unique_ptr<zve::HYOKConfigurations> HYOKConfigurations;
  std::unique_ptr<zve::HYOKCustomerKeyVersions> HYOKCustomerKeyVersions;
  std::unique_ptr<zve::HYOKEncryptedDataKeys> HYOKEncryptedDataKeys;
  std::unique_ptr<zve::NotificationConfigurations> NotificationConfigurations;
  std::unique_ptr<zve::OAuthClients> OAuthClients;
  std::unique_ptr<zve::OAuthTokens> OAuthTokens;
  std::unique_ptr<zve::OrganizationAuditConfigurations> OrganizationAuditConfigurations;
  std::unique_ptr<zve::OrganizationMemberships> OrganizationMemberships;
  std::unique_ptr<zve::OrganizationTags> OrganizationTags;
  std::unique_ptr<zve::OrganizationTokens> OrganizationTokens;
  std::unique_ptr<zve::OrganizationTokenTTLPolicies> OrganizationTokenTTLPolicies;
  std::unique_ptr<zve::ReservedTagKeys> ReservedTagKeys;
  std::unique_ptr<zve::Teams> Teams;
  std::unique_ptr<zve::TeamMembers> TeamMembers;
  std::unique_ptr<zve::TeamTokens> TeamTokens;
  std::unique_ptr<zve::TeamAccesses> TeamAccess;
  std::unique_ptr<zve::TeamProjectAccesses> TeamProjectAccess;
  std::unique_ptr<zve::Users> Users;
  std::unique_ptr<zve::UserTokens> UserTokens;
  std::unique_ptr<zve::Variables> Variables;
  std::unique_ptr<zve::VariableSets> VariableSets;
  std::unique_ptr<zve::VariableSetVariables> VariableSetVariables;
  std::unique_ptr<zve::StateVersions> StateVersions;
  std::unique_ptr<zve::StateVersionOutputs> StateVersionOutputs;
  std::unique_ptr<zve::Runs> Runs;
  std::unique_ptr<zve::RunEvents> RunEvents;
  std::unique_ptr<zve::SSHKeys> SSHKeys;
  std::unique_ptr<zve::Policies> Policies;
  std::unique_ptr<zve::PolicyChecks> PolicyChecks;
  std::unique_ptr<zve::PolicyEvaluations> PolicyEvaluations;
  std::unique_ptr<zve::PolicySetOutcomes> PolicySetOutcomes;
  std::unique_ptr<zve::PolicySets> PolicySets;
  std::unique_ptr<zve::PolicySetParameters> PolicySetParameters;
  std::unique_ptr<zve::PolicySetVersions> PolicySetVersions;
  std::unique_ptr<zve::TaskStages> TaskStages;
  std::unique_ptr<zve::TaskResults> TaskResults;
  std::unique_ptr<zve::RegistryModules> RegistryModules;
  std::unique_ptr<zve::RegistryNoCodeModules> RegistryNoCodeModules;
  std::unique_ptr<zve::RegistryComponents> RegistryComponents;
  std::unique_ptr<zve::Plans> Plans;
  std::unique_ptr<zve::Applies> Applies;
  std::unique_ptr<zve::PlanExports> PlanExports;
  std::unique_ptr<zve::CostEstimates> CostEstimates;
  std::unique_ptr<zve::RunTriggers> RunTriggers;
  std::unique_ptr<zve::Comments> Comments;
  std::unique_ptr<zve::QueryRuns> QueryRuns;
  std::unique_ptr<zve::Organizations> Organizations;
  std::unique_ptr<zve::WorkspaceRunTasks> WorkspaceRunTasks;
  std::unique_ptr<zve::WorkspaceResources> WorkspaceResources;
  std::unique_ptr<zve::RunTasks> RunTasks;
  std::unique_ptr<zve::RunTasksIntegration> RunTasksIntegration;
  std::unique_ptr<zve::TestRuns> TestRuns;
  std::unique_ptr<zve::TestVariables> TestVariables;
  std::unique_ptr<zve::GPGKeys> GPGKeys;
  std::unique_ptr<zve::RegistryProviders> RegistryProviders;
  std::unique_ptr<zve::RegistryProviderVersions> RegistryProviderVersions;
  std::unique_ptr<zve::RegistryProviderPlatforms> RegistryProviderPlatforms;
};

// Lays cfg (null: none) over DefaultConfig, checks the address ("invalid
// address: %w"; plain http only to a loopback host: "invalid address: plain
// http is only allowed to a loopback host") and the token ("missing API
// token"), then probes the service under ctx: a probe that gets no answer
// returns the transport's error unchanged; any answer, 401 included, gives
// a client. Nothing is sent when a check fails.
errors::Result<std::shared_ptr<Client>> NewClient(const context::Context& ctx, const Config* cfg);

// The wait before retrying a 429: "X-RateLimit-Reset" seconds when they are
// longer than min (else min), plus a jitter in [0, max - min) drawn from
// random. A reset too long for a duration is clamped to the longest one.
retryhttp::Duration rateLimitBackoff(retryhttp::Duration min, retryhttp::Duration max, const http::ResponsePtr& resp,
                                     timing::Random& random);

// The directory at path (a link there followed) packed as a gzip-compressed
// tar archive with its ignore rules applied and links dereferenced, for an
// upload. Failures: "failed to find files under the path \"%v\": %w";
// "unable to upload files from the path \"%v\": %w"; "path needs to be an
// existing directory"; the packer's errors.
errors::Result<std::string> packContents(const std::string& path);

}  // namespace zve
