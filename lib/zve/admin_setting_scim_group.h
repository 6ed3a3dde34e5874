// The groups that SCIM provisioning brought into the service, listed for a
// site administrator.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "scim-groups".
struct AdminSCIMGroup {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_DECLARE(AdminSCIMGroup);

struct AdminSCIMGroupList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<AdminSCIMGroup>> Items = {};
};
JSONAPI_DECLARE(AdminSCIMGroupList);

// Query is left out when empty.
struct AdminSCIMGroupListOptions : zve::ListOptions {
  std::string Query = {};
};
JSONAPI_DECLARE(AdminSCIMGroupListOptions);

class AdminSCIMGroups {
 public:
  virtual ~AdminSCIMGroups() = default;
  // options may be null. Fails before sending with "invalid value for page
  // size or number" when the page number or size is below 0.
  virtual errors::Result<AdminSCIMGroupList> List(const context::Context& ctx,
                                                  const AdminSCIMGroupListOptions* options) = 0;
};

std::unique_ptr<zve::AdminSCIMGroups> newAdminSCIMGroups(const Client& c);

}  // namespace zve
