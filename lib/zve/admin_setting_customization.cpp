/*
 * Supplies the path and the field tables that turn the generic settings service into the one for
 * customised texts; the GET and PATCH calls are those of detail::adminSetting.
 */
#include "lib/zve/admin_setting_customization.h"

namespace zve {

namespace {

// The generic service uses this type only through its static members, K::path and the inherited
// K::check, so no object of it is made.
struct customizationSettingKind : detail::noSettingCheck {
  static constexpr std::string_view path = "admin/customization-settings";
};

}  // namespace

std::unique_ptr<zve::CustomizationSettings> newAdminCustomizationSettings(const Client& c) {
  return std::make_unique<detail::adminSetting<CustomizationSettings, customizationSettingKind>>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminCustomizationSetting, "zve.AdminCustomizationSetting",
    JSONAPI_FIELD(ID, .jsonapi = "primary,customization-settings"),
    JSONAPI_FIELD(SupportEmail, .jsonapi = "attr,support-email-address"),
    JSONAPI_FIELD(LoginHelp, .jsonapi = "attr,login-help"), JSONAPI_FIELD(Footer, .jsonapi = "attr,footer"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"), JSONAPI_FIELD(NewUser, .jsonapi = "attr,new-user"));

// Attribute names must stay equal to those in the table above, or an update would name another
// attribute than the one read back.
JSONAPI_RECORD_OUT_OF_LINE(AdminCustomizationSettingsUpdateOptions, "zve.AdminCustomizationSettingsUpdateOptions",
    JSONAPI_FIELD(SupportEmail, .jsonapi = "attr,support-email-address,omitempty"),
    JSONAPI_FIELD(LoginHelp, .jsonapi = "attr,login-help,omitempty"),
    JSONAPI_FIELD(Footer, .jsonapi = "attr,footer,omitempty"), JSONAPI_FIELD(Error, .jsonapi = "attr,error,omitempty"),
    JSONAPI_FIELD(NewUser, .jsonapi = "attr,new-user,omitempty"));

}  // namespace zve
