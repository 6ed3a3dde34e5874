// The releases of the OPA policy engine that the service offers its runs, kept by
// a site administrator: the OPA member of the tool release services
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

// Resource type "opa-versions".
struct AdminOPAVersion {
  std::string ID = {};
  std::string Version = {};
  std::string URL = {};
  std::string SHA = {};
  bool Deprecated = false;
  std::optional<std::string> DeprecatedReason = {};
  bool Official = false;
  bool Enabled = false;
  bool Beta = false;
  int Usage = 0;
  moment::Time CreatedAt = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminOPAVersion);

struct AdminOPAVersionsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminOPAVersion>> Items = {};
};
JSONAPI_DECLARE(AdminOPAVersionsList);

// Each filter is sent as given, and left out when empty.
struct AdminOPAVersionsListOptions : zve::ListOptions {
  std::string Filter = {};
  std::string Search = {};
};
JSONAPI_DECLARE(AdminOPAVersionsListOptions);

// Version is always sent; URL and SHA are left out when empty. Every other
// member is left out when absent, Archs when empty.
struct AdminOPAVersionCreateOptions {
  std::string Type = {};
  std::string Version = {};
  std::string URL = {};
  std::string SHA = {};
  std::optional<bool> Official = {};
  std::optional<bool> Deprecated = {};
  std::optional<std::string> DeprecatedReason = {};
  std::optional<bool> Enabled = {};
  std::optional<bool> Beta = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminOPAVersionCreateOptions);

// Every member is left out when absent, Archs when empty.
struct AdminOPAVersionUpdateOptions {
  std::string Type = {};
  std::optional<std::string> Version = {};
  std::optional<std::string> URL = {};
  std::optional<std::string> SHA = {};
  std::optional<bool> Official = {};
  std::optional<bool> Deprecated = {};
  std::optional<std::string> DeprecatedReason = {};
  std::optional<bool> Enabled = {};
  std::optional<bool> Beta = {};
  std::vector<ToolVersionArchitecture> Archs = {};
};
JSONAPI_DECLARE(AdminOPAVersionUpdateOptions);

// The OPA member of the tool release services.
struct AdminOPAVersionKind {
  using Record = AdminOPAVersion;
  using List = AdminOPAVersionsList;
  using ListOptions = AdminOPAVersionsListOptions;
  using CreateOptions = AdminOPAVersionCreateOptions;
  using UpdateOptions = AdminOPAVersionUpdateOptions;
  static constexpr std::string_view path = "admin/opa-versions";
  static constexpr auto digest = &CreateOptions::SHA;
  // "invalid value for OPA version ID"
  static const errors::Error badID;
  // "version, URL and sha is required for AdminOPAVersionCreateOptions"
  static const errors::Error emptyCreateOptions;
};

using AdminOPAVersions = AdminToolVersionService<AdminOPAVersionKind>;

std::unique_ptr<zve::AdminOPAVersions> newAdminOPAVersions(const Client& c);

}  // namespace zve
