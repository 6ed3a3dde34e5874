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
JSONAPI_DECLARE(OmbrelOIDCConfiguration);

// Every attribute is sent, empty or not.
struct OmbrelOIDCConfigurationCreateOptions {
  std::string Type = {};
  std::string Address = {};
  std::string RoleName = {};
  std::string Namespace = {};
  std::string JWTAuthPath = {};
  std::string TLSCACertificate = {};
};
JSONAPI_DECLARE(OmbrelOIDCConfigurationCreateOptions);

struct OmbrelOIDCConfigurationUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Address = {};
  std::optional<std::string> RoleName = {};
  std::optional<std::string> Namespace = {};
  std::optional<std::string> JWTAuthPath = {};
  std::optional<std::string> TLSCACertificate = {};
};
JSONAPI_DECLARE(OmbrelOIDCConfigurationUpdateOptions);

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
