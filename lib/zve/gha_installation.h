// GitHub App installations the service knows, and the GHAInstallations
// service, which lists and reads them. Every field of an installation is
// optional: absent when the service does not send it.
//
// Example:
//   auto list = client->GHAInstallations->List(ctx, nullptr);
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

// Resource type "github-app-installations".
struct GHAInstallation {
  std::optional<std::string> ID = {};
  std::optional<std::string> IconURL = {};
  std::optional<int> InstallationID = {};
  std::optional<std::string> InstallationType = {};
  std::optional<std::string> InstallationURL = {};
  std::optional<std::string> Name = {};
};
JSONAPI_DECLARE(GHAInstallation);

struct GHAInstallationList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<GHAInstallation>> Items = {};
};
JSONAPI_DECLARE(GHAInstallationList);

struct GHAInstallationListOptions : zve::ListOptions {};
JSONAPI_DECLARE(GHAInstallationListOptions);

class GHAInstallations {
 public:
  virtual ~GHAInstallations() = default;
  // options may be null; nothing is checked.
  virtual errors::Result<GHAInstallationList> List(const context::Context& ctx,
                                                   const GHAInstallationListOptions* options) = 0;
  // "invalid value for GitHub App installation ID" unless the ID is an
  // identifier; the path's "installation" is singular.
  virtual errors::Result<GHAInstallation> Read(const context::Context& ctx, const std::string& installationID) = 0;
};

std::unique_ptr<zve::GHAInstallations> newGHAInstallations(const Client& c);

}  // namespace zve
