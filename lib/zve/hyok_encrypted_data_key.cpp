/*
 * Reads one encrypted data key by its ID with a GET, and describes to the codec how the answer's
 * JSON:API members map onto the record.
 */
#include "lib/zve/hyok_encrypted_data_key.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadDataKeyID = errors::New("invalid value for HYOK encrypted data key ID");

class hyokEncryptedDataKeys : public zve::HYOKEncryptedDataKeys {
 public:
  explicit hyokEncryptedDataKeys(const Client& c) : client(c) {}

  errors::Result<HYOKEncryptedDataKey> Read(const context::Context& ctx, const std::string& dataKeyID) override {
    return op(client, ctx, "GET", "hyok-encrypted-data-keys/%s")
        .id(dataKeyID, kBadDataKeyID)
        .send<HYOKEncryptedDataKey>();
  }

  // A reference, not a share of ownership: the Client has to live at least as long as this object.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::HYOKEncryptedDataKeys> newHYOKEncryptedDataKeys(const Client& c) {
  return std::make_unique<hyokEncryptedDataKeys>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The second part of the primary annotation is the resource type that jsonapiTypeOfModel finds for
// this record.
JSONAPI_RECORD_OUT_OF_LINE(HYOKEncryptedDataKey, "zve.HYOKEncryptedDataKey",
    JSONAPI_FIELD(ID, .jsonapi = "primary,hyok-encrypted-data-keys"),
    JSONAPI_FIELD(EncryptedDEK, .jsonapi = "attr,encrypted-dek"),
    JSONAPI_FIELD(CustomerKeyName, .jsonapi = "attr,customer-key-name"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(KeyVersion, .jsonapi = "relation,hyok-customer-key-versions"));

}  // namespace zve
