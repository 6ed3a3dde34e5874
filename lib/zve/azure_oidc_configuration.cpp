/*
 * Plugs the Azure kind into the shared OIDC configuration service: the kind supplies the option
 * checks, and the record descriptions supply the JSON:API names. A create call must name client,
 * subscription and tenant, while an update has no required field. The factory only picks the kind
 * and leaves the rest to newOIDCConfigurations.
 */
#include "lib/zve/azure_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingClientID = errors::New("client-id is required for Azure OIDC configuration");
const errors::Error kMissingSubscriptionID = errors::New("subscription-id is required for Azure OIDC configuration");
const errors::Error kMissingTenantID = errors::New("tenant-id is required for Azure OIDC configuration");

}  // namespace

void AzureOIDCKind::create(Op& o, const CreateOptions& options) {
  // Only the checks are stated here, each tied to its own error so that the caller learns which
  // field was empty; the sending is not this function's work.
  o.required(options.ClientID, kMissingClientID);
  o.required(options.SubscriptionID, kMissingSubscriptionID);
  o.required(options.TenantID, kMissingTenantID);
}

// The update sends whatever is set.
void AzureOIDCKind::update(Op&, const UpdateOptions&) {}

std::unique_ptr<zve::AzureOIDCConfigurations> newAzureOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<AzureOIDCKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AzureOIDCConfiguration, "zve.AzureOIDCConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,azure-oidc-configurations"),
    JSONAPI_FIELD(ClientID, .jsonapi = "attr,client-id"),
    JSONAPI_FIELD(SubscriptionID, .jsonapi = "attr,subscription-id"),
    JSONAPI_FIELD(TenantID, .jsonapi = "attr,tenant-id"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(AzureOIDCConfigurationCreateOptions, "zve.AzureOIDCConfigurationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,azure-oidc-configurations"),
    JSONAPI_FIELD(ClientID, .jsonapi = "attr,client-id"),
    JSONAPI_FIELD(SubscriptionID, .jsonapi = "attr,subscription-id"),
    JSONAPI_FIELD(TenantID, .jsonapi = "attr,tenant-id"));

// Unlike in the create record, the attributes are optionals marked omitempty, so an unset one is
// left out of the document instead of going out as empty text.
JSONAPI_RECORD_OUT_OF_LINE(AzureOIDCConfigurationUpdateOptions, "zve.AzureOIDCConfigurationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,azure-oidc-configurations"),
    JSONAPI_FIELD(ClientID, .jsonapi = "attr,client-id,omitempty"),
    JSONAPI_FIELD(SubscriptionID, .jsonapi = "attr,subscription-id,omitempty"),
    JSONAPI_FIELD(TenantID, .jsonapi = "attr,tenant-id,omitempty"));

}  // namespace zve
