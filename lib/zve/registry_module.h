// The modules of an organization's private registry: the module, version
// and commit records, the registry protocol's plain JSON module record, the
// documents that create and change a module, and the RegistryModules
// service.
//
// A module is named by a RegistryModuleID (records.h): its ID alone, or its
// organization, name, provider and registry. The module read by identity
// and the update still accept an identity without a registry name or
// namespace: they fill in "private" and the organization on their own copy
// and write a "[WARN]" line to the standard logger for each.
//
// Example:
//   zve::RegistryModuleID id{.Organization = "acme", .Name = "net", .Provider = "zorvath",
//                            .Namespace = "acme", .RegistryName = zve::RegistryName("private")};
//   auto v = client->RegistryModules->CreateVersion(ctx, id, {.Version = "1.2.0"});
//   if (!v.ok()) return v.error();
//   if (auto err = client->RegistryModules->Upload(ctx, *v, "./modules/net"); !err.ok()) return err;
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/tag.h"
#include "lib/zve/workspace.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
struct RegistryNoCodeModule;
JSONAPI_DECLARE(RegistryNoCodeModule);

// Where a module's test run executes; passed through as given. "remote"
// takes no agent pool.
struct AgentExecutionMode : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AgentExecutionMode);

// How a module's versions are published, as the service says.
struct PublishingMechanism : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PublishingMechanism);

struct RegistryModuleStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryModuleStatus);

struct RegistryModuleVersionStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryModuleVersionStatus);

// A related resource to include in a module list.
struct RegistryModuleListIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(RegistryModuleListIncludeOpt);

struct RegistryModulePermissions {
  bool CanDelete = false;
  bool CanResync = false;
  bool CanRetry = false;
};
JSONAPI_DECLARE(RegistryModulePermissions);

struct RegistryModuleVersionStatuses {
  std::string Version = {};
  RegistryModuleVersionStatus Status = {};
  std::string Error = {};
};
JSONAPI_DECLARE(RegistryModuleVersionStatuses);

// A module's test settings as the service reports them.
struct TestConfig {
  bool TestsEnabled = false;
  std::optional<std::string> AgentExecutionMode = {};
  std::optional<std::string> AgentPoolID = {};
};
JSONAPI_DECLARE(TestConfig);

// Resource type "registry-modules". Times are the service's texts.
struct RegistryModule {
  std::string ID = {};
  std::string Name = {};
  std::string Provider = {};
  zve::RegistryName RegistryName = {};
  std::string Namespace = {};
  bool NoCode = false;
  std::shared_ptr<RegistryModulePermissions> Permissions = {};
  zve::PublishingMechanism PublishingMechanism = {};
  RegistryModuleStatus Status = {};
  std::shared_ptr<zve::TestConfig> TestConfig = {};
  std::shared_ptr<zve::VCSRepo> VCSRepo = {};
  std::vector<RegistryModuleVersionStatuses> VersionStatuses = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
  std::vector<std::shared_ptr<zve::RegistryNoCodeModule>> RegistryNoCodeModule = {};
};
JSONAPI_DECLARE(RegistryModule);

// Resource type "registry-module-versions". Links["upload"] is where the
// version's source archive goes.
struct RegistryModuleVersion {
  std::string ID = {};
  std::string Source = {};
  RegistryModuleVersionStatus Status = {};
  std::string Version = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  std::shared_ptr<zve::RegistryModule> RegistryModule = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(RegistryModuleVersion);

// Resource type "commit": a commit of a module's repository.
struct Commit {
  std::string ID = {};
  std::string Sha = {};
  std::string Date = {};
  std::string URL = {};
  std::string Author = {};
  std::string AuthorAvatarURL = {};
  std::string AuthorHTMLURL = {};
  std::string Message = {};
};
JSONAPI_DECLARE(Commit);

struct RegistryModuleList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RegistryModule>> Items = {};
};
JSONAPI_DECLARE(RegistryModuleList);

struct CommitList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<Commit>> Items = {};
};
JSONAPI_DECLARE(CommitList);

// The parts of a module version as the registry protocol describes them
// (plain JSON).
struct Input {
  std::string Name = {};
  std::string Type = {};
  std::string Description = {};
  std::string Default = {};
  bool Required = false;
};
JSONAPI_DECLARE(Input);

struct Output {
  std::string Name = {};
  std::string Description = {};
};
JSONAPI_DECLARE(Output);

struct ProviderDependency {
  std::string Name = {};
  std::string Namespace = {};
  std::string Source = {};
  std::string Version = {};
};
JSONAPI_DECLARE(ProviderDependency);

struct Resource {
  std::string Name = {};
  std::string Type = {};
};
JSONAPI_DECLARE(Resource);

struct Root {
  std::string Path = {};
  std::string Name = {};
  std::string Readme = {};
  bool Empty = false;
  std::vector<Input> Inputs = {};
  std::vector<Output> Outputs = {};
  std::vector<ProviderDependency> ProviderDependencies = {};
  std::vector<Resource> Resources = {};
};
JSONAPI_DECLARE(Root);

// One version of a module as the registry protocol serves it (plain JSON).
struct ZorvathRegistryModule {
  std::string ID = {};
  std::string Owner = {};
  std::string Namespace = {};
  std::string Name = {};
  std::string Version = {};
  std::string Provider = {};
  std::string ProviderLogoURL = {};
  std::string Description = {};
  std::string Source = {};
  std::string Tag = {};
  std::string PublishedAt = {};
  int64_t Downloads = 0;
  bool Verified = false;
  zve::Root Root = {};
  std::vector<std::string> Providers = {};
  std::vector<std::string> Versions = {};
};
JSONAPI_DECLARE(ZorvathRegistryModule);

// Name and Provider are always sent (null when absent); the others are
// left out when empty or absent.
struct RegistryModuleCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Provider = {};
  zve::RegistryName RegistryName = {};
  std::string Namespace = {};
  // Deprecated: a no-code module is made with RegistryNoCodeModules.
  std::optional<bool> NoCode = {};
};
JSONAPI_DECLARE(RegistryModuleCreateOptions);

// Both always sent, null when absent.
struct RegistryModuleCreateVersionOptions {
  std::string Type = {};
  std::optional<std::string> Version = {};
  std::optional<std::string> CommitSHA = {};
};
JSONAPI_DECLARE(RegistryModuleCreateVersionOptions);

// The repository of a module made from version control, a plain JSON
// object inside the "vcs-repo" attribute: "identifier" is always written
// (null when absent), every other key only when given.
struct RegistryModuleVCSRepoOptions {
  std::optional<std::string> Identifier = {};
  std::optional<std::string> OAuthTokenID = {};
  std::optional<std::string> DisplayIdentifier = {};
  std::optional<std::string> GHAInstallationID = {};
  std::optional<std::string> OrganizationName = {};
  std::optional<std::string> Branch = {};
  std::optional<bool> Tags = {};
  std::optional<std::string> SourceDirectory = {};
  std::optional<std::string> TagPrefix = {};
};
JSONAPI_DECLARE(RegistryModuleVCSRepoOptions);

// The repository settings an update may change (plain JSON, each key only
// when given).
struct RegistryModuleVCSRepoUpdateOptions {
  std::optional<std::string> Branch = {};
  std::optional<bool> Tags = {};
  std::optional<std::string> SourceDirectory = {};
  std::optional<std::string> TagPrefix = {};
};
JSONAPI_DECLARE(RegistryModuleVCSRepoUpdateOptions);

// Each left out when absent.
struct RegistryModuleTestConfigOptions {
  std::optional<bool> TestsEnabled = {};
  std::optional<zve::AgentExecutionMode> AgentExecutionMode = {};
  std::optional<std::string> AgentPoolID = {};
};
JSONAPI_DECLARE(RegistryModuleTestConfigOptions);

// VCSRepo is always sent (null when absent); the others only when given.
struct RegistryModuleCreateWithVCSConnectionOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Provider = {};
  std::shared_ptr<RegistryModuleVCSRepoOptions> VCSRepo = {};
  std::optional<std::string> InitialVersion = {};
  std::shared_ptr<RegistryModuleTestConfigOptions> TestConfig = {};
};
JSONAPI_DECLARE(RegistryModuleCreateWithVCSConnectionOptions);

// Each attribute left out when absent; "tag-bindings" is always sent, an
// empty list included.
struct RegistryModuleUpdateOptions {
  std::string Type = {};
  // Deprecated: a no-code module is changed with RegistryNoCodeModules.
  std::optional<bool> NoCode = {};
  std::shared_ptr<RegistryModuleTestConfigOptions> TestConfig = {};
  std::shared_ptr<RegistryModuleVCSRepoUpdateOptions> VCSRepo = {};
  std::vector<std::shared_ptr<TagBinding>> TagBindings = {};
};
JSONAPI_DECLARE(RegistryModuleUpdateOptions);

// Each left out of the query when empty.
struct RegistryModuleListOptions : zve::ListOptions {
  std::vector<RegistryModuleListIncludeOpt> Include = {};
  std::string Search = {};                // "q"
  std::string Provider = {};              // "filter[provider]"
  zve::RegistryName RegistryName = {};    // "filter[registry_name]"
  std::string OrganizationName = {};      // "filter[organization_name]"
};
JSONAPI_DECLARE(RegistryModuleListOptions);

// Every identity is checked with its own valid (or the delete checks)
// before anything is sent, and every part of it fills one escaped path
// segment. A failed check returns its message and no record.
class RegistryModules {
 public:
  virtual ~RegistryModules() = default;
  // Failures before sending: "invalid value for organization", then the
  // document's: "name is required", "invalid value for name", "provider is
  // required", "invalid value for provider", "namespace is required for
  // public registry", "\"Namespace\" cannot be populated when
  // \"RegistryName\" is \"private\"", the registry-name message. A given
  // NoCode writes a deprecation line.
  virtual errors::Result<RegistryModule> Create(const context::Context& ctx, const std::string& organization,
                                                RegistryModuleCreateOptions options) = 0;
  // After the identity: "version is required", "invalid value for version"
  // (not a version text). The commit is not checked.
  virtual errors::Result<RegistryModuleVersion> CreateVersion(const context::Context& ctx,
                                                              const RegistryModuleID& moduleID,
                                                              RegistryModuleCreateVersionOptions options) = 0;
  // Posts to "registry-modules" when the repository names an OAuth token
  // (even an empty one) and no branch, else to the organization's route
  // named by the repository's OrganizationName. Failures before sending,
  // in order: "vcs repo is required"; "VCS branch is required when
  // enabling tests"; "VCS branch must be empty to enable tags";
  // "identifier is required"; "either oauth token ID or github app
  // installation ID is required"; "invalid value for organization";
  // "display identifier is required"; "invalid value for organization"
  // (the organization's route without an organization name); "'remote'
  // execution mode does not support agent pool IDs".
  virtual errors::Result<RegistryModule> CreateWithVCSConnection(
      const context::Context& ctx, RegistryModuleCreateWithVCSConnectionOptions options) = 0;
  // The older delete of every provider of a module.
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization,
                               const std::string& name) = 0;
  // These three answer a "resource not found" with the older delete of the
  // same thing and return its result.
  virtual errors::Error DeleteByName(const context::Context& ctx, const RegistryModuleID& moduleID) = 0;
  virtual errors::Error DeleteProvider(const context::Context& ctx, const RegistryModuleID& moduleID) = 0;
  virtual errors::Error DeleteVersion(const context::Context& ctx, const RegistryModuleID& moduleID,
                                      const std::string& version) = 0;
  // options may be null.
  virtual errors::Result<RegistryModuleList> List(const context::Context& ctx, const std::string& organization,
                                                  const RegistryModuleListOptions* options) = 0;
  // The private registry's commits of the module; only the organization is
  // checked.
  virtual errors::Result<CommitList> ListCommits(const context::Context& ctx, const RegistryModuleID& moduleID) = 0;
  // The bindings in the service's order ("invalid value for module ID").
  virtual errors::Result<std::vector<std::shared_ptr<TagBinding>>> ListTagBindings(const context::Context& ctx,
                                                                                  const std::string& moduleID) = 0;
  // By ID when the identity has one, else by its place in the registry.
  virtual errors::Result<RegistryModule> Read(const context::Context& ctx, const RegistryModuleID& moduleID) = 0;
  // The registry protocol's record of one version, from the registry base
  // ("public" registry: its public route); nothing is checked. A failed
  // answer is "error HTTP response: %d".
  virtual errors::Result<ZorvathRegistryModule> ReadZorvathRegistryModule(const context::Context& ctx,
                                                                          const RegistryModuleID& moduleID,
                                                                          const std::string& version) = 0;
  // The private registry's version; the version goes as the query
  // parameter "module_version".
  virtual errors::Result<RegistryModuleVersion> ReadVersion(const context::Context& ctx,
                                                            const RegistryModuleID& moduleID,
                                                            const std::string& version) = 0;
  // Always by the module's place in the registry. Failures after the
  // identity's: "VCS branch must be empty to enable tags"; the remote-mode
  // message.
  virtual errors::Result<RegistryModule> Update(const context::Context& ctx, const RegistryModuleID& moduleID,
                                                RegistryModuleUpdateOptions options) = 0;
  // Packs the directory at path and PUTs it to the version's "upload"
  // link, outside the API and without the token. "provided
  // RegistryModuleVersion does not contain an upload link" when it has
  // none; then the packer's failures, with nothing sent.
  virtual errors::Error Upload(const context::Context& ctx, const RegistryModuleVersion& version,
                               const std::string& path) = 0;
  // PUTs an archive made elsewhere to uploadURL as it is.
  virtual errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                                      retryhttp::RawBody archive) = 0;
};

std::unique_ptr<zve::RegistryModules> newRegistryModules(const Client& c);

}  // namespace zve
