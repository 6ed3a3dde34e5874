/*
 * Extends the generic settings service for SAML with a check of the provider type and an action
 * that revokes the old certificate. Update runs the check first and sends the document only if it
 * passes; Read and the revocation have no check. All three return the same settings record,
 * decoded by the first table below.
 */
#include "lib/zve/admin_setting_saml.h"

namespace zve {

namespace {

// One shared error value, returned for each refusal; it does not name the rejected type.
const errors::Error kBadProviderType = errors::New("invalid SAML provider type");

struct samlSettingKind {
  static constexpr std::string_view path = "admin/saml-settings";
  // Hides nothing but the provider type from the wire: other fields, such as certificates and
  // URLs, are not examined here.
  static errors::Error check(const AdminSAMLSettingsUpdateOptions& o) {
    // An absent type is left out of the document, so an update of other settings passes.
    if (!o.ProviderType) return nullptr;
    // The accepted types, by address so that none is copied. A new provider type must be added
    // here too, or Update refuses it; the unknown type counts as valid.
    for (const SAMLProviderType* t :
         {&SAMLProviderTypeOkta, &SAMLProviderTypeSAML, &SAMLProviderTypeEntra, &SAMLProviderTypeUnknown}) {
      if (*o.ProviderType == *t) return nullptr;
    }
    return kBadProviderType;
  }
};

// Derives from the finished template rather than from SAMLSettings, so Read and Update are
// inherited and only the extra action is written out. The base is a concrete type, which is why
// client and op are usable here without this-> or the template keyword.
class adminSAMLSettings : public detail::adminSetting<SAMLSettings, samlSettingKind> {
 public:
  using adminSetting::adminSetting;

  // Takes no options and sends no body; the answer is the settings record, so the caller needs no
  // separate Read afterwards.
  errors::Result<AdminSAMLSetting> RevokeIdpCert(const context::Context& ctx) override {
    return op(client, ctx, "POST", "admin/saml-settings/actions/revoke-old-certificate").send<AdminSAMLSetting>();
  }
};

}  // namespace

std::unique_ptr<zve::SAMLSettings> newAdminSAMLSettings(const Client& c) {
  return std::make_unique<adminSAMLSettings>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(SAMLProviderType);

// OldIDPCert, ACSConsumerURL and MetadataURL appear only in this record and have no counterpart in
// the update document.
JSONAPI_RECORD_OUT_OF_LINE(AdminSAMLSetting, "zve.AdminSAMLSetting", JSONAPI_FIELD(ID, .jsonapi = "primary,saml-settings"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Debug, .jsonapi = "attr,debug"),
    JSONAPI_FIELD(AuthnRequestsSigned, .jsonapi = "attr,authn-requests-signed"),
    JSONAPI_FIELD(WantAssertionsSigned, .jsonapi = "attr,want-assertions-signed"),
    JSONAPI_FIELD(TeamManagementEnabled, .jsonapi = "attr,team-management-enabled"),
    JSONAPI_FIELD(OldIDPCert, .jsonapi = "attr,old-idp-cert"), JSONAPI_FIELD(IDPCert, .jsonapi = "attr,idp-cert"),
    JSONAPI_FIELD(SLOEndpointURL, .jsonapi = "attr,slo-endpoint-url"),
    JSONAPI_FIELD(SSOEndpointURL, .jsonapi = "attr,sso-endpoint-url"),
    JSONAPI_FIELD(AttrUsername, .jsonapi = "attr,attr-username"),
    JSONAPI_FIELD(AttrGroups, .jsonapi = "attr,attr-groups"),
    JSONAPI_FIELD(AttrSiteAdmin, .jsonapi = "attr,attr-site-admin"),
    JSONAPI_FIELD(SiteAdminRole, .jsonapi = "attr,site-admin-role"),
    JSONAPI_FIELD(SSOAPITokenSessionTimeout, .jsonapi = "attr,sso-api-token-session-timeout"),
    JSONAPI_FIELD(ACSConsumerURL, .jsonapi = "attr,acs-consumer-url"),
    JSONAPI_FIELD(MetadataURL, .jsonapi = "attr,metadata-url"),
    JSONAPI_FIELD(Certificate, .jsonapi = "attr,certificate"),
    JSONAPI_FIELD(PrivateKey, .jsonapi = "attr,private-key"),
    JSONAPI_FIELD(SignatureSigningMethod, .jsonapi = "attr,signature-signing-method"),
    JSONAPI_FIELD(SignatureDigestMethod, .jsonapi = "attr,signature-digest-method"),
    JSONAPI_FIELD(ProviderType, .jsonapi = "attr,provider-type"));

// Every field has omitempty, so setting Enabled alone sends just that attribute. PrivateKey is
// among the fields sent, so the document should be handled as a secret.
JSONAPI_RECORD_OUT_OF_LINE(AdminSAMLSettingsUpdateOptions, "zve.AdminSAMLSettingsUpdateOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"), JSONAPI_FIELD(Debug, .jsonapi = "attr,debug,omitempty"),
    JSONAPI_FIELD(IDPCert, .jsonapi = "attr,idp-cert,omitempty"),
    JSONAPI_FIELD(Certificate, .jsonapi = "attr,certificate,omitempty"),
    JSONAPI_FIELD(PrivateKey, .jsonapi = "attr,private-key,omitempty"),
    JSONAPI_FIELD(SLOEndpointURL, .jsonapi = "attr,slo-endpoint-url,omitempty"),
    JSONAPI_FIELD(SSOEndpointURL, .jsonapi = "attr,sso-endpoint-url,omitempty"),
    JSONAPI_FIELD(AttrUsername, .jsonapi = "attr,attr-username,omitempty"),
    JSONAPI_FIELD(AttrGroups, .jsonapi = "attr,attr-groups,omitempty"),
    JSONAPI_FIELD(AttrSiteAdmin, .jsonapi = "attr,attr-site-admin,omitempty"),
    JSONAPI_FIELD(SiteAdminRole, .jsonapi = "attr,site-admin-role,omitempty"),
    JSONAPI_FIELD(SSOAPITokenSessionTimeout, .jsonapi = "attr,sso-api-token-session-timeout,omitempty"),
    JSONAPI_FIELD(TeamManagementEnabled, .jsonapi = "attr,team-management-enabled,omitempty"),
    JSONAPI_FIELD(AuthnRequestsSigned, .jsonapi = "attr,authn-requests-signed,omitempty"),
    JSONAPI_FIELD(WantAssertionsSigned, .jsonapi = "attr,want-assertions-signed,omitempty"),
    JSONAPI_FIELD(SignatureSigningMethod, .jsonapi = "attr,signature-signing-method,omitempty"),
    JSONAPI_FIELD(SignatureDigestMethod, .jsonapi = "attr,signature-digest-method,omitempty"),
    JSONAPI_FIELD(ProviderType, .jsonapi = "attr,provider-type,omitempty"));

}  // namespace zve
