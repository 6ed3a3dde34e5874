/*
 * Carries the calls on customer key versions to the service as HTTP requests, built by op from a
 * method and a path template. Three of the methods fill the template's %s with a key version ID
 * and give kBadKeyVersionID for a bad one; the listing takes a configuration ID and has that ID's
 * own error. A plain send() leaves just an error, while send with a record type hands back that
 * record as a Result. The codec descriptions at the end tell how the list and its options are
 * mapped.
 */
#include "lib/zve/hyok_customer_key_version.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadKeyVersionID = errors::New("invalid value for HYOK Customer key version ID");

class hyokCustomerKeyVersions : public zve::HYOKCustomerKeyVersions {
 public:
  explicit hyokCustomerKeyVersions(const Client& c) : client(c) {}

  errors::Error Delete(const context::Context& ctx, const std::string& keyVersionID) override {
    return op(client, ctx, "DELETE", "hyok-customer-key-versions/%s").id(keyVersionID, kBadKeyVersionID).send();
  }
  errors::Result<HYOKCustomerKeyVersionList> List(const context::Context& ctx, const std::string& configurationID,
                                                  const HYOKCustomerKeyVersionListOptions* options) override {
    return op(client, ctx, "GET", "hyok-configurations/%s/hyok-customer-key-versions")
        .id(configurationID, kBadHYOKConfigurationID)
        .options(options)
        .send<HYOKCustomerKeyVersionList>();
  }
  errors::Result<HYOKCustomerKeyVersion> Read(const context::Context& ctx, const std::string& keyVersionID) override {
    return op(client, ctx, "GET", "hyok-customer-key-versions/%s")
        .id(keyVersionID, kBadKeyVersionID)
        .send<HYOKCustomerKeyVersion>();
  }
  errors::Error Revoke(const context::Context& ctx, const std::string& keyVersionID) override {
    return op(client, ctx, "POST", "hyok-customer-key-versions/%s/actions/revoke")
        .id(keyVersionID, kBadKeyVersionID)
        .send();
  }

  // Held by reference and not owned, so the Client must outlive the service made from it.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::HYOKCustomerKeyVersions> newHYOKCustomerKeyVersions(const Client& c) {
  return std::make_unique<hyokCustomerKeyVersions>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(HYOKCustomerKeyVersionList, "zve.HYOKCustomerKeyVersionList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(HYOKCustomerKeyVersionListOptions, "zve.HYOKCustomerKeyVersionListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Refresh, .url = "refresh,omitempty"));

}  // namespace zve
