/*
 * Implements the reserved tag key service as a thin layer over op. Each method names an HTTP
 * method and a path pattern, chains its checks and options, and lets send perform the call and
 * decode the answer. A failed check comes back as the method's error and nothing is sent. The
 * record tables at the end tell the codec how the types map to JSON:API.
 */
#include "lib/zve/reserved_tag_key.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Shared by Delete and Update, which address a key by its own ID rather than through the
// organization.
const errors::Error kBadReservedTagKeyID = errors::New("invalid value for reserved tag key ID");

class reservedTagKeys : public zve::ReservedTagKeys {
 public:
  explicit reservedTagKeys(const Client& c) : client(c) {}

  errors::Result<ReservedTagKey> Create(const context::Context& ctx, const std::string& organization,
                                        const ReservedTagKeyCreateOptions& options) override {
    // The order of the chain is the order of the checks: with both the organization and Key empty,
    // the caller gets the organization's error.
    return op(client, ctx, "POST", "organizations/%s/reserved-tag-keys")
        .id(organization, kBadOrganization)
        .required(options.Key, kKeyRequired)
        .options(&options)
        .send<ReservedTagKey>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& reservedTagKeyID) override {
    // send without a type yields just the error; no answer is decoded.
    return op(client, ctx, "DELETE", "reserved-tag-keys/%s").id(reservedTagKeyID, kBadReservedTagKeyID).send();
  }
  errors::Result<ReservedTagKeyList> List(const context::Context& ctx, const std::string& organization,
                                          const ReservedTagKeyListOptions* options) override {
    // Null options add no query, so the request then carries the bare path.
    return op(client, ctx, "GET", "organizations/%s/reserved-tag-keys")
        .id(organization, kBadOrganization)
        .options(options)
        .send<ReservedTagKeyList>();
  }
  errors::Result<ReservedTagKey> Update(const context::Context& ctx, const std::string& reservedTagKeyID,
                                        const ReservedTagKeyUpdateOptions& options) override {
    // Key is not required here: a field left unset is omitted from the body.
    return op(client, ctx, "PATCH", "reserved-tag-keys/%s")
        .id(reservedTagKeyID, kBadReservedTagKeyID)
        .options(&options)
        .send<ReservedTagKey>();
  }

  // Held by reference, so the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::ReservedTagKeys> newReservedTagKeys(const Client& c) {
  return std::make_unique<reservedTagKeys>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The times use underscores while "disable-overrides" has a hyphen; a key spelled the other way is
// not matched.
JSONAPI_RECORD_OUT_OF_LINE(ReservedTagKey, "zve.ReservedTagKey", JSONAPI_FIELD(ID, .jsonapi = "primary,reserved-tag-keys"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(DisableOverrides, .jsonapi = "attr,disable-overrides"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created_at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated_at,iso8601"));

// No annotations are needed: a record with Items is decoded as a list document with its paging.
JSONAPI_RECORD_OUT_OF_LINE(ReservedTagKeyList, "zve.ReservedTagKeyList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(ReservedTagKeyListOptions, "zve.ReservedTagKeyListOptions", JSONAPI_BASE(ListOptions));

// Key lacks "omitempty" and is always written. DisableOverrides is optional, so unset is omitted
// but an explicit false is sent.
JSONAPI_RECORD_OUT_OF_LINE(ReservedTagKeyCreateOptions, "zve.ReservedTagKeyCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,reserved-tag-keys"), JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(DisableOverrides, .jsonapi = "attr,disable-overrides,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(ReservedTagKeyUpdateOptions, "zve.ReservedTagKeyUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,reserved-tag-keys"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"),
    JSONAPI_FIELD(DisableOverrides, .jsonapi = "attr,disable-overrides,omitempty"));

}  // namespace zve
