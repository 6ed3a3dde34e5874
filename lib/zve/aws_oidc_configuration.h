// OIDC configurations of the AWS kind: an AWS role.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/oidc_configuration.h"
#include "lib/zve/organization.h"

namespace zve {

// Resource type "aws-oidc-configurations".
struct AWSOIDCConfiguration {
  std::string ID = {};
  std::string RoleARN = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(AWSOIDCConfiguration);

// Every attribute is sent, empty or not.
struct AWSOIDCConfigurationCreateOptions {
  std::string Type = {};
  std::string RoleARN = {};
};
JSONAPI_DECLARE(AWSOIDCConfigurationCreateOptions);

struct AWSOIDCConfigurationUpdateOptions {
  std::string Type = {};
  std::string RoleARN = {};
};
JSONAPI_DECLARE(AWSOIDCConfigurationUpdateOptions);

// The AWS member of the OIDC configuration services.
struct AWSOIDCKind {
  using Record = AWSOIDCConfiguration;
  using CreateOptions = AWSOIDCConfigurationCreateOptions;
  using UpdateOptions = AWSOIDCConfigurationUpdateOptions;
  static void create(Op& o, const CreateOptions& options);
  static void update(Op& o, const UpdateOptions& options);
};

using AWSOIDCConfigurations = OIDCConfigurationService<AWSOIDCKind>;

std::unique_ptr<zve::AWSOIDCConfigurations> newAWSOIDCConfigurations(const Client& c);

}  // namespace zve
