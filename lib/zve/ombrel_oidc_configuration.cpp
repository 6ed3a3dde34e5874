/*
 * Supplies the two hooks that fit the shared OIDC configuration service to the Ombrel kind, and
 * the tables its records are encoded with. The create hook puts its checks on the operation it is
 * handed, which keeps the first failure and then builds no request. The update hook checks
 * nothing.
 */
#include "lib/zve/ombrel_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingAddress = errors::New("address is required for Ombrel OIDC configuration");
const errors::Error kMissingRoleName = errors::New("role is required for Ombrel OIDC configuration");

}  // namespace

void OmbrelOIDCKind::create(Op& o, const CreateOptions& options) {
  // Address is tested first, so options with both values empty give kMissingAddress, not
  // kMissingRoleName.
  o.required(options.Address, kMissingAddress);
  o.required(options.RoleName, kMissingRoleName);
}

// The update sends whatever is set.
void OmbrelOIDCKind::update(Op&, const UpdateOptions&) {}

std::unique_ptr<zve::OmbrelOIDCConfigurations> newOmbrelOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<OmbrelOIDCKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Some wire names differ from the fields: RoleName travels as role, JWTAuthPath as auth-path and
// TLSCACertificate as encoded-cacert. The create and update tables must use the same names.
JSONAPI_RECORD_OUT_OF_LINE(OmbrelOIDCConfiguration, "zve.OmbrelOIDCConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,ombrel-oidc-configurations"),
    JSONAPI_FIELD(Address, .jsonapi = "attr,address"),
    JSONAPI_FIELD(RoleName, .jsonapi = "attr,role"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path"),
    JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(OmbrelOIDCConfigurationCreateOptions, "zve.OmbrelOIDCConfigurationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,ombrel-oidc-configurations"),
    JSONAPI_FIELD(Address, .jsonapi = "attr,address"),
    JSONAPI_FIELD(RoleName, .jsonapi = "attr,role"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path"),
    JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert"));

// Here each attribute has omitempty, so one left unset stays out of the document instead of being
// sent empty.
JSONAPI_RECORD_OUT_OF_LINE(OmbrelOIDCConfigurationUpdateOptions, "zve.OmbrelOIDCConfigurationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,ombrel-oidc-configurations"),
    JSONAPI_FIELD(Address, .jsonapi = "attr,address,omitempty"),
    JSONAPI_FIELD(RoleName, .jsonapi = "attr,role,omitempty"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace,omitempty"),
    JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path,omitempty"),
    JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert,omitempty"));

}  // namespace zve
