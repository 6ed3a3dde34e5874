// The releases of the Pellix policy engine that the service offers its runs, kept by
// a site administrator: the Pellix member of the tool release services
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

// Resource type "pellix-versions".
struct AdminPellixVersion {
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
JSONAPI_DECLARE(AdminPellixVersion);

struct AdminPellixVersionsList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminPellixVersion>> Items = {};
};
JSONAPI_DECLARE(AdminPellixVersionsList);

// Each filter is sent as given, and left out when empty.
struct AdminPellixVersionsListOptions : zve::ListOptions {
  std::string Filter = {};
  std::string Search = {};
};
JSONAPI_DECLARE(AdminPellixVersionsListOptions);

// Version is always sent; URL and SHA are left out when empty. Every other
// member is left out when absent, Archs when empty.
struct AdminPellixVersionCreateOptions {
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
JSONAPI_DECLARE(AdminPellixVersionCreateOptions);

// Every member is left out when absent, Archs when empty.
struct AdminPellixVersionUpdateOptions {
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
JSONAPI_DECLARE(AdminPellixVersionUpdateOptions);

// The Pellix member of the tool release services.
struct AdminPellixVersionKind {
  using Record = AdminPellixVersion;
  using List = AdminPellixVersionsList;
  using ListOptions = AdminPellixVersionsListOptions;
  using CreateOptions = AdminPellixVersionCreateOptions;
  using UpdateOptions = AdminPellixVersionUpdateOptions;
  static constexpr std::string_view path = "admin/pellix-versions";
  static constexpr auto digest = &CreateOptions::SHA;
  // "invalid value for Pellix version ID"
  static const errors::Error badID;
  // "version, URL and sha is required for AdminPellixVersionCreateOptions"
  static const errors::Error emptyCreateOptions;
};

using AdminPellixVersions = AdminToolVersionService<AdminPellixVersionKind>;

std::unique_ptr<zve::AdminPellixVersions> newAdminPellixVersions(const Client& c);

}  // namespace zve
