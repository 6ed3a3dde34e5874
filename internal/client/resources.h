// What ZVEClient reads of the API client's workspace, variable and
// state-version services, behind one narrow seam.
//
// newResourceServices reads workspaces through the API client's Workspaces
// and current state versions through its one request builder; variables
// have no service in the API client yet, so their reads fail with
// errResourceUnavailable until they do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/response.h"
#include "lib/zve/variable.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {
class Client;
struct Workspace;
}  // namespace zve

namespace client {

// Resource type "state-versions": only the download address is read.
struct stateVersionRecord {
  std::string ID = {};
  std::string DownloadURL = {};
};
JSONAPI_RECORD(stateVersionRecord, "client.stateVersionRecord", JSONAPI_FIELD(ID, .jsonapi = "primary,state-versions"),
               JSONAPI_FIELD(DownloadURL, .jsonapi = "attr,hosted-state-download-url"));

struct variablePage {
  std::shared_ptr<zve::Pagination> Pagination;
  std::vector<std::shared_ptr<zve::Variable>> Items;
};

class resourceServices {
 public:
  virtual ~resourceServices() = default;
  // ReadByIDWithOptions of Workspaces with include "current_run".
  virtual errors::Result<std::shared_ptr<zve::Workspace>> ReadWorkspaceWithCurrentRun(
      const context::Context& ctx, const std::string& workspaceID) = 0;
  // List of Variables for the workspace: page pageNumber, no page size.
  virtual errors::Result<variablePage> ListVariables(const context::Context& ctx, const std::string& workspaceID,
                                                     int pageNumber) = 0;
  // ReadCurrent of StateVersions.
  virtual errors::Result<stateVersionRecord> ReadCurrentStateVersion(const context::Context& ctx,
                                                                     const std::string& workspaceID) = 0;
};

// "the API client has no variables service": what the reads without a
// service fail with.
const errors::Error& errResourceUnavailable();

// Reads through api; never null.
std::shared_ptr<resourceServices> newResourceServices(std::shared_ptr<const zve::Client> api);

}  // namespace client
