// An organization's audit settings (audit trails and QCP audit log
// streaming) and the OrganizationAuditConfigurations service.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/organization.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

struct OrganizationAuditConfigAuditTrails {
  bool Enabled = false;
};
JSONAPI_DECLARE(OrganizationAuditConfigAuditTrails);

struct OrganizationAuditConfigAuditStreaming {
  bool Enabled = false;
  // The QCP organization that receives the stream.
  std::string OrganizationID = {};
  bool UseDefaultOrganization = false;
};
JSONAPI_DECLARE(OrganizationAuditConfigAuditStreaming);

struct OrganizationAuditConfigPermissions {
  bool CanEnableQCPAuditLogStreaming = false;
  bool CanSetQCPAuditLogStreamingOrganization = false;
  bool CanUseDefaultAuditLogStreamingOrganization = false;
};
JSONAPI_DECLARE(OrganizationAuditConfigPermissions);

struct OrganizationAuditConfigTimestamps {
  std::optional<moment::Time> AuditTrailsDisabledAt = {};
  std::optional<moment::Time> AuditTrailsEnabledAt = {};
  std::optional<moment::Time> AuditTrailsLastFailure = {};
  std::optional<moment::Time> AuditTrailsLastSuccess = {};
  std::optional<moment::Time> QCPAuditLogStreamingDisabledAt = {};
  std::optional<moment::Time> QCPAuditLogStreamingEnabledAt = {};
  std::optional<moment::Time> QCPAuditLogStreamingLastFailure = {};
  std::optional<moment::Time> QCPAuditLogStreamingLastSuccess = {};
};
JSONAPI_DECLARE(OrganizationAuditConfigTimestamps);

// Resource type "audit-configurations".
struct OrganizationAuditConfiguration {
  std::optional<OrganizationAuditConfigAuditTrails> AuditTrails = {};
  std::optional<OrganizationAuditConfigAuditStreaming> QCPAuditLogStreaming = {};
  std::string ID = {};
  std::optional<OrganizationAuditConfigPermissions> Permissions = {};
  std::optional<OrganizationAuditConfigTimestamps> Timestamps = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<zve::Organization> Organization = {};
};
JSONAPI_DECLARE(OrganizationAuditConfiguration);

// The update document; it names no resource type.
struct OrganizationAuditConfigurationOptions {
  std::string Type = {};
  std::optional<OrganizationAuditConfigAuditTrails> AuditTrails = {};
  std::optional<OrganizationAuditConfigAuditStreaming> QCPAuditLogStreaming = {};
};
JSONAPI_DECLARE(OrganizationAuditConfigurationOptions);

// Plain JSON: the answer of a test of the settings.
struct OrganizationAuditConfigurationTest {
  std::optional<std::string> RequestID = {};
};
JSONAPI_DECLARE(OrganizationAuditConfigurationTest);

class OrganizationAuditConfigurations {
 public:
  virtual ~OrganizationAuditConfigurations() = default;
  // Every operation first refuses a bad organization name: "invalid value
  // for organization".
  virtual errors::Result<OrganizationAuditConfiguration> Read(const context::Context& ctx,
                                                              const std::string& organization) = 0;
  // POST "organizations/%s/audit-configuration/test" without a body; the
  // answer is plain JSON, a status outside 200 to 399 is "error HTTP
  // response: %d".
  virtual errors::Result<OrganizationAuditConfigurationTest> Test(const context::Context& ctx,
                                                                  const std::string& organization) = 0;
  virtual errors::Result<OrganizationAuditConfiguration> Update(const context::Context& ctx,
                                                                const std::string& organization,
                                                                const OrganizationAuditConfigurationOptions& options) = 0;
};

std::unique_ptr<zve::OrganizationAuditConfigurations> newOrganizationAuditConfigurations(const Client& c);

}  // namespace zve
