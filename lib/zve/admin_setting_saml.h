// The SAML single sign-on settings of the service: its identity provider,
// the attributes read from the provider's answers, and the certificate and
// private key the service signs with.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/admin_setting.h"
#include "lib/zve/jsonapi/jsonapi.h"

namespace zve {

// The kind of identity provider; an answer may hold other values, kept as
// they come.
struct SAMLProviderType : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(SAMLProviderType);

inline const SAMLProviderType SAMLProviderTypeOkta{"okta"};
inline const SAMLProviderType SAMLProviderTypeSAML{"saml"};
inline const SAMLProviderType SAMLProviderTypeEntra{"entra"};
inline const SAMLProviderType SAMLProviderTypeUnknown{"unknown"};

// Resource type "saml-settings". PrivateKey is a secret.
struct AdminSAMLSetting {
  std::string ID = {};
  bool Enabled = false;
  bool Debug = false;
  bool AuthnRequestsSigned = false;
  bool WantAssertionsSigned = false;
  bool TeamManagementEnabled = false;
  std::string OldIDPCert = {};
  std::string IDPCert = {};
  std::string SLOEndpointURL = {};
  std::string SSOEndpointURL = {};
  std::string AttrUsername = {};
  std::string AttrGroups = {};
  std::string AttrSiteAdmin = {};
  std::string SiteAdminRole = {};
  int SSOAPITokenSessionTimeout = 0;
  std::string ACSConsumerURL = {};
  std::string MetadataURL = {};
  std::string Certificate = {};
  std::string PrivateKey = {};
  std::string SignatureSigningMethod = {};
  std::string SignatureDigestMethod = {};
  SAMLProviderType ProviderType = {};
};
JSONAPI_DECLARE(AdminSAMLSetting);

// A document without a resource type; every attribute is left out when
// absent. PrivateKey is a secret.
struct AdminSAMLSettingsUpdateOptions {
  std::optional<bool> Enabled = {};
  std::optional<bool> Debug = {};
  std::optional<std::string> IDPCert = {};
  std::optional<std::string> Certificate = {};
  std::optional<std::string> PrivateKey = {};
  std::optional<std::string> SLOEndpointURL = {};
  std::optional<std::string> SSOEndpointURL = {};
  std::optional<std::string> AttrUsername = {};
  std::optional<std::string> AttrGroups = {};
  std::optional<std::string> AttrSiteAdmin = {};
  std::optional<std::string> SiteAdminRole = {};
  std::optional<int> SSOAPITokenSessionTimeout = {};
  std::optional<bool> TeamManagementEnabled = {};
  std::optional<bool> AuthnRequestsSigned = {};
  std::optional<bool> WantAssertionsSigned = {};
  std::optional<std::string> SignatureSigningMethod = {};
  std::optional<std::string> SignatureDigestMethod = {};
  std::optional<SAMLProviderType> ProviderType = {};
};
JSONAPI_DECLARE(AdminSAMLSettingsUpdateOptions);

// "admin/saml-settings". Update fails before sending with "invalid SAML
// provider type" when a provider type is given that is none of the four
// (an empty one included).
class SAMLSettings : public AdminSettingService<AdminSAMLSetting, AdminSAMLSettingsUpdateOptions> {
 public:
  // Drops the identity provider's previous certificate; sent without a body.
  virtual errors::Result<AdminSAMLSetting> RevokeIdpCert(const context::Context& ctx) = 0;
};

std::unique_ptr<zve::SAMLSettings> newAdminSAMLSettings(const Client& c);

}  // namespace zve
