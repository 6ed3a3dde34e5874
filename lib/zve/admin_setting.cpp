/*
 * Builds the group of administration settings services, one per kind, each made by its own factory
 * from the same client.
 */
#include "lib/zve/admin_setting.h"

#include "lib/zve/admin_setting_cost_estimation.h"
#include "lib/zve/admin_setting_customization.h"
#include "lib/zve/admin_setting_general.h"
#include "lib/zve/admin_setting_oidc.h"
#include "lib/zve/admin_setting_saml.h"
#include "lib/zve/admin_setting_scim.h"
#include "lib/zve/admin_setting_smtp.h"
#include "lib/zve/admin_setting_twilio.h"

namespace zve {

// Defined here, where the included headers complete the service types: the header only declares
// them, and a unique_ptr cannot delete an incomplete type.
AdminSettings::AdminSettings() = default;
AdminSettings::~AdminSettings() = default;

std::unique_ptr<AdminSettings> newAdminSettings(const Client& c) {
  auto s = std::make_unique<AdminSettings>();
  s->General = newAdminGeneralSettings(c);
  s->SAML = newAdminSAMLSettings(c);
  s->CostEstimation = newAdminCostEstimationSettings(c);
  s->SMTP = newAdminSMTPSettings(c);
  s->Twilio = newAdminTwilioSettings(c);
  s->Customization = newAdminCustomizationSettings(c);
  s->OIDC = newAdminOIDCSettings(c);
  s->SCIM = newSCIMResource(c);
  return s;
}

}  // namespace zve
