#include "lib/zve/gcp_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingServiceAccountEmail = errors::New("service-account-email is required for GCP OIDC configuration");
const errors::Error kMissingProjectNumber = errors::New("project-number is required for GCP OIDC configuration");
const errors::Error kMissingWorkloadProviderName = errors::New("workload-provider-name is required for GCP OIDC configuration");

}  // namespace

void GCPOIDCKind::create(Op& o, const CreateOptions& options) {
  o.required(options.ServiceAccountEmail, kMissingServiceAccountEmail);
  o.required(options.ProjectNumber, kMissingProjectNumber);
  o.required(options.WorkloadProviderName, kMissingWorkloadProviderName);
}

// The update sends whatever is set.
void GCPOIDCKind::update(Op&, const UpdateOptions&) {}

std::unique_ptr<zve::GCPOIDCConfigurations> newGCPOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<GCPOIDCKind>(c);
}

}  // namespace zve
