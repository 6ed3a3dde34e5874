/*
 * Binds the shared settings service to the cost estimation path and describes its two records to
 * the codec. Read and Update come from detail::adminSetting, which takes the path from the kind
 * struct, while the attribute names come from the tables below.
 */
#include "lib/zve/admin_setting_cost_estimation.h"

namespace zve {

namespace {

// Inherits a check that accepts every document, so Update has nothing to refuse before sending.
struct costEstimationSettingKind : detail::noSettingCheck {
  static constexpr std::string_view path = "admin/cost-estimation-settings";
};

}  // namespace

// The service keeps a reference to c, so the client must outlive it.
std::unique_ptr<zve::CostEstimationSettings> newAdminCostEstimationSettings(const Client& c) {
  return std::make_unique<detail::adminSetting<CostEstimationSettings, costEstimationSettingKind>>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// AWSAccessKey travels as aws-secret-key, apart from the key's ID in aws-access-key-id.
JSONAPI_RECORD_OUT_OF_LINE(AdminCostEstimationSetting, "zve.AdminCostEstimationSetting",
    JSONAPI_FIELD(ID, .jsonapi = "primary,cost-estimation-settings"), JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(AWSAccessKeyID, .jsonapi = "attr,aws-access-key-id"),
    JSONAPI_FIELD(AWSAccessKey, .jsonapi = "attr,aws-secret-key"),
    JSONAPI_FIELD(AWSEnabled, .jsonapi = "attr,aws-enabled"),
    JSONAPI_FIELD(AWSInstanceProfileEnabled, .jsonapi = "attr,aws-instance-profile-enabled"),
    JSONAPI_FIELD(GCPCredentials, .jsonapi = "attr,gcp-credentials"),
    JSONAPI_FIELD(GCPEnabled, .jsonapi = "attr,gcp-enabled"),
    JSONAPI_FIELD(AzureEnabled, .jsonapi = "attr,azure-enabled"),
    JSONAPI_FIELD(AzureClientID, .jsonapi = "attr,azure-client-id"),
    JSONAPI_FIELD(AzureClientSecret, .jsonapi = "attr,azure-client-secret"),
    JSONAPI_FIELD(AzureSubscriptionID, .jsonapi = "attr,azure-subscription-id"),
    JSONAPI_FIELD(AzureTenantID, .jsonapi = "attr,azure-tenant-id"));

// There is no primary field, hence no resource type or ID. The per-cloud switches, such as
// AWSEnabled and GCPEnabled, are only in the record that is read, so they cannot be set through
// this document.
JSONAPI_RECORD_OUT_OF_LINE(AdminCostEstimationSettingOptions, "zve.AdminCostEstimationSettingOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(AWSAccessKeyID, .jsonapi = "attr,aws-access-key-id,omitempty"),
    JSONAPI_FIELD(AWSAccessKey, .jsonapi = "attr,aws-secret-key,omitempty"),
    JSONAPI_FIELD(GCPCredentials, .jsonapi = "attr,gcp-credentials,omitempty"),
    JSONAPI_FIELD(AzureClientID, .jsonapi = "attr,azure-client-id,omitempty"),
    JSONAPI_FIELD(AzureClientSecret, .jsonapi = "attr,azure-client-secret,omitempty"),
    JSONAPI_FIELD(AzureSubscriptionID, .jsonapi = "attr,azure-subscription-id,omitempty"),
    JSONAPI_FIELD(AzureTenantID, .jsonapi = "attr,azure-tenant-id,omitempty"));

}  // namespace zve
