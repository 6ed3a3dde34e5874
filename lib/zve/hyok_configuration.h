// Hold-your-own-key configurations: the key-encryption key an organization
// keeps at an outside key management service, the OIDC configuration and
// agent pool through which the service reaches it, and the versions of
// that key; the HYOKConfigurations service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/agent_pool.h"
#include "lib/zve/aws_oidc_configuration.h"
#include "lib/zve/azure_oidc_configuration.h"
#include "lib/zve/gcp_oidc_configuration.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/ombrel_oidc_configuration.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// One OIDC configuration of any kind: exactly one field is set, the one of
// the related resource's type.
struct OIDCConfigurationTypeChoice {
  std::shared_ptr<zve::AWSOIDCConfiguration> AWSOIDCConfiguration = {};
  std::shared_ptr<zve::GCPOIDCConfiguration> GCPOIDCConfiguration = {};
  std::shared_ptr<zve::AzureOIDCConfiguration> AzureOIDCConfiguration = {};
  std::shared_ptr<zve::OmbrelOIDCConfiguration> OmbrelOIDCConfiguration = {};
};
JSONAPI_DECLARE(OIDCConfigurationTypeChoice);

// Where the key lies at the provider; each member left out when empty.
struct KMSOptions {
  std::string KeyRegion = {};
  std::string KeyLocation = {};
  std::string KeyRingID = {};
};
JSONAPI_DECLARE(KMSOptions);

// Texts the service defines; passed on as they are.
struct HYOKConfigurationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(HYOKConfigurationStatus);
struct HYOKKeyVersionStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(HYOKKeyVersionStatus);
struct HYOKConfigurationsIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(HYOKConfigurationsIncludeOpt);

struct HYOKCustomerKeyVersion;

// Resource type "hyok-configurations".
struct HYOKConfiguration {
  std::string ID = {};
  std::string KEKID = {};
  std::optional<zve::KMSOptions> KMSOptions = {};
  std::string Name = {};
  bool Primary = false;
  HYOKConfigurationStatus Status = {};
  std::optional<std::string> Error = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<OIDCConfigurationTypeChoice> OIDCConfiguration = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
  std::vector<std::shared_ptr<HYOKCustomerKeyVersion>> KeyVersions = {};
};

// Resource type "hyok-customer-key-versions".
struct HYOKCustomerKeyVersion {
  std::string ID = {};
  std::string KeyVersion = {};
  moment::Time CreatedAt = {};
  HYOKKeyVersionStatus Status = {};
  int WorkspacesSecured = 0;
  std::string Error = {};
  std::shared_ptr<zve::HYOKConfiguration> HYOKConfiguration = {};
};

JSONAPI_DECLARE(HYOKConfiguration);

JSONAPI_DECLARE(HYOKCustomerKeyVersion);

struct HYOKConfigurationsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<HYOKConfiguration>> Items = {};
};
JSONAPI_DECLARE(HYOKConfigurationsList);

struct HYOKConfigurationsListOptions : zve::ListOptions {
  std::string SearchQuery = {};
  std::vector<HYOKConfigurationsIncludeOpt> Include = {};
};
JSONAPI_DECLARE(HYOKConfigurationsListOptions);

struct HYOKConfigurationsReadOptions {
  std::vector<HYOKConfigurationsIncludeOpt> Include = {};
};
JSONAPI_DECLARE(HYOKConfigurationsReadOptions);

// KMSOptions absent is sent as null.
struct HYOKConfigurationsCreateOptions {
  std::string Type = {};
  std::string KEKID = {};
  std::optional<zve::KMSOptions> KMSOptions = {};
  std::string Name = {};
  std::shared_ptr<OIDCConfigurationTypeChoice> OIDCConfiguration = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};

  // The create checks, in order: "kek-id is required for HYOK
  // configuration"; "name is required"; "oidc-configuration is required
  // for HYOK configuration"; "agent-pool is required for HYOK
  // configuration"; then, for an AWS or GCP configuration, "kms-options is
  // required for HYOK configuration" and the texts of its fields.
  errors::Error valid() const;
};
JSONAPI_DECLARE(HYOKConfigurationsCreateOptions);

struct HYOKConfigurationsUpdateOptions {
  std::string Type = {};
  std::optional<std::string> KEKID = {};
  std::optional<zve::KMSOptions> KMSOptions = {};
  std::optional<std::string> Name = {};
  std::optional<bool> Primary = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
};
JSONAPI_DECLARE(HYOKConfigurationsUpdateOptions);

class HYOKConfigurations {
 public:
  virtual ~HYOKConfigurations() = default;
  // Failures before sending: "invalid value for organization"; the create
  // checks of the options.
  virtual errors::Result<HYOKConfiguration> Create(const context::Context& ctx, const std::string& organization,
                                                   const HYOKConfigurationsCreateOptions& options) = 0;
  // The operations on one configuration refuse a bad ID first: "invalid
  // value for HYOK configuration ID".
  virtual errors::Error Delete(const context::Context& ctx, const std::string& configurationID) = 0;
  // options may be null.
  virtual errors::Result<HYOKConfigurationsList> List(const context::Context& ctx, const std::string& organization,
                                                      const HYOKConfigurationsListOptions* options) = 0;
  // options may be null.
  virtual errors::Result<HYOKConfiguration> Read(const context::Context& ctx, const std::string& configurationID,
                                                 const HYOKConfigurationsReadOptions* options) = 0;
  // POSTs without a body; the answer's status is the outcome.
  virtual errors::Error Revoke(const context::Context& ctx, const std::string& configurationID) = 0;
  virtual errors::Error Test(const context::Context& ctx, const std::string& configurationID) = 0;
  virtual errors::Result<HYOKConfiguration> Update(const context::Context& ctx, const std::string& configurationID,
                                                   const HYOKConfigurationsUpdateOptions& options) = 0;
};

std::unique_ptr<zve::HYOKConfigurations> newHYOKConfigurations(const Client& c);

}  // namespace zve
