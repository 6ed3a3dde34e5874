// OAuth tokens: the tokens an organization's OAuth clients hold for their
// provider, and the OAuthTokens service, which lists, reads, updates (with
// a private SSH key) and deletes one. The SSH key goes to the service as
// the caller gave it and is never logged or printed.
//
// Example:
//   zve::OAuthTokenUpdateOptions o{.PrivateSSHKey = key};
//   auto t = client->OAuthTokens->Update(ctx, "ot-1", o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/oauth_client.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "oauth-tokens".
struct OAuthToken {
  std::string ID = {};
  std::string UID = {};
  moment::Time CreatedAt = {};
  bool HasSSHKey = false;
  std::string ServiceProviderUser = {};
  std::shared_ptr<zve::OAuthClient> OAuthClient = {};
};
JSONAPI_DECLARE(OAuthToken);

struct OAuthTokenList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<OAuthToken>> Items = {};
};
JSONAPI_DECLARE(OAuthTokenList);

struct OAuthTokenListOptions : zve::ListOptions {};
JSONAPI_DECLARE(OAuthTokenListOptions);

// PrivateSSHKey is left out when absent.
struct OAuthTokenUpdateOptions {
  std::string Type = {};  // leave empty
  std::optional<std::string> PrivateSSHKey = {};
};
JSONAPI_DECLARE(OAuthTokenUpdateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for OAuth token ID".
class OAuthTokens {
 public:
  virtual ~OAuthTokens() = default;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& oAuthTokenID) = 0;
  // options may be null.
  virtual errors::Result<OAuthTokenList> List(const context::Context& ctx, const std::string& organization,
                                              const OAuthTokenListOptions* options) = 0;
  virtual errors::Result<OAuthToken> Read(const context::Context& ctx, const std::string& oAuthTokenID) = 0;
  virtual errors::Result<OAuthToken> Update(const context::Context& ctx, const std::string& oAuthTokenID,
                                            const OAuthTokenUpdateOptions& options) = 0;
};

std::unique_ptr<zve::OAuthTokens> newOAuthTokens(const Client& c);

}  // namespace zve
