// The general settings of the service: limits on organizations and
// workspaces, the API rate limit, speculative plans and the run time-outs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "general-settings".
struct AdminGeneralSetting {
  std::string ID = {};
  bool LimitUserOrganizationCreation = false;
  bool APIRateLimitingEnabled = false;
  int APIRateLimit = 0;
  bool SendPassingStatusesEnabled = false;
  bool AllowSpeculativePlansOnPR = false;
  bool RequireTwoFactorForAdmin = false;
  bool FairRunQueuingEnabled = false;
  bool LimitOrgsPerUser = false;
  int DefaultOrgsPerUserCeiling = 0;
  bool LimitWorkspacesPerOrg = false;
  int DefaultWorkspacesPerOrgCeiling = 0;
  std::string ZorvathBuildWorkerApplyTimeout = {};
  std::string ZorvathBuildWorkerPlanTimeout = {};
  std::string ApplyTimeout = {};
  std::string PlanTimeout = {};
  bool DefaultRemoteStateAccess = false;
};
JSONAPI_DECLARE(AdminGeneralSetting);

// A document without a resource type; every attribute is left out when
// absent except the two time-outs, which are always sent, as null when
// absent: a caller that changes something else and keeps the time-outs
// passes the values it read.
struct AdminGeneralSettingsUpdateOptions {
  std::optional<bool> LimitUserOrgCreation = {};
  std::optional<bool> APIRateLimitingEnabled = {};
  std::optional<int> APIRateLimit = {};
  std::optional<bool> SendPassingStatusUntriggeredPlans = {};
  std::optional<bool> AllowSpeculativePlansOnPR = {};
  std::optional<bool> DefaultRemoteStateAccess = {};
  std::optional<std::string> ApplyTimeout = {};
  std::optional<std::string> PlanTimeout = {};
};
JSONAPI_DECLARE(AdminGeneralSettingsUpdateOptions);

// "admin/general-settings"; no checks.
class GeneralSettings : public AdminSettingService<AdminGeneralSetting, AdminGeneralSettingsUpdateOptions> {};

std::unique_ptr<zve::GeneralSettings> newAdminGeneralSettings(const Client& c);

}  // namespace zve
