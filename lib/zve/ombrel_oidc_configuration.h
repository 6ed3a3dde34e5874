// OIDC configurations of the Ombrel kind: an Ombrel secrets server with its role, namespace, JWT auth path and encoded CA certificate.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/oidc_configuration.h"
#include "lib/zve/organization.h"

namespace zve {

// Resource type "ombrel-oidc-configurations".
struct OmbrelOIDCConfiguration {
  std::string ID = {};
  std::string Address = {};
  std::string RoleName = {};
  std::string Namespace = {};
  std::string JWTAuthPath = {};
  std::string TLSCACertificate = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_RECORD(OmbrelOIDCConfiguration, "zve.OmbrelOIDCConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,ombrel-oidc-configurations"),
               JSONAPI_FIELD(Address, .jsonapi = "attr,address"),
               JSONAPI_FIELD(RoleName, .jsonapi = "attr,role"),
               JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
               JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path"),
               JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert"),
               JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

// Every attribute is sent, empty or not.
struct OmbrelOIDCConfigurationCreateOptions {
  std::string Type = {};
  std::string Address = {};
  std::string RoleName = {};
  std::string Namespace = {};
  std::string JWTAuthPath = {};
  std::string TLSCACertificate = {};
};
JSONAPI_RECORD(OmbrelOIDCConfigurationCreateOptions, "zve.OmbrelOIDCConfigurationCreateOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,ombrel-oidc-configurations"),
               JSONAPI_FIELD(Address, .jsonapi = "attr,address"),
               JSONAPI_FIELD(RoleName, .jsonapi = "attr,role"),
               JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
               JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path"),
               JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert"));

struct OmbrelOIDCConfigurationUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Address = {};
  std::optional<std::string> RoleName = {};
  std::optional<std::string> Namespace = {};
  std::optional<std::string> JWTAuthPath = {};
  std::optional<std::string> TLSCACertificate = {};
};
JSONAPI_RECORD(OmbrelOIDCConfigurationUpdateOptions, "zve.OmbrelOIDCConfigurationUpdateOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,ombrel-oidc-configurations"),
               JSONAPI_FIELD(Address, .jsonapi = "attr,address,omitempty"),
               JSONAPI_FIELD(RoleName, .jsonapi = "attr,role,omitempty"),
               JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace,omitempty"),
               JSONAPI_FIELD(JWTAuthPath, .jsonapi = "attr,auth-path,omitempty"),
               JSONAPI_FIELD(TLSCACertificate, .jsonapi = "attr,encoded-cacert,omitempty"));

// The Ombrel member of the OIDC configuration services.
struct OmbrelOIDCKind {
  using Record = OmbrelOIDCConfiguration;
  using CreateOptions = OmbrelOIDCConfigurationCreateOptions;
  using UpdateOptions = OmbrelOIDCConfigurationUpdateOptions;
  static void create(Op& o, const CreateOptions& options);
  static void update(Op& o, const UpdateOptions& options);
};

using OmbrelOIDCConfigurations = OIDCConfigurationService<OmbrelOIDCKind>;

std::unique_ptr<zve::OmbrelOIDCConfigurations> newOmbrelOIDCConfigurations(const Client& c);

}  // namespace zve
