/*
 * Implements the organization service: its methods describe an HTTP call as an Op chain and leave
 * the building, sending and decoding to Op. Calls on a named organization start in byName, which
 * checks the name and fills the path, while the data retention policy calls go to shared helpers
 * that are given kOrganizationPolicyOwner. Read, ReadWithOptions and the reader passed for the
 * policy choice share one path, which also derives the older policy field from the newer one. The
 * tables after the class tell the codec how the records map to the wire.
 */
#include "lib/zve/organization.h"

#include "lib/zve/agent_pool.h"
#include "lib/zve/check_errors.h"
#include "lib/zve/hyok_configuration.h"
#include "lib/zve/op.h"
#include "lib/zve/project.h"
#include "lib/zve/run.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Binds the shared retention policy helpers to organizations: the path has its "%s" where the
// organization's name goes, and the error is the one byName uses for a bad name. The retention
// methods below all pass this value, so a change of path or error is made here once.
const dataRetentionPolicyOwner kOrganizationPolicyOwner{"organizations/%s/relationships/data-retention-policy",
                                            kBadOrganization};

// The first failure wins. An unset or empty name gives kNameRequired, a name that is given but
// fails validStringID gives kBadName, and the email is looked at after the name has passed. The
// email only has to be given and not empty; its form is not examined here.
errors::Error validOrganizationCreate(const OrganizationCreateOptions& o) {
  if (!validString(o.Name ? &*o.Name : nullptr)) return kNameRequired;
  // Name can be dereferenced because the line above has already returned for an unset one. With
  // the two checks swapped, an unset name would dereference an empty optional.
  if (!validStringID(&*o.Name)) return kBadName;
  if (!validString(o.Email ? &*o.Email : nullptr)) return kEmailRequired;
  return nullptr;
}

// Lives in the unnamed namespace, so callers reach it through the zve::Organizations interface
// that newOrganizations returns. Its one member is the client reference, so a call leaves nothing
// behind in the object for the next one.
class organizations : public zve::Organizations {
 public:
  explicit organizations(const Client& c) : client(c) {}

  // The new name travels in the document and not in the path, so it is validated through check
  // instead of byName. Taking the address of the by-value options works because the whole chain,
  // send included, ends before the parameter does.
  errors::Result<Organization> Create(const context::Context& ctx, OrganizationCreateOptions options) override {
    return op(client, ctx, "POST", "organizations")
        .check([&] { return validOrganizationCreate(options); })
        .options(&options)
        .send<Organization>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& organization) override {
    // send without a type argument is the overload that decodes nothing and returns just the
    // error.
    return byName(ctx, "DELETE", "organizations/%s", organization).send();
  }
  errors::Error DeleteDataRetentionPolicy(const context::Context& ctx, const std::string& organization) override {
    return deleteDataRetentionPolicy(client, ctx, kOrganizationPolicyOwner, organization);
  }
  errors::Result<OrganizationList> List(const context::Context& ctx, const OrganizationListOptions* options) override {
    // No organization is named, so there is nothing to validate. The pointer is handed on as it
    // came, null included.
    return op(client, ctx, "GET", "organizations").options(options).send<OrganizationList>();
  }
  errors::Result<Organization> Read(const context::Context& ctx, const std::string& organization) override {
    // Default options still go through ReadWithOptions, so a plain read gets DataRetentionPolicy
    // filled in as well.
    return ReadWithOptions(ctx, organization, {});
  }
  errors::Result<Capacity> ReadCapacity(const context::Context& ctx, const std::string& organization) override {
    return byName(ctx, "GET", "organizations/%s/capacity", organization).send<Capacity>();
  }
  errors::Result<zve::DataRetentionPolicy> ReadDataRetentionPolicy(const context::Context& ctx,
                                                                  const std::string& organization) override {
    return readDataRetentionPolicy(client, ctx, kOrganizationPolicyOwner, organization);
  }
  errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> ReadDataRetentionPolicyChoice(
      const context::Context& ctx, const std::string& organization) override {
    // Hands the helper a way to read the organization itself and take the choice from that record.
    // The lambda holds organization by reference, so it must not be kept beyond this call. Its ctx
    // parameter hides the outer one, so the read runs under the context the helper passes in.
    return readDataRetentionPolicyChoice(
        client, ctx, kOrganizationPolicyOwner, organization,
        [&](const context::Context& ctx) -> errors::Result<std::shared_ptr<zve::DataRetentionPolicyChoice>> {
          auto o = ReadWithOptions(ctx, organization, {});
          if (!o.ok()) return o.error();
          return o->DataRetentionPolicyChoice;
        });
  }
  errors::Result<Entitlements> ReadEntitlements(const context::Context& ctx, const std::string& organization) override {
    return byName(ctx, "GET", "organizations/%s/entitlement-set", organization).send<Entitlements>();
  }
  errors::Result<zve::RunQueue> ReadRunQueue(const context::Context& ctx, const std::string& organization,
                                             ReadRunQueueOptions options) override {
    return byName(ctx, "GET", "organizations/%s/runs/queue", organization)
        .options(static_cast<const ReadRunQueueOptions*>(&options))
        .send<zve::RunQueue>();
  }
  // The map step runs after a successful decode and before the record is returned: it computes
  // DataRetentionPolicy from DataRetentionPolicyChoice, the field that is bound to the wire. On an
  // error from the request the lambda is not run. Its parameter type must stay the type given to
  // send, since Op compares the two and aborts the process when they differ. Create, List and
  // Update have no such step, so their records come back as the codec decoded them.
  errors::Result<Organization> ReadWithOptions(const context::Context& ctx, const std::string& organization,
                                               OrganizationReadOptions options) override {
    return byName(ctx, "GET", "organizations/%s", organization)
        .options(static_cast<const OrganizationReadOptions*>(&options))
        .map([](Organization& o) { o.DataRetentionPolicy = legacyDataRetentionPolicy(o.DataRetentionPolicyChoice); })
        .send<Organization>();
  }
  errors::Result<zve::DataRetentionPolicy> SetDataRetentionPolicy(const context::Context& ctx,
                                                                 const std::string& organization,
                                                                 DataRetentionPolicySetOptions options) override {
    // The setters own their options by value and move them into the helper, so options must not be
    // used after this.
    return setDataRetentionPolicy(client, ctx, kOrganizationPolicyOwner, organization, std::move(options));
  }
  errors::Result<DataRetentionPolicyDeleteOlder> SetDataRetentionPolicyDeleteOlder(
      const context::Context& ctx, const std::string& organization,
      DataRetentionPolicyDeleteOlderSetOptions options) override {
    return setDataRetentionPolicyDeleteOlder(client, ctx, kOrganizationPolicyOwner, organization, std::move(options));
  }
  errors::Result<DataRetentionPolicyDontDelete> SetDataRetentionPolicyDontDelete(
      const context::Context& ctx, const std::string& organization,
      DataRetentionPolicyDontDeleteSetOptions options) override {
    return setDataRetentionPolicyDontDelete(client, ctx, kOrganizationPolicyOwner, organization, std::move(options));
  }
  // Only the path name is checked, as an update may carry any subset of the fields. The
  // organization argument picks the target and options.Name is data in the document, so the two
  // may differ: "acme" with Name set to "acme2" sends PATCH organizations/acme with the name
  // attribute "acme2".
  errors::Result<Organization> Update(const context::Context& ctx, const std::string& organization,
                                      OrganizationUpdateOptions options) override {
    return byName(ctx, "PATCH", "organizations/%s", organization).options(&options).send<Organization>();
  }

 private:
  // Starts a call on a path whose one "%s" is the organization. A bad name is not reported here:
  // the Op carries kBadOrganization through the rest of the chain and the final send returns it
  // with nothing sent. The path must hold exactly one "%s" unless the caller adds segments,
  // because Op::build aborts on a mismatch.
  Op byName(const context::Context& ctx, std::string_view method, std::string_view path,
            const std::string& organization) const {
    // A named local, because id returns a reference: returning the chained expression directly
    // would copy the Op, while a local can be moved or built in place.
    Op o = op(client, ctx, method, path);
    o.id(organization, kBadOrganization);
    return o;
  }

  // A reference, not a copy, so the client given to newOrganizations must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Organizations> newOrganizations(const Client& c) { return std::make_unique<organizations>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The text types have no fields to list, so the type's name is all the macro takes.
JSONAPI_TEXT_OUT_OF_LINE(AuthPolicyType);

JSONAPI_TEXT_OUT_OF_LINE(OrganizationIncludeOpt);

// There is no primary field here: this is not a resource with its own ID, but the value nested
// under the organization's permissions attribute.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationPermissions, "zve.OrganizationPermissions",
    JSONAPI_FIELD(CanCreateTeam, .jsonapi = "attr,can-create-team"),
    JSONAPI_FIELD(CanCreateWorkspace, .jsonapi = "attr,can-create-workspace"),
    JSONAPI_FIELD(CanCreateWorkspaceMigration, .jsonapi = "attr,can-create-workspace-migration"),
    JSONAPI_FIELD(CanDeployNoCodeModules, .jsonapi = "attr,can-deploy-no-code-modules"),
    JSONAPI_FIELD(CanDestroy, .jsonapi = "attr,can-destroy"),
    JSONAPI_FIELD(CanManageAuditing, .jsonapi = "attr,can-manage-auditing"),
    JSONAPI_FIELD(CanManageNoCodeModules, .jsonapi = "attr,can-manage-no-code-modules"),
    JSONAPI_FIELD(CanManageRunTasks, .jsonapi = "attr,can-manage-run-tasks"),
    JSONAPI_FIELD(CanTraverse, .jsonapi = "attr,can-traverse"),
    JSONAPI_FIELD(CanUpdate, .jsonapi = "attr,can-update"),
    JSONAPI_FIELD(CanUpdateAPIToken, .jsonapi = "attr,can-update-api-token"),
    JSONAPI_FIELD(CanUpdateOAuth, .jsonapi = "attr,can-update-oauth"),
    JSONAPI_FIELD(CanUpdatePellix, .jsonapi = "attr,can-update-pellix"),
    JSONAPI_FIELD(CanUpdateHYOKConfiguration, .jsonapi = "attr,can-update-hyok-configuration"),
    JSONAPI_FIELD(CanViewHYOKFeatureInfo, .jsonapi = "attr,can-view-hyok-feature-info"),
    JSONAPI_FIELD(CanEnableStacks, .jsonapi = "attr,can-enable-stacks"),
    JSONAPI_FIELD(CanCreateProject, .jsonapi = "attr,can-create-project"));

// Name is the primary field, so the JSON:API id of an organization is its name, and ExternalID is
// an ordinary attribute beside it. The two times are tagged iso8601 and must stay so to match
// their text form. DataRetentionPolicy has no wire name because ReadWithOptions computes it; the
// data-retention-policy relation is bound to DataRetentionPolicyChoice, as a polyrelation since
// the related record can be of more than one type.
JSONAPI_RECORD_OUT_OF_LINE(Organization, "zve.Organization", JSONAPI_FIELD(Name, .jsonapi = "primary,organizations"),
    JSONAPI_FIELD(AssessmentsEnforced, .jsonapi = "attr,assessments-enforced"),
    JSONAPI_FIELD(CollaboratorAuthPolicy, .jsonapi = "attr,collaborator-auth-policy"),
    JSONAPI_FIELD(CostEstimationEnabled, .jsonapi = "attr,cost-estimation-enabled"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email"),
    JSONAPI_FIELD(ExternalID, .jsonapi = "attr,external-id"),
    JSONAPI_FIELD(IsUnified, .jsonapi = "attr,is-unified"),
    JSONAPI_FIELD(OwnersTeamSAMLRoleID, .jsonapi = "attr,owners-team-saml-role-id"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(SAMLEnabled, .jsonapi = "attr,saml-enabled"),
    JSONAPI_FIELD(StacksEnabled, .jsonapi = "attr,stacks-enabled"),
    JSONAPI_FIELD(SessionRemember, .jsonapi = "attr,session-remember"),
    JSONAPI_FIELD(SessionTimeout, .jsonapi = "attr,session-timeout"),
    JSONAPI_FIELD(TrialExpiresAt, .jsonapi = "attr,trial-expires-at,iso8601"),
    JSONAPI_FIELD(TwoFactorConformant, .jsonapi = "attr,two-factor-conformant"),
    JSONAPI_FIELD(SendPassingStatusesForUntriggeredSpeculativePlans,
                  .jsonapi = "attr,send-passing-statuses-for-untriggered-speculative-plans"),
    JSONAPI_FIELD(RemainingTestableCount, .jsonapi = "attr,remaining-testable-count"),
    JSONAPI_FIELD(SpeculativePlanManagementEnabled, .jsonapi = "attr,speculative-plan-management-enabled"),
    JSONAPI_FIELD(EnforceHYOK, .jsonapi = "attr,enforce-hyok"),
    JSONAPI_FIELD(UserTokensEnabled, .jsonapi = "attr,user-tokens-enabled"),
    JSONAPI_FIELD(MaxTTLEnabled, .jsonapi = "attr,max-ttl-enabled"),
    JSONAPI_FIELD(AggregatedCommitStatusEnabled, .jsonapi = "attr,aggregated-commit-status-enabled,omitempty"),
    JSONAPI_FIELD(AllowForceDeleteWorkspaces, .jsonapi = "attr,allow-force-delete-workspaces"),
    JSONAPI_FIELD(DefaultProject, .jsonapi = "relation,default-project"),
    JSONAPI_FIELD(DefaultAgentPool, .jsonapi = "relation,default-agent-pool"),
    JSONAPI_FIELD(PrimaryHYOKConfiguration, .jsonapi = "relation,primary-hyok-configuration,omitempty"),
    JSONAPI_FIELD(DataRetentionPolicy),
    JSONAPI_FIELD(DataRetentionPolicyChoice, .jsonapi = "polyrelation,data-retention-policy"));

// A list has no primary field of its own. Op::sendItems and convertList reach for Items, and the
// latter for Pagination too, so a list record must spell these names this way to work with them.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationList, "zve.OrganizationList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The primary value is stored in Organization, so this record has no field called ID, unlike
// Entitlements below.
JSONAPI_RECORD_OUT_OF_LINE(Capacity, "zve.Capacity", JSONAPI_FIELD(Organization, .jsonapi = "primary,organization-capacity"),
    JSONAPI_FIELD(Pending, .jsonapi = "attr,pending"),
    JSONAPI_FIELD(Running, .jsonapi = "attr,running"));

JSONAPI_RECORD_OUT_OF_LINE(Entitlements, "zve.Entitlements", JSONAPI_FIELD(ID, .jsonapi = "primary,entitlement-sets"),
    JSONAPI_FIELD(Agents, .jsonapi = "attr,agents"),
    JSONAPI_FIELD(AuditLogging, .jsonapi = "attr,audit-logging"),
    JSONAPI_FIELD(CostEstimation, .jsonapi = "attr,cost-estimation"),
    JSONAPI_FIELD(GlobalRunTasks, .jsonapi = "attr,global-run-tasks"),
    JSONAPI_FIELD(Operations, .jsonapi = "attr,operations"),
    JSONAPI_FIELD(PrivateModuleRegistry, .jsonapi = "attr,private-module-registry"),
    JSONAPI_FIELD(PrivateRunTasks, .jsonapi = "attr,private-run-tasks"),
    JSONAPI_FIELD(RunTasks, .jsonapi = "attr,run-tasks"),
    JSONAPI_FIELD(SSO, .jsonapi = "attr,sso"),
    JSONAPI_FIELD(Pellix, .jsonapi = "attr,pellix"),
    JSONAPI_FIELD(StateStorage, .jsonapi = "attr,state-storage"),
    JSONAPI_FIELD(Teams, .jsonapi = "attr,teams"),
    JSONAPI_FIELD(VCSIntegrations, .jsonapi = "attr,vcs-integrations"),
    JSONAPI_FIELD(TrelvinActions, .jsonapi = "attr,trelvin-actions"),
    JSONAPI_FIELD(TrelvinTemplatesAndAddons, .jsonapi = "attr,trelvin-templates-and-addons"));

JSONAPI_RECORD_OUT_OF_LINE(RunQueue, "zve.RunQueue", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Adds no field of its own. A field added to the table of ListOptions reaches this query and that
// of OrganizationListOptions alike.
JSONAPI_RECORD_OUT_OF_LINE(ReadRunQueueOptions, "zve.ReadRunQueueOptions", JSONAPI_BASE(ListOptions));

// Query has a url tag instead of a jsonapi one because it is sent in the query string of a GET,
// under the name q. An empty one is left out.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationListOptions, "zve.OrganizationListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Query, .url = "q,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationReadOptions, "zve.OrganizationReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Name and Email are the attributes without omitempty, the same two that validOrganizationCreate
// insists on, so a change to what is required has to be made in both places. The other attributes
// stay out of the document when unset.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationCreateOptions, "zve.OrganizationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,organizations"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(AssessmentsEnforced, .jsonapi = "attr,assessments-enforced,omitempty"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email"),
    JSONAPI_FIELD(SessionRemember, .jsonapi = "attr,session-remember,omitempty"),
    JSONAPI_FIELD(SessionTimeout, .jsonapi = "attr,session-timeout,omitempty"),
    JSONAPI_FIELD(CollaboratorAuthPolicy, .jsonapi = "attr,collaborator-auth-policy,omitempty"),
    JSONAPI_FIELD(CostEstimationEnabled, .jsonapi = "attr,cost-estimation-enabled,omitempty"),
    JSONAPI_FIELD(OwnersTeamSAMLRoleID, .jsonapi = "attr,owners-team-saml-role-id,omitempty"),
    JSONAPI_FIELD(SendPassingStatusesForUntriggeredSpeculativePlans,
                  .jsonapi = "attr,send-passing-statuses-for-untriggered-speculative-plans,omitempty"),
    JSONAPI_FIELD(AggregatedCommitStatusEnabled, .jsonapi = "attr,aggregated-commit-status-enabled,omitempty"),
    JSONAPI_FIELD(SpeculativePlanManagementEnabled, .jsonapi = "attr,speculative-plan-management-enabled,omitempty"),
    JSONAPI_FIELD(AllowForceDeleteWorkspaces, .jsonapi = "attr,allow-force-delete-workspaces,omitempty"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
    JSONAPI_FIELD(EnforceHYOK, .jsonapi = "attr,enforce-hyok,omitempty"),
    JSONAPI_FIELD(StacksEnabled, .jsonapi = "attr,stacks-enabled,omitempty"),
    JSONAPI_FIELD(RegistryMonorepoSupportEnabled, .jsonapi = "attr,registry-monorepo-support-enabled,omitempty"),
    JSONAPI_FIELD(UserTokensEnabled, .jsonapi = "attr,user-tokens-enabled,omitempty"),
    JSONAPI_FIELD(MaxTTLEnabled, .jsonapi = "attr,max-ttl-enabled,omitempty"));

// Holds the attributes of the create table plus the default-agent-pool relation, which goes under
// the document's relationships and not its attributes. Name and Email have omitempty here too, so
// an update that leaves them unset does not send them. An attribute added to one of the two tables
// usually belongs in the other, under the same wire name.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationUpdateOptions, "zve.OrganizationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,organizations"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(AssessmentsEnforced, .jsonapi = "attr,assessments-enforced,omitempty"),
    JSONAPI_FIELD(Email, .jsonapi = "attr,email,omitempty"),
    JSONAPI_FIELD(SessionRemember, .jsonapi = "attr,session-remember,omitempty"),
    JSONAPI_FIELD(SessionTimeout, .jsonapi = "attr,session-timeout,omitempty"),
    JSONAPI_FIELD(CollaboratorAuthPolicy, .jsonapi = "attr,collaborator-auth-policy,omitempty"),
    JSONAPI_FIELD(CostEstimationEnabled, .jsonapi = "attr,cost-estimation-enabled,omitempty"),
    JSONAPI_FIELD(OwnersTeamSAMLRoleID, .jsonapi = "attr,owners-team-saml-role-id,omitempty"),
    JSONAPI_FIELD(SendPassingStatusesForUntriggeredSpeculativePlans,
                  .jsonapi = "attr,send-passing-statuses-for-untriggered-speculative-plans,omitempty"),
    JSONAPI_FIELD(AggregatedCommitStatusEnabled, .jsonapi = "attr,aggregated-commit-status-enabled,omitempty"),
    JSONAPI_FIELD(SpeculativePlanManagementEnabled, .jsonapi = "attr,speculative-plan-management-enabled,omitempty"),
    JSONAPI_FIELD(AllowForceDeleteWorkspaces, .jsonapi = "attr,allow-force-delete-workspaces,omitempty"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
    JSONAPI_FIELD(DefaultAgentPool, .jsonapi = "relation,default-agent-pool,omitempty"),
    JSONAPI_FIELD(EnforceHYOK, .jsonapi = "attr,enforce-hyok,omitempty"),
    JSONAPI_FIELD(StacksEnabled, .jsonapi = "attr,stacks-enabled,omitempty"),
    JSONAPI_FIELD(RegistryMonorepoSupportEnabled, .jsonapi = "attr,registry-monorepo-support-enabled,omitempty"),
    JSONAPI_FIELD(UserTokensEnabled, .jsonapi = "attr,user-tokens-enabled,omitempty"),
    JSONAPI_FIELD(MaxTTLEnabled, .jsonapi = "attr,max-ttl-enabled,omitempty"));

}  // namespace zve
