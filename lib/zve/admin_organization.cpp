/*
 * Carries out the site administration calls on organizations: each operation builds one request on
 * the client from an HTTP method, a path, the checked organization name and any options, then
 * sends it. Calls that return a record name its type in send; the others report just an error. The
 * record descriptions at the end tell the codec how answers, query options and update bodies map
 * to wire names. The service keeps no state between calls beyond its reference to the client.
 */
#include "lib/zve/admin_organization.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class adminOrganizations : public zve::AdminOrganizations {
 public:
  explicit adminOrganizations(const Client& c) : client(c) {}

  errors::Error Delete(const context::Context& ctx, const std::string& organization) override {
    return op(client, ctx, "DELETE", "admin/organizations/%s").id(organization, kBadOrganization).send();
  }
  errors::Result<AdminOrganizationList> List(const context::Context& ctx,
                                             const AdminOrganizationListOptions* options) override {
    return op(client, ctx, "GET", "admin/organizations").options(options).send<AdminOrganizationList>();
  }
  errors::Result<AdminOrganizationList> ListModuleConsumers(
      const context::Context& ctx, const std::string& organization,
      const AdminOrganizationListModuleConsumersOptions* options) override {
    return op(client, ctx, "GET", "admin/organizations/%s/relationships/module-consumers")
        .id(organization, kBadOrganization)
        .options(options)
        .send<AdminOrganizationList>();
  }
  errors::Result<AdminOrganization> Read(const context::Context& ctx, const std::string& organization) override {
    return op(client, ctx, "GET", "admin/organizations/%s").id(organization, kBadOrganization).send<AdminOrganization>();
  }
  errors::Result<AdminOrganization> Update(const context::Context& ctx, const std::string& organization,
                                           const AdminOrganizationUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "admin/organizations/%s")
        .id(organization, kBadOrganization)
        .options(&options)
        .send<AdminOrganization>();
  }
  // Wraps each name in an AdminOrganizationID, whose primary tag gives the element its resource
  // type: {"b", "c"} goes out as two identifiers of type organizations, b and then c. With no
  // names the request is still sent, with "data":[] as its body.
  errors::Error UpdateModuleConsumers(const context::Context& ctx, const std::string& organization,
                                      const std::vector<std::string>& consumerOrganizations) override {
    std::vector<std::shared_ptr<AdminOrganizationID>> consumers;
    consumers.reserve(consumerOrganizations.size());
    for (const std::string& name : consumerOrganizations) {
      consumers.push_back(std::make_shared<AdminOrganizationID>(AdminOrganizationID{name}));
    }
    // The consumer names are checked like the organization and fail with the same error, so one
    // bad name among them stops the whole request.
    return op(client, ctx, "PATCH", "admin/organizations/%s/relationships/module-consumers")
        .id(organization, kBadOrganization)
        .relations(consumers, kBadOrganization)
        .send();
  }

  // Held by reference, so the client must outlive this object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminOrganizations> newAdminOrganizations(const Client& c) {
  return std::make_unique<adminOrganizations>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The name travels as the resource's identifier, so an "id" of "acme" is read into Name. The
// optional fields keep an absent attribute apart from one given as false or 0; the plain fields
// cannot show that difference.
JSONAPI_RECORD_OUT_OF_LINE(AdminOrganization, "zve.AdminOrganization",
    JSONAPI_FIELD(Name, .jsonapi = "primary,organizations"),
    JSONAPI_FIELD(AccessBetaTools, .jsonapi = "attr,access-beta-tools"),
    JSONAPI_FIELD(ExternalID, .jsonapi = "attr,external-id"),
    JSONAPI_FIELD(GlobalModuleSharing, .jsonapi = "attr,global-module-sharing"),
    JSONAPI_FIELD(GlobalProviderSharing, .jsonapi = "attr,global-provider-sharing"),
    JSONAPI_FIELD(IsDisabled, .jsonapi = "attr,is-disabled"),
    JSONAPI_FIELD(NotificationEmail, .jsonapi = "attr,notification-email"),
    JSONAPI_FIELD(SsoEnabled, .jsonapi = "attr,sso-enabled"),
    JSONAPI_FIELD(ZorvathBuildWorkerApplyTimeout, .jsonapi = "attr,zorvath-build-worker-apply-timeout"),
    JSONAPI_FIELD(ZorvathBuildWorkerPlanTimeout, .jsonapi = "attr,zorvath-build-worker-plan-timeout"),
    JSONAPI_FIELD(ApplyTimeout, .jsonapi = "attr,apply-timeout"),
    JSONAPI_FIELD(PlanTimeout, .jsonapi = "attr,plan-timeout"),
    JSONAPI_FIELD(ZorvathWorkerSudoEnabled, .jsonapi = "attr,zorvath-worker-sudo-enabled"),
    JSONAPI_FIELD(WorkspaceLimit, .jsonapi = "attr,workspace-limit"),
    JSONAPI_FIELD(Owners, .jsonapi = "relation,owners"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOrganizationID, "zve.AdminOrganizationID",
    JSONAPI_FIELD(ID, .jsonapi = "primary,organizations"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOrganizationList, "zve.AdminOrganizationList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(AdminOrgIncludeOpt);

// The url tags turn these fields into query keys instead of a body, and omitempty drops an empty
// Query or Include. The paging keys come from the base.
JSONAPI_RECORD_OUT_OF_LINE(AdminOrganizationListOptions, "zve.AdminOrganizationListOptions",
    JSONAPI_BASE(ListOptions), JSONAPI_FIELD(Query, .url = "q,omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOrganizationListModuleConsumersOptions,
    "zve.AdminOrganizationListModuleConsumersOptions", JSONAPI_BASE(ListOptions));

// No field is tagged primary, so the document goes out with an empty type and the path alone tells
// which organization is meant. On the optional fields omitempty drops an unset value but not a set
// zero: a WorkspaceLimit of 0 is sent, and so is an IsDisabled of false.
JSONAPI_RECORD_OUT_OF_LINE(AdminOrganizationUpdateOptions, "zve.AdminOrganizationUpdateOptions",
    JSONAPI_FIELD(AccessBetaTools, .jsonapi = "attr,access-beta-tools,omitempty"),
    JSONAPI_FIELD(GlobalModuleSharing, .jsonapi = "attr,global-module-sharing,omitempty"),
    JSONAPI_FIELD(GlobalProviderSharing, .jsonapi = "attr,global-provider-sharing,omitempty"),
    JSONAPI_FIELD(IsDisabled, .jsonapi = "attr,is-disabled,omitempty"),
    JSONAPI_FIELD(ZorvathBuildWorkerApplyTimeout, .jsonapi = "attr,zorvath-build-worker-apply-timeout,omitempty"),
    JSONAPI_FIELD(ZorvathBuildWorkerPlanTimeout, .jsonapi = "attr,zorvath-build-worker-plan-timeout,omitempty"),
    JSONAPI_FIELD(ApplyTimeout, .jsonapi = "attr,apply-timeout,omitempty"),
    JSONAPI_FIELD(PlanTimeout, .jsonapi = "attr,plan-timeout,omitempty"),
    JSONAPI_FIELD(ZorvathWorkerSudoEnabled, .jsonapi = "attr,zorvath-worker-sudo-enabled,omitempty"),
    JSONAPI_FIELD(WorkspaceLimit, .jsonapi = "attr,workspace-limit,omitempty"));

}  // namespace zve
