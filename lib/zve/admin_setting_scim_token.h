// The tokens a SCIM provisioning client signs in with, made, read, listed
// and deleted by a site administrator.
//
// Example:
//   auto made = client->Admin.Settings->SCIM->Tokens->Create(ctx, "identity provider");
//   if (made.ok()) use(made->Token);  // the secret, shown once
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "authentication-tokens". Token is the secret itself,
// present only where the service hands it out.
struct AdminSCIMToken {
  std::string ID = {};
  moment::Time CreatedAt = {};
  moment::Time LastUsedAt = {};
  moment::Time ExpiredAt = {};
  std::string Description = {};
  std::string Token = {};
};
JSONAPI_DECLARE(AdminSCIMToken);

// The answer of a listing, which is not paged.
struct AdminSCIMTokenList {
  std::vector<std::shared_ptr<AdminSCIMToken>> Items = {};
};
JSONAPI_DECLARE(AdminSCIMTokenList);

// A document without a resource type. The description is always sent; the
// expiry is left out when absent.
struct AdminSCIMTokenCreateOptions {
  std::optional<std::string> Description = {};
  std::optional<moment::Time> ExpiredAt = {};
};
JSONAPI_DECLARE(AdminSCIMTokenCreateOptions);

class AdminSCIMTokens {
 public:
  virtual ~AdminSCIMTokens() = default;
  // CreateWithOptions with this description and no expiry.
  virtual errors::Result<AdminSCIMToken> Create(const context::Context& ctx, const std::string& description) = 0;
  // Fails before sending with "SCIM token description can't be blank" when
  // the description is absent or empty.
  virtual errors::Result<AdminSCIMToken> CreateWithOptions(const context::Context& ctx,
                                                           const AdminSCIMTokenCreateOptions& options) = 0;
  // Through the general token path "authentication-tokens/%s". The token
  // ID must pass validStringID, else "invalid value for token ID", here and
  // in Read.
  virtual errors::Error Delete(const context::Context& ctx, const std::string& tokenID) = 0;
  virtual errors::Result<AdminSCIMTokenList> List(const context::Context& ctx) = 0;
  virtual errors::Result<AdminSCIMToken> Read(const context::Context& ctx, const std::string& tokenID) = 0;
};

std::unique_ptr<zve::AdminSCIMTokens> newAdminSCIMTokens(const Client& c);

}  // namespace zve
