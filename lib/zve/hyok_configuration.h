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
JSONAPI_RECORD(OIDCConfigurationTypeChoice, "zve.OIDCConfigurationTypeChoice", JSONAPI_FIELD(AWSOIDCConfiguration),
               JSONAPI_FIELD(GCPOIDCConfiguration), JSONAPI_FIELD(AzureOIDCConfiguration),
               JSONAPI_FIELD(OmbrelOIDCConfiguration));

// Where the key lies at the provider; each member left out when empty.
struct KMSOptions {
  std::string KeyRegion = {};
  std::string KeyLocation = {};
  std::string KeyRingID = {};
};
JSONAPI_RECORD(KMSOptions, "zve.KMSOptions", JSONAPI_FIELD(KeyRegion, .jsonapi = "attr,key-region,omitempty"),
               JSONAPI_FIELD(KeyLocation, .jsonapi = "attr,key-location,omitempty"),
               JSONAPI_FIELD(KeyRingID, .jsonapi = "attr,key-ring-id,omitempty"));

// Texts the service defines; passed on as they are.
struct HYOKConfigurationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(HYOKConfigurationStatus);
struct HYOKKeyVersionStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(HYOKKeyVersionStatus);
struct HYOKConfigurationsIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_TEXT(HYOKConfigurationsIncludeOpt);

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

JSONAPI_RECORD(HYOKConfiguration, "zve.HYOKConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-configurations"),
               JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id"),
               JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options,omitempty"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Primary, .jsonapi = "attr,primary"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"), JSONAPI_FIELD(Error, .jsonapi = "attr,error,omitempty"),
               JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
               JSONAPI_FIELD(OIDCConfiguration, .jsonapi = "polyrelation,oidc-configuration"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
               JSONAPI_FIELD(KeyVersions, .jsonapi = "relation,hyok-customer-key-versions"));

JSONAPI_RECORD(HYOKCustomerKeyVersion, "zve.HYOKCustomerKeyVersion",
               JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-customer-key-versions"),
               JSONAPI_FIELD(KeyVersion, .jsonapi = "attr,key-version"),
               JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
               JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
               JSONAPI_FIELD(WorkspacesSecured, .jsonapi = "attr,workspaces-secured"),
               JSONAPI_FIELD(Error, .jsonapi = "attr,error"),
               JSONAPI_FIELD(HYOKConfiguration, .jsonapi = "relation,hyok-configuration"));

struct HYOKConfigurationsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<HYOKConfiguration>> Items = {};
};
JSONAPI_RECORD(HYOKConfigurationsList, "zve.HYOKConfigurationsList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

struct HYOKConfigurationsListOptions : zve::ListOptions {
  std::string SearchQuery = {};
  std::vector<HYOKConfigurationsIncludeOpt> Include = {};
};
JSONAPI_RECORD(HYOKConfigurationsListOptions, "zve.HYOKConfigurationsListOptions", JSONAPI_BASE(ListOptions),
               JSONAPI_FIELD(SearchQuery, .url = "q,omitempty"), JSONAPI_FIELD(Include, .url = "include,omitempty"));

struct HYOKConfigurationsReadOptions {
  std::vector<HYOKConfigurationsIncludeOpt> Include = {};
};
JSONAPI_RECORD(HYOKConfigurationsReadOptions, "zve.HYOKConfigurationsReadOptions",
               JSONAPI_FIELD(Include, .url = "include,omitempty"));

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
JSONAPI_RECORD(HYOKConfigurationsCreateOptions, "zve.HYOKConfigurationsCreateOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,hyok-configurations"),
               JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id"), JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(OIDCConfiguration, .jsonapi = "polyrelation,oidc-configuration"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"));

struct HYOKConfigurationsUpdateOptions {
  std::string Type = {};
  std::optional<std::string> KEKID = {};
  std::optional<zve::KMSOptions> KMSOptions = {};
  std::optional<std::string> Name = {};
  std::optional<bool> Primary = {};
  std::shared_ptr<zve::AgentPool> AgentPool = {};
};
JSONAPI_RECORD(HYOKConfigurationsUpdateOptions, "zve.HYOKConfigurationsUpdateOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,hyok-configurations"),
               JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id,omitempty"),
               JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options,omitempty"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
               JSONAPI_FIELD(Primary, .jsonapi = "attr,primary,omitempty"),
               JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"));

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
