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

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(GCPOIDCConfiguration, "zve.GCPOIDCConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,gcp-oidc-configurations"),
    JSONAPI_FIELD(ServiceAccountEmail, .jsonapi = "attr,service-account-email"),
    JSONAPI_FIELD(ProjectNumber, .jsonapi = "attr,project-number"),
    JSONAPI_FIELD(WorkloadProviderName, .jsonapi = "attr,workload-provider-name"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(GCPOIDCConfigurationCreateOptions, "zve.GCPOIDCConfigurationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,gcp-oidc-configurations"),
    JSONAPI_FIELD(ServiceAccountEmail, .jsonapi = "attr,service-account-email"),
    JSONAPI_FIELD(ProjectNumber, .jsonapi = "attr,project-number"),
    JSONAPI_FIELD(WorkloadProviderName, .jsonapi = "attr,workload-provider-name"));

JSONAPI_RECORD_OUT_OF_LINE(GCPOIDCConfigurationUpdateOptions, "zve.GCPOIDCConfigurationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,gcp-oidc-configurations"),
    JSONAPI_FIELD(ServiceAccountEmail, .jsonapi = "attr,service-account-email,omitempty"),
    JSONAPI_FIELD(ProjectNumber, .jsonapi = "attr,project-number,omitempty"),
    JSONAPI_FIELD(WorkloadProviderName, .jsonapi = "attr,workload-provider-name,omitempty"));

}  // namespace zve
