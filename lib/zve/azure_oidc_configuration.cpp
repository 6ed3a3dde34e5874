#include "lib/zve/azure_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingClientID = errors::New("client-id is required for Azure OIDC configuration");
const errors::Error kMissingSubscriptionID = errors::New("subscription-id is required for Azure OIDC configuration");
const errors::Error kMissingTenantID = errors::New("tenant-id is required for Azure OIDC configuration");

}  // namespace

void AzureOIDCKind::create(Op& o, const CreateOptions& options) {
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
