/*
 * Sends the two OIDC key actions as bodiless POSTs; with no settings record to read or update, it
 * does not use the generic settings service.
 */
#include "lib/zve/admin_setting_oidc.h"

#include "lib/zve/op.h"

namespace zve {

namespace {

class adminOIDCSettings : public zve::OIDCSettings {
 public:
  explicit adminOIDCSettings(const Client& c) : client(c) {}

  errors::Error RotateKey(const context::Context& ctx) override {
    return op(client, ctx, "POST", "admin/oidc-settings/actions/rotate-key").send();
  }
  errors::Error TrimKey(const context::Context& ctx) override {
    return op(client, ctx, "POST", "admin/oidc-settings/actions/trim-key").send();
  }

  // Held by reference, so the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OIDCSettings> newAdminOIDCSettings(const Client& c) {
  return std::make_unique<adminOIDCSettings>(c);
}

}  // namespace zve
