// The outgoing mail settings of the service: the SMTP server it sends
// through and how it signs in there.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// How the service signs in at the mail server; an answer may hold other
// values, kept as they come.
struct SMTPAuthType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(SMTPAuthType);

inline const SMTPAuthType SMTPAuthNone{"none"};
inline const SMTPAuthType SMTPAuthLogin{"login"};
inline const SMTPAuthType SMTPAuthPlain{"plain"};

// Resource type "smtp-settings".
struct AdminSMTPSetting {
  std::string ID = {};
  bool Enabled = false;
  std::string Host = {};
  int Port = 0;
  std::string Sender = {};
  SMTPAuthType Auth = {};
  std::string Username = {};
};
JSONAPI_DECLARE(AdminSMTPSetting);

// A document without a resource type; every attribute is left out when
// absent. Password is a secret.
struct AdminSMTPSettingsUpdateOptions {
  std::optional<bool> Enabled = {};
  std::optional<std::string> Host = {};
  std::optional<int> Port = {};
  std::optional<std::string> Sender = {};
  std::optional<SMTPAuthType> Auth = {};
  std::optional<std::string> Username = {};
  std::optional<std::string> Password = {};
  std::optional<std::string> TestEmailAddress = {};
};
JSONAPI_DECLARE(AdminSMTPSettingsUpdateOptions);

// "admin/smtp-settings". Update fails before sending with "invalid smtp
// auth type" when a non-empty auth type is given that is none of the three;
// an empty one is sent as it is.
class SMTPSettings : public AdminSettingService<AdminSMTPSetting, AdminSMTPSettingsUpdateOptions> {};

std::unique_ptr<zve::SMTPSettings> newAdminSMTPSettings(const Client& c);

}  // namespace zve
