// The releases of the engine that the service offers its runs, kept by
// a site administrator: the Zorvath member of the tool release services
// (admin_tool_version.h).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/admin_tool_version.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

// Resource type "zorvath-versions".
struct AdminZorvathVersion {
  std::string ID = {};
  std::string Version = {};
  std::string URL = {};
  std::string Sha = {};
  bool Deprecated = false;
  std::optional<std::string> DeprecatedReason = {};
  bool Official = false;
  bool Enabled = false;
  bool Beta = false;
  int Usage = 0;
  moment::Time CreatedAt = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminZorvathVersion);

struct AdminZorvathVersionsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminZorvathVersion>> Items = {};
};
JSONAPI_DECLARE(AdminZorvathVersionsList);

// Each filter is sent as given, and left out when empty.
struct AdminZorvathVersionsListOptions : zve::ListOptions {
  std::string Filter = {};
  std::string Search = {};
};
JSONAPI_DECLARE(AdminZorvathVersionsListOptions);

// Version, URL and Sha are optional texts: Version is sent as null when
// absent, URL and Sha are left out then. Every other
// member is left out when absent, Archs when empty.
struct AdminZorvathVersionCreateOptions {
  std::string Type = {};
  std::optional<std::string> Version = {};
  std::optional<std::string> URL = {};
  std::optional<std::string> Sha = {};
  std::optional<bool> Official = {};
  std::optional<bool> Deprecated = {};
  std::optional<std::string> DeprecatedReason = {};
  std::optional<bool> Enabled = {};
  std::optional<bool> Beta = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminZorvathVersionCreateOptions);

// Every member is left out when absent, Archs when empty.
struct AdminZorvathVersionUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Version = {};
  std::optional<std::string> URL = {};
  std::optional<std::string> Sha = {};
  std::optional<bool> Official = {};
  std::optional<bool> Deprecated = {};
  std::optional<std::string> DeprecatedReason = {};
  std::optional<bool> Enabled = {};
  std::optional<bool> Beta = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminZorvathVersionUpdateOptions);

// The Zorvath member of the tool release services.
struct AdminZorvathVersionKind {
  using Record = AdminZorvathVersion;
  using List = AdminZorvathVersionsList;
  using ListOptions = AdminZorvathVersionsListOptions;
  using CreateOptions = AdminZorvathVersionCreateOptions;
  using UpdateOptions = AdminZorvathVersionUpdateOptions;
  static constexpr std::string_view path = "admin/zorvath-versions";
  static constexpr auto digest = &CreateOptions::Sha;
  // "invalid value for zorvath version ID"
  static const errors::Error badID;
  // "version, URL and sha is required for AdminZorvathVersionCreateOptions"
  static const errors::Error emptyCreateOptions;
};

using AdminZorvathVersions = AdminToolVersionService<AdminZorvathVersionKind>;

std::unique_ptr<zve::AdminZorvathVersions> newAdminZorvathVersions(const Client& c);

}  // namespace zve
