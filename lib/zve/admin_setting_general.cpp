/*
 * Reads and updates the general settings through the generic settings service, adding only the
 * path and the codec's tables. The two tables are not mirror images: the update covers fewer
 * settings, renames two fields and treats the time-outs differently from the rest.
 */
#include "lib/zve/admin_setting_general.h"

namespace zve {

namespace {

// No check of its own: a rate limit or time-out text goes out as the caller gave it.
struct generalSettingKind : detail::noSettingCheck {
  static constexpr std::string_view path = "admin/general-settings";
};

}  // namespace

// The returned service refers to c for each call and does not own it.
std::unique_ptr<zve::GeneralSettings> newAdminGeneralSettings(const Client& c) {
  return std::make_unique<detail::adminSetting<GeneralSettings, generalSettingKind>>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The whole record, including settings that the update document has no field for: the two-factor
// rule, fair run queuing, the organization and workspace limits with their ceilings, and the build
// worker time-outs.
JSONAPI_RECORD_OUT_OF_LINE(AdminGeneralSetting, "zve.AdminGeneralSetting",
    JSONAPI_FIELD(ID, .jsonapi = "primary,general-settings"),
    JSONAPI_FIELD(LimitUserOrganizationCreation, .jsonapi = "attr,limit-user-organization-creation"),
    JSONAPI_FIELD(APIRateLimitingEnabled, .jsonapi = "attr,api-rate-limiting-enabled"),
    JSONAPI_FIELD(APIRateLimit, .jsonapi = "attr,api-rate-limit"),
    JSONAPI_FIELD(SendPassingStatusesEnabled, .jsonapi = "attr,send-passing-statuses-for-untriggered-speculative-plans"),
    JSONAPI_FIELD(AllowSpeculativePlansOnPR, .jsonapi = "attr,allow-speculative-plans-on-pull-requests-from-forks"),
    JSONAPI_FIELD(RequireTwoFactorForAdmin, .jsonapi = "attr,require-two-factor-for-admins"),
    JSONAPI_FIELD(FairRunQueuingEnabled, .jsonapi = "attr,fair-run-queuing-enabled"),
    JSONAPI_FIELD(LimitOrgsPerUser, .jsonapi = "attr,limit-organizations-per-user"),
    JSONAPI_FIELD(DefaultOrgsPerUserCeiling, .jsonapi = "attr,default-organizations-per-user-ceiling"),
    JSONAPI_FIELD(LimitWorkspacesPerOrg, .jsonapi = "attr,limit-workspaces-per-organization"),
    JSONAPI_FIELD(DefaultWorkspacesPerOrgCeiling, .jsonapi = "attr,default-workspaces-per-organization-ceiling"),
    JSONAPI_FIELD(ZorvathBuildWorkerApplyTimeout, .jsonapi = "attr,zorvath-build-worker-apply-timeout"),
    JSONAPI_FIELD(ZorvathBuildWorkerPlanTimeout, .jsonapi = "attr,zorvath-build-worker-plan-timeout"),
    JSONAPI_FIELD(ApplyTimeout, .jsonapi = "attr,apply-timeout"),
    JSONAPI_FIELD(PlanTimeout, .jsonapi = "attr,plan-timeout"),
    JSONAPI_FIELD(DefaultRemoteStateAccess, .jsonapi = "attr,default-remote-state-access"));

// LimitUserOrgCreation and SendPassingStatusUntriggeredPlans map to the same attributes as the
// record's LimitUserOrganizationCreation and SendPassingStatusesEnabled. The last two fields lack
// omitempty on purpose of the wire format: with only APIRateLimit set to 30, the document holds
// api-rate-limit 30 and also apply-timeout null and plan-timeout null.
JSONAPI_RECORD_OUT_OF_LINE(AdminGeneralSettingsUpdateOptions, "zve.AdminGeneralSettingsUpdateOptions",
    JSONAPI_FIELD(LimitUserOrgCreation, .jsonapi = "attr,limit-user-organization-creation,omitempty"),
    JSONAPI_FIELD(APIRateLimitingEnabled, .jsonapi = "attr,api-rate-limiting-enabled,omitempty"),
    JSONAPI_FIELD(APIRateLimit, .jsonapi = "attr,api-rate-limit,omitempty"),
    JSONAPI_FIELD(SendPassingStatusUntriggeredPlans,
                  .jsonapi = "attr,send-passing-statuses-for-untriggered-speculative-plans,omitempty"),
    JSONAPI_FIELD(AllowSpeculativePlansOnPR,
                  .jsonapi = "attr,allow-speculative-plans-on-pull-requests-from-forks,omitempty"),
    JSONAPI_FIELD(DefaultRemoteStateAccess, .jsonapi = "attr,default-remote-state-access,omitempty"),
    JSONAPI_FIELD(ApplyTimeout, .jsonapi = "attr,apply-timeout"),
    JSONAPI_FIELD(PlanTimeout, .jsonapi = "attr,plan-timeout"));

}  // namespace zve
