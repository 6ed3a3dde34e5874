#include "lib/zve/admin_setting_twilio.h"

namespace zve {

namespace {

const errors::Error kTestNumberRequired = errors::New("TestNumber is required");

struct twilioSettingKind : detail::noSettingCheck {
  static constexpr std::string_view path = "admin/twilio-settings";
};

class adminTwilioSettings : public detail::adminSetting<TwilioSettings, twilioSettingKind> {
 public:
  using adminSetting::adminSetting;

  errors::Error Verify(const context::Context& ctx, const AdminTwilioSettingsVerifyOptions& options) override {
    return op(client, ctx, "PATCH", "admin/twilio-settings/verify")
        .required(options.TestNumber, kTestNumberRequired)
        .options(&options)
        .send();
  }
};

}  // namespace

std::unique_ptr<zve::TwilioSettings> newAdminTwilioSettings(const Client& c) {
  return std::make_unique<adminTwilioSettings>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminTwilioSetting, "zve.AdminTwilioSetting",
    JSONAPI_FIELD(ID, .jsonapi = "primary,twilio-settings"), JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(AccountSid, .jsonapi = "attr,account-sid"), JSONAPI_FIELD(FromNumber, .jsonapi = "attr,from-number"));

JSONAPI_RECORD_OUT_OF_LINE(AdminTwilioSettingsUpdateOptions, "zve.AdminTwilioSettingsUpdateOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(AccountSid, .jsonapi = "attr,account-sid,omitempty"),
    JSONAPI_FIELD(AuthToken, .jsonapi = "attr,auth-token,omitempty"),
    JSONAPI_FIELD(FromNumber, .jsonapi = "attr,from-number,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminTwilioSettingsVerifyOptions, "zve.AdminTwilioSettingsVerifyOptions",
    JSONAPI_FIELD(TestNumber, .jsonapi = "attr,test-number"));

}  // namespace zve
