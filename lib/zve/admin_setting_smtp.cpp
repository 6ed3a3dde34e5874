#include "lib/zve/admin_setting_smtp.h"

namespace zve {

namespace {

const errors::Error kBadAuthType = errors::New("invalid smtp auth type");

struct smtpSettingKind {
  static constexpr std::string_view path = "admin/smtp-settings";
  static errors::Error check(const AdminSMTPSettingsUpdateOptions& o) {
    if (!o.Auth || o.Auth->value.empty()) return nullptr;
    for (const SMTPAuthType* t : {&SMTPAuthNone, &SMTPAuthLogin, &SMTPAuthPlain}) {
      if (*o.Auth == *t) return nullptr;
    }
    return kBadAuthType;
  }
};

}  // namespace

std::unique_ptr<zve::SMTPSettings> newAdminSMTPSettings(const Client& c) {
  return std::make_unique<detail::adminSetting<SMTPSettings, smtpSettingKind>>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(SMTPAuthType);

JSONAPI_RECORD_OUT_OF_LINE(AdminSMTPSetting, "zve.AdminSMTPSetting", JSONAPI_FIELD(ID, .jsonapi = "primary,smtp-settings"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Host, .jsonapi = "attr,host"),
    JSONAPI_FIELD(Port, .jsonapi = "attr,port"), JSONAPI_FIELD(Sender, .jsonapi = "attr,sender"),
    JSONAPI_FIELD(Auth, .jsonapi = "attr,auth"), JSONAPI_FIELD(Username, .jsonapi = "attr,username"));

JSONAPI_RECORD_OUT_OF_LINE(AdminSMTPSettingsUpdateOptions, "zve.AdminSMTPSettingsUpdateOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"), JSONAPI_FIELD(Host, .jsonapi = "attr,host,omitempty"),
    JSONAPI_FIELD(Port, .jsonapi = "attr,port,omitempty"), JSONAPI_FIELD(Sender, .jsonapi = "attr,sender,omitempty"),
    JSONAPI_FIELD(Auth, .jsonapi = "attr,auth,omitempty"), JSONAPI_FIELD(Username, .jsonapi = "attr,username,omitempty"),
    JSONAPI_FIELD(Password, .jsonapi = "attr,password,omitempty"),
    JSONAPI_FIELD(TestEmailAddress, .jsonapi = "attr,test-email-address,omitempty"));

}  // namespace zve
