// The tag keys an organization reserves, optionally forbidding its projects
// and workspaces to override them, and the ReservedTagKeys service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "reserved-tag-keys". The service writes its two times under
// "created_at" and "updated_at", with underscores.
struct ReservedTagKey {
  std::string ID = {};
  std::string Key = {};
  bool DisableOverrides = false;
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
};
JSONAPI_DECLARE(ReservedTagKey);

struct ReservedTagKeyList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<ReservedTagKey>> Items = {};
};
JSONAPI_DECLARE(ReservedTagKeyList);

struct ReservedTagKeyListOptions : zve::ListOptions {};
JSONAPI_DECLARE(ReservedTagKeyListOptions);

// Key is always written.
struct ReservedTagKeyCreateOptions {
  std::string Type = {};
  std::string Key = {};
  std::optional<bool> DisableOverrides = {};
};
JSONAPI_DECLARE(ReservedTagKeyCreateOptions);

struct ReservedTagKeyUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Key = {};
  std::optional<bool> DisableOverrides = {};
};
JSONAPI_DECLARE(ReservedTagKeyUpdateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for reserved tag key ID".
class ReservedTagKeys {
 public:
  virtual ~ReservedTagKeys() = default;
  // Failure before sending, after the organization: "key is required".
  virtual errors::Result<ReservedTagKey> Create(const context::Context& ctx, const std::string& organization,
                                                const ReservedTagKeyCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& reservedTagKeyID) = 0;
  // options may be null.
  virtual errors::Result<ReservedTagKeyList> List(const context::Context& ctx, const std::string& organization,
                                                  const ReservedTagKeyListOptions* options) = 0;
  virtual errors::Result<ReservedTagKey> Update(const context::Context& ctx, const std::string& reservedTagKeyID,
                                                const ReservedTagKeyUpdateOptions& options) = 0;
};

std::unique_ptr<zve::ReservedTagKeys> newReservedTagKeys(const Client& c);

}  // namespace zve
