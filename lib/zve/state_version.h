// The stored states of workspaces: the state version record with its
// nested records, its list, the options and documents the state version
// service sends, and the state version and state version output services.
//
// Example (a new state, then the current one back):
//   zve::StateVersionUploadOptions o;
//   o.MD5 = md5Hex;  o.Serial = 7;  o.RawState = stateBytes;  o.RawJSONState = jsonBytes;
//   auto sv = client->StateVersions->Upload(ctx, "ws-1", o);   // o's bytes are read, not copied
//   if (!sv.ok()) return sv.error();
//   auto current = client->StateVersions->ReadCurrent(ctx, "ws-1");
//   if (current.ok() && !current->DownloadURL.empty()) {
//     auto state = client->StateVersions->Download(ctx, current->DownloadURL);
//   }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/hyok_encrypted_data_key.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "lib/zve/state_version_output.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

// The status of a state version as the service sends it.
struct StateVersionStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(StateVersionStatus);

// A related resource to include in an answer, passed through as given.
struct StateVersionIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(StateVersionIncludeOpt);

struct StateVersionModuleRoot {
  int NullResource = 0;
  int ZorvathRemoteState = 0;
};
JSONAPI_DECLARE(StateVersionModuleRoot);

struct StateVersionModules {
  StateVersionModuleRoot Root = {};
};
JSONAPI_DECLARE(StateVersionModules);

// Plain JSON keys and no codec annotations: inside an answer's attributes
// the codec leaves both members unset.
struct ProviderData {
  int NullResource = 0;
  int ZorvathRemoteState = 0;
};
JSONAPI_DECLARE(ProviderData);

// The attribute key is "provider[map]string", as it stands.
struct StateVersionProviders {
  ProviderData Data = {};
};
JSONAPI_DECLARE(StateVersionProviders);

struct StateVersionResources {
  std::string Name = {};
  int Count = 0;
  std::string Type = {};
  std::string Module = {};
  std::string Provider = {};
};
JSONAPI_DECLARE(StateVersionResources);

// Resource type "state-versions". An empty DownloadURL: no state to download.
struct StateVersion {
  std::string ID = {};
  moment::Time CreatedAt = {};
  std::string DownloadURL = {};
  std::string UploadURL = {};
  StateVersionStatus Status = {};
  std::string JSONUploadURL = {};
  std::string JSONDownloadURL = {};
  int64_t Serial = 0;
  int64_t Size = 0;
  std::string VCSCommitSHA = {};
  std::string VCSCommitURL = {};
  std::optional<uint32_t> BillableRUMCount = {};
  std::optional<std::string> EncryptedStateDownloadURL = {};
  std::optional<std::string> SanitizedStateUploadURL = {};
  std::optional<std::string> SanitizedStateDownloadURL = {};
  bool ResourcesProcessed = false;
  int StateVersion = 0;  // the state file's format version
  std::string ZorvathVersion = {};
  std::shared_ptr<StateVersionModules> Modules = {};
  std::shared_ptr<StateVersionProviders> Providers = {};
  std::vector<std::shared_ptr<StateVersionResources>> Resources = {};
  std::shared_ptr<zve::Run> Run = {};
  std::vector<std::shared_ptr<StateVersionOutput>> Outputs = {};
  std::shared_ptr<zve::HYOKEncryptedDataKey> HYOKEncryptedDataKey = {};
};
JSONAPI_DECLARE(StateVersion);

struct StateVersionList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<zve::StateVersion>> Items = {};
};
JSONAPI_DECLARE(StateVersionList);

// Organization and Workspace are required by List.
struct StateVersionListOptions : zve::ListOptions {
  std::string Organization = {};
  std::string Workspace = {};
};
JSONAPI_DECLARE(StateVersionListOptions);

struct StateVersionReadOptions {
  std::vector<StateVersionIncludeOpt> Include = {};
};
JSONAPI_DECLARE(StateVersionReadOptions);

struct StateVersionCurrentOptions {
  std::vector<StateVersionIncludeOpt> Include = {};
};
JSONAPI_DECLARE(StateVersionCurrentOptions);

// MD5 and Serial are sent even when absent (and checked by Create).
struct StateVersionCreateOptions {
  std::string Type = {};
  std::optional<std::string> Lineage = {};
  std::optional<std::string> MD5 = {};
  std::optional<int64_t> Serial = {};
  std::optional<std::string> State = {};
  std::optional<bool> Force = {};
  std::shared_ptr<zve::Run> Run = {};
  std::optional<std::string> JSONState = {};
  std::optional<std::string> JSONStateOutputs = {};
};
JSONAPI_DECLARE(StateVersionCreateOptions);

// The create document plus the state file and its JSON form, which never
// go into a document: Upload PUTs them to the upload URLs. The bytes are
// only read, never copied.
struct StateVersionUploadOptions : StateVersionCreateOptions {
  std::optional<std::string> RawState = {};
  std::optional<std::string> RawJSONState = {};
};

class Client;

// Identifiers are checked first: "invalid value for workspace ID", "invalid
// value for state version ID".
class StateVersions {
 public:
  virtual ~StateVersions() = default;
  // Failures before sending, after the workspace ID: "MD5 is required" (MD5
  // absent or empty); "serial is required".
  virtual errors::Result<StateVersion> Create(const context::Context& ctx, const std::string& workspaceID,
                                              const StateVersionCreateOptions& options) = 0;
  // The body of a GET of url (resolved against the API base when relative;
  // http and https only) with Accept "application/json". The API token goes
  // only to the API's own scheme, host and port: a URL elsewhere gets the
  // request without it.
  virtual errors::Result<std::string> Download(const context::Context& ctx, const std::string& url) = 0;
  // Failures before sending: "StateVersionListOptions is required" (null
  // options); "organization is required"; "workspace is required".
  virtual errors::Result<StateVersionList> List(const context::Context& ctx,
                                                const StateVersionListOptions* options) = 0;
  // options may be null.
  virtual errors::Result<StateVersionOutputsList> ListOutputs(const context::Context& ctx,
                                                             const std::string& stateVersionID,
                                                             const StateVersionOutputsListOptions* options) = 0;
  virtual errors::Error PermanentlyDeleteBackingData(const context::Context& ctx,
                                                     const std::string& stateVersionID) = 0;
  virtual errors::Result<StateVersion> Read(const context::Context& ctx, const std::string& stateVersionID) = 0;
  // The workspace's current state version.
  virtual errors::Result<StateVersion> ReadCurrent(const context::Context& ctx, const std::string& workspaceID) = 0;
  // options may be null.
  virtual errors::Result<StateVersion> ReadCurrentWithOptions(const context::Context& ctx,
                                                              const std::string& workspaceID,
                                                              const StateVersionCurrentOptions* options) = 0;
  // options may be null.
  virtual errors::Result<StateVersion> ReadWithOptions(const context::Context& ctx, const std::string& stateVersionID,
                                                       const StateVersionReadOptions* options) = 0;
  virtual errors::Error RestoreBackingData(const context::Context& ctx, const std::string& stateVersionID) = 0;
  virtual errors::Error SoftDeleteBackingData(const context::Context& ctx, const std::string& stateVersionID) = 0;
  // Creates the state version, PUTs RawState (and RawJSONState when given)
  // to the upload URLs of its answer at the same time, and reads it again
  // once both PUTs have ended. Failures before sending: Create's MD5 and
  // serial checks; "when uploading state, the State and JSONState strings
  // must be omitted from options"; "RawState is required".
  virtual errors::Result<StateVersion> Upload(const context::Context& ctx, const std::string& workspaceID,
                                              const StateVersionUploadOptions& options) = 0;
  // PUTs state to uploadURL. Failure before sending: "sanitized state upload
  // URL is missing" (uploadURL absent).
  virtual errors::Error UploadSanitizedState(const context::Context& ctx, const std::optional<std::string>& uploadURL,
                                             std::string_view state) = 0;
};

std::unique_ptr<zve::StateVersions> newStateVersions(const Client& c);

}  // namespace zve
