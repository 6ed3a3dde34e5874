// The configuration versions of workspaces: the uploaded configuration
// archives on which workspace runs are based, with their service.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/stackrecords.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Where a configuration version came from, as the service names it.
struct ConfigurationSource : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ConfigurationSource);

// The status text as the service sends it.
struct ConfigurationStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ConfigurationStatus);

// A related resource to include in an answer.
struct ConfigVerIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(ConfigVerIncludeOpt);

struct CVStatusTimestamps {
  moment::Time ArchivedAt = {};
  moment::Time FetchingAt = {};
  moment::Time FinishedAt = {};
  moment::Time QueuedAt = {};
  moment::Time StartedAt = {};
};
JSONAPI_DECLARE(CVStatusTimestamps);

// Resource type "configuration-versions"; also the target of the
// "configuration-version" relations of runs and test runs.
struct ConfigurationVersion {
  std::string ID = {};
  bool AutoQueueRuns = false;
  std::string Error = {};
  std::string ErrorMessage = {};
  ConfigurationSource Source = {};
  bool Speculative = false;
  bool Provisional = false;
  ConfigurationStatus Status = {};
  std::shared_ptr<CVStatusTimestamps> StatusTimestamps = {};
  std::string UploadURL = {};
  std::shared_ptr<zve::IngressAttributes> IngressAttributes = {};
};
JSONAPI_DECLARE(ConfigurationVersion);

struct ConfigurationVersionList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<ConfigurationVersion>> Items = {};
};
JSONAPI_DECLARE(ConfigurationVersionList);

struct ConfigurationVersionListOptions : zve::ListOptions {
  std::vector<ConfigVerIncludeOpt> Include = {};
};
JSONAPI_DECLARE(ConfigurationVersionListOptions);

struct ConfigurationVersionReadOptions {
  std::vector<ConfigVerIncludeOpt> Include = {};
};
JSONAPI_DECLARE(ConfigurationVersionReadOptions);

// The create document; Type is the identifier slot and stays empty.
struct ConfigurationVersionCreateOptions {
  std::string Type = {};
  std::optional<bool> AutoQueueRuns = {};
  std::optional<bool> Speculative = {};
  std::optional<bool> Provisional = {};
};
JSONAPI_DECLARE(ConfigurationVersionCreateOptions);

// Every operation checks its identifier before sending: "invalid value for
// workspace ID" or "invalid value for configuration version ID".
class ConfigurationVersions {
 public:
  virtual ~ConfigurationVersions() = default;
  virtual errors::Result<ConfigurationVersionList> List(const context::Context& ctx, const std::string& workspaceID,
                                                        const ConfigurationVersionListOptions* options) = 0;
  virtual errors::Result<ConfigurationVersion> Create(const context::Context& ctx, const std::string& workspaceID,
                                                      ConfigurationVersionCreateOptions options) = 0;
  // The configuration version of a registry module's test run; the
  // identity's own check (RegistryModuleID::valid) comes first.
  virtual errors::Result<ConfigurationVersion> CreateForRegistryModule(const context::Context& ctx,
                                                                       const RegistryModuleID& moduleID) = 0;
  virtual errors::Result<ConfigurationVersion> Read(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Result<ConfigurationVersion> ReadWithOptions(const context::Context& ctx, const std::string& id,
                                                               const ConfigurationVersionReadOptions* options) = 0;
  // Packs the directory at path and PUTs the archive to the upload URL;
  // a packing failure comes back unchanged and nothing is sent.
  virtual errors::Error Upload(const context::Context& ctx, const std::string& uploadURL,
                               const std::string& path) = 0;
  // PUTs an archive made elsewhere to the upload URL as it is.
  virtual errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                                      retryhttp::RawBody archive) = 0;
  virtual errors::Error Archive(const context::Context& ctx, const std::string& id) = 0;
  // The archive's bytes as the service sent them.
  virtual errors::Result<std::string> Download(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error SoftDeleteBackingData(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error RestoreBackingData(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Error PermanentlyDeleteBackingData(const context::Context& ctx, const std::string& id) = 0;
};

std::unique_ptr<zve::ConfigurationVersions> newConfigurationVersions(const Client& c);

}  // namespace zve
