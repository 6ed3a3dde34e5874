/*
 * Implements the projects service: each method turns its arguments into one API request and
 * returns the decoded answer or an error. Most methods build the request as an op chain, which
 * takes the path's ID with the error to give if it is bad, then the options, and then sends. The
 * tag binding methods hand over to helpers shared with other kinds of resource. The records at the
 * end tell the codec which fields go into a JSON:API body and which into the query string.
 */
#include "lib/zve/project.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


// Tells the shared tag binding helpers which kind of resource they act on and which error to
// return for a bad ID.
const tagBindingKind kProjectKind{"projects", kBadProjectID};

// The document of DeleteAllTagBindings: a project whose tag bindings are
// an empty list, which is always written.
struct projectAliasOpts {
  std::string Type = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
// The relation is tagged without omitempty, unlike tag-bindings in the create and update options
// below. That is what keeps the empty list in the document.
JSONAPI_RECORD(projectAliasOpts, "zve.aliasOpts", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

// Holds no state but the client reference.
class projects : public zve::Projects {
 public:
  explicit projects(const Client& c) : client(c) {}

  errors::Result<std::vector<std::shared_ptr<TagBinding>>> AddTagBindings(
      const context::Context& ctx, const std::string& projectID, const ProjectAddTagBindingsOptions& options) override {
    return addTagBindings(client, ctx, kProjectKind, projectID, options.TagBindings);
  }
  errors::Result<Project> Create(const context::Context& ctx, const std::string& organization,
                                 const ProjectCreateOptions& options) override {
    // The organization fills the %s of the path. The options are validated by valid() in the check
    // step, so a project without a usable name is refused.
    return op(client, ctx, "POST", "organizations/%s/projects")
        .id(organization, kBadOrganization)
        .check([&] { return options.valid(); })
        .options(&options)
        .send<Project>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& projectID) override {
    return op(client, ctx, "DELETE", "projects/%s").id(projectID, kBadProjectID).send();
  }
  errors::Error DeleteAllTagBindings(const context::Context& ctx, const std::string& projectID) override {
    // A local is enough here: its address is needed only until the call returns.
    const projectAliasOpts alias;
    return deleteAllTagBindings(client, ctx, kProjectKind, projectID, &alias);
  }
  errors::Result<ProjectList> List(const context::Context& ctx, const std::string& organization,
                                   const ProjectListOptions* options) override {
    // Kept in a variable rather than one chain, because the tag filters are added only in some
    // cases. options may be null, which asks for the list without parameters.
    Op o = op(client, ctx, "GET", "organizations/%s/projects").id(organization, kBadOrganization).options(options);
    // The tag filters are marked "-" in the record of ProjectListOptions, so the options step
    // leaves them out and they have to be added here.
    if (options != nullptr && !options->TagBindings.empty()) o.extra(encodeTagFiltersAsParams(options->TagBindings));
    return o.send<ProjectList>();
  }
  errors::Result<std::vector<std::shared_ptr<EffectiveTagBinding>>> ListEffectiveTagBindings(
      const context::Context& ctx, const std::string& projectID) override {
    return listEffectiveTagBindings(client, ctx, kProjectKind, projectID);
  }
  errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                           const std::string& projectID) override {
    return listTagBindings(client, ctx, kProjectKind, projectID);
  }
  errors::Result<Project> Read(const context::Context& ctx, const std::string& projectID) override {
    // Empty options add nothing to the URL, since include is omitted when empty.
    return ReadWithOptions(ctx, projectID, {});
  }
  errors::Result<Project> ReadWithOptions(const context::Context& ctx, const std::string& projectID,
                                          ProjectReadOptions options) override {
    // options is taken by value, so the pointer refers to this call's own copy, which lives until
    // send has returned.
    return op(client, ctx, "GET", "projects/%s").id(projectID, kBadProjectID).options(&options).send<Project>();
  }
  errors::Result<Project> Update(const context::Context& ctx, const std::string& projectID,
                                 ProjectUpdateOptions options) override {
    // There is no check step as in Create: a name is not required, because an update may change
    // other fields alone.
    return op(client, ctx, "PATCH", "projects/%s").id(projectID, kBadProjectID).options(&options).send<Project>();
  }

  // Not owned: the client must outlive this object.
  const Client& client;
};

}  // namespace

errors::Error ProjectCreateOptions::valid() const {
  if (!validString(&Name)) return kNameRequired;
  // A null error means that the options are valid.
  return nullptr;
}

// The concrete class is local to this file, so this is the way for other code to get one.
std::unique_ptr<zve::Projects> newProjects(const Client& c) { return std::make_unique<projects>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(ProjectSettingOverwrites, "zve.ProjectSettingOverwrites",
    JSONAPI_FIELD(ExecutionMode, .jsonapi = "attr,default-execution-mode"),
    JSONAPI_FIELD(AgentPool, .jsonapi = "attr,default-agent-pool"));

// The default agent pool is read as a relation, whereas the create and update options send it as
// the attribute default-agent-pool-id.
JSONAPI_RECORD_OUT_OF_LINE(Project, "zve.Project", JSONAPI_FIELD(ID, .jsonapi = "primary,projects"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(IsUnified, .jsonapi = "attr,is-unified"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites"),
    JSONAPI_FIELD(DefaultAgentPool, .jsonapi = "relation,default-agent-pool"),
    JSONAPI_FIELD(EffectiveTagBindings, .jsonapi = "relation,effective-tag-bindings"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(ProjectList, "zve.ProjectList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_TEXT_OUT_OF_LINE(ProjectIncludeOpt);

// The url tags make these query parameters instead of body fields; Name, for example, is sent as
// filter[names].
JSONAPI_RECORD_OUT_OF_LINE(ProjectListOptions, "zve.ProjectListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Name, .url = "filter[names],omitempty"), JSONAPI_FIELD(Query, .url = "q,omitempty"),
    JSONAPI_FIELD(TagBindings, .url = "-"), JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(ProjectReadOptions, "zve.ProjectReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// Name is the one attribute without omitempty, which fits valid() insisting on it. The others are
// left out of the body when not set.
JSONAPI_RECORD_OUT_OF_LINE(ProjectCreateOptions, "zve.ProjectCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
    JSONAPI_FIELD(DefaultAgentPoolID, .jsonapi = "attr,default-agent-pool-id,omitempty"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"));

// Here even the name has omitempty, so the PATCH body holds just the attributes the caller has
// set. A new field needs the same tag, or each update would send it.
JSONAPI_RECORD_OUT_OF_LINE(ProjectUpdateOptions, "zve.ProjectUpdateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
    JSONAPI_FIELD(AutoDestroyActivityDuration, .jsonapi = "attr,auto-destroy-activity-duration,omitempty"),
    JSONAPI_FIELD(DefaultExecutionMode, .jsonapi = "attr,default-execution-mode,omitempty"),
    JSONAPI_FIELD(DefaultAgentPoolID, .jsonapi = "attr,default-agent-pool-id,omitempty"),
    JSONAPI_FIELD(SettingOverwrites, .jsonapi = "attr,setting-overwrites,omitempty"));

}  // namespace zve
