// OIDC configurations of the GCP kind: a GCP service account, project number and workload identity provider.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/oidc_configuration.h"
#include "lib/zve/organization.h"

namespace zve {

// Resource type "gcp-oidc-configurations".
struct GCPOIDCConfiguration {
  std::string ID = {};
  std::string ServiceAccountEmail = {};
  std::string ProjectNumber = {};
  std::string WorkloadProviderName = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(GCPOIDCConfiguration);

// Every attribute is sent, empty or not.
struct GCPOIDCConfigurationCreateOptions {
  std::string Type = {};
  std::string ServiceAccountEmail = {};
  std::string ProjectNumber = {};
  std::string WorkloadProviderName = {};
};
JSONAPI_DECLARE(GCPOIDCConfigurationCreateOptions);

struct GCPOIDCConfigurationUpdateOptions {
  std::string Type = {};
  std::optional<std::string> ServiceAccountEmail = {};
  std::optional<std::string> ProjectNumber = {};
  std::optional<std::string> WorkloadProviderName = {};
};
JSONAPI_DECLARE(GCPOIDCConfigurationUpdateOptions);

// The GCP member of the OIDC configuration services.
struct GCPOIDCKind {
  using Record = GCPOIDCConfiguration;
  using CreateOptions = GCPOIDCConfigurationCreateOptions;
  using UpdateOptions = GCPOIDCConfigurationUpdateOptions;
  static void create(Op& o, const CreateOptions& options);
  static void update(Op& o, const UpdateOptions& options);
};

using GCPOIDCConfigurations = OIDCConfigurationService<GCPOIDCKind>;

std::unique_ptr<zve::GCPOIDCConfigurations> newGCPOIDCConfigurations(const Client& c);

}  // namespace zve
