/*
 * Implements the registry module service: creating, reading, updating, listing and deleting
 * modules and their versions, and uploading their contents. Most methods check their input, fill a
 * path pattern from the parts of a RegistryModuleID and send one request; a failed check ends the
 * call before anything is sent. The deletes by name, provider and version try the newer route
 * first and turn to an older one when the service answers that the resource is not found. Read and
 * Update fill in a missing registry name or namespace before building the path. The records at the
 * end tie the fields to their names in documents, plain JSON and queries.
 */
#include "lib/zve/registry_module.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/registry_no_code_module.h"
#include "lib/zve/version/version.h"
#include "lib/zve/zve.h"
#include "platform/stdlog/stdlog.h"
#include "platform/unicode/utf8.h"

namespace zve {

namespace {

// The errors of this file's own checks. The more common ones, such as kBadName, are shared and
// come from outside it.
const errors::Error kNamespaceWithPrivate =
    errors::New("\"Namespace\" cannot be populated when \"RegistryName\" is \"private\"");
const errors::Error kVCSRepoRequired = errors::New("vcs repo is required");
const errors::Error kBranchForTests = errors::New("VCS branch is required when enabling tests");
const errors::Error kBranchWithTags = errors::New("VCS branch must be empty to enable tags");
const errors::Error kIdentifierRequired = errors::New("identifier is required");
const errors::Error kTokenRequired = errors::New("either oauth token ID or github app installation ID is required");
const errors::Error kDisplayIdentifierRequired = errors::New("display identifier is required");
const errors::Error kRemoteWithPool = errors::New("'remote' execution mode does not support agent pool IDs");
const errors::Error kNoModuleVersionUploadLink =
    errors::New("provided RegistryModuleVersion does not contain an upload link");

// These four lines go to the log only. The call that writes one carries on, and its result does
// not mention the warning.
constexpr std::string_view kNoRegistryNameLine =
    "[WARN] Support for using the RegistryModuleID without RegistryName is deprecated as of release 1.5.0 and may be "
    "removed in a future version. The preferred method is to include the RegistryName in RegistryModuleID.";
constexpr std::string_view kNoNamespaceLine =
    "[WARN] Support for using the RegistryModuleID without Namespace is deprecated as of release 1.5.0 and may be "
    "removed in a future version. The preferred method is to include the Namespace in RegistryModuleID.";
constexpr std::string_view kCreateNoCodeLine =
    "[WARN] Support for using the NoCode field is deprecated as of release 1.22.0 and may be removed in a future "
    "version. The preferred way to create a no-code module is with the registryNoCodeModules.Create method.";
constexpr std::string_view kUpdateNoCodeLine =
    "[WARN] Support for using the NoCode field is deprecated as of release 1.22.0 and may be removed in a future "
    "version. The preferred way to update a no-code module is with the registryNoCodeModules.Update method.";

// Given and not empty.
bool givenText(const std::optional<std::string>& v) { return v.has_value() && !v->empty(); }

// Checks the name, then the provider, then how the registry name and namespace fit together. Name
// "vpc", provider "aws" and registry "public" without a namespace give kNamespaceRequired;
// registry "private" with namespace "acme" gives kNamespaceWithPrivate.
errors::Error validModuleCreate(const RegistryModuleCreateOptions& o) {
  if (!givenText(o.Name)) return kNameRequired;
  // The line above has made sure that the optional holds a value, so it may be dereferenced here.
  // The provider is handled in the same two steps.
  if (!validStringID(*o.Name)) return kBadName;
  if (!givenText(o.Provider)) return kProviderRequired;
  if (!validStringID(*o.Provider)) return kBadProvider;
  const std::string& registry = o.RegistryName.value;
  // Without a registry name the namespace is not looked at, and the create document leaves the
  // registry name out.
  if (registry.empty()) return nullptr;
  // An empty errors::Error() means success. A public module needs its namespace, while a private
  // one must not bring any.
  if (registry == "public") return o.Namespace.empty() ? kNamespaceRequired : errors::Error();
  if (registry == "private") return o.Namespace.empty() ? errors::Error() : kNamespaceWithPrivate;
  return kBadRegistryName;
}

errors::Error validModuleCreateVersion(const RegistryModuleCreateVersionOptions& o) {
  if (!givenText(o.Version)) return kVersionRequired;
  // The parse serves only as a check; the document carries the text as the caller wrote it.
  if (!version::NewVersion(*o.Version).ok()) return kBadVersion;
  return nullptr;
}

// Checks the repository settings of a create. Apart from the identifier and display identifier, it
// wants one way to reach the repository, an OAuth token or an app installation, and for some
// combinations the organization too.
errors::Error validModuleVCSRepo(const RegistryModuleVCSRepoOptions& o) {
  if (!givenText(o.Identifier)) return kIdentifierRequired;
  if (!givenText(o.OAuthTokenID) && !givenText(o.GHAInstallationID)) return kTokenRequired;
  // The organization is needed with an app installation alone or with any branch. Token "ot-1"
  // without a branch passes without it; token "ot-1" with branch "main", or an installation ID and
  // no token, does not. These are the cases that CreateWithVCSConnection sends to the route with
  // the organization in its path.
  if ((!givenText(o.OAuthTokenID) && givenText(o.GHAInstallationID)) || givenText(o.Branch)) {
    if (!givenText(o.OrganizationName)) return kBadOrganization;
  }
  if (!givenText(o.DisplayIdentifier)) return kDisplayIdentifierRequired;
  return nullptr;
}

// Looks at the rules between the settings before the settings themselves. Tests need a branch and
// tags forbid one, so a request that enables both is refused either way: with branch "main" by
// kBranchWithTags, without a branch by kBranchForTests.
errors::Error validModuleCreateWithVCS(const RegistryModuleCreateWithVCSConnectionOptions& o) {
  // Has to come first, as the lines below dereference the repository.
  if (o.VCSRepo == nullptr) return kVCSRepoRequired;
  // TestsEnabled left unset counts as false, so a test configuration without it asks for no
  // branch.
  if (o.TestConfig != nullptr && o.TestConfig->TestsEnabled.value_or(false) && !givenText(o.VCSRepo->Branch)) {
    return kBranchForTests;
  }
  if (o.VCSRepo->Tags.value_or(false) && givenText(o.VCSRepo->Branch)) return kBranchWithTags;
  return validModuleVCSRepo(*o.VCSRepo);
}

// An agent pool, even an empty one, with the "remote" execution mode.
errors::Error validTestAgentPool(const std::shared_ptr<RegistryModuleTestConfigOptions>& tc) {
  // Only an explicit "remote" conflicts with a pool. A pool ID with no execution mode passes, as
  // does a missing test configuration.
  if (tc != nullptr && tc->AgentExecutionMode.has_value() && tc->AgentExecutionMode->value == "remote" &&
      tc->AgentPoolID.has_value()) {
    return kRemoteWithPool;
  }
  return nullptr;
}

// Tags with a branch in the repository settings of an update.
errors::Error validModuleUpdateVCSRepo(const std::shared_ptr<RegistryModuleVCSRepoUpdateOptions>& repo) {
  // Missing settings pass, since an update need not touch the repository. Tags left unset count as
  // false, so a branch alone passes as well.
  if (repo != nullptr && repo->Tags.value_or(false) && givenText(repo->Branch)) return kBranchWithTags;
  return nullptr;
}

// The identity as the older callers meant it: no registry name is the
// private registry, and a private module without a namespace lives in the
// organization's. Each default writes its deprecation line.
RegistryModuleID withLegacyDefaults(RegistryModuleID id) {
  // The identity comes in by value, so the defaults never reach the caller's record. This step
  // must precede the next, which looks for "private". Organization "acme", name "vpc" and provider
  // "aws" alone become registry "private" and namespace "acme", with both lines logged.
  if (id.RegistryName.value.empty()) {
    stdlog::Print(kNoRegistryNameLine);
    id.RegistryName = zve::RegistryName("private");
  }
  // A namespace of blanks counts as missing. A public module keeps its namespace as given, because
  // the organization's name would point to another module.
  if (id.RegistryName.value == "private" && unicode::TrimSpace(id.Namespace).empty()) {
    stdlog::Print(kNoNamespaceLine);
    id.Namespace = id.Organization;
  }
  return id;
}

// The version checks of a delete: "version is required", "invalid value
// for version".
errors::Error validModuleDeleteVersion(const std::string& v) {
  if (v.empty()) return kVersionRequired;
  // As in a create, the version must parse, and the parsed form is dropped.
  if (!version::NewVersion(v).ok()) return kBadVersion;
  return nullptr;
}

// err, or the result of legacy when err is the service's "resource not
// found": the service that has no newer delete route still knows the older.
template <class F>
errors::Error orLegacyDelete(errors::Error err, F legacy) {
  // Success and every other error pass through unchanged, so the second request is sent only after
  // a not-found answer. A module that truly does not exist costs two requests, and the caller then
  // sees the result of the second.
  if (errors::Is(err, ErrResourceNotFound)) return legacy();
  return err;
}

class registryModules : public zve::RegistryModules {
 public:
  explicit registryModules(const Client& c) : client(c) {}

  errors::Result<RegistryModule> Create(const context::Context& ctx, const std::string& organization,
                                        RegistryModuleCreateOptions options) override {
    // The two checks depend on their order: the second one only logs, and it runs only if the
    // first has accepted the options.
    return op(client, ctx, "POST", "organizations/%s/registry-modules")
        .id(organization, kBadOrganization)
        .check([&] { return validModuleCreate(options); })
        .check([&]() -> errors::Error {
          // Once the checks passed: a warning, never a failure.
          if (options.NoCode.has_value()) stdlog::Print(kCreateNoCodeLine);
          // Reporting no error lets the chain go on to the send.
          return nullptr;
        })
        .options(&options)
        .send<RegistryModule>();
  }

  errors::Result<RegistryModuleVersion> CreateVersion(const context::Context& ctx, const RegistryModuleID& moduleID,
                                                      RegistryModuleCreateVersionOptions options) override {
    // This path takes the organization, name and provider only; the registry name and namespace of
    // the identity play no part in it. The segments fill the pattern from left to right, so their
    // order must match it.
    return op(client, ctx, "POST", "registry-modules/%s/%s/%s/versions")
        .check([&] { return moduleID.valid(); })
        .check([&] { return validModuleCreateVersion(options); })
        .segment(moduleID.Organization)
        .segment(moduleID.Name)
        .segment(moduleID.Provider)
        .options(&options)
        .send<RegistryModuleVersion>();
  }

  errors::Result<RegistryModule> CreateWithVCSConnection(
      const context::Context& ctx, RegistryModuleCreateWithVCSConnectionOptions options) override {
    // Runs ahead of the request chain because the next line dereferences VCSRepo, which this check
    // guarantees to be set.
    if (auto err = validModuleCreateWithVCS(options); !err.ok()) return err;
    const RegistryModuleVCSRepoOptions& repo = *options.VCSRepo;
    // Chooses the route. Token "ot-1" with no branch goes to registry-modules; the same token with
    // branch "main", or an app installation without a token, goes to
    // organizations/acme/registry-modules/vcs. Presence alone counts here, whereas the checks
    // above also treat an empty text as missing.
    const bool byToken = repo.OAuthTokenID.has_value() && !repo.Branch.has_value();
    Op create = byToken ? op(client, ctx, "POST", "registry-modules")
                        : op(client, ctx, "POST", "organizations/%s/registry-modules/vcs");
    // Only the second pattern has a slot for the organization; adding the segment to the first
    // would leave it without a place.
    if (!byToken) {
      // An OAuth token with a givenText empty branch reaches this route without
      // the organization the checks ask for elsewhere; its segment would
      // stay empty.
      create.required(repo.OrganizationName, kBadOrganization).segment(repo.OrganizationName.value_or(""));
    }
    // The agent pool check comes last, so a fault in the repository settings or the organization
    // is reported before it.
    return create.check([&] { return validTestAgentPool(options.TestConfig); })
        .options(&options)
        .send<RegistryModule>();
  }

  errors::Error Delete(const context::Context& ctx, const std::string& organization,
                       const std::string& name) override {
    // The name is checked twice to tell two mistakes apart: an empty one gives kNameRequired, a
    // malformed one kBadName. The required step only checks, while each id step also fills the
    // next slot of the path. DeleteByName uses this method as its fallback.
    return op(client, ctx, "POST", "registry-modules/actions/delete/%s/%s")
        .id(organization, kBadOrganization)
        .required(name, kNameRequired)
        .id(name, kBadName)
        .send();
  }

  errors::Error DeleteByName(const context::Context& ctx, const RegistryModuleID& moduleID) override {
    // The result is kept instead of returned, because the fallback below has to look at it first.
    errors::Error err = op(client, ctx, "DELETE", "organizations/%s/registry-modules/%s/%s/%s")
                            .check([&] { return moduleID.validWhenDeleteByName(); })
                            .segment(moduleID.Organization)
                            .segment(moduleID.RegistryName.value)
                            .segment(moduleID.Namespace)
                            .segment(moduleID.Name)
                            .send();
    // The older route knows neither registry name nor namespace. For organization "acme" and name
    // "vpc" it is registry-modules/actions/delete/acme/vpc.
    return orLegacyDelete(err, [&] { return Delete(ctx, moduleID.Organization, moduleID.Name); });
  }

  errors::Error DeleteProvider(const context::Context& ctx, const RegistryModuleID& moduleID) override {
    // Differs from DeleteByName in the provider at the end of the path, which limits the delete to
    // that one provider of the module.
    errors::Error err = op(client, ctx, "DELETE", "organizations/%s/registry-modules/%s/%s/%s/%s")
                            .check([&] { return moduleID.validWhenDeleteByProvider(); })
                            .segment(moduleID.Organization)
                            .segment(moduleID.RegistryName.value)
                            .segment(moduleID.Namespace)
                            .segment(moduleID.Name)
                            .segment(moduleID.Provider)
                            .send();
    // The older route leaves out the registry name and namespace, so only organization, name and
    // provider are passed on. The lambda uses the method's arguments by reference, which works
    // because it is called before the method returns.
    return orLegacyDelete(err, [&] {
      return op(client, ctx, "POST", "registry-modules/actions/delete/%s/%s/%s")
          .check([&] { return moduleID.valid(); })
          .segment(moduleID.Organization)
          .segment(moduleID.Name)
          .segment(moduleID.Provider)
          .send();
    });
  }

  errors::Error DeleteVersion(const context::Context& ctx, const RegistryModuleID& moduleID,
                              const std::string& version) override {
    // Both checks come before any segment, so a bad identity is reported ahead of a bad version.
    // The version then fills the last of the six slots.
    errors::Error err = op(client, ctx, "DELETE", "organizations/%s/registry-modules/%s/%s/%s/%s/%s")
                            .check([&] { return moduleID.valid(); })
                            .check([&] { return validModuleDeleteVersion(version); })
                            .segment(moduleID.Organization)
                            .segment(moduleID.RegistryName.value)
                            .segment(moduleID.Namespace)
                            .segment(moduleID.Name)
                            .segment(moduleID.Provider)
                            .segment(version)
                            .send();
    // The older route again drops the registry name and namespace but keeps the version as its
    // last part.
    return orLegacyDelete(err, [&] {
      return op(client, ctx, "POST", "registry-modules/actions/delete/%s/%s/%s/%s")
          .check([&] { return moduleID.valid(); })
          .check([&] { return validModuleDeleteVersion(version); })
          .segment(moduleID.Organization)
          .segment(moduleID.Name)
          .segment(moduleID.Provider)
          .segment(version)
          .send();
    });
  }

  errors::Result<RegistryModuleList> List(const context::Context& ctx, const std::string& organization,
                                          const RegistryModuleListOptions* options) override {
    // The options of a list become the query of the request, under the url names in the record of
    // RegistryModuleListOptions.
    return op(client, ctx, "GET", "organizations/%s/registry-modules")
        .id(organization, kBadOrganization)
        .options(options)
        .send<RegistryModuleList>();
  }

  errors::Result<CommitList> ListCommits(const context::Context& ctx, const RegistryModuleID& moduleID) override {
    // The path is fixed to the private registry, where the organization also stands as the
    // namespace. It therefore fills two slots, the first through the id step that checks it and
    // the second through segment, as in
    // organizations/acme/registry-modules/private/acme/vpc/aws/commits.
    return op(client, ctx, "GET", "organizations/%s/registry-modules/private/%s/%s/%s/commits")
        .id(moduleID.Organization, kBadOrganization)
        .segment(moduleID.Organization)
        .segment(moduleID.Name)
        .segment(moduleID.Provider)
        .send<CommitList>();
  }

  errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                          const std::string& moduleID) override {
    // Here the module is named by its ID alone, and kBadModuleID is the error for a bad one.
    return listTagBindings(client, ctx, {"registry-modules", kBadModuleID}, moduleID);
  }

  errors::Result<RegistryModule> Read(const context::Context& ctx, const RegistryModuleID& moduleID) override {
    // Checked before the two ways part, and before the defaults, so a refused identity logs no
    // deprecation line.
    if (auto err = moduleID.valid(); !err.ok()) return err;
    // An ID wins over the other parts, which are then ignored, and no defaults or warnings are
    // needed.
    if (!moduleID.ID.empty()) {
      return op(client, ctx, "GET", "registry-modules/%s").segment(moduleID.ID).send<RegistryModule>();
    }
    // From here on the path must use id and not moduleID, whose registry name and namespace may
    // still be empty.
    const RegistryModuleID id = withLegacyDefaults(moduleID);
    return op(client, ctx, "GET", "organizations/%s/registry-modules/%s/%s/%s/%s")
        .segment(id.Organization)
        .segment(id.RegistryName.value)
        .segment(id.Namespace)
        .segment(id.Name)
        .segment(id.Provider)
        .send<RegistryModule>();
  }

  errors::Result<ZorvathRegistryModule> ReadZorvathRegistryModule(const context::Context& ctx,
                                                                  const RegistryModuleID& moduleID,
                                                                  const std::string& version) override {
    // Anything but "public", an empty registry name included, reads from the private registry's
    // path.
    const bool isPublic = moduleID.RegistryName.value == "public";
    // These patterns begin with a slash and name their full path under /api/registry, unlike the
    // relative ones elsewhere in the service. The answer is plain JSON and not a JSON:API
    // document, hence sendJSON and the json names in the record of ZorvathRegistryModule.
    return op(client, ctx, "GET",
              isPublic ? "/api/registry/public/v1/modules/%s/%s/%s/%s" : "/api/registry/v1/modules/%s/%s/%s/%s")
        .segment(moduleID.Namespace)
        .segment(moduleID.Name)
        .segment(moduleID.Provider)
        .segment(version)
        .sendJSON<ZorvathRegistryModule>();
  }

  // Reads a version from the private registry, so the organization fills the namespace slot as
  // well. An empty version gives kVersionRequired before the check for a malformed one. Version
  // "1.0.0+b" is sent as module_version=1.0.0%2Bb; a bare plus sign in a query would be read as a
  // space.
  errors::Result<RegistryModuleVersion> ReadVersion(const context::Context& ctx, const RegistryModuleID& moduleID,
                                                    const std::string& version) override {
    // The version is escaped as a query component: as a path segment "&",
    // "=" and "+" would stay and change the query it is read from.
    return op(client, ctx, "GET", "organizations/%s/registry-modules/private/%s/%s/%s/version?module_version=%s")
        .check([&] { return moduleID.valid(); })
        .required(version, kVersionRequired)
        .segment(moduleID.Organization)
        .segment(moduleID.Organization)
        .segment(moduleID.Name)
        .segment(moduleID.Provider)
        .queryEscapedID(version, kBadVersion)
        .send<RegistryModuleVersion>();
  }

  errors::Result<RegistryModule> Update(const context::Context& ctx, const RegistryModuleID& moduleID,
                                        RegistryModuleUpdateOptions options) override {
    // A refused identity returns here, before any deprecation line is written.
    if (auto err = moduleID.valid(); !err.ok()) return err;
    // The path is built from this completed copy, so an update addresses the same module as a Read
    // with the same parts.
    const RegistryModuleID id = withLegacyDefaults(moduleID);
    // Logged before the chain below runs its own checks on the repository and test settings.
    if (options.NoCode.has_value()) stdlog::Print(kUpdateNoCodeLine);
    return op(client, ctx, "PATCH", "organizations/%s/registry-modules/%s/%s/%s/%s")
        .check([&] { return validModuleUpdateVCSRepo(options.VCSRepo); })
        .check([&] { return validTestAgentPool(options.TestConfig); })
        .segment(id.Organization)
        .segment(id.RegistryName.value)
        .segment(id.Namespace)
        .segment(id.Name)
        .segment(id.Provider)
        .options(&options)
        .send<RegistryModule>();
  }

  errors::Error Upload(const context::Context& ctx, const RegistryModuleVersion& version,
                       const std::string& path) override {
    // The version must carry an "upload" link, as a record decoded from the service's answer can.
    // Without one the call fails with the error given here, before the directory is used.
    auto link = detail::linkText(version.Links, "upload", kNoModuleVersionUploadLink);
    if (!link.ok()) return link.error();
    // The link is dereferenced only after the test above has shown that it holds a value.
    return detail::uploadDirectory(client, ctx, *link, path);
  }

  errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                              retryhttp::RawBody archive) override {
    // The caller supplies the whole URL, so no path is built with op. The archive is moved on and
    // must not be used here afterwards.
    return client.doForeignPUTRequest(ctx, uploadURL, std::move(archive));
  }

  // Borrowed, not owned: each request goes through it, so the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::RegistryModules> newRegistryModules(const Client& c) {
  return std::make_unique<registryModules>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(AgentExecutionMode);

JSONAPI_TEXT_OUT_OF_LINE(PublishingMechanism);

JSONAPI_TEXT_OUT_OF_LINE(RegistryModuleStatus);

JSONAPI_TEXT_OUT_OF_LINE(RegistryModuleVersionStatus);

JSONAPI_TEXT_OUT_OF_LINE(RegistryModuleListIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(RegistryModulePermissions, "zve.RegistryModulePermissions",
    JSONAPI_FIELD(CanDelete, .jsonapi = "attr,can-delete"),
    JSONAPI_FIELD(CanResync, .jsonapi = "attr,can-resync"),
    JSONAPI_FIELD(CanRetry, .jsonapi = "attr,can-retry"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVersionStatuses, "zve.RegistryModuleVersionStatuses",
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"));

JSONAPI_RECORD_OUT_OF_LINE(TestConfig, "zve.TestConfig", JSONAPI_FIELD(TestsEnabled, .jsonapi = "attr,tests-enabled"),
    JSONAPI_FIELD(AgentExecutionMode, .jsonapi = "attr,agent-execution-mode,omitempty"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"));

// The attributes come from the module's own resource, while the organization, tag bindings and
// no-code module are relations to others. RegistryNoCodeModule is read from a relation with a
// plural name, "no-code-modules".
JSONAPI_RECORD_OUT_OF_LINE(RegistryModule, "zve.RegistryModule", JSONAPI_FIELD(ID, .jsonapi = "primary,registry-modules"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Provider, .jsonapi = "attr,provider"),
    JSONAPI_FIELD(RegistryName, .jsonapi = "attr,registry-name"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(NoCode, .jsonapi = "attr,no-code"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(PublishingMechanism, .jsonapi = "attr,publishing-mechanism"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(TestConfig, .jsonapi = "attr,test-config"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(VersionStatuses, .jsonapi = "attr,version-statuses"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings,omitempty"),
    JSONAPI_FIELD(RegistryNoCodeModule, .jsonapi = "relation,no-code-modules"));

// Upload takes its target from Links, so dropping that field would make every upload fail for want
// of a link.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVersion, "zve.RegistryModuleVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-module-versions"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(RegistryModule, .jsonapi = "relation,registry-module"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

// The resource type is the singular "commit", unlike the plural types of the modules and versions.
JSONAPI_RECORD_OUT_OF_LINE(Commit, "zve.Commit", JSONAPI_FIELD(ID, .jsonapi = "primary,commit"),
    JSONAPI_FIELD(Sha, .jsonapi = "attr,sha"),
    JSONAPI_FIELD(Date, .jsonapi = "attr,date"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url"),
    JSONAPI_FIELD(Author, .jsonapi = "attr,author"),
    JSONAPI_FIELD(AuthorAvatarURL, .jsonapi = "attr,author-avatar-url"),
    JSONAPI_FIELD(AuthorHTMLURL, .jsonapi = "attr,author-html-url"),
    JSONAPI_FIELD(Message, .jsonapi = "attr,message"));

// Pagination and Items carry no names of their own, because they stand for the parts of a list
// document and not for attributes of one resource.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleList, "zve.RegistryModuleList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(CommitList, "zve.CommitList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// This record and those down to ZorvathRegistryModule use json names, as they are parts of the
// plain JSON answer that ReadZorvathRegistryModule decodes.
JSONAPI_RECORD_OUT_OF_LINE(Input, "zve.Input", JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Type, .json = "type"),
    JSONAPI_FIELD(Description, .json = "description"),
    JSONAPI_FIELD(Default, .json = "default"),
    JSONAPI_FIELD(Required, .json = "required"));

JSONAPI_RECORD_OUT_OF_LINE(Output, "zve.Output", JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Description, .json = "description"));

JSONAPI_RECORD_OUT_OF_LINE(ProviderDependency, "zve.ProviderDependency", JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Namespace, .json = "namespace"),
    JSONAPI_FIELD(Source, .json = "source"),
    JSONAPI_FIELD(Version, .json = "version"));

JSONAPI_RECORD_OUT_OF_LINE(Resource, "zve.Resource", JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Type, .json = "type"));

// Describes one module directory within that answer. Names of several words are joined by
// underscores here, while the JSON:API records use hyphens.
JSONAPI_RECORD_OUT_OF_LINE(Root, "zve.Root", JSONAPI_FIELD(Path, .json = "path"),
    JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Readme, .json = "readme"),
    JSONAPI_FIELD(Empty, .json = "empty"),
    JSONAPI_FIELD(Inputs, .json = "inputs"),
    JSONAPI_FIELD(Outputs, .json = "outputs"),
    JSONAPI_FIELD(ProviderDependencies, .json = "provider_dependencies"),
    JSONAPI_FIELD(Resources, .json = "resources"));

// The top of the plain JSON answer; the ID is an ordinary field here and not the primary key of a
// resource.
JSONAPI_RECORD_OUT_OF_LINE(ZorvathRegistryModule, "zve.ZorvathRegistryModule", JSONAPI_FIELD(ID, .json = "id"),
    JSONAPI_FIELD(Owner, .json = "owner"),
    JSONAPI_FIELD(Namespace, .json = "namespace"),
    JSONAPI_FIELD(Name, .json = "name"),
    JSONAPI_FIELD(Version, .json = "version"),
    JSONAPI_FIELD(Provider, .json = "provider"),
    JSONAPI_FIELD(ProviderLogoURL, .json = "provider_logo_url"),
    JSONAPI_FIELD(Description, .json = "description"),
    JSONAPI_FIELD(Source, .json = "source"),
    JSONAPI_FIELD(Tag, .json = "tag"),
    JSONAPI_FIELD(PublishedAt, .json = "published_at"),
    JSONAPI_FIELD(Downloads, .json = "downloads"),
    JSONAPI_FIELD(Verified, .json = "verified"),
    JSONAPI_FIELD(Root, .json = "root"),
    JSONAPI_FIELD(Providers, .json = "providers"),
    JSONAPI_FIELD(Versions, .json = "versions"));

// Name and provider have no omitempty, in line with validModuleCreate, which demands both. The
// registry name, namespace and no-code flag are left out when unset.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleCreateOptions, "zve.RegistryModuleCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-modules"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Provider, .jsonapi = "attr,provider"),
    JSONAPI_FIELD(RegistryName, .jsonapi = "attr,registry-name,omitempty"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace,omitempty"),
    JSONAPI_FIELD(NoCode, .jsonapi = "attr,no-code,omitempty"));

// Only the version is checked before sending. The commit has no omitempty, so its key belongs to
// the document whether or not the caller gave one.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleCreateVersionOptions, "zve.RegistryModuleCreateVersionOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-module-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(CommitSHA, .jsonapi = "attr,commit-sha"));

// These settings sit inside the "vcs-repo" attribute and are no resource themselves, which is why
// they use json names. Only the identifier lacks omitempty, as validModuleVCSRepo asks for it in
// every case.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVCSRepoOptions, "zve.RegistryModuleVCSRepoOptions",
    JSONAPI_FIELD(Identifier, .json = "identifier"),
    JSONAPI_FIELD(OAuthTokenID, .json = "oauth-token-id,omitempty"),
    JSONAPI_FIELD(DisplayIdentifier, .json = "display-identifier,omitempty"),
    JSONAPI_FIELD(GHAInstallationID, .json = "github-app-installation-id,omitempty"),
    JSONAPI_FIELD(OrganizationName, .json = "organization-name,omitempty"),
    JSONAPI_FIELD(Branch, .json = "branch,omitempty"),
    JSONAPI_FIELD(Tags, .json = "tags,omitempty"),
    JSONAPI_FIELD(SourceDirectory, .json = "source-directory,omitempty"),
    JSONAPI_FIELD(TagPrefix, .json = "tag-prefix,omitempty"));

// Has no key for the identifier or for a token, so an update can change the branch, tags, source
// directory and tag prefix but cannot point the module at another repository.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleVCSRepoUpdateOptions, "zve.RegistryModuleVCSRepoUpdateOptions",
    JSONAPI_FIELD(Branch, .json = "branch,omitempty"),
    JSONAPI_FIELD(Tags, .json = "tags,omitempty"),
    JSONAPI_FIELD(SourceDirectory, .json = "source-directory,omitempty"),
    JSONAPI_FIELD(TagPrefix, .json = "tag-prefix,omitempty"));

// Used by both the create with a repository and the update, which lets validTestAgentPool serve
// the two.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleTestConfigOptions, "zve.RegistryModuleTestConfigOptions",
    JSONAPI_FIELD(TestsEnabled, .jsonapi = "attr,tests-enabled,omitempty"),
    JSONAPI_FIELD(AgentExecutionMode, .jsonapi = "attr,agent-execution-mode,omitempty"),
    JSONAPI_FIELD(AgentPoolID, .jsonapi = "attr,agent-pool-id,omitempty"));

// Name and provider may be left out here, and validModuleCreateWithVCS does not ask for them. The
// repository has no omitempty because the same check refuses a request without it.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleCreateWithVCSConnectionOptions,
    "zve.RegistryModuleCreateWithVCSConnectionOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-modules"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"),
    JSONAPI_FIELD(Provider, .jsonapi = "attr,provider,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo"),
    JSONAPI_FIELD(InitialVersion, .jsonapi = "attr,initial-version,omitempty"),
    JSONAPI_FIELD(TestConfig, .jsonapi = "attr,test-config,omitempty"));

// Unset fields are left out so that they stay as they are, except the tag bindings: their relation
// has no omitempty, the same form that sends an empty list in a component's update.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleUpdateOptions, "zve.RegistryModuleUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,registry-modules"),
    JSONAPI_FIELD(NoCode, .jsonapi = "attr,no-code,omitempty"),
    JSONAPI_FIELD(TestConfig, .jsonapi = "attr,test-config,omitempty"),
    JSONAPI_FIELD(VCSRepo, .jsonapi = "attr,vcs-repo,omitempty"),
    JSONAPI_FIELD(TagBindings, .jsonapi = "relation,tag-bindings"));

// The url names make up the query of List, next to those of the base ListOptions. Search "vpc"
// with provider "aws" gives q=vpc and filter[provider]=aws, and empty fields add nothing.
JSONAPI_RECORD_OUT_OF_LINE(RegistryModuleListOptions, "zve.RegistryModuleListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"),
    JSONAPI_FIELD(Search, .url = "q,omitempty"),
    JSONAPI_FIELD(Provider, .url = "filter[provider],omitempty"),
    JSONAPI_FIELD(RegistryName, .url = "filter[registry_name],omitempty"),
    JSONAPI_FIELD(OrganizationName, .url = "filter[organization_name],omitempty"));

}  // namespace zve
