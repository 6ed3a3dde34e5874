// An organization's API token: the token record and the OrganizationTokens
// service, which creates, reads and deletes the organization's token of
// one kind, the kind named by the query key "token" (no key: the
// organization's own token). Token is the secret itself: the client hands
// it to the caller as the service sent it and never logs or prints it.
//
// Example (the organization's audit-trail token, valid for a day):
//   zve::OrganizationTokenCreateOptions o{.ExpiredAt = tomorrow, .TokenType = zve::TokenType("audit-trails")};
//   auto t = client->OrganizationTokens->CreateWithOptions(ctx, "acme", o);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/user_token.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// A kind of organization token; the caller's texts go out as they are.
struct TokenType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(TokenType);

// Resource type "authentication-tokens".
struct OrganizationToken {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::string Description = {};
  moment::Time LastUsedAt = {};
  std::string Token = {};
  moment::Time ExpiredAt = {};
  std::shared_ptr<CreatedByChoice> CreatedBy = {};
};
JSONAPI_DECLARE(OrganizationToken);

// ExpiredAt is the document's only attribute (left out when absent) and
// never enters the query; TokenType is only the query key "token" (left
// out when absent). No primary field: the document names no resource type.
struct OrganizationTokenCreateOptions {
  std::optional<moment::Time> ExpiredAt = {};
  std::optional<zve::TokenType> TokenType = {};
};
JSONAPI_DECLARE(OrganizationTokenCreateOptions);

// TokenType is the query key "token", left out when absent.
struct OrganizationTokenReadOptions {
  std::optional<zve::TokenType> TokenType = {};
};
JSONAPI_DECLARE(OrganizationTokenReadOptions);

struct OrganizationTokenDeleteOptions {
  std::optional<zve::TokenType> TokenType = {};
};
JSONAPI_DECLARE(OrganizationTokenDeleteOptions);

// The organization is checked first: "invalid value for organization".
class OrganizationTokens {
 public:
  virtual ~OrganizationTokens() = default;
  // CreateWithOptions without options: the organization's own token.
  virtual errors::Result<OrganizationToken> Create(const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Result<OrganizationToken> CreateWithOptions(const context::Context& ctx,
                                                              const std::string& organization,
                                                              const OrganizationTokenCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization) = 0;
  // Sends no body.
  virtual errors::Error DeleteWithOptions(const context::Context& ctx, const std::string& organization,
                                          const OrganizationTokenDeleteOptions& options) = 0;
  virtual errors::Result<OrganizationToken> Read(const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Result<OrganizationToken> ReadWithOptions(const context::Context& ctx,
                                                            const std::string& organization,
                                                            const OrganizationTokenReadOptions& options) = 0;
};

std::unique_ptr<zve::OrganizationTokens> newOrganizationTokens(const Client& c);

}  // namespace zve
