#include "lib/zve/organization_audit_configuration.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadOrganization = errors::New("invalid value for organization");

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
    return op(client, ctx, "POST", "organizations/%s/audit-configuration/test")
        .id(organization, kBadOrganization)
        .sendJSON<OrganizationAuditConfigurationTest>();
  }
  errors::Result<OrganizationAuditConfiguration> Update(const context::Context& ctx, const std::string& organization,
                                                        const OrganizationAuditConfigurationOptions& options) override {
    return op(client, ctx, "PATCH", "organizations/%s/audit-configuration")
        .id(organization, kBadOrganization)
        .options(&options)
        .send<OrganizationAuditConfiguration>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::OrganizationAuditConfigurations> newOrganizationAuditConfigurations(const Client& c) {
  return std::make_unique<organizationAuditConfigurations>(c);
}

}  // namespace zve
