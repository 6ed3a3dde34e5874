/*
 * Fetches the service's address ranges with one GET that can be made conditional, and decodes the
 * answer as plain JSON.
 */
#include "lib/zve/ip_range.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

class ipRanges : public zve::IPRanges {
 public:
  explicit ipRanges(const Client& c) : client(c) {}

  errors::Result<IPRange> Read(const context::Context& ctx, const std::string& modifiedSince) override {
    Op o = op(client, ctx, "GET", "/api/meta/ip-ranges");
    // An empty header value is not sent: without a date the request is unconditional.
    if (!modifiedSince.empty()) o.header("If-Modified-Since", modifiedSince);
    return o.sendJSON<IPRange>();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::IPRanges> newIPRanges(const Client& c) { return std::make_unique<ipRanges>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// These fields have .json keys and no primary annotation, to suit sendJSON.
JSONAPI_RECORD_OUT_OF_LINE(IPRange, "zve.IPRange", JSONAPI_FIELD(API, .json = "api"),
    JSONAPI_FIELD(Notifications, .json = "notifications"), JSONAPI_FIELD(Pellix, .json = "pellix"),
    JSONAPI_FIELD(VCS, .json = "vcs"));

}  // namespace zve
