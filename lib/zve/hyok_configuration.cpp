/*
 * Sends the requests for HYOK configurations and tells the JSON:API codec how their records map to
 * documents and query strings. Each service method starts an op with an HTTP method and a path,
 * puts an ID into that path and ends in send, which gives back either a decoded record or just an
 * error. Create also runs the options' valid() first, so a refused create sends nothing. The
 * descriptions in the second half supply the attribute, relation and query names for those options
 * and answers.
 */
#include "lib/zve/hyok_configuration.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The refusal tests list these texts in full, so a reworded text must be changed there too.
const errors::Error kKEKIDRequired = errors::New("kek-id is required for HYOK configuration");
const errors::Error kOIDCConfigurationRequired = errors::New("oidc-configuration is required for HYOK configuration");
const errors::Error kAgentPoolRequired = errors::New("agent-pool is required for HYOK configuration");
const errors::Error kKMSOptionsRequired = errors::New("kms-options is required for HYOK configuration");
// This and the next two name a member inside kms-options, so a caller can tell a missing block
// from a block that lacks one member.
const errors::Error kKeyRegionRequired =
    errors::New("kms-options.key-region is required for HYOK configuration with AWS OIDC");
const errors::Error kKeyLocationRequired =
    errors::New("kms-options.key-location is required for HYOK configuration with GCP OIDC");
const errors::Error kKeyRingIDRequired =
    errors::New("kms-options.key-ring-id is required for HYOK configuration with GCP OIDC");

class hyokConfigurations : public zve::HYOKConfigurations {
 public:
  explicit hyokConfigurations(const Client& c) : client(c) {}

  errors::Result<HYOKConfiguration> Create(const context::Context& ctx, const std::string& organization,
                                           const HYOKConfigurationsCreateOptions& options) override {
    // A bad organization wins over bad options: "a/b" with empty options gives the organization
    // error, not the kek-id one. The lambda borrows options, which holds because send() finishes
    // within this statement.
    return op(client, ctx, "POST", "organizations/%s/hyok-configurations")
        .id(organization, kBadOrganization)
        .check([&] { return options.valid(); })
        .options(&options)
        .send<HYOKConfiguration>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& configurationID) override {
    return op(client, ctx, "DELETE", "hyok-configurations/%s").id(configurationID, kBadHYOKConfigurationID).send();
  }
  errors::Result<HYOKConfigurationsList> List(const context::Context& ctx, const std::string& organization,
                                              const HYOKConfigurationsListOptions* options) override {
    // The pointer goes on unchecked, as null simply means no query. PageNumber 2 with SearchQuery
    // "prod" gives page[number]=2 and q=prod, percent-encoded.
    return op(client, ctx, "GET", "organizations/%s/hyok-configurations")
        .id(organization, kBadOrganization)
        .options(options)
        .send<HYOKConfigurationsList>();
  }
  errors::Result<HYOKConfiguration> Read(const context::Context& ctx, const std::string& configurationID,
                                         const HYOKConfigurationsReadOptions* options) override {
    return op(client, ctx, "GET", "hyok-configurations/%s")
        .id(configurationID, kBadHYOKConfigurationID)
        .options(options)
        .send<HYOKConfiguration>();
  }
  errors::Error Revoke(const context::Context& ctx, const std::string& configurationID) override {
    // Without a record type, send() yields only an error and the body of a good answer is not
    // decoded: a 200 with the body "not a document" is a success.
    return op(client, ctx, "POST", "hyok-configurations/%s/actions/revoke")
        .id(configurationID, kBadHYOKConfigurationID)
        .send();
  }
  errors::Error Test(const context::Context& ctx, const std::string& configurationID) override {
    return op(client, ctx, "POST", "hyok-configurations/%s/actions/test")
        .id(configurationID, kBadHYOKConfigurationID)
        .send();
  }
  errors::Result<HYOKConfiguration> Update(const context::Context& ctx, const std::string& configurationID,
                                           const HYOKConfigurationsUpdateOptions& options) override {
    // Only the ID is checked. Options with nothing set still go out, as a document that holds just
    // the resource type.
    return op(client, ctx, "PATCH", "hyok-configurations/%s")
        .id(configurationID, kBadHYOKConfigurationID)
        .options(&options)
        .send<HYOKConfiguration>();
  }

  // Borrowed, not owned: the client must outlive this service, and so must the one given to
  // newHYOKConfigurations.
  const Client& client;
};

}  // namespace

// Stops at the first failure, so options that lack both KEKID and Name report only kek-id. An
// Azure or Ombrel choice enters neither provider block and needs no KMSOptions.
errors::Error HYOKConfigurationsCreateOptions::valid() const {
  if (!validString(&KEKID)) return kKEKIDRequired;
  if (!validString(&Name)) return kNameRequired;
  // Must stay ahead of the provider blocks, which dereference this pointer.
  if (OIDCConfiguration == nullptr) return kOIDCConfigurationRequired;
  if (AgentPool == nullptr) return kAgentPoolRequired;
  if (OIDCConfiguration->AWSOIDCConfiguration != nullptr) {
    // Tested before the member because reading through an empty optional is undefined. KMSOptions
    // with only KeyLocation "eu" gets past this line and fails on the next.
    if (!KMSOptions.has_value()) return kKMSOptionsRequired;
    if (!validString(&KMSOptions->KeyRegion)) return kKeyRegionRequired;
  }
  if (OIDCConfiguration->GCPOIDCConfiguration != nullptr) {
    // GCP needs both location and ring, and location is reported first: KeyRegion "r" alone gives
    // the key-location error, KeyLocation "global" alone the key-ring-id one.
    if (!KMSOptions.has_value()) return kKMSOptionsRequired;
    if (!validString(&KMSOptions->KeyLocation)) return kKeyLocationRequired;
    if (!validString(&KMSOptions->KeyRingID)) return kKeyRingIDRequired;
  }
  return nullptr;
}

std::unique_ptr<zve::HYOKConfigurations> newHYOKConfigurations(const Client& c) {
  return std::make_unique<hyokConfigurations>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The members carry no tags because the choice is no resource itself. The polyrelation that holds
// it goes by resource type: "gcp-oidc-configurations" fills GCPOIDCConfiguration and leaves the
// others null.
JSONAPI_RECORD_OUT_OF_LINE(OIDCConfigurationTypeChoice, "zve.OIDCConfigurationTypeChoice", JSONAPI_FIELD(AWSOIDCConfiguration),
    JSONAPI_FIELD(GCPOIDCConfiguration), JSONAPI_FIELD(AzureOIDCConfiguration),
    JSONAPI_FIELD(OmbrelOIDCConfiguration));

JSONAPI_RECORD_OUT_OF_LINE(KMSOptions, "zve.KMSOptions", JSONAPI_FIELD(KeyRegion, .jsonapi = "attr,key-region,omitempty"),
    JSONAPI_FIELD(KeyLocation, .jsonapi = "attr,key-location,omitempty"),
    JSONAPI_FIELD(KeyRingID, .jsonapi = "attr,key-ring-id,omitempty"));

JSONAPI_TEXT_OUT_OF_LINE(HYOKConfigurationStatus);

JSONAPI_TEXT_OUT_OF_LINE(HYOKKeyVersionStatus);

JSONAPI_TEXT_OUT_OF_LINE(HYOKConfigurationsIncludeOpt);

// The relation name for KeyVersions differs from the field name; the tag is what must match the
// document.
JSONAPI_RECORD_OUT_OF_LINE(HYOKConfiguration, "zve.HYOKConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-configurations"),
    JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id"),
    JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options,omitempty"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Primary, .jsonapi = "attr,primary"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"), JSONAPI_FIELD(Error, .jsonapi = "attr,error,omitempty"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(OIDCConfiguration, .jsonapi = "polyrelation,oidc-configuration"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"),
    JSONAPI_FIELD(KeyVersions, .jsonapi = "relation,hyok-customer-key-versions"));

JSONAPI_RECORD_OUT_OF_LINE(HYOKCustomerKeyVersion, "zve.HYOKCustomerKeyVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-customer-key-versions"),
    JSONAPI_FIELD(KeyVersion, .jsonapi = "attr,key-version"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(WorkspacesSecured, .jsonapi = "attr,workspaces-secured"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"),
    JSONAPI_FIELD(HYOKConfiguration, .jsonapi = "relation,hyok-configuration"));

JSONAPI_RECORD_OUT_OF_LINE(HYOKConfigurationsList, "zve.HYOKConfigurationsList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The base brings in the paging members, and the url tags put the rest into the query instead of a
// body.
JSONAPI_RECORD_OUT_OF_LINE(HYOKConfigurationsListOptions, "zve.HYOKConfigurationsListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(SearchQuery, .url = "q,omitempty"), JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(HYOKConfigurationsReadOptions, "zve.HYOKConfigurationsReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Callers leave Type empty, since the resource type in the document comes from the tag. Unlike in
// the update, kms-options has no omitempty.
JSONAPI_RECORD_OUT_OF_LINE(HYOKConfigurationsCreateOptions, "zve.HYOKConfigurationsCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,hyok-configurations"),
    JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id"), JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(OIDCConfiguration, .jsonapi = "polyrelation,oidc-configuration"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool"));

// With omitempty a member left unset is not sent at all: Name "n" and Primary true give just those
// two attributes. There is no OIDCConfiguration member, so an update cannot change that relation.
JSONAPI_RECORD_OUT_OF_LINE(HYOKConfigurationsUpdateOptions, "zve.HYOKConfigurationsUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,hyok-configurations"),
    JSONAPI_FIELD(KEKID, .jsonapi = "attr,kek-id,omitempty"),
    JSONAPI_FIELD(KMSOptions, .jsonapi = "attr,kms-options,omitempty"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Primary, .jsonapi = "attr,primary,omitempty"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "relation,agent-pool,omitempty"));

}  // namespace zve
