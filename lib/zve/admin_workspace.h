// Site administration of workspaces: any workspace of the service, listed
// across organizations, read and deleted by its ID.
//
// Example:
//   zve::AdminWorkspaceListOptions o{.Filter = "errored", .Sort = "-current-run.created-at"};
//   auto page = client->Admin.Workspaces->List(ctx, &o);
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/run.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Where a workspace's configuration comes from, as the administration sees it.
struct AdminVCSRepo {
  std::string Identifier = {};
};
JSONAPI_DECLARE(AdminVCSRepo);

// Resource type "workspaces".
struct AdminWorkspace {
  std::string ID = {};
  std::string Name = {};
  bool Locked = false;
  std::shared_ptr<AdminVCSRepo> VCSRepo = {};
  std::shared_ptr<zve::Organization> Organization = {};
  std::shared_ptr<Run> CurrentRun = {};
};
JSONAPI_DECLARE(AdminWorkspace);

struct AdminWorkspaceList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminWorkspace>> Items = {};
};
JSONAPI_DECLARE(AdminWorkspaceList);

// A related resource to include in an answer, passed through as given.
struct AdminWorkspaceIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AdminWorkspaceIncludeOpt);

// Filter is the status of the workspaces' current runs; Sort a sort key
// of the service. Each is sent as given, and left out when empty.
struct AdminWorkspaceListOptions : zve::ListOptions {
  std::string Query = {};
  std::vector<AdminWorkspaceIncludeOpt> Include = {};
  std::string Filter = {};
  std::string Sort = {};
};
JSONAPI_DECLARE(AdminWorkspaceListOptions);

// The workspace ID must pass validStringID, else "invalid value for
// workspace"; nothing is sent then.
class AdminWorkspaces {
 public:
  virtual ~AdminWorkspaces() = default;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& workspaceID) = 0;
  // options may be null.
  virtual errors::Result<AdminWorkspaceList> List(const context::Context& ctx,
                                                  const AdminWorkspaceListOptions* options) = 0;
  virtual errors::Result<AdminWorkspace> Read(const context::Context& ctx, const std::string& workspaceID) = 0;
};

std::unique_ptr<zve::AdminWorkspaces> newAdminWorkspaces(const Client& c);

}  // namespace zve
