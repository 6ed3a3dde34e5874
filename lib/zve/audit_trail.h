// An organization's audit events: plain JSON records from an endpoint
// outside the JSON:API, and the AuditTrails service.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

struct AuditTrailPagination {
  int CurrentPage = 0;
  int PreviousPage = 0;
  int NextPage = 0;
  int TotalPages = 0;
  int TotalCount = 0;
};
JSONAPI_DECLARE(AuditTrailPagination);

struct AuditTrailAuth {
  std::string AccessorID = {};
  std::string Description = {};
  std::string Type = {};
  // Absent (null) when nobody acted on the accessor's behalf.
  std::optional<std::string> ImpersonatorID = {};
  std::string OrganizationID = {};
};
JSONAPI_DECLARE(AuditTrailAuth);

struct AuditTrailRequest {
  std::string ID = {};
};
JSONAPI_DECLARE(AuditTrailRequest);

struct AuditTrailResource {
  std::string ID = {};
  std::string Type = {};
  std::string Action = {};
  std::map<std::string, json::Value> Meta = {};
};
JSONAPI_DECLARE(AuditTrailResource);

struct AuditTrail {
  std::string ID = {};
  std::string Version = {};
  std::string Type = {};
  moment::Time Timestamp = {};
  AuditTrailAuth Auth = {};
  AuditTrailRequest Request = {};
  AuditTrailResource Resource = {};
};
JSONAPI_DECLARE(AuditTrail);

struct AuditTrailList {
  std::shared_ptr<zve::AuditTrailPagination> AuditTrailPagination = {};
  std::vector<std::shared_ptr<AuditTrail>> Items = {};
};
JSONAPI_DECLARE(AuditTrailList);

struct AuditTrailListOptions {
  // Events from this time on, sent in RFC 3339 to the second; left out
  // when zero.
  moment::Time Since = {};
  // The page options; none when null.
  std::shared_ptr<zve::ListOptions> ListOptions = {};
};
JSONAPI_DECLARE(AuditTrailListOptions);

class AuditTrails {
 public:
  virtual ~AuditTrails() = default;
  // GET "/api/v2/organization/audit-trail" on the client's host, whatever
  // the base path, with only "User-Agent: go-zve", the bearer token and
  // "Content-Type: application/json"; options may be null. Error statuses
  // are mapped as for every service; the answer is plain JSON. The
  // response-header hook of ctx is not called.
  virtual errors::Result<AuditTrailList> List(const context::Context& ctx, const AuditTrailListOptions* options) = 0;
};

std::unique_ptr<zve::AuditTrails> newAuditTrails(const Client& c);

}  // namespace zve
