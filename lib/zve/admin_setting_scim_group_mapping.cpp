/*
 * Sends the requests for a team's mapping, which share one path and differ in method and document.
 * Each chain names the team ID before it checks the options, so a bad team ID is reported ahead of
 * missing or incomplete options. The caller gets back only success or an error.
 */
#include "lib/zve/admin_setting_scim_group_mapping.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadMappedTeamID = errors::New("invalid value for team ID");
const errors::Error kCreateOptionsRequired = errors::New("Create Options are required to create a SCIM Group Mapping");
const errors::Error kUpdateOptionsRequired = errors::New("Update Options are required to update SCIM Group Mapping");
const errors::Error kBadGroupID = errors::New("invalid value for SCIM group ID");
const errors::Error kPauseRequired = errors::New("SCIM Sync can either be paused or unpaused, can not be nil");

// The team ID given to id() fills the %s; the mapping needs no ID of its own in the path.
constexpr std::string_view kMappingPath = "admin/teams/%s/scim-group-mapping";

class adminSCIMGroupMappings : public zve::AdminSCIMGroupMappings {
 public:
  explicit adminSCIMGroupMappings(const Client& c) : client(c) {}

  errors::Error Create(const context::Context& ctx, const std::string& teamID,
                       const AdminSCIMGroupMappingCreateOptions* options) override {
    return op(client, ctx, "POST", kMappingPath)
        .id(teamID, kBadMappedTeamID)
        .check([&] {
          // Must come first, as the next line reads through the pointer.
          if (options == nullptr) return kCreateOptionsRequired;
          // The group ID travels in the body, yet it has to pass the same test as an ID in a path:
          // both "" and "a/b" are refused.
          return validStringID(options->SCIMGroupID) ? errors::Error() : kBadGroupID;
        })
        .options(options)
        .send();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& teamID) override {
    return op(client, ctx, "DELETE", kMappingPath).id(teamID, kBadMappedTeamID).send();
  }
  errors::Error Update(const context::Context& ctx, const std::string& teamID,
                       const AdminSCIMGroupMappingUpdateOptions* options) override {
    return op(client, ctx, "PATCH", kMappingPath)
        .id(teamID, kBadMappedTeamID)
        .check([&] {
          if (options == nullptr) return kUpdateOptionsRequired;
          // Tests presence and not value: false means resume and must get through, while an absent
          // flag gives kPauseRequired.
          return options->SCIMSyncPaused.has_value() ? errors::Error() : kPauseRequired;
        })
        .options(options)
        .send();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminSCIMGroupMappings> newAdminSCIMGroupMappings(const Client& c) {
  return std::make_unique<adminSCIMGroupMappings>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// Type is tagged as the primary field, so text put in it would go out as the document's id and not
// as its type.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMGroupMappingCreateOptions, "zve.AdminSCIMGroupMappingCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,scim-group-mappings"),
    JSONAPI_FIELD(SCIMGroupID, .jsonapi = "attr,scim-group-id"));

// The flag has no omitempty, so resuming writes "scim-sync-paused":false into the document.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMGroupMappingUpdateOptions, "zve.AdminSCIMGroupMappingUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,scim-group-mappings"),
    JSONAPI_FIELD(SCIMSyncPaused, .jsonapi = "attr,scim-sync-paused"));

}  // namespace zve
