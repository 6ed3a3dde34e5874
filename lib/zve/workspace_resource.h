// The resources a workspace's current state holds, and the
// WorkspaceResources service, which lists them.
//
// Example:
//   zve::WorkspaceResourceListOptions o{{.PageSize = 100}};
//   auto page = client->WorkspaceResources->List(ctx, "ws-1", &o);
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "resources". The two times are the service's own text,
// not parsed.
struct WorkspaceResource {
  std::string ID = {};
  std::string Address = {};
  std::string Name = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  std::string Module = {};
  std::string Provider = {};
  std::string ProviderType = {};
  std::string ModifiedByStateVersionID = {};
  std::optional<std::string> NameIndex = {};
};
JSONAPI_DECLARE(WorkspaceResource);

struct WorkspaceResourcesList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<WorkspaceResource>> Items = {};
};
JSONAPI_DECLARE(WorkspaceResourcesList);

struct WorkspaceResourceListOptions : zve::ListOptions {};
JSONAPI_DECLARE(WorkspaceResourceListOptions);

class WorkspaceResources {
 public:
  virtual ~WorkspaceResources() = default;
  // options may be null. A bad ID: "invalid value for workspace ID".
  virtual errors::Result<WorkspaceResourcesList> List(const context::Context& ctx, const std::string& workspaceID,
                                                      const WorkspaceResourceListOptions* options) = 0;
};

std::unique_ptr<zve::WorkspaceResources> newWorkspaceResources(const Client& c);

}  // namespace zve
