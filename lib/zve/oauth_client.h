// OAuth clients: an organization's connections to a version-control
// provider (its URLs, the OAuth application's key and secret, the projects
// the connection is shared with), the documents that create and update one
// and the OAuthClients service. Secret, the provider token and the private
// key go to the service as the caller gave them and are never logged or
// printed.
//
// Example:
//   zve::OAuthClientCreateOptions o{.APIURL = "https://api.vcs.example", .HTTPURL = "https://vcs.example",
//                                   .OAuthToken = providerToken, .ServiceProvider = zve::ServiceProviderType("github")};
//   auto oc = client->OAuthClients->Create(ctx, "acme", o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;
struct AgentPool;
struct OAuthToken;
struct Project;

// The kind of provider ("bitbucket_server", "bitbucket_data_center",
// "ado_server", ...); the caller's texts go out as they are.
struct ServiceProviderType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ServiceProviderType);

// A related resource to include in an answer; the caller's texts go out as
// they are.
struct OAuthClientIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(OAuthClientIncludeOpt);

// Resource type "oauth-clients".
struct OAuthClient {
  std::string ID = {};
  std::string APIURL = {};
  std::string CallbackURL = {};
  std::string ConnectPath = {};
  moment::Time CreatedAt = {};
  std::string HTTPURL = {};
  std::string Key = {};
  std::string RSAPublicKey = {};
  std::optional<std::string> Name = {};
  std::string Secret = {};
  ServiceProviderType ServiceProvider = {};
  std::string ServiceProviderName = {};
  std::optional<bool> OrganizationScoped = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<OAuthToken>> OAuthTokens = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::vector<std::shared_ptr<Project>> Projects = {};
};
JSONAPI_DECLARE(OAuthClient);

struct OAuthClientList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<OAuthClient>> Items = {};
};
JSONAPI_DECLARE(OAuthClientList);

// Include is left out when empty.
struct OAuthClientListOptions : zve::ListOptions {
  std::vector<OAuthClientIncludeOpt> Include = {};
};
JSONAPI_DECLARE(OAuthClientListOptions);

struct OAuthClientReadOptions {
  std::vector<OAuthClientIncludeOpt> Include = {};
};
JSONAPI_DECLARE(OAuthClientReadOptions);

// Name, APIURL, HTTPURL and ServiceProvider are always written, null when
// absent; the rest is left out when absent or empty. Projects and
// AgentPool are sent by their IDs.
struct OAuthClientCreateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> APIURL = {};
  std::optional<std::string> HTTPURL = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> OAuthToken = {};
  std::vector<std::shared_ptr<Project>> Projects = {};
  std::optional<std::string> PrivateKey = {};
  std::optional<std::string> Secret = {};
  std::optional<std::string> RSAPublicKey = {};
  std::optional<ServiceProviderType> ServiceProvider = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::optional<bool> OrganizationScoped = {};

  // The create checks, first failure wins: "API URL is required", "HTTP
  // URL is required" (absent or empty); "service provider is required"
  // (absent); "OAuth token is required" (absent or empty, unless the
  // provider is exactly "bitbucket_server" or "bitbucket_data_center");
  // "private Key can only be present with Azure DevOps Server service
  // provider" (a private key for a provider other than exactly
  // "ado_server").
  errors::Error valid() const;
};
JSONAPI_DECLARE(OAuthClientCreateOptions);

// Every member is left out when absent.
struct OAuthClientUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> Name = {};
  std::optional<std::string> Key = {};
  std::optional<std::string> Secret = {};
  std::optional<std::string> RSAPublicKey = {};
  std::optional<std::string> OAuthToken = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::optional<bool> OrganizationScoped = {};
};
JSONAPI_DECLARE(OAuthClientUpdateOptions);

// The list itself is the document: one projects resource per entry, in
// order.
struct OAuthClientAddProjectsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> Projects = {};
};
struct OAuthClientRemoveProjectsOptions {
  std::optional<std::vector<std::shared_ptr<Project>>> Projects = {};
};

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for OAuth client ID".
class OAuthClients {
 public:
  virtual ~OAuthClients() = default;
  // Then "project is required" (Projects absent) and "must provide at
  // least one project" (Projects empty).
  virtual errors::Error AddProjects(const context::Context& ctx, const std::string& oAuthClientID,
                                    const OAuthClientAddProjectsOptions& options) = 0;
  // Then the checks of OAuthClientCreateOptions::valid.
  virtual errors::Result<OAuthClient> Create(const context::Context& ctx, const std::string& organization,
                                             const OAuthClientCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& oAuthClientID) = 0;
  // options may be null.
  virtual errors::Result<OAuthClientList> List(const context::Context& ctx, const std::string& organization,
                                               const OAuthClientListOptions* options) = 0;
  virtual errors::Result<OAuthClient> Read(const context::Context& ctx, const std::string& oAuthClientID) = 0;
  // options may be null.
  virtual errors::Result<OAuthClient> ReadWithOptions(const context::Context& ctx, const std::string& oAuthClientID,
                                                      const OAuthClientReadOptions* options) = 0;
  // The checks of AddProjects.
  virtual errors::Error RemoveProjects(const context::Context& ctx, const std::string& oAuthClientID,
                                       const OAuthClientRemoveProjectsOptions& options) = 0;
  // The document is not checked.
  virtual errors::Result<OAuthClient> Update(const context::Context& ctx, const std::string& oAuthClientID,
                                             const OAuthClientUpdateOptions& options) = 0;
};

std::unique_ptr<zve::OAuthClients> newOAuthClients(const Client& c);

}  // namespace zve
