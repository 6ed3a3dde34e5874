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
JSONAPI_RECORD(OrganizationAuditConfigAuditTrails, "zve.OrganizationAuditConfigAuditTrails",
               JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"));

struct OrganizationAuditConfigAuditStreaming {
  bool Enabled = false;
  // The QCP organization that receives the stream.
  std::string OrganizationID = {};
  bool UseDefaultOrganization = false;
};
JSONAPI_RECORD(OrganizationAuditConfigAuditStreaming, "zve.OrganizationAuditConfigAuditStreaming",
               JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
               JSONAPI_FIELD(OrganizationID, .jsonapi = "attr,organization-id"),
               JSONAPI_FIELD(UseDefaultOrganization, .jsonapi = "attr,use-default-organization"));

struct OrganizationAuditConfigPermissions {
  bool CanEnableQCPAuditLogStreaming = false;
  bool CanSetQCPAuditLogStreamingOrganization = false;
  bool CanUseDefaultAuditLogStreamingOrganization = false;
};
JSONAPI_RECORD(OrganizationAuditConfigPermissions, "zve.OrganizationAuditConfigPermissions",
               JSONAPI_FIELD(CanEnableQCPAuditLogStreaming, .jsonapi = "attr,can-enable-qcp-audit-log-streaming"),
               JSONAPI_FIELD(CanSetQCPAuditLogStreamingOrganization,
                             .jsonapi = "attr,can-set-qcp-audit-log-streaming-organization-id"),
               JSONAPI_FIELD(CanUseDefaultAuditLogStreamingOrganization,
                             .jsonapi = "attr,can-use-default-audit-log-streaming-organization"));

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
JSONAPI_RECORD(
    OrganizationAuditConfigTimestamps, "zve.OrganizationAuditConfigTimestamps",
    JSONAPI_FIELD(AuditTrailsDisabledAt, .jsonapi = "attr,audit-trails-disabled-at,iso8601,omitempty"),
    JSONAPI_FIELD(AuditTrailsEnabledAt, .jsonapi = "attr,audit-trails-enabled-at,iso8601,omitempty"),
    JSONAPI_FIELD(AuditTrailsLastFailure, .jsonapi = "attr,audit-trails-last-failure,iso8601,omitempty"),
    JSONAPI_FIELD(AuditTrailsLastSuccess, .jsonapi = "attr,audit-trails-last-success,iso8601,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreamingDisabledAt, .jsonapi = "attr,qcp-audit-log-streaming-disabled-at,iso8601,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreamingEnabledAt, .jsonapi = "attr,qcp-audit-log-streaming-enabled-at,iso8601,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreamingLastFailure,
                  .jsonapi = "attr,qcp-audit-log-streaming-last-failure,iso8601,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreamingLastSuccess,
                  .jsonapi = "attr,qcp-audit-log-streaming-last-success,iso8601,omitempty"));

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
JSONAPI_RECORD(OrganizationAuditConfiguration, "zve.OrganizationAuditConfiguration",
               JSONAPI_FIELD(AuditTrails, .jsonapi = "attr,audit-trails,omitempty"),
               JSONAPI_FIELD(QCPAuditLogStreaming, .jsonapi = "attr,qcp-audit-log-streaming,omitempty"),
               JSONAPI_FIELD(ID, .jsonapi = "primary,audit-configurations"),
               JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions,omitempty"),
               JSONAPI_FIELD(Timestamps, .jsonapi = "attr,timestamps,omitempty"),
               JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
               JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

// The update document; it names no resource type.
struct OrganizationAuditConfigurationOptions {
  std::string Type = {};
  std::optional<OrganizationAuditConfigAuditTrails> AuditTrails = {};
  std::optional<OrganizationAuditConfigAuditStreaming> QCPAuditLogStreaming = {};
};
JSONAPI_RECORD(OrganizationAuditConfigurationOptions, "zve.OrganizationAuditConfigurationOptions",
               JSONAPI_FIELD(Type, .jsonapi = "primary,"),
               JSONAPI_FIELD(AuditTrails, .jsonapi = "attr,audit-trails,omitempty"),
               JSONAPI_FIELD(QCPAuditLogStreaming, .jsonapi = "attr,qcp-audit-log-streaming,omitempty"));

// Plain JSON: the answer of a test of the settings.
struct OrganizationAuditConfigurationTest {
  std::optional<std::string> RequestID = {};
};
JSONAPI_RECORD(OrganizationAuditConfigurationTest, "zve.OrganizationAuditConfigurationTest",
               JSONAPI_FIELD(RequestID, .json = "request-id,omitempty"));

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
