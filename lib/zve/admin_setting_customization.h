// The customised texts of the service: the support address, the sign-in
// help, the page footer, the error page and the welcome text of new users.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "customization-settings".
struct AdminCustomizationSetting {
  std::string ID = {};
  std::string SupportEmail = {};
  std::string LoginHelp = {};
  std::string Footer = {};
  std::string Error = {};
  std::string NewUser = {};
};
JSONAPI_DECLARE(AdminCustomizationSetting);

// A document without a resource type; every attribute is left out when absent.
struct AdminCustomizationSettingsUpdateOptions {
  std::optional<std::string> SupportEmail = {};
  std::optional<std::string> LoginHelp = {};
  std::optional<std::string> Footer = {};
  std::optional<std::string> Error = {};
  std::optional<std::string> NewUser = {};
};
JSONAPI_DECLARE(AdminCustomizationSettingsUpdateOptions);

// "admin/customization-settings"; no checks.
class CustomizationSettings
    : public AdminSettingService<AdminCustomizationSetting, AdminCustomizationSettingsUpdateOptions> {};

std::unique_ptr<zve::CustomizationSettings> newAdminCustomizationSettings(const Client& c);

}  // namespace zve
