// The text message settings of the service: the Twilio account it sends
// second-factor codes through, and a test message to check them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// Resource type "twilio-settings".
struct AdminTwilioSetting {
  std::string ID = {};
  bool Enabled = false;
  std::string AccountSid = {};
  std::string FromNumber = {};
};
JSONAPI_DECLARE(AdminTwilioSetting);

// A document without a resource type; every attribute is left out when
// absent. AuthToken is a secret.
struct AdminTwilioSettingsUpdateOptions {
  std::optional<bool> Enabled = {};
  std::optional<std::string> AccountSid = {};
  std::optional<std::string> AuthToken = {};
  std::optional<std::string> FromNumber = {};
};
JSONAPI_DECLARE(AdminTwilioSettingsUpdateOptions);

// A document without a resource type; the number is always sent.
struct AdminTwilioSettingsVerifyOptions {
  std::optional<std::string> TestNumber = {};
};
JSONAPI_DECLARE(AdminTwilioSettingsVerifyOptions);

// "admin/twilio-settings"; Update has no checks.
class TwilioSettings : public AdminSettingService<AdminTwilioSetting, AdminTwilioSettingsUpdateOptions> {
 public:
  // Sends a test message to the number with the settings in place. Fails
  // before sending with "TestNumber is required" when the number is absent
  // or empty; the answer is not read.
  virtual errors::Error Verify(const context::Context& ctx, const AdminTwilioSettingsVerifyOptions& options) = 0;
};

std::unique_ptr<zve::TwilioSettings> newAdminTwilioSettings(const Client& c);

}  // namespace zve
