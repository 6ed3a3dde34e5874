// The administration settings: the service-wide settings a site
// administrator reads and changes, one service per kind of setting, grouped
// in AdminSettings (the client's Admin.Settings). Most are one settings
// record read and updated in place; this header tells that shape once,
// each kind's header (admin_setting_general.h, ...) names its records.
//
// Example:
//   auto general = client->Admin.Settings->General->Read(ctx);
//   auto smtp = client->Admin.Settings->SMTP->Update(ctx, {.Host = "mail.acme.io", .Port = 587});
#pragma once

#include <memory>
#include <string_view>

#include "lib/zve/op.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
class CostEstimationSettings;
class CustomizationSettings;
class GeneralSettings;
class OIDCSettings;
class SAMLSettings;
class SMTPSettings;
class TwilioSettings;
struct SCIMResource;

struct AdminSettings {
  std::unique_ptr<zve::GeneralSettings> General;
  std::unique_ptr<zve::SAMLSettings> SAML;
  std::unique_ptr<zve::CostEstimationSettings> CostEstimation;
  std::unique_ptr<zve::SMTPSettings> SMTP;
  std::unique_ptr<zve::TwilioSettings> Twilio;
  std::unique_ptr<zve::CustomizationSettings> Customization;
  std::unique_ptr<zve::OIDCSettings> OIDC;
  std::unique_ptr<zve::SCIMResource> SCIM;

  AdminSettings();
  ~AdminSettings();
};

std::unique_ptr<AdminSettings> newAdminSettings(const Client& c);

// One settings record R read and updated in place with the document U.
template <class R, class U>
class AdminSettingService {
 public:
  using Record = R;
  using UpdateOptions = U;

  virtual ~AdminSettingService() = default;
  virtual errors::Result<R> Read(const context::Context& ctx) = 0;
  // Fails before sending with the kind's own check, where it has one.
  virtual errors::Result<R> Update(const context::Context& ctx, const U& options) = 0;
};

namespace detail {

// A kind without a check of its update document.
struct noSettingCheck {
  template <class U>
  static errors::Error check(const U&) {
    return nullptr;
  }
};

// The settings service I of one kind K: GET and PATCH K::path, the update
// first checked by K::check.
template <class I, class K>
class adminSetting : public I {
 public:
  using typename I::Record;
  using typename I::UpdateOptions;

  explicit adminSetting(const Client& c) : client(c) {}

  errors::Result<Record> Read(const context::Context& ctx) override {
    return op(client, ctx, "GET", K::path).template send<Record>();
  }
  errors::Result<Record> Update(const context::Context& ctx, const UpdateOptions& options) override {
    return op(client, ctx, "PATCH", K::path)
        .check([&] { return K::check(options); })
        .options(&options)
        .template send<Record>();
  }

  const Client& client;
};

}  // namespace detail

}  // namespace zve
