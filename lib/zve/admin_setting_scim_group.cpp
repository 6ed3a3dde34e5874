/*
 * Sends the one group request, a GET whose page values are checked first and whose query string
 * comes from the list options, and decodes the answer into a page of groups. The service keeps a
 * reference to the client, so the client must outlive it.
 */
#include "lib/zve/admin_setting_scim_group.h"

#include "lib/zve/op.h"

namespace zve {

namespace {

const errors::Error kBadPage = errors::New("invalid value for page size or number");

class adminSCIMGroups : public zve::AdminSCIMGroups {
 public:
  explicit adminSCIMGroups(const Client& c) : client(c) {}

  errors::Result<AdminSCIMGroupList> List(const context::Context& ctx,
                                          const AdminSCIMGroupListOptions* options) override {
    return op(client, ctx, "GET", "admin/scim-groups")
        .check([&] {
          // Null options skip the check and zero passes: only a value below 0, such as a page size
          // of -1, returns kBadPage.
          const bool bad = options != nullptr && (options->PageNumber < 0 || options->PageSize < 0);
          return bad ? kBadPage : errors::Error();
        })
        .options(options)
        .send<AdminSCIMGroupList>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::AdminSCIMGroups> newAdminSCIMGroups(const Client& c) {
  return std::make_unique<adminSCIMGroups>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMGroup, "zve.AdminSCIMGroup", JSONAPI_FIELD(ID, .jsonapi = "primary,scim-groups"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMGroupList, "zve.AdminSCIMGroupList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// These fields go into the URL and not a body, so a Query of "ops" becomes q=ops.
JSONAPI_RECORD_OUT_OF_LINE(AdminSCIMGroupListOptions, "zve.AdminSCIMGroupListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Query, .url = "q,omitempty"));

}  // namespace zve
