/*
 * Builds the API client and the requests it sends. NewClient lays the caller's settings over
 * defaults from the environment, checks address and token, sends one probe, sizes the rate limiter
 * from the answer and then creates the service objects. Ordinary requests share one retrying HTTP
 * client and one limiter, and the retry rules read a policy object shared with the client. Uploads
 * to URLs handed out by the service take their own path, without the client's token, and their
 * errors are stripped of the URL's query.
 */
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "lib/slug/slug.h"
#include "lib/zve/admin_opa_version.h"
#include "lib/zve/admin_organization.h"
#include "lib/zve/admin_pellix_version.h"
#include "lib/zve/admin_run.h"
#include "lib/zve/admin_setting.h"
#include "lib/zve/admin_user.h"
#include "lib/zve/admin_workspace.h"
#include "lib/zve/admin_zorvath_version.h"
#include "lib/zve/agent.h"
#include "lib/zve/agent_pool.h"
#include "lib/zve/agent_token.h"
#include "lib/zve/apply.h"
#include "lib/zve/audit_trail.h"
#include "lib/zve/aws_oidc_configuration.h"
#include "lib/zve/azure_oidc_configuration.h"
#include "lib/zve/comment.h"
#include "lib/zve/configversions.h"
#include "lib/zve/cost_estimate.h"
#include "lib/zve/deployments.h"
#include "lib/zve/gcp_oidc_configuration.h"
#include "lib/zve/gha_installation.h"
#include "lib/zve/gpg_key.h"
#include "lib/zve/hyok_configuration.h"
#include "lib/zve/hyok_customer_key_version.h"
#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/internal.h"
#include "lib/zve/jsonapi/plain.h"
#include "lib/zve/notification_configuration.h"
#include "lib/zve/oauth_client.h"
#include "lib/zve/oauth_token.h"
#include "lib/zve/ombrel_oidc_configuration.h"
#include "lib/zve/organization.h"
#include "lib/zve/organization_audit_configuration.h"
#include "lib/zve/organization_membership.h"
#include "lib/zve/organization_tag.h"
#include "lib/zve/organization_token.h"
#include "lib/zve/organization_token_ttl_policy.h"
#include "lib/zve/plan.h"
#include "lib/zve/plan_export.h"
#include "lib/zve/policy.h"
#include "lib/zve/policy_check.h"
#include "lib/zve/policy_evaluation.h"
#include "lib/zve/policy_set.h"
#include "lib/zve/policy_set_outcome.h"
#include "lib/zve/policy_set_parameter.h"
#include "lib/zve/policy_set_version.h"
#include "lib/zve/pooledhttp/pooledhttp.h"
#include "lib/zve/project.h"
#include "lib/zve/query_run.h"
#include "lib/zve/registry_component.h"
#include "lib/zve/registry_module.h"
#include "lib/zve/registry_no_code_module.h"
#include "lib/zve/registry_provider.h"
#include "lib/zve/registry_provider_platform.h"
#include "lib/zve/registry_provider_version.h"
#include "lib/zve/reserved_tag_key.h"
#include "lib/zve/run.h"
#include "lib/zve/run_event.h"
#include "lib/zve/run_task.h"
#include "lib/zve/run_task_integration.h"
#include "lib/zve/run_trigger.h"
#include "lib/zve/ssh_key.h"
#include "lib/zve/stacks.h"
#include "lib/zve/state_version.h"
#include "lib/zve/state_version_output.h"
#include "lib/zve/task_result.h"
#include "lib/zve/task_stage.h"
#include "lib/zve/team.h"
#include "lib/zve/team_access.h"
#include "lib/zve/team_member.h"
#include "lib/zve/team_project_access.h"
#include "lib/zve/team_token.h"
#include "lib/zve/test_run.h"
#include "lib/zve/test_variable.h"
#include "lib/zve/user.h"
#include "lib/zve/user_token.h"
#include "lib/zve/variable.h"
#include "lib/zve/variable_set.h"
#include "lib/zve/variable_set_variable.h"
#include "lib/zve/workspace.h"
#include "lib/zve/workspace_resource.h"
#include "lib/zve/workspace_run_task.h"
#include "lib/zve/zve.h"
#include "platform/osfs/osfs.h"

namespace zve {

namespace {

using namespace std::chrono_literals;
using retryhttp::Duration;

// What the probe reads from the answer.
struct rawAPIMetadata {
  std::string APIVersion;
  // Kept as the text the service sent; configureLimiter decides whether it is a usable number.
  std::string RateLimit;
  std::string ZVEVersion;
  // Filled from the X-ZVE-Current-Version header, whereas ZVEVersion comes from X-ZVE-Version.
  std::string ZVENumericVersion;
  std::string AppName;
};

// Sets each name of from on to, replacing that name's values.
void replaceHeaders(http::Header& to, const http::Header& from) {
  for (const auto& [name, values] : from) {
    // Deleting first makes this a replacement, while Add keeps several values of one name. A name
    // that comes with an empty list of values is thereby removed from the target.
    to.Del(name);
    for (const auto& v : values) to.Add(name, v);
  }
}

// URL resolution drops whatever follows the last slash of the base path: "ping" against "/api/v2"
// would give "/api/ping", against "/api/v2/" it gives "/api/v2/ping". An empty path becomes "/".
std::string withTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

// Decides whether an attempt is repeated. A 429 is retried whatever the settings, while transport
// errors and statuses from 500 up are retried only with retryServerErrors on. The flag is loaded
// at each check, so a change to it applies from the next check on.
retryhttp::RetryDecision retryCheck(const detail::Policy& p, const context::Context& ctx,
                                    const http::ResponsePtr& resp, const errors::Error& err) {
  // The context comes first: once it is cancelled or past its deadline, no further attempt may
  // start, whatever the response says.
  if (!ctx.Err().ok()) return {false, ctx.Err()};
  // This has to stand before the status checks, because with an error there may be no response to
  // dereference.
  if (!err.ok()) return {p.retryServerErrors.load(), err};
  if (resp->StatusCode == 429) return {true, nullptr};
  if (p.retryServerErrors.load() && resp->StatusCode >= 500) return {true, nullptr};
  return {false, nullptr};
}

// Picks the wait before the next attempt. Only a 429 uses min and max; other retries take the
// fixed 700 to 900 ms range, so changing the client's RetryWaitMin or RetryWaitMax does not affect
// them.
Duration retryBackoff(const detail::Policy& p, Duration min, Duration max, int attempt, const http::ResponsePtr& resp) {
  if (p.retryLogHook) p.retryLogHook(attempt, resp);
  if (resp && resp->StatusCode == 429) return rateLimitBackoff(min, max, resp, *p.random);
  return retryhttp::LinearJitterBackoff(*p.random, 700ms, 900ms, attempt);
}

// A finite number greater than 0 in decimal notation (digits, a fraction,
// an exponent; a leading "+" allowed), else nothing: no hexadecimal, no
// white space, nothing after the number, nothing out of range.
std::optional<double> positiveNumber(std::string_view s) {
  // std::from_chars does not accept a leading plus sign, so it is taken off here. The next line
  // then turns away a second sign, as in "+-5" or "++5".
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty() || s[0] == '-' || s[0] == '+') return std::nullopt;
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The end check rejects leftovers: "0x10" parses as 0 and stops at the x. from_chars also reads
  // "inf" and "nan", which isfinite turns away, and "1e999" comes back with a range error.
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(v) || !(v > 0)) return std::nullopt;
  return v;
}

// The limiter the announced request limit asks for: 0.66 × limit per
// second, a burst of 0.33 × limit (at least 1, so that small limits still
// send); unlimited when the limit is no usable positive number.
std::shared_ptr<ratelimit::Limiter> configureLimiter(const std::string& limit, timing::Clock& clock) {
  auto l = positiveNumber(limit);
  // Without a usable number nothing is throttled; the burst of 0 goes with the infinite rate.
  if (!l) return std::make_shared<ratelimit::Limiter>(ratelimit::Inf, 0, clock);
  double burst = std::trunc(0.33 * *l);
  // With a limit of 30 the product is 9.9, cut to a burst of 9 at 19.8 per second. With 3 it is
  // 0.99, cut to 0 and raised to 1. The upper bound is tested while the value is still a double,
  // since converting one that does not fit into int is undefined.
  int b = burst >= double(INT_MAX) ? INT_MAX : burst < 1 ? 1 : int(burst);
  return std::make_shared<ratelimit::Limiter>(0.66 * *l, b, clock);
}

// The URL without its query: upload and log URLs carry their permission there.
std::string withoutQuery(url::URL u) {
  // The URL is taken by value, so the caller's copy keeps its query.
  u.RawQuery.clear();
  // ForceQuery would leave a bare "?" at the end even with the query gone.
  u.ForceQuery = false;
  return u.Redacted();
}
// For text that did not parse as a URL: everything from the first "?" on is cut. Without a "?"
// find returns npos and the whole text stays.
std::string withoutQuery(std::string_view raw) { return std::string(raw.substr(0, raw.find('?'))); }

}  // namespace

namespace detail {

// Rebuilds a URLError with the same operation and cause but with the URL's query removed, so that
// errors::Is still finds the cause. Only the outermost error is examined; an error of another type
// is returned unchanged.
errors::Error hideQuery(const errors::Error& err, const url::URL& u) {
  if (const auto* e = dynamic_cast<const http::URLError*>(err.impl()); e != nullptr) {
    return errors::Error(std::make_shared<http::URLError>(e->Op, withoutQuery(u), e->Err));
  }
  return err;
}

// Accepts http and https only. The comparison is exact, so the scheme is expected in lower case.
errors::Error checkServiceURLScheme(const url::URL& u) {
  if (u.Scheme == "http" || u.Scheme == "https") return nullptr;
  return text::Errorf("unsupported protocol scheme %q", u.Scheme);
}

// Keeps the bearer token off unencrypted connections to other machines: plain http passes only
// when the host is a loopback one. NewClient asks this before anything is sent.
errors::Error checkBearerTransport(const url::URL& u) {
  static const errors::Error plainHTTP =
      errors::New("invalid address: plain http is only allowed to a loopback host");
  if (u.Scheme == "http" && !http::IsLoopbackHost(u.Hostname())) return plainHTTP;
  return nullptr;
}

// Packs the whole directory into memory before the PUT starts, so a packing error means that
// nothing was sent. The context governs the upload, not the packing.
errors::Error uploadDirectory(const Client& c, const context::Context& ctx, std::string_view uploadURL,
                              const std::string& path) {
  auto archive = packContents(path);
  if (!archive.ok()) return archive.error();
  return c.doForeignPUTRequest(ctx, uploadURL, std::move(*archive));
}

// Looks up one link and returns its text. An absent key, a link in another form and a JSON value
// that is no string all give the missing error. An empty string gives *empty when the caller
// passed one; with a null pointer it counts as a success, so such a caller must cope with empty
// text.
errors::Result<std::string> linkText(const jsonapi::Links& links, std::string_view key, const errors::Error& missing,
                                     const errors::Error* empty) {
  auto link = links.find(std::string(key));
  if (link == links.end()) return missing;
  const auto* value = std::get_if<json::Value>(&link->second);
  if (value == nullptr || !value->is_string()) return missing;
  if (value->as_string().empty() && empty != nullptr) return *empty;
  return value->as_string();
}

errors::Result<url::URL> parseServiceURL(std::string_view raw) {
  auto u = url::Parse(raw);
  if (!u.ok()) {
    errors::Error cause = u.error();
    // The parse error quotes the URL it was given, query included, so it is rebuilt with the query
    // cut off before it can reach a message.
    if (const auto* e = dynamic_cast<const url::Error*>(cause.impl()); e != nullptr) {
      cause = errors::Error(std::make_shared<url::Error>(e->Op, withoutQuery(e->URL), e->Err));
    }
    return cause;
  }
  if (errors::Error err = checkServiceURLScheme(*u); !err.ok()) return err;
  return u;
}

}  // namespace detail

Config DefaultConfig() {
  auto env = [](const char* name) {
    // getenv returns null for an unset variable, and building a std::string from null is
    // undefined.
    const char* v = std::getenv(name);
    return std::string(v != nullptr ? v : "");
  };
  Config c;
  c.Address = env("ZVE_ADDRESS");
  c.BasePath = "/api/v2/";
  c.RegistryBasePath = "/api/registry/";
  c.Token = env("ZVE_TOKEN");
  // A new client object for each config, so setting its transport here does not alter the client
  // of another config.
  c.HTTPClient = std::make_shared<http::Client>();
  c.HTTPClient->Transport = pooledhttp::DefaultPooledTransport();
  if (c.Address.empty()) {
    std::string host = env("ZVE_HOSTNAME");
    c.Address = host.empty() ? std::string(DefaultAddress) : "https://" + host;
  }
  c.Headers.Set("User-Agent", "go-zve");
  return c;
}

namespace {

// Sends the probe and collects the headers in which the service describes itself. It goes through
// the plain HTTP client, so it is sent once even when the answer is a 500, and it fails only if
// there is no answer. It needs the base URL, token and headers to be set on the client already.
errors::Result<rawAPIMetadata> getRawAPIMetadata(const context::Context& ctx, const Client& c,
                                                 const std::shared_ptr<http::Client>& plain) {
  auto ref = url::Parse("ping");
  if (!ref.ok()) return ref.error();
  const url::URL u = c.BaseURL().ResolveReference(*ref);
  auto req = http::NewRequestWithContext(ctx, "GET", u.String());
  if (!req.ok()) return req.error();
  // The configured headers go in first, so the Accept and Authorization set below win over entries
  // of the same name.
  replaceHeaders((*req)->Header, c.headers());
  (*req)->Header.Set("Accept", "application/vnd.api+json");
  (*req)->Header.Set("Authorization", "Bearer " + c.token());
  auto resp = plain->Do(*req);
  if (!resp.ok()) return resp.error();
  (void)(*resp)->Body->Close();  // the status and body do not matter: any answer will do
  const http::Header& h = (*resp)->Header;
  // A header the service did not send comes back as empty text, which is no failure: without a
  // rate limit header, for one, the client is simply not throttled.
  return rawAPIMetadata{h.Get("ZVP-API-Version"), h.Get("X-RateLimit-Limit"), h.Get("X-ZVE-Version"),
                        h.Get("X-ZVE-Current-Version"), h.Get("ZVP-AppName")};
}

}  // namespace

// Defined below the includes of the resource families, where their types are complete; a
// std::unique_ptr needs that to delete its object.
Client::~Client() = default;

// Builds a ready client or returns the first error met. The order is fixed: address, transport
// rule, token, and only then the probe, so a bad configuration fails without any traffic. A null
// cfg means the defaults alone.
errors::Result<std::shared_ptr<Client>> NewClient(const context::Context& ctx, const Config* cfg) {
  // 1-2. The defaults, with the caller's settings laid over them.
  Config config = DefaultConfig();
  if (cfg != nullptr) {
    // Empty text means "not set" in these fields, so a caller cannot blank out a default, such as
    // a token from the environment, by passing an empty string.
    if (!cfg->Address.empty()) config.Address = cfg->Address;
    if (!cfg->BasePath.empty()) config.BasePath = cfg->BasePath;
    if (!cfg->RegistryBasePath.empty()) config.RegistryBasePath = cfg->RegistryBasePath;
    if (!cfg->Token.empty()) config.Token = cfg->Token;
    replaceHeaders(config.Headers, cfg->Headers);
    if (cfg->HTTPClient) config.HTTPClient = cfg->HTTPClient;
    if (cfg->RetryLogHook) config.RetryLogHook = cfg->RetryLogHook;
    // Copied as it stands: a bool has no "not set" state. The clock and random source after it may
    // be null, and null is turned into the system's own further down.
    config.RetryServerErrors = cfg->RetryServerErrors;
    config.Clock = cfg->Clock;
    config.Random = cfg->Random;
  }

  // 3-4. The two bases, the address's own path dropped.
  auto base = url::Parse(config.Address);
  if (!base.ok()) return text::Errorf("invalid address: %w", base.error());
  if (errors::Error err = detail::checkBearerTransport(*base); !err.ok()) return err;
  // Both bases start from the same parsed address and so share scheme, host and port; only the
  // paths differ.
  auto registry = *base;
  base->Path = withTrailingSlash(config.BasePath);
  // RawPath is the encoded form of the path just replaced, so it has to go with it.
  base->RawPath.clear();
  registry.Path = withTrailingSlash(config.RegistryBasePath);
  registry.RawPath.clear();

  // 5. A token.
  if (config.Token.empty()) return errors::New("missing API token");

  // 6-7. The client and its retrying client.
  auto c = std::make_shared<Client>();
  c->baseURL_ = std::move(*base);
  c->registryBaseURL_ = std::move(registry);
  c->token_ = config.Token;
  c->headers_ = config.Headers;
  c->policy_->retryServerErrors.store(config.RetryServerErrors);
  c->policy_->retryLogHook = config.RetryLogHook;
  c->policy_->clock = config.Clock != nullptr ? config.Clock : &timing::SystemClock();
  c->policy_->random = config.Random != nullptr ? config.Random : &timing::SystemRandom();

  auto rc = std::make_shared<retryhttp::Client>();
  // The callbacks hold the policy, not the client. Capturing the client would close a ring of
  // shared pointers, client to http_ to callback and back, and neither would ever be freed.
  std::shared_ptr<const detail::Policy> policy = c->policy_;
  rc->Backoff = [policy](Duration min, Duration max, int attempt, const http::ResponsePtr& resp) {
    return retryBackoff(*policy, min, max, attempt, resp);
  };
  rc->CheckRetry = [policy](const context::Context& ctx, const http::ResponsePtr& resp, const errors::Error& err) {
    return retryCheck(*policy, ctx, resp, err);
  };
  rc->ErrorHandler = retryhttp::PassthroughErrorHandler;
  rc->HTTPClient = config.HTTPClient;
  // These bounds matter for the wait after a 429 only; see retryBackoff.
  rc->RetryWaitMin = 100ms;
  rc->RetryWaitMax = 400ms;
  rc->RetryMax = 30;
  // The same clock is given to the limiter below, so one test clock can drive both the retry waits
  // and the pacing.
  rc->Clock = c->policy_->clock;
  c->http_ = std::move(rc);

  // 8. The probe, under the caller's context: a silent service must not
  // hold the call for ever.
  auto meta = getRawAPIMetadata(ctx, *c, config.HTTPClient);
  if (!meta.ok()) return meta.error();

  // 9-10. The limiter and what the service said of itself.
  c->limiter_ = configureLimiter(meta->RateLimit, *c->policy_->clock);
  c->remoteAPIVersion_ = meta->APIVersion;
  c->remoteZVEVersion_ = meta->ZVEVersion;
  c->remoteZVENumericVersion_ = meta->ZVENumericVersion;
  c->appName_ = meta->AppName;

  // 11. The site administration group and the service objects of the
  // resource families: each family adds its own here.
  c->Admin.Organizations = newAdminOrganizations(*c);
  c->Admin.Workspaces = newAdminWorkspaces(*c);
  c->Admin.Runs = newAdminRuns(*c);
  c->Admin.ZorvathVersions = newAdminZorvathVersions(*c);
  c->Admin.OPAVersions = newAdminOPAVersions(*c);
  c->Admin.PellixVersions = newAdminPellixVersions(*c);
  c->Admin.Users = newAdminUsers(*c);
  c->Admin.Settings = newAdminSettings(*c);
  c->ConfigurationVersions = newConfigurationVersions(*c);
  c->Stacks = newStacks(*c);
  c->StackConfigurations = newStackConfigurations(*c);
  c->StackConfigurationSummaries = newStackConfigurationSummaries(*c);
  c->StackDeployments = newStackDeployments(*c);
  c->StackDeploymentGroups = newStackDeploymentGroups(*c);
  c->StackDeploymentGroupSummaries = newStackDeploymentGroupSummaries(*c);
  c->StackDeploymentRuns = newStackDeploymentRuns(*c);
  c->StackDeploymentSteps = newStackDeploymentSteps(*c);
  c->StackDiagnostics = newStackDiagnostics(*c);
  c->StackStates = newStackStates(*c);
  c->Workspaces = newWorkspaces(*c);
  c->Projects = newProjects(*c);
  c->Meta.IPRanges = newIPRanges(*c);
  c->Agents = newAgents(*c);
  c->AgentPools = newAgentPools(*c);
  c->AgentTokens = newAgentTokens(*c);
  c->AuditTrails = newAuditTrails(*c);
  c->AWSOIDCConfigurations = newAWSOIDCConfigurations(*c);
  c->AzureOIDCConfigurations = newAzureOIDCConfigurations(*c);
  c->GCPOIDCConfigurations = newGCPOIDCConfigurations(*c);
  c->OmbrelOIDCConfigurations = newOmbrelOIDCConfigurations(*c);
  c->GHAInstallations = newGHAInstallations(*c);
  c->HYOKConfigurations = newHYOKConfigurations(*c);
  c->HYOKCustomerKeyVersions = newHYOKCustomerKeyVersions(*c);
  c->HYOKEncryptedDataKeys = newHYOKEncryptedDataKeys(*c);
  c->NotificationConfigurations = newNotificationConfigurations(*c);
  c->OAuthClients = newOAuthClients(*c);
  c->OAuthTokens = newOAuthTokens(*c);
  c->OrganizationAuditConfigurations = newOrganizationAuditConfigurations(*c);
  c->OrganizationMemberships = newOrganizationMemberships(*c);
  c->OrganizationTags = newOrganizationTags(*c);
  c->OrganizationTokens = newOrganizationTokens(*c);
  c->OrganizationTokenTTLPolicies = newOrganizationTokenTTLPolicies(*c);
  c->ReservedTagKeys = newReservedTagKeys(*c);
  c->Teams = newTeams(*c);
  c->TeamMembers = newTeamMembers(*c);
  c->TeamTokens = newTeamTokens(*c);
  c->TeamAccess = newTeamAccesses(*c);
  c->TeamProjectAccess = newTeamProjectAccesses(*c);
  c->Users = newUsers(*c);
  c->UserTokens = newUserTokens(*c);
  c->Variables = newVariables(*c);
  c->VariableSets = newVariableSets(*c);
  c->VariableSetVariables = newVariableSetVariables(*c);
  c->StateVersions = newStateVersions(*c);
  c->StateVersionOutputs = newStateVersionOutputs(*c);
  c->Runs = newRuns(*c);
  c->RunEvents = newRunEvents(*c);
  c->SSHKeys = newSSHKeys(*c);
  c->Policies = newPolicies(*c);
  c->PolicyChecks = newPolicyChecks(*c);
  c->PolicyEvaluations = newPolicyEvaluations(*c);
  c->PolicySetOutcomes = newPolicySetOutcomes(*c);
  c->PolicySets = newPolicySets(*c);
  c->PolicySetParameters = newPolicySetParameters(*c);
  c->PolicySetVersions = newPolicySetVersions(*c);
  c->TaskStages = newTaskStages(*c);
  c->TaskResults = newTaskResults(*c);
  c->RegistryModules = newRegistryModules(*c);
  c->RegistryNoCodeModules = newRegistryNoCodeModules(*c);
  c->RegistryComponents = newRegistryComponents(*c);
  c->Plans = newPlans(*c);
  c->Applies = newApplies(*c);
  c->PlanExports = newPlanExports(*c);
  c->CostEstimates = newCostEstimates(*c);
  c->RunTriggers = newRunTriggers(*c);
  c->Comments = newComments(*c);
  c->QueryRuns = newQueryRuns(*c);
  c->Organizations = newOrganizations(*c);
  c->WorkspaceRunTasks = newWorkspaceRunTasks(*c);
  c->WorkspaceResources = newWorkspaceResources(*c);
  c->RunTasks = newRunTasks(*c);
  c->RunTasksIntegration = newRunTasksIntegration(*c);
  c->TestRuns = newTestRuns(*c);
  c->TestVariables = newTestVariables(*c);
  c->GPGKeys = newGPGKeys(*c);
  c->RegistryProviders = newRegistryProviders(*c);
  c->RegistryProviderVersions = newRegistryProviderVersions(*c);
  c->RegistryProviderPlatforms = newRegistryProviderPlatforms(*c);
  return c;
}

// Applies the same rule as the CheckRetry callback, over the same policy, so both give the same
// verdict.
retryhttp::RetryDecision Client::retryHTTPCheck(const context::Context& ctx, const http::ResponsePtr& resp,
                                                const errors::Error& err) const {
  return retryCheck(*policy_, ctx, resp, err);
}

Duration Client::retryHTTPBackoff(Duration min, Duration max, int attempt, const http::ResponsePtr& resp) const {
  return retryBackoff(*policy_, min, max, attempt, resp);
}

// Waits until the announced reset, or min if that is longer, plus a random share of max - min.
// Example with 100 ms, 400 ms and a random value of 0.5: the jitter is 150 ms; a reset of "2"
// gives 2.15 s, while "0.05" lies below min and gives 250 ms. The caller must keep max at or above
// min.
Duration rateLimitBackoff(Duration min, Duration max, const http::ResponsePtr& resp, timing::Random& random) {
  const Duration jitter(int64_t(random.Float64() * double((max - min).count())));
  Duration base = min;
  if (resp) {
    if (auto secs = positiveNumber(resp->Header.Get("X-RateLimit-Reset")); secs.has_value()) {
      const double ns = *secs * 1e9;
      // The comparison is made in double, because converting a value too large for int64_t would
      // be undefined; such a reset is held at the longest Duration.
      const Duration reset = ns >= double(Duration::max().count()) ? Duration::max() : Duration(int64_t(ns));
      if (reset > min) base = reset;
    }
  }
  // Compares before adding, since base + jitter could overflow when base is already near the
  // maximum.
  return base > Duration::max() - jitter ? Duration::max() : base + jitter;
}

// Turns a method, a path and options into a request ready to send. The options become the query
// for GET, the JSON:API body for POST, PATCH and DELETE, and a raw body for PUT. Nothing is sent
// here, and a bad path or unsuitable options come back as an error.
errors::Result<ClientRequest> Client::NewRequestWithAdditionalQueryParams(std::string_view method,
                                                                          std::string_view path,
                                                                          RequestOptions options,
                                                                          const url::Values* extra) const {
  // 1. The base and the resolved URL.
  const url::URL& base = path.find("/api/registry/") != std::string_view::npos ? registryBaseURL_ : baseURL_;
  auto ref = url::Parse(path);
  if (!ref.ok()) return ref.error();
  // A path such as "runs" lands below the base path; one that begins with "/" replaces the base
  // path, and a full URL replaces the base altogether.
  url::URL u = base.ResolveReference(*ref);

  // 2-3. The request's own headers, query and body by method.
  http::Header own;
  own.Set("Authorization", "Bearer " + token_);
  url::Values query;
  retryhttp::RawBody body;
  if (method == "GET") {
    own.Set("Accept", "application/vnd.api+json");
    // A query is built from the fields of a described record, and raw bytes have none.
    if (options.hasRaw()) return errors::New("query: Values() expects struct input");
    if (options.type() != nullptr) {
      auto q = jsonapi::detail::queryValues(*options.type(), options.value());
      if (!q.ok()) return q.error();
      query = std::move(*q);
    }
  } else if (method == "POST" || method == "PATCH" || method == "DELETE") {
    own.Set("Accept", "application/vnd.api+json");
    own.Set("Content-Type", "application/vnd.api+json");
    // Absent options leave the body empty, so nothing is serialized for a call that has nothing to
    // say.
    if (!options.absent()) {
      auto b = serializeRequestBody(options);
      if (!b.ok()) return b.error();
      body = std::move(*b);
    }
  } else if (method == "PUT") {
    own.Set("Accept", "application/json");
    own.Set("Content-Type", "application/octet-stream");
    if (options.hasRaw()) {
      body = options.raw();
    } else if (options.type() != nullptr) {
      const jsonapi::Type& t = *options.type();
      // PUT carries bytes as they are, so a record is refused rather than serialized.
      return text::Errorf("cannot handle type *%s", t.qualified.empty() ? t.name : t.qualified);
    }
  }

  // 4-5. The query: the options', then the path's, then the extra values.
  // An address the caller gave whole (a callback URL) keeps its query byte
  // for byte when nothing is added to it: encoded again, it would lose the
  // pairs that do not read as query pairs.
  const bool addsQuery = !query.empty() || (extra != nullptr && !extra->empty());
  if (!ref->IsAbs() || addsQuery) {
    const url::Values inPath = u.Query();
    // Assignment replaces the whole list of a key, so the later source wins: with page 1 in the
    // options and page 2 in the path, page 2 is sent, and an extra value for that key would beat
    // both.
    for (const auto& [k, vs] : inPath.Map()) query.Map()[k] = vs;
    if (extra != nullptr) {
      for (const auto& [k, vs] : extra->Map()) query.Map()[k] = vs;
    }
    u.RawQuery = encodeQueryParams(&query);
    // Without this a query that ends up empty could still leave a bare "?" on the URL.
    u.ForceQuery = false;
  }

  // 6-8. The request, the client's headers under its own.
  auto req = retryhttp::NewRequestWithContext({}, method, u.String(), std::move(body));
  if (!req.ok()) return req.error();
  replaceHeaders(req->Header(), headers_);
  // Must come second: the request's own Authorization, Accept and Content-Type then replace
  // configured headers of the same name, while others such as User-Agent stay.
  replaceHeaders(req->Header(), own);
  ClientRequest out;
  out.retryableRequest = std::move(*req);
  out.http = http_;
  out.limiter = limiter_;
  return out;
}

// PUTs raw bytes to a complete URL handed out by the service. That URL carries its permission in
// the query, so token_ is not added, though the configured headers are. Unlike an ordinary
// request, this one is given no limiter.
errors::Error Client::doForeignPUTRequest(const context::Context& ctx, std::string_view uploadURL,
                                          retryhttp::RawBody body) const {
  auto u = detail::parseServiceURL(uploadURL);
  if (!u.ok()) return text::Errorf("specified URL was not valid: %w", u.error());
  auto req = retryhttp::NewRequestWithContext({}, "PUT", u->String(), std::move(body));
  if (!req.ok()) return req.error();
  replaceHeaders(req->Header(), headers_);
  req->Header().Set("Accept", "application/json, */*");
  req->Header().Set("Content-Type", "application/octet-stream");
  ClientRequest put;
  put.retryableRequest = std::move(*req);
  put.http = http_;
  // A failed send would quote the URL, and with it the permission in its query, so the error goes
  // through hideQuery.
  return detail::hideQuery(put.DoJSON(ctx, nullptr), *u);
}

namespace {

// Collects an archive in a text that is handed on without a copy: an
// upload's archive is as large as the directory packed.
struct archiveWriter : io::Writer {
  // Takes each piece whole and reports its full size, so the packer never sees a short write.
  io::WriteResult Write(std::string_view data) override {
    bytes.append(data);
    return {data.size(), nullptr};
  }
  std::string bytes;
};

}  // namespace

// Returns the packed archive of a directory as bytes. The path is checked first, so a missing
// path, an unreadable one and a plain file each get their own message; the first two wrap the
// cause, so errors::Is still works on them.
errors::Result<std::string> packContents(const std::string& path) {
  auto info = osfs::Stat(path);
  if (!info.ok()) {
    if (errors::Is(info.error(), errors::ErrNotExist)) {
      return text::Errorf("failed to find files under the path \"%v\": %w", path, info.error());
    }
    return text::Errorf("unable to upload files from the path \"%v\": %w", path, info.error());
  }
  if (!info->IsDir()) return errors::New("path needs to be an existing directory");
  archiveWriter archive;
  auto packed = slug::Pack(path, archive, true);
  if (!packed.ok()) return packed.error();
  // The move has to be written out: bytes is a member of a local object, and a return statement
  // moves only whole locals by itself.
  return std::move(archive.bytes);
}

}  // namespace zve
