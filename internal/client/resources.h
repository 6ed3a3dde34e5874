// What ZVEClient reads of the API client's project, workspace, variable and
// state-version services, behind one narrow seam.
//
// newResourceServices reads projects and current state versions through the
// API client's one request builder; workspaces and variables have no
// service in the API client yet, so their reads fail with
// errResourceUnavailable until they do.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/records.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {
class Client;
struct Workspace;
struct Variable;
}  // namespace zve

namespace client {

// Resource type "organizations": its name is its identifier.
struct organizationRecord {
  std::string Name = {};
};
JSONAPI_RECORD(organizationRecord, "client.organizationRecord", JSONAPI_FIELD(Name, .jsonapi = "primary,organizations"));

// Resource type "projects", with the organization relation.
struct projectRecord {
  std::string ID = {};
  std::string Name = {};
  std::shared_ptr<organizationRecord> Organization = {};
};
JSONAPI_RECORD(projectRecord, "client.projectRecord", JSONAPI_FIELD(ID, .jsonapi = "primary,projects"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
               JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

struct projectList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<projectRecord>> Items = {};
};
JSONAPI_RECORD(projectList, "client.projectList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

using zve::ListOptions;  // named as the codec names embedded paging

// "filter[names]" and the page number; the page size is left out.
struct projectListOptions : zve::ListOptions {
  std::string Name = {};
};
JSONAPI_RECORD(projectListOptions, "client.projectListOptions", JSONAPI_BASE(ListOptions),
               JSONAPI_FIELD(Name, .url = "filter[names],omitempty"));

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
  // List of Projects for the organization: page pageNumber, name filter.
  virtual errors::Result<projectList> ListProjects(const context::Context& ctx, const std::string& organization,
                                                   int pageNumber, const std::string& name) = 0;
  // Read of Projects.
  virtual errors::Result<projectRecord> ReadProject(const context::Context& ctx, const std::string& projectID) = 0;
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

// "the API client has no workspaces service": what the reads without a
// service fail with.
const errors::Error& errResourceUnavailable();

// Reads through api; never null.
std::shared_ptr<resourceServices> newResourceServices(std::shared_ptr<const zve::Client> api);

}  // namespace client
