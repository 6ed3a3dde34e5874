/*
 * Turns each call on an organization's audit settings into one HTTP request, and the answer into a
 * record. An operation starts with op, which takes the client, context, method and path pattern;
 * id fills the pattern with the organization name or refuses it, and the closing send or sendJSON
 * gives back the record or an error. The descriptions after the service serve that last step: they
 * tie record fields to wire names, both for the update document going out and for the answers
 * coming in.
 */
#include "lib/zve/organization_audit_configuration.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {


class organizationAuditConfigurations : public zve::OrganizationAuditConfigurations {
 public:
  explicit organizationAuditConfigurations(const Client& c) : client(c) {}

  errors::Result<OrganizationAuditConfiguration> Read(const context::Context& ctx,
                                                      const std::string& organization) override {
    return op(client, ctx, "GET", "organizations/%s/audit-configuration")
        .id(organization, kBadOrganization)
        .send<OrganizationAuditConfiguration>();
  }
  errors::Result<OrganizationAuditConfigurationTest> Test(const context::Context& ctx,
                                                          const std::string& organization) override {
    // Ends in sendJSON rather than send because the answer is a plain object such as
    // {"request-id":"req-9"}, not a JSON:API document.
    return op(client, ctx, "POST", "organizations/%s/audit-configuration/test")
        .id(organization, kBadOrganization)
        .sendJSON<OrganizationAuditConfigurationTest>();
  }
  errors::Result<OrganizationAuditConfiguration> Update(const context::Context& ctx, const std::string& organization,
                                                        const OrganizationAuditConfigurationOptions& options) override {
    // A setting absent from options is left out of the document, so a PATCH with AuditTrails alone
    // says nothing about streaming.
    return op(client, ctx, "PATCH", "organizations/%s/audit-configuration")
        .id(organization, kBadOrganization)
        .options(&options)
        .send<OrganizationAuditConfiguration>();
  }

  // Held by reference, so the Client must outlive this service. Nothing else is kept between
  // calls.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OrganizationAuditConfigurations> newOrganizationAuditConfigurations(const Client& c) {
  return std::make_unique<organizationAuditConfigurations>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Enabled has no omitempty, so false is written out: that is how an update turns audit trails off
// instead of not mentioning them.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfigAuditTrails, "zve.OrganizationAuditConfigAuditTrails",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"));

// No member is omitted at its default: setting only Enabled and OrganizationID still sends
// use-default-organization as false. An update meant to change one member has to fill in the other
// two as well.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfigAuditStreaming, "zve.OrganizationAuditConfigAuditStreaming",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(OrganizationID, .jsonapi = "attr,organization-id"),
    JSONAPI_FIELD(UseDefaultOrganization, .jsonapi = "attr,use-default-organization"));

// The wire name for CanSetQCPAuditLogStreamingOrganization ends in organization-id, unlike the
// field name.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfigPermissions, "zve.OrganizationAuditConfigPermissions",
    JSONAPI_FIELD(CanEnableQCPAuditLogStreaming, .jsonapi = "attr,can-enable-qcp-audit-log-streaming"),
    JSONAPI_FIELD(CanSetQCPAuditLogStreamingOrganization,
    .jsonapi = "attr,can-set-qcp-audit-log-streaming-organization-id"),
    JSONAPI_FIELD(CanUseDefaultAuditLogStreamingOrganization,
    .jsonapi = "attr,can-use-default-audit-log-streaming-organization"));

// Each time is optional, so an event the answer does not mention stays absent instead of turning
// into a zero time.
JSONAPI_RECORD_OUT_OF_LINE(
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

// Organization is filled from the document's relation, not its attributes: a reference to the
// organization "org" gives a record whose Name is "org".
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfiguration, "zve.OrganizationAuditConfiguration",
    JSONAPI_FIELD(AuditTrails, .jsonapi = "attr,audit-trails,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreaming, .jsonapi = "attr,qcp-audit-log-streaming,omitempty"),
    JSONAPI_FIELD(ID, .jsonapi = "primary,audit-configurations"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions,omitempty"),
    JSONAPI_FIELD(Timestamps, .jsonapi = "attr,timestamps,omitempty"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfigurationOptions, "zve.OrganizationAuditConfigurationOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,"),
    JSONAPI_FIELD(AuditTrails, .jsonapi = "attr,audit-trails,omitempty"),
    JSONAPI_FIELD(QCPAuditLogStreaming, .jsonapi = "attr,qcp-audit-log-streaming,omitempty"));

// Tagged json, not jsonapi, to match the sendJSON call in Test.
JSONAPI_RECORD_OUT_OF_LINE(OrganizationAuditConfigurationTest, "zve.OrganizationAuditConfigurationTest",
    JSONAPI_FIELD(RequestID, .json = "request-id,omitempty"));

}  // namespace zve
