/*
 * Turns calls on agent pools into single requests and their answers into records. Each method
 * chains its steps on op: the identifier check, a check of the name where one is given, the
 * options as query or document, then send; the first failing step decides the error and no request
 * goes out. The record descriptions at the end set the keys read and written, and their omitempty
 * marks decide whether an empty list can reach the service.
 */
#include "lib/zve/agent_pool.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/hyok_configuration.h"
#include "lib/zve/op.h"
#include "lib/zve/project.h"
#include "lib/zve/workspace.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


class agentPools : public zve::AgentPools {
 public:
  explicit agentPools(const Client& c) : client(c) {}

  errors::Result<AgentPool> Create(const context::Context& ctx, const std::string& organization,
                                   const AgentPoolCreateOptions& options) override {
    // The order of the steps matters: the lambda in check dereferences Name, so required has to
    // refuse an absent one first. Organization "a b" with no Name gives kBadOrganization, "org"
    // with an empty Name gives kNameRequired, and "org" with "my pool" gives kBadName.
    return op(client, ctx, "POST", "organizations/%s/agent-pools")
        .id(organization, kBadOrganization)
        .required(options.Name, kNameRequired)
        .check([&] { return validStringID(*options.Name) ? errors::Error() : kBadName; })
        .options(&options)
        .send<AgentPool>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& agentPoolID) override {
    return op(client, ctx, "DELETE", "agent-pools/%s").id(agentPoolID, kBadAgentPoolID).send();
  }
  errors::Result<AgentPoolList> List(const context::Context& ctx, const std::string& organization,
                                     const AgentPoolListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/agent-pools")
        .id(organization, kBadOrganization)
        .options(options)
        .send<AgentPoolList>();
  }
  errors::Result<AgentPool> Read(const context::Context& ctx, const std::string& agentPoolID) override {
    // A null options adds no query, so this is the plain read; the ID check is the one in
    // ReadWithOptions.
    return ReadWithOptions(ctx, agentPoolID, nullptr);
  }
  errors::Result<AgentPool> ReadWithOptions(const context::Context& ctx, const std::string& agentPoolID,
                                            const AgentPoolReadOptions* options) override {
    return op(client, ctx, "GET", "agent-pools/%s").id(agentPoolID, kBadAgentPoolID).options(options).send<AgentPool>();
  }
  errors::Result<AgentPool> Update(const context::Context& ctx, const std::string& agentPoolID,
                                   const AgentPoolUpdateOptions& options) override {
    // The test for an absent Name also guards the dereference after it. There is no required step,
    // as an update may change other members and leave the name out.
    return op(client, ctx, "PATCH", "agent-pools/%s")
        .id(agentPoolID, kBadAgentPoolID)
        .check([&] { return !options.Name || validStringID(*options.Name) ? errors::Error() : kBadName; })
        .options(&options)
        .send<AgentPool>();
  }
  errors::Result<AgentPool> UpdateAllowedProjects(const context::Context& ctx, const std::string& agentPoolID,
                                                  const AgentPoolAllowedProjectsUpdateOptions& options) override {
    return updateArrayAttribute(ctx, agentPoolID, &options);
  }
  errors::Result<AgentPool> UpdateAllowedWorkspaces(const context::Context& ctx, const std::string& agentPoolID,
                                                    const AgentPoolAllowedWorkspacesUpdateOptions& options) override {
    return updateArrayAttribute(ctx, agentPoolID, &options);
  }
  errors::Result<AgentPool> UpdateExcludedWorkspaces(const context::Context& ctx, const std::string& agentPoolID,
                                                     const AgentPoolExcludedWorkspacesUpdateOptions& options) override {
    return updateArrayAttribute(ctx, agentPoolID, &options);
  }

  // A reference, not a copy: the Client must outlive the service made from it.
  const Client& client;

 private:
  // The one PATCH behind the three list updates: doc holds only the type
  // and its one relation list, which goes out even when empty.
  errors::Result<AgentPool> updateArrayAttribute(const context::Context& ctx, const std::string& agentPoolID,
                                                 RequestOptions doc) {
    // RequestOptions is built from a pointer to whichever document the caller gave, so that type's
    // record description picks the relation key and this routine needs no case per list.
    return op(client, ctx, "PATCH", "agent-pools/%s")
        .id(agentPoolID, kBadAgentPoolID)
        .options(std::move(doc))
        .send<AgentPool>();
  }
};

}  // namespace

std::unique_ptr<zve::AgentPools> newAgentPools(const Client& c) { return std::make_unique<agentPools>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// A relation gives each entry at least its identifier; attributes such as a name are filled in
// when the answer also carries that record. The header only forward-declares HYOKConfiguration,
// Project and Workspace, so their own headers are included above.
JSONAPI_RECORD_OUT_OF_LINE(AgentPool, "zve.AgentPool", JSONAPI_FIELD(ID, .jsonapi = "primary,agent-pools"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(AgentCount, .jsonapi = "attr,agent-count"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(HYOKConfigurations, .jsonapi = "relation,hyok-configurations"),
    JSONAPI_FIELD(Workspaces, .jsonapi = "relation,workspaces"),
    JSONAPI_FIELD(AllowedWorkspaces, .jsonapi = "relation,allowed-workspaces"),
    JSONAPI_FIELD(AllowedProjects, .jsonapi = "relation,allowed-projects"),
    JSONAPI_FIELD(ExcludedWorkspaces, .jsonapi = "relation,excluded-workspaces"));

JSONAPI_RECORD_OUT_OF_LINE(AgentPoolList, "zve.AgentPoolList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(AgentPoolIncludeOpt);

// The filter keys are spelled with underscores, unlike the hyphenated relation names. Several
// Include texts share one key, joined by a comma: include=allowed-workspaces,allowed-projects
// before escaping.
JSONAPI_RECORD_OUT_OF_LINE(AgentPoolListOptions, "zve.AgentPoolListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"), JSONAPI_FIELD(Query, .url = "q,omitempty"),
    JSONAPI_FIELD(AllowedWorkspacesName, .url = "filter[allowed_workspaces][name],omitempty"),
    JSONAPI_FIELD(AllowedProjectsName, .url = "filter[allowed_projects][name],omitempty"),
    JSONAPI_FIELD(Sort, .url = "sort,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AgentPoolReadOptions, "zve.AgentPoolReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// The type written comes from the primary tag, so callers can leave Type empty. For
// OrganizationScoped, omitempty drops an absent value but not a given false, which goes out as
// "organization-scoped":false.
JSONAPI_RECORD_OUT_OF_LINE(AgentPoolCreateOptions, "zve.AgentPoolCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-pools"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped,omitempty"),
    JSONAPI_FIELD(AllowedWorkspaces, .jsonapi = "relation,allowed-workspaces,omitempty"),
    JSONAPI_FIELD(AllowedProjects, .jsonapi = "relation,allowed-projects,omitempty"),
    JSONAPI_FIELD(ExcludedWorkspaces, .jsonapi = "relation,excluded-workspaces,omitempty"));

// With nothing set the document is just {"data":{"type":"agent-pools"}}, and an emptied list gives
// that same document.
JSONAPI_RECORD_OUT_OF_LINE(AgentPoolUpdateOptions, "zve.AgentPoolUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-pools"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(OrganizationScoped, .jsonapi = "attr,organization-scoped,omitempty"),
    JSONAPI_FIELD(AllowedWorkspaces, .jsonapi = "relation,allowed-workspaces,omitempty"),
    JSONAPI_FIELD(AllowedProjects, .jsonapi = "relation,allowed-projects,omitempty"),
    JSONAPI_FIELD(ExcludedWorkspaces, .jsonapi = "relation,excluded-workspaces,omitempty"));

// The relation has no omitempty, here and in the two descriptions below. An empty list therefore
// goes out as "allowed-workspaces":{"data":[]}; with omitempty added, the call could no longer
// clear the list.
JSONAPI_RECORD_OUT_OF_LINE(AgentPoolAllowedWorkspacesUpdateOptions, "zve.AgentPoolAllowedWorkspacesUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-pools"),
    JSONAPI_FIELD(AllowedWorkspaces, .jsonapi = "relation,allowed-workspaces"));

JSONAPI_RECORD_OUT_OF_LINE(AgentPoolAllowedProjectsUpdateOptions, "zve.AgentPoolAllowedProjectsUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-pools"),
    JSONAPI_FIELD(AllowedProjects, .jsonapi = "relation,allowed-projects"));

JSONAPI_RECORD_OUT_OF_LINE(AgentPoolExcludedWorkspacesUpdateOptions, "zve.AgentPoolExcludedWorkspacesUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,agent-pools"),
    JSONAPI_FIELD(ExcludedWorkspaces, .jsonapi = "relation,excluded-workspaces"));

}  // namespace zve
