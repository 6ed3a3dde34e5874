// The site administration group: the services a site administrator uses to
// manage every organization, workspace, run and user of the service, the
// tool releases it offers its runs and its service-wide settings. All their
// paths lie under "admin/" of the API base. The client's Admin field holds
// the group; each service is declared in its own header (admin_*.h), which
// a caller includes to use it. Nothing in the program itself calls them.
//
// Example:
//   auto orgs = client->Admin.Organizations->List(ctx, nullptr);
//   auto scim = client->Admin.Settings->SCIM->Read(ctx);
#pragma once

#include <memory>

namespace zve {

class AdminOrganizations;
class AdminRuns;
class AdminUsers;
class AdminWorkspaces;
template <class Kind>
class AdminToolVersionService;
struct AdminOPAVersionKind;
struct AdminPellixVersionKind;
struct AdminZorvathVersionKind;
using AdminOPAVersions = AdminToolVersionService<AdminOPAVersionKind>;
using AdminPellixVersions = AdminToolVersionService<AdminPellixVersionKind>;
using AdminZorvathVersions = AdminToolVersionService<AdminZorvathVersionKind>;
struct AdminSettings;  // admin_setting.h

struct Admin {
  std::unique_ptr<zve::AdminOrganizations> Organizations;
  std::unique_ptr<zve::AdminWorkspaces> Workspaces;
  std::unique_ptr<zve::AdminRuns> Runs;
  std::unique_ptr<zve::AdminZorvathVersions> ZorvathVersions;
  std::unique_ptr<zve::AdminOPAVersions> OPAVersions;
  std::unique_ptr<zve::AdminPellixVersions> PellixVersions;
  std::unique_ptr<zve::AdminUsers> Users;
  std::unique_ptr<zve::AdminSettings> Settings;
};

}  // namespace zve
