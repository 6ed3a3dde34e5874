// OIDC configurations of the Azure kind: an Azure client, subscription and tenant.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/oidc_configuration.h"
#include "lib/zve/organization.h"

namespace zve {

// Resource type "azure-oidc-configurations".
struct AzureOIDCConfiguration {
  std::string ID = {};
  std::string ClientID = {};
  std::string SubscriptionID = {};
  std::string TenantID = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(AzureOIDCConfiguration);

// Every attribute is sent, empty or not.
struct AzureOIDCConfigurationCreateOptions {
  std::string Type = {};
  std::string ClientID = {};
  std::string SubscriptionID = {};
  std::string TenantID = {};
};
JSONAPI_DECLARE(AzureOIDCConfigurationCreateOptions);

struct AzureOIDCConfigurationUpdateOptions {
  std::string Type = {};
  std::optional<std::string> ClientID = {};
  std::optional<std::string> SubscriptionID = {};
  std::optional<std::string> TenantID = {};
};
JSONAPI_DECLARE(AzureOIDCConfigurationUpdateOptions);

// The Azure member of the OIDC configuration services.
struct AzureOIDCKind {
  using Record = AzureOIDCConfiguration;
  using CreateOptions = AzureOIDCConfigurationCreateOptions;
  using UpdateOptions = AzureOIDCConfigurationUpdateOptions;
  static void create(Op& o, const CreateOptions& options);
  static void update(Op& o, const UpdateOptions& options);
};

using AzureOIDCConfigurations = OIDCConfigurationService<AzureOIDCKind>;

std::unique_ptr<zve::AzureOIDCConfigurations> newAzureOIDCConfigurations(const Client& c);

}  // namespace zve
