// Which SCIM group a team of the service follows: a team's mapping made,
// paused or resumed, and removed.
//
// Example:
//   zve::AdminSCIMGroupMappingCreateOptions o{.SCIMGroupID = "scim-grp-1"};
//   auto err = client->Admin.Settings->SCIM->SCIMGroupMappings->Create(ctx, "team-1", &o);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Type "scim-group-mappings"; Type stays empty, so no "id" is sent.
struct AdminSCIMGroupMappingCreateOptions {
  std::string Type = {};
  std::string SCIMGroupID = {};
};
JSONAPI_DECLARE(AdminSCIMGroupMappingCreateOptions);

// Type "scim-group-mappings"; the pause flag is always sent.
struct AdminSCIMGroupMappingUpdateOptions {
  std::string Type = {};
  std::optional<bool> SCIMSyncPaused = {};
};
JSONAPI_DECLARE(AdminSCIMGroupMappingUpdateOptions);

// The team ID must pass validStringID, else "invalid value for team ID";
// nothing is sent then. No operation reads the answer.
class AdminSCIMGroupMappings {
 public:
  virtual ~AdminSCIMGroupMappings() = default;
  // Failures before sending, after the team ID's: "Create Options are
  // required to create a SCIM Group Mapping" when options is null; "invalid
  // value for SCIM group ID" when the group ID fails validStringID.
  virtual errors::Error Create(const context::Context& ctx, const std::string& teamID,
                               const AdminSCIMGroupMappingCreateOptions* options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& teamID) = 0;
  // Failures before sending, after the team ID's: "Update Options are
  // required to update SCIM Group Mapping" when options is null; "SCIM Sync
  // can either be paused or unpaused, can not be nil" when the flag is absent.
  virtual errors::Error Update(const context::Context& ctx, const std::string& teamID,
                               const AdminSCIMGroupMappingUpdateOptions* options) = 0;
};

std::unique_ptr<zve::AdminSCIMGroupMappings> newAdminSCIMGroupMappings(const Client& c);

}  // namespace zve
