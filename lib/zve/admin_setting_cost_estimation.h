// The cost estimation settings of the service: whether runs are priced and
// the credentials of the clouds whose prices it reads.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "cost-estimation-settings". AWSAccessKey, GCPCredentials
// and AzureClientSecret are secrets.
struct AdminCostEstimationSetting {
  std::string ID = {};
  bool Enabled = false;
  std::string AWSAccessKeyID = {};
  std::string AWSAccessKey = {};
  bool AWSEnabled = false;
  bool AWSInstanceProfileEnabled = false;
  std::string GCPCredentials = {};
  bool GCPEnabled = false;
  bool AzureEnabled = false;
  std::string AzureClientID = {};
  std::string AzureClientSecret = {};
  std::string AzureSubscriptionID = {};
  std::string AzureTenantID = {};
};
JSONAPI_DECLARE(AdminCostEstimationSetting);

// A document without a resource type; every attribute is left out when
// absent. AWSAccessKey, GCPCredentials and AzureClientSecret are secrets.
struct AdminCostEstimationSettingOptions {
  std::optional<bool> Enabled = {};
  std::optional<std::string> AWSAccessKeyID = {};
  std::optional<std::string> AWSAccessKey = {};
  std::optional<std::string> GCPCredentials = {};
  std::optional<std::string> AzureClientID = {};
  std::optional<std::string> AzureClientSecret = {};
  std::optional<std::string> AzureSubscriptionID = {};
  std::optional<std::string> AzureTenantID = {};
};
JSONAPI_DECLARE(AdminCostEstimationSettingOptions);

// "admin/cost-estimation-settings"; no checks.
class CostEstimationSettings
    : public AdminSettingService<AdminCostEstimationSetting, AdminCostEstimationSettingOptions> {};

std::unique_ptr<zve::CostEstimationSettings> newAdminCostEstimationSettings(const Client& c);

}  // namespace zve
