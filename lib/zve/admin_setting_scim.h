// SCIM provisioning of the service: its settings, and the SCIM resource of
// the settings group, which carries the settings' own operations beside
// the tokens, groups and team mappings of provisioning.
//
// Example:
//   zve::SCIMResource& scim = *client->Admin.Settings->SCIM;
//   auto settings = scim.Read(ctx);
//   auto tokens = scim.Tokens->List(ctx);
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

class AdminSCIMGroupMappings;
class AdminSCIMGroups;
class AdminSCIMTokens;

// Resource type "scim-settings".
struct AdminSCIMSetting {
  std::string ID = {};
  bool Enabled = false;
  bool Paused = false;
  std::string SiteAdminGroupSCIMID = {};
  std::string SiteAdminGroupDisplayName = {};
};
JSONAPI_DECLARE(AdminSCIMSetting);

// A document without a resource type; every attribute is left out when absent.
struct AdminSCIMSettingUpdateOptions {
  std::optional<bool> Enabled = {};
  std::optional<bool> Paused = {};
  std::optional<std::string> SiteAdminGroupSCIMID = {};
};
JSONAPI_DECLARE(AdminSCIMSettingUpdateOptions);

// "admin/scim-settings"; no checks.
class SCIMSettings : public AdminSettingService<AdminSCIMSetting, AdminSCIMSettingUpdateOptions> {
 public:
  // Switches provisioning off; the answer is not read.
  virtual errors::Error Delete(const context::Context& ctx) = 0;
};

// The SCIM member of the settings group: its own Delete, Read and Update
// are those of SCIMSettings.
struct SCIMResource {
  std::unique_ptr<zve::SCIMSettings> SCIMSettings;
  std::unique_ptr<AdminSCIMTokens> Tokens;
  std::unique_ptr<AdminSCIMGroups> Groups;
  std::unique_ptr<zve::AdminSCIMGroupMappings> SCIMGroupMappings;

  SCIMResource();
  ~SCIMResource();

  errors::Error Delete(const context::Context& ctx) const { return SCIMSettings->Delete(ctx); }
  errors::Result<AdminSCIMSetting> Read(const context::Context& ctx) const { return SCIMSettings->Read(ctx); }
  errors::Result<AdminSCIMSetting> Update(const context::Context& ctx,
                                          const AdminSCIMSettingUpdateOptions& options) const {
    return SCIMSettings->Update(ctx, options);
  }
};

std::unique_ptr<zve::SCIMResource> newSCIMResource(const Client& c);

}  // namespace zve
