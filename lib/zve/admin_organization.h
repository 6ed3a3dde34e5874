// Site administration of organizations: any organization of the service,
// read, changed and deleted by its name, with the organizations allowed to
// use its private modules (its module consumers).
//
// Example:
//   zve::AdminOrganizationListOptions o{.Query = "acme", .Include = {"owners"}};
//   auto page = client->Admin.Organizations->List(ctx, &o);
//   auto err = client->Admin.Organizations->UpdateModuleConsumers(ctx, "acme", {"acme-labs"});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "lib/zve/user.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "organizations"; the organization's name is its identifier.
struct AdminOrganization {
  std::string Name = {};
  bool AccessBetaTools = false;
  std::string ExternalID = {};
  std::optional<bool> GlobalModuleSharing = {};
  std::optional<bool> GlobalProviderSharing = {};
  bool IsDisabled = false;
  std::string NotificationEmail = {};
  bool SsoEnabled = false;
  std::string ZorvathBuildWorkerApplyTimeout = {};
  std::string ZorvathBuildWorkerPlanTimeout = {};
  std::string ApplyTimeout = {};
  std::string PlanTimeout = {};
  bool ZorvathWorkerSudoEnabled = false;
  std::optional<int> WorkspaceLimit = {};
  std::vector<std::shared_ptr<User>> Owners = {};
};
JSONAPI_DECLARE(AdminOrganization);

// An organization named only by its name, as the module-consumer update
// sends it.
struct AdminOrganizationID {
  std::string ID = {};
};
JSONAPI_DECLARE(AdminOrganizationID);

struct AdminOrganizationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminOrganization>> Items = {};
};
JSONAPI_DECLARE(AdminOrganizationList);

// A related resource to include in an answer, passed through as given.
struct AdminOrgIncludeOpt : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(AdminOrgIncludeOpt);

struct AdminOrganizationListOptions : zve::ListOptions {
  std::string Query = {};
  std::vector<AdminOrgIncludeOpt> Include = {};
};
JSONAPI_DECLARE(AdminOrganizationListOptions);

struct AdminOrganizationListModuleConsumersOptions : zve::ListOptions {};
JSONAPI_DECLARE(AdminOrganizationListModuleConsumersOptions);

// A document without a resource type; every attribute is left out when
// absent. The sudo flag is a plain flag sent only when true, so this
// document can switch it on but never off.
struct AdminOrganizationUpdateOptions {
  std::optional<bool> AccessBetaTools = {};
  std::optional<bool> GlobalModuleSharing = {};
  std::optional<bool> GlobalProviderSharing = {};
  std::optional<bool> IsDisabled = {};
  std::optional<std::string> ZorvathBuildWorkerApplyTimeout = {};
  std::optional<std::string> ZorvathBuildWorkerPlanTimeout = {};
  std::optional<std::string> ApplyTimeout = {};
  std::optional<std::string> PlanTimeout = {};
  bool ZorvathWorkerSudoEnabled = false;
  std::optional<int> WorkspaceLimit = {};
};
JSONAPI_DECLARE(AdminOrganizationUpdateOptions);

// Every organization argument, the consumer names included, must pass
// validStringID, else "invalid value for organization"; nothing is sent then.
class AdminOrganizations {
 public:
  virtual ~AdminOrganizations() = default;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& organization) = 0;
  // options may be null.
  virtual errors::Result<AdminOrganizationList> List(const context::Context& ctx,
                                                     const AdminOrganizationListOptions* options) = 0;
  // The organizations that may use organization's private modules; options
  // may be null.
  virtual errors::Result<AdminOrganizationList> ListModuleConsumers(
      const context::Context& ctx, const std::string& organization,
      const AdminOrganizationListModuleConsumersOptions* options) = 0;
  virtual errors::Result<AdminOrganization> Read(const context::Context& ctx, const std::string& organization) = 0;
  virtual errors::Result<AdminOrganization> Update(const context::Context& ctx, const std::string& organization,
                                                   const AdminOrganizationUpdateOptions& options) = 0;
  // Replaces the module consumers by these organizations, in this order; an
  // empty list removes them all. The answer is not read.
  virtual errors::Error UpdateModuleConsumers(const context::Context& ctx, const std::string& organization,
                                              const std::vector<std::string>& consumerOrganizations) = 0;
};

std::unique_ptr<zve::AdminOrganizations> newAdminOrganizations(const Client& c);

}  // namespace zve
