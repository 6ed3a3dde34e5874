/*
 * Builds the SCIM branch of the settings group: one object that forwards its own Delete, Read and
 * Update to the settings service and owns the services for tokens, groups and team mappings beside
 * it. Read and Update come from the shared settings template, given the path in the kind struct,
 * and Delete is added here. The four services are built from the same client.
 */
#include "lib/zve/admin_setting_scim.h"

#include "lib/zve/admin_setting_scim_group.h"
#include "lib/zve/admin_setting_scim_group_mapping.h"
#include "lib/zve/admin_setting_scim_token.h"

namespace zve {

namespace {

struct scimSettingKind : detail::noSettingCheck {
  static constexpr std::string_view path = "admin/scim-settings";
};

class adminSCIMSettings : public detail::adminSetting<zve::SCIMSettings, scimSettingKind> {
 public:
  using adminSetting::adminSetting;

  errors::Error Delete(const context::Context& ctx) override {
    return op(client, ctx, "DELETE", scimSettingKind::path).send();
  }
};

}  // namespace

// Defined here, where the included headers complete the token, group and mapping types; the header
// only forward-declares them, and unique_ptr cannot delete an incomplete type.
SCIMResource::SCIMResource() = default;
SCIMResource::~SCIMResource() = default;

std::unique_ptr<zve::SCIMResource> newSCIMResource(const Client& c) {
  auto r = std::make_unique<SCIMResource>();
  r->SCIMSettings = std::make_unique<adminSCIMSettings>(c);
  r->Tokens = newAdminSCIMTokens(c);
  r->Groups = newAdminSCIMGroups(c);
  r->SCIMGroupMappings = newAdminSCIMGroupMappings(c);
  return r;
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMSetting, "zve.AdminSCIMSetting", JSONAPI_FIELD(ID, .jsonapi = "primary,scim-settings"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"), JSONAPI_FIELD(Paused, .jsonapi = "attr,paused"),
    JSONAPI_FIELD(SiteAdminGroupSCIMID, .jsonapi = "attr,site-admin-group-scim-id"),
    JSONAPI_FIELD(SiteAdminGroupDisplayName, .jsonapi = "attr,site-admin-group-display-name"));

// An update that sets only Paused sends only that attribute, since omitempty drops the absent
// optionals.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMSettingUpdateOptions, "zve.AdminSCIMSettingUpdateOptions",
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"), JSONAPI_FIELD(Paused, .jsonapi = "attr,paused,omitempty"),
    JSONAPI_FIELD(SiteAdminGroupSCIMID, .jsonapi = "attr,site-admin-group-scim-id,omitempty"));

}  // namespace zve
