/*
 * Manages policy sets through the API: their own create, read, list, update and delete requests,
 * plus requests that attach or detach policies, workspaces, projects and exclusions. The attach
 * and detach methods all go through one private helper, change, and differ only in the HTTP
 * method, the list they pass and the policySetRelation row that supplies the path segment and
 * error messages. The record descriptions in the second half decide which option fields become
 * body attributes, relations or query parameters, and how answers fill the structs. The service
 * holds no state besides its reference to the client.
 */
#include "lib/zve/policy_set.h"

#include <string_view>

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/policy_set_version.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// These messages separate two mistakes by the caller: a list that was never set and a list that
// was set but holds nothing. The relation rows below bind references to them, so they need static
// lifetime.
const errors::Error kPolicySetPoliciesRequired = errors::New("policies is required");
const errors::Error kPolicySetAtLeastOnePolicy = errors::New("must provide at least one policy");
const errors::Error kPolicySetAtLeastOneProject = errors::New("must provide at least one project");

// One relation of a policy set that the add and remove operations change:
// its key after "relationships/" and the messages for a list never given
// and a list given empty.
struct policySetRelation {
  // A view, not a copy. The rows below point it at string literals, which live as long as the
  // program; a row built from a temporary string would be left dangling.
  std::string_view segment;
  // Held by reference, so building a row only binds to the error object and does not read its
  // value. That matters for errors defined in another source file, whose initialization order
  // relative to these rows is not fixed.
  const errors::Error& absent;
  const errors::Error& empty;
};

// Each row serves both the add and the remove operation of its relation, so a change to a segment
// or message here affects both directions.
const policySetRelation kPolicySetPoliciesRelation{"policies", kPolicySetPoliciesRequired, kPolicySetAtLeastOnePolicy};
const policySetRelation kPolicySetWorkspacesRelation{"workspaces", kWorkspacesRequired, kAtLeastOneWorkspace};
// Exclusions reuse the workspace errors, so a caller who forgets the exclusion list gets the same
// error as one who forgets the workspace list; only the path segment differs between the two rows.
const policySetRelation kPolicySetWorkspaceExclusionsRelation{"workspace-exclusions", kWorkspacesRequired,
                                                              kAtLeastOneWorkspace};
const policySetRelation kPolicySetProjectsRelation{"projects", kProjectRequired, kPolicySetAtLeastOneProject};
// As with workspaces, the exclusion row shares both errors with the plain project row and differs
// only in its segment.
const policySetRelation kPolicySetProjectExclusionsRelation{"project-exclusions", kProjectRequired,
                                                            kPolicySetAtLeastOneProject};

// A given name must pass validStringID (an empty one fails it).
errors::Error validPolicySetName(const std::optional<std::string>& name) {
  // An unset name passes and yields the null error, which Update relies on because a name is
  // optional there. The has_value test must come first, since dereferencing an empty optional is
  // undefined.
  if (name.has_value() && !validStringID(&*name)) return kBadName;
  return nullptr;
}

class policySets : public zve::PolicySets {
 public:
  explicit policySets(const Client& c) : client(c) {}

  errors::Error AddPolicies(const context::Context& ctx, const std::string& policySetID,
                            const PolicySetAddPoliciesOptions& options) override {
    // The row and the list must name the same relation. The compiler does not check this, because
    // change accepts a list of any element type; a mismatched pair would send, say, policies to
    // the workspaces path.
    return change(ctx, "POST", kPolicySetPoliciesRelation, policySetID, options.Policies);
  }
  errors::Error AddProjectExclusions(const context::Context& ctx, const std::string& policySetID,
                                     const PolicySetAddProjectExclusionsOptions& options) override {
    return change(ctx, "POST", kPolicySetProjectExclusionsRelation, policySetID, options.ProjectExclusions);
  }
  errors::Error AddProjects(const context::Context& ctx, const std::string& policySetID,
                            const PolicySetAddProjectsOptions& options) override {
    return change(ctx, "POST", kPolicySetProjectsRelation, policySetID, options.Projects);
  }
  errors::Error AddWorkspaceExclusions(const context::Context& ctx, const std::string& policySetID,
                                       const PolicySetAddWorkspaceExclusionsOptions& options) override {
    return change(ctx, "POST", kPolicySetWorkspaceExclusionsRelation, policySetID, options.WorkspaceExclusions);
  }
  errors::Error AddWorkspaces(const context::Context& ctx, const std::string& policySetID,
                              const PolicySetAddWorkspacesOptions& options) override {
    return change(ctx, "POST", kPolicySetWorkspacesRelation, policySetID, options.Workspaces);
  }
  errors::Result<PolicySet> Create(const context::Context& ctx, const std::string& organization,
                                   PolicySetCreateOptions options) override {
    // Both name steps are needed: validPolicySetName lets an unset name through, so required is
    // what catches a missing one, while check rejects a name that is set but malformed. The
    // options were taken by value, and the pointer and the lambda's reference to that copy stay
    // valid because the whole chain ends within this statement.
    return op(client, ctx, "POST", "organizations/%s/policy-sets")
        .id(organization, kBadOrganization)
        .required(options.Name, kNameRequired)
        .check([&] { return validPolicySetName(options.Name); })
        .options(&options)
        .send<PolicySet>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& policySetID) override {
    // With no result type given to send, the caller gets only success or an error. This removes
    // the set itself, unlike the Remove methods, which use DELETE on a relationship path below the
    // set.
    return op(client, ctx, "DELETE", "policy-sets/%s").id(policySetID, kBadPolicySetID).send();
  }
  errors::Result<PolicySetList> List(const context::Context& ctx, const std::string& organization,
                                     const PolicySetListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/policy-sets")
        .id(organization, kBadOrganization)
        .options(options)
        .send<PolicySetList>();
  }
  errors::Result<PolicySet> Read(const context::Context& ctx, const std::string& policySetID) override {
    // A null options pointer stands for a plain read with no include parameter, so both read
    // methods share one request path.
    return ReadWithOptions(ctx, policySetID, nullptr);
  }
  errors::Result<PolicySet> ReadWithOptions(const context::Context& ctx, const std::string& policySetID,
                                            const PolicySetReadOptions* options) override {
    return op(client, ctx, "GET", "policy-sets/%s")
        .id(policySetID, kBadPolicySetID)
        .options(options)
        .send<PolicySet>();
  }
  errors::Error RemovePolicies(const context::Context& ctx, const std::string& policySetID,
                               const PolicySetRemovePoliciesOptions& options) override {
    // Uses the same row as AddPolicies; only the HTTP method turns attaching into detaching. The
    // policies to detach travel in the request body, so an unset or empty list is an error and
    // does not mean "remove all".
    return change(ctx, "DELETE", kPolicySetPoliciesRelation, policySetID, options.Policies);
  }
  errors::Error RemoveProjectExclusions(const context::Context& ctx, const std::string& policySetID,
                                        const PolicySetRemoveProjectExclusionsOptions& options) override {
    return change(ctx, "DELETE", kPolicySetProjectExclusionsRelation, policySetID, options.ProjectExclusions);
  }
  errors::Error RemoveProjects(const context::Context& ctx, const std::string& policySetID,
                               const PolicySetRemoveProjectsOptions& options) override {
    return change(ctx, "DELETE", kPolicySetProjectsRelation, policySetID, options.Projects);
  }
  errors::Error RemoveWorkspaceExclusions(const context::Context& ctx, const std::string& policySetID,
                                          const PolicySetRemoveWorkspaceExclusionsOptions& options) override {
    return change(ctx, "DELETE", kPolicySetWorkspaceExclusionsRelation, policySetID, options.WorkspaceExclusions);
  }
  errors::Error RemoveWorkspaces(const context::Context& ctx, const std::string& policySetID,
                                 const PolicySetRemoveWorkspacesOptions& options) override {
    return change(ctx, "DELETE", kPolicySetWorkspacesRelation, policySetID, options.Workspaces);
  }
  errors::Result<PolicySet> Update(const context::Context& ctx, const std::string& policySetID,
                                   PolicySetUpdateOptions options) override {
    // There is no required step here, unlike in Create: an update may leave the name unset, and
    // then validPolicySetName accepts it. A name that is given must still be valid, so an update
    // cannot blank it with an empty string.
    return op(client, ctx, "PATCH", "policy-sets/%s")
        .id(policySetID, kBadPolicySetID)
        .check([&] { return validPolicySetName(options.Name); })
        .options(&options)
        .send<PolicySet>();
  }

  // Borrowed, not owned: the Client passed to newPolicySets must outlive the service.
  const Client& client;

 private:
  // The set ID, then the list; the list goes whole as the body and the
  // answer is not read.
  template <class E>
  errors::Error change(const context::Context& ctx, const char* method, const policySetRelation& relation,
                       const std::string& policySetID, const std::optional<std::vector<std::shared_ptr<E>>>& list) {
    // The two placeholders are filled in order, first by the set ID and then by the row's segment.
    // For example, AddWorkspaceExclusions on "polset-1" sends POST to
    // "policy-sets/polset-1/relationships/workspace-exclusions". An unset list reports
    // relation.absent and a list with no elements reports relation.empty. E is deduced from the
    // list, so this one body serves policies, workspaces and projects alike.
    return op(client, ctx, method, "policy-sets/%s/relationships/%s")
        .id(policySetID, kBadPolicySetID)
        .segment(relation.segment)
        .relations(list, relation.absent, relation.empty)
        .send();
  }
};

}  // namespace

// The caller owns the returned service, but it keeps a reference to c, so passing a temporary
// Client would leave it dangling.
std::unique_ptr<zve::PolicySets> newPolicySets(const Client& c) { return std::make_unique<policySets>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PolicySetIncludeOpt);

// VCSRepo is mapped as an attribute although it is neither a relation nor a linked resource, while
// both version fields are relations. The keys here must stay in step with those in the create and
// update descriptions below, which write many of the same attributes.
JSONAPI_RECORD_OUT_OF_LINE(PolicySet, "zve.PolicySet", JSONAPI_FIELD(ID, .jsonapi = "primary,policy-sets"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Kind, .jsonapi = "attr,kind"),
    JSONAPI_FIELD(Overridable, .jsonapi = "attr,overridable"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global"),
    JSONAPI_FIELD(PoliciesPath, .jsonapi = "attr,policies-path"),
    JSONAPI_FIELD(PolicyCount, .jsonapi = "attr,policy-count"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(WorkspaceCount, .jsonapi = "attr,workspace-count"),
    JSONAPI_FIELD(ProjectCount, .jsonapi = "attr,project-count"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(AgentEnabled, .jsonapi = "attr,agent-enabled"),
    JSONAPI_FIELD(PolicyToolVersion, .jsonapi = "attr,policy-tool-version"),
    JSONAPI_FIELD(PolicyUpdatePatterns, .jsonapi = "attr,policy-update-patterns"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(Workspaces, .jsonapi = "relation,workspaces"),
    JSONAPI_FIELD(Policies, .jsonapi = "relation,policies"),
    JSONAPI_FIELD(NewestVersion, .jsonapi = "relation,newest-version"),
    JSONAPI_FIELD(CurrentVersion, .jsonapi = "relation,current-version"),
    JSONAPI_FIELD(WorkspaceExclusions, .jsonapi = "relation,workspace-exclusions"),
    JSONAPI_FIELD(Projects, .jsonapi = "relation,projects"),
    JSONAPI_FIELD(ProjectExclusions, .jsonapi = "relation,project-exclusions"));

JSONAPI_RECORD_OUT_OF_LINE(PolicySetList, "zve.PolicySetList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// These fields use url tags, so they go into the query string and not into a body. A Search of
// "prod" becomes the parameter search[name] with the value prod, and Kind is sent as filter[kind];
// fields left empty are omitted.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetListOptions, "zve.PolicySetListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Search, .url = "search[name],omitempty"),
    JSONAPI_FIELD(Kind, .url = "filter[kind],omitempty"),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(PolicySetReadOptions, "zve.PolicySetReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Name is the one attribute without omitempty, which fits Create, where a missing name is refused
// before sending. The other attributes and relations are left out of the body when not set, so the
// request carries only what the caller chose.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetCreateOptions, "zve.PolicySetCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,policy-sets"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global,omitempty"),
    JSONAPI_FIELD(Kind, .jsonapi = "attr,kind,omitempty"),
    JSONAPI_FIELD(Overridable, .jsonapi = "attr,overridable,omitempty"),
    JSONAPI_FIELD(AgentEnabled, .jsonapi = "attr,agent-enabled,omitempty"),
    JSONAPI_FIELD(PolicyToolVersion, .jsonapi = "attr,policy-tool-version,omitempty"),
    JSONAPI_FIELD(PolicyUpdatePatterns, .jsonapi = "attr,policy-update-patterns,omitempty"),
    JSONAPI_FIELD(PoliciesPath, .jsonapi = "attr,policies-path,omitempty"),
    JSONAPI_FIELD(Policies, .jsonapi = "relation,policies,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo,omitempty"),
    JSONAPI_FIELD(Workspaces, .jsonapi = "relation,workspaces,omitempty"),
    JSONAPI_FIELD(WorkspaceExclusions, .jsonapi = "relation,workspace-exclusions,omitempty"),
    JSONAPI_FIELD(Projects, .jsonapi = "relation,projects,omitempty"),
    JSONAPI_FIELD(ProjectExclusions, .jsonapi = "relation,project-exclusions,omitempty"));

// Here Name has omitempty too, so an update that does not set it leaves the key out of the body.
// Kind and all relations are absent from this record: Update cannot change them, and relation
// membership is changed through the Add and Remove methods.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetUpdateOptions, "zve.PolicySetUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,policy-sets"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global,omitempty"),
    JSONAPI_FIELD(Overridable, .jsonapi = "attr,overridable,omitempty"),
    JSONAPI_FIELD(AgentEnabled, .jsonapi = "attr,agent-enabled,omitempty"),
    JSONAPI_FIELD(PolicyToolVersion, .jsonapi = "attr,policy-tool-version,omitempty"),
    JSONAPI_FIELD(PolicyUpdatePatterns, .jsonapi = "attr,policy-update-patterns,omitempty"),
    JSONAPI_FIELD(PoliciesPath, .jsonapi = "attr,policies-path,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo,omitempty"));

}  // namespace zve
