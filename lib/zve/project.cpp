#include "lib/zve/project.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadOrganization = errors::New("invalid value for organization");
const errors::Error kBadProjectID = errors::New("invalid value for project ID");
const errors::Error kNameRequired = errors::New("name is required");

const tagBindingKind kProjectKind{"projects", kBadProjectID};

// The document of DeleteAllTagBindings: a project whose tag bindings are
// an empty list, which is always written.
struct aliasOpts {
  std::string Type = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
JSONAPI_RECORD(aliasOpts, "zve.aliasOpts", JSONAPI_FIELD(Type, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

class projects : public zve::Projects {
 public:
  explicit projects(const Client& c) : client(c) {}

  errors::Result<std::vector<std::shared_ptr<TagBinding>>> AddTagBindings(
      const context::Context& ctx, const std::string& projectID, const ProjectAddTagBindingsOptions& options) override {
    return addTagBindings(client, ctx, kProjectKind, projectID, options.TagBindings);
  }
  errors::Result<Project> Create(const context::Context& ctx, const std::string& organization,
                                 const ProjectCreateOptions& options) override {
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
    const aliasOpts alias;
    return deleteAllTagBindings(client, ctx, kProjectKind, projectID, &alias);
  }
  errors::Result<ProjectList> List(const context::Context& ctx, const std::string& organization,
                                   const ProjectListOptions* options) override {
    Op o = op(client, ctx, "GET", "organizations/%s/projects").id(organization, kBadOrganization).options(options);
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
    return ReadWithOptions(ctx, projectID, {});
  }
  errors::Result<Project> ReadWithOptions(const context::Context& ctx, const std::string& projectID,
                                          ProjectReadOptions options) override {
    return op(client, ctx, "GET", "projects/%s").id(projectID, kBadProjectID).options(&options).send<Project>();
  }
  errors::Result<Project> Update(const context::Context& ctx, const std::string& projectID,
                                 ProjectUpdateOptions options) override {
    return op(client, ctx, "PATCH", "projects/%s").id(projectID, kBadProjectID).options(&options).send<Project>();
  }

  const Client& client;
};

}  // namespace

errors::Error ProjectCreateOptions::valid() const {
  if (!validString(&Name)) return kNameRequired;
  return nullptr;
}

std::unique_ptr<zve::Projects> newProjects(const Client& c) { return std::make_unique<projects>(c); }

}  // namespace zve
