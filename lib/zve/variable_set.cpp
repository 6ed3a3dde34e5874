/*
 * Builds each variable set operation as a chain on Op: a method and a path, then the checks, then
 * a body or query, then the send. The apply and remove operations go through related, the three
 * lists through list, and the two replacing updates through replace, so a rule shared by a group
 * sits in one helper. Checks are chained in the order in which their failures are to be reported,
 * and a failed check means that no request goes out. The record descriptions at the end tell the
 * codec each field's wire name and whether an empty field is written, so they shape every body and
 * query.
 */
#include "lib/zve/variable_set.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kGlobalRequired = errors::New("global flag is required");
const errors::Error kProjectIDRequired = errors::New("project ID is required");
const errors::Error kStackIDRequired = errors::New("stack ID is required");
// Only an absent list gives these two errors; an empty list is a valid request and is sent.
const errors::Error kNoWorkspaces = errors::New("no workspaces list provided");
const errors::Error kNoStacks = errors::New("no stacks list provided");

// What UpdateWorkspaces and UpdateStacks send: the set made not global,
// with the caller's list as its relation, an empty list written too.
struct workspacesUpdate {
  // Stays empty: the type "varsets" in the document comes from the tag below.
  std::string Type = {};
  bool Global = false;
  // The tag has no omitempty, so an empty vector is written as "data":[]. With omitempty the
  // relation would vanish and the request could no longer say "no workspaces".
  std::vector<std::shared_ptr<Workspace>> Workspaces = {};
};
// Global has no omitempty either, so its false reaches the wire. No ID is described: the set is
// named by the path alone.
JSONAPI_RECORD(workspacesUpdate, "zve.workspacesUpdate", JSONAPI_FIELD(Type, .jsonapi = "primary,varsets"),
               JSONAPI_FIELD(Global, .jsonapi = "attr,global"),
               JSONAPI_FIELD(Workspaces, .jsonapi = "relation,workspaces"));

// Kept apart from workspacesUpdate because one record with both lists would also write the unused
// one, as an empty relation.
struct stacksUpdate {
  std::string Type = {};
  bool Global = false;
  std::vector<std::shared_ptr<Stack>> Stacks = {};
};
JSONAPI_RECORD(stacksUpdate, "zve.stacksUpdate", JSONAPI_FIELD(Type, .jsonapi = "primary,varsets"),
               JSONAPI_FIELD(Global, .jsonapi = "attr,global"), JSONAPI_FIELD(Stacks, .jsonapi = "relation,stacks"));

class variableSets : public zve::VariableSets {
 public:
  explicit variableSets(const Client& c) : client(c) {}

  errors::Error ApplyToProjects(const context::Context& ctx, const std::string& variableSetID,
                                const VariableSetApplyToProjectsOptions& options) override {
    return related(ctx, "POST", "varsets/%s/relationships/projects", variableSetID, options.Projects,
                   kProjectIDRequired);
  }
  errors::Error ApplyToStacks(const context::Context& ctx, const std::string& variableSetID,
                              const VariableSetApplyToStacksOptions& options) override {
    return related(ctx, "POST", "varsets/%s/relationships/stacks", variableSetID, options.Stacks, kStackIDRequired);
  }
  errors::Error ApplyToWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                  const VariableSetApplyToWorkspacesOptions& options) override {
    return related(ctx, "POST", "varsets/%s/relationships/workspaces", variableSetID, options.Workspaces,
                   kWorkspaceIDRequired);
  }
  // With organization "a/b" and no name the answer is "invalid value for organization"; with "org"
  // and neither name nor flag it is "name is required".
  errors::Result<VariableSet> Create(const context::Context& ctx, const std::string& organization,
                                     const VariableSetCreateOptions* options) override {
    // Held in a variable, unlike the other chains, because two of its checks are added only when
    // there are options to look at.
    Op o = op(client, ctx, "POST", "organizations/%s/varsets").id(organization, kBadOrganization);
    if (options != nullptr) {
      // Name must be present and not empty, while Global need only be present: testing its value
      // instead of has_value() would refuse a plain false.
      o.required(options->Name, kNameRequired).check([&] {
        return options->Global.has_value() ? errors::Error() : kGlobalRequired;
      });
    }
    // Null options are passed on as they are and give a request without a body.
    return o.options(options).send<VariableSet>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& variableSetID) override {
    // send without a type argument yields only an error, as no document is expected back.
    return op(client, ctx, "DELETE", "varsets/%s").id(variableSetID, kBadVariableSetID).send();
  }
  errors::Result<VariableSetList> List(const context::Context& ctx, const std::string& organization,
                                       const VariableSetListOptions* options) override {
    return list(ctx, "organizations/%s/varsets", organization, kBadOrganization, options);
  }
  errors::Result<VariableSetList> ListForProject(const context::Context& ctx, const std::string& projectID,
                                                 const VariableSetListOptions* options) override {
    return list(ctx, "projects/%s/varsets", projectID, kBadProjectID, options);
  }
  errors::Result<VariableSetList> ListForWorkspace(const context::Context& ctx, const std::string& workspaceID,
                                                   const VariableSetListOptions* options) override {
    return list(ctx, "workspaces/%s/varsets", workspaceID, kBadWorkspaceID, options);
  }
  errors::Result<VariableSet> Read(const context::Context& ctx, const std::string& variableSetID,
                                   const VariableSetReadOptions* options) override {
    // On a GET the options become the query: includes "workspaces" and "stacks" go out as
    // include=workspaces%2Cstacks.
    return op(client, ctx, "GET", "varsets/%s")
        .id(variableSetID, kBadVariableSetID)
        .options(options)
        .send<VariableSet>();
  }
  errors::Error RemoveFromProjects(const context::Context& ctx, const std::string& variableSetID,
                                   const VariableSetRemoveFromProjectsOptions& options) override {
    // The path names the whole relation, so the entries to remove travel in the body of the
    // DELETE, just as they do for the POST that applies them.
    return related(ctx, "DELETE", "varsets/%s/relationships/projects", variableSetID, options.Projects,
                   kProjectIDRequired);
  }
  errors::Error RemoveFromStacks(const context::Context& ctx, const std::string& variableSetID,
                                 const VariableSetRemoveFromStacksOptions& options) override {
    return related(ctx, "DELETE", "varsets/%s/relationships/stacks", variableSetID, options.Stacks,
                   kStackIDRequired);
  }
  errors::Error RemoveFromWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                     const VariableSetRemoveFromWorkspacesOptions& options) override {
    return related(ctx, "DELETE", "varsets/%s/relationships/workspaces", variableSetID, options.Workspaces,
                   kWorkspaceIDRequired);
  }
  errors::Result<VariableSet> Update(const context::Context& ctx, const std::string& variableSetID,
                                     const VariableSetUpdateOptions* options) override {
    // Null options send no body, whereas options with nothing set send
    // {"data":{"type":"varsets"}}.
    return op(client, ctx, "PATCH", "varsets/%s")
        .id(variableSetID, kBadVariableSetID)
        .options(options)
        .send<VariableSet>();
  }
  errors::Result<VariableSet> UpdateStacks(const context::Context& ctx, const std::string& variableSetID,
                                           const VariableSetUpdateStacksOptions* options) override {
    // Recorded separately because doc cannot tell the cases apart: its list is empty both when the
    // caller gave none and when the caller gave an empty one.
    const bool given = options != nullptr && options->Stacks.has_value();
    stacksUpdate doc;
    // Copies the vector but shares the records it points to.
    if (given) doc.Stacks = *options->Stacks;
    // The query is part of the path pattern, so escaping touches only the set ID: ".." gives
    // varsets/%2E%2E?include=stacks. Passing the address of the local doc works because replace
    // has its result before doc goes out of scope.
    return replace(ctx, "varsets/%s?include=stacks", variableSetID, given, kNoStacks, &doc);
  }
  errors::Result<VariableSet> UpdateWorkspaces(const context::Context& ctx, const std::string& variableSetID,
                                               const VariableSetUpdateWorkspacesOptions* options) override {
    const bool given = options != nullptr && options->Workspaces.has_value();
    workspacesUpdate doc;
    if (given) doc.Workspaces = *options->Workspaces;
    return replace(ctx, "varsets/%s?include=workspaces", variableSetID, given, kNoWorkspaces, &doc);
  }

  // A reference, not a copy: the client must outlive this service.
  const Client& client;

 private:
  errors::Result<VariableSetList> list(const context::Context& ctx, const char* path, const std::string& id,
                                       const errors::Error& badID, const VariableSetListOptions* options) {
    // The caller picks the error for a bad ID, since the ID names an organization, a project or a
    // workspace depending on the path.
    return op(client, ctx, "GET", path).id(id, badID).options(options).send<VariableSetList>();
  }
  // An apply or remove operation: the set ID, then every entry of list.
  template <class E>
  errors::Error related(const context::Context& ctx, const char* method, const char* path,
                        const std::string& variableSetID, const std::vector<std::shared_ptr<E>>& list,
                        const errors::Error& badEntry) {
    // The set ID is checked before the entries, so a bad set ID wins over a null entry. badEntry
    // covers both a null entry and one with a bad ID. An empty list passes and sends {"data":[]}.
    return op(client, ctx, method, path).id(variableSetID, kBadVariableSetID).relations(list, badEntry).send();
  }
  // The set ID goes into the path escaped but unchecked.
  errors::Result<VariableSet> replace(const context::Context& ctx, const char* path, const std::string& variableSetID,
                                      bool given, const errors::Error& absent, RequestOptions doc) {
    // An empty set ID therefore gives "varsets/?include=workspaces". A default errors::Error means
    // the check passed; absent is returned otherwise, before anything is sent.
    return op(client, ctx, "PATCH", path)
        .segment(variableSetID)
        .check([&] { return given ? errors::Error() : absent; })
        .options(std::move(doc))
        .send<VariableSet>();
  }
};

}  // namespace

// The class is local to this file, so callers reach it only through the interface returned here.
std::unique_ptr<zve::VariableSets> newVariableSets(const Client& c) { return std::make_unique<variableSets>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The fields carry no tags because the codec picks one by the type of the related resource:
// "projects" fills Project, and a type that matches neither leaves both null.
JSONAPI_RECORD_OUT_OF_LINE(Parent, "zve.Parent", JSONAPI_FIELD(Organization), JSONAPI_FIELD(Project));

// Variables is read from the relation "vars", not "variables".
JSONAPI_RECORD_OUT_OF_LINE(VariableSet, "zve.VariableSet", JSONAPI_FIELD(ID, .jsonapi = "primary,varsets"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global"), JSONAPI_FIELD(Priority, .jsonapi = "attr,priority"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(Parent, .jsonapi = "polyrelation,parent"),
    JSONAPI_FIELD(Workspaces, .jsonapi = "relation,workspaces,omitempty"),
    JSONAPI_FIELD(Projects, .jsonapi = "relation,projects,omitempty"),
    JSONAPI_FIELD(Stacks, .jsonapi = "relation,stacks,omitempty"),
    JSONAPI_FIELD(Variables, .jsonapi = "relation,vars,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(VariableSetList, "zve.VariableSetList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// Include lacks omitempty and Query has it: a search for "x" alone gives include=&q=x. The base
// adds the paging keys.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetListOptions, "zve.VariableSetListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include"), JSONAPI_FIELD(Query, .url = "q,omitempty"));

JSONAPI_TEXT_OUT_OF_LINE(VariableSetIncludeOpt);

// Unlike in the list options, an empty Include writes no key here.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetReadOptions, "zve.VariableSetReadOptions", JSONAPI_FIELD(Include, .url = "include,omitempty"));

// For the optional fields omitempty drops an absent value, not a zero one: a Global holding false
// and a Description holding "" are both written.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetCreateOptions, "zve.VariableSetCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,varsets"), JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global,omitempty"),
    JSONAPI_FIELD(Priority, .jsonapi = "attr,priority,omitempty"),
    JSONAPI_FIELD(Parent, .jsonapi = "polyrelation,parent"));

// Name has omitempty here, unlike in the create options, so an update that does not touch the name
// does not send one.
JSONAPI_RECORD_OUT_OF_LINE(VariableSetUpdateOptions, "zve.VariableSetUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,varsets"), JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Global, .jsonapi = "attr,global,omitempty"),
    JSONAPI_FIELD(Priority, .jsonapi = "attr,priority,omitempty"));

}  // namespace zve
