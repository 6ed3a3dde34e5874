/*
 * Implements the Applies service and describes its record to the codec. Read sends one GET for an
 * apply, while Logs hands Read as a callback to the shared log streaming code, with the statuses
 * at which a stream ends.
 */
#include "lib/zve/apply.h"

#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Logs names no error of its own for a bad ID; it passes the ID on and reads through Read, which
// returns this one.
const errors::Error kBadApplyID = errors::New("invalid value for apply ID");

class applies : public zve::Applies {
 public:
  explicit applies(const Client& c) : client(c) {}

  errors::Result<std::shared_ptr<io::Reader>> Logs(const context::Context& ctx, const std::string& applyID) override {
    // Captures this, so the callback is valid only as long as the service object lives.
    auto read = [this](const context::Context& at, const std::string& id) { return Read(at, id); };
    return detail::logStreamOf(client, ctx, "apply", applyID, read,
                               {ApplyCanceled, ApplyErrored, ApplyFinished, ApplyUnreachable});
  }
  errors::Result<Apply> Read(const context::Context& ctx, const std::string& applyID) override {
    return op(client, ctx, "GET", "applies/%s").id(applyID, kBadApplyID).send<Apply>();
  }

  // Held by reference: the client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Applies> newApplies(const Client& c) { return std::make_unique<applies>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(ApplyStatus);

JSONAPI_RECORD_OUT_OF_LINE(Apply, "zve.Apply", JSONAPI_FIELD(ID, .jsonapi = "primary,applies"),
    JSONAPI_FIELD(LogReadURL, .jsonapi = "attr,log-read-url"),
    JSONAPI_FIELD(ResourceAdditions, .jsonapi = "attr,resource-additions"),
    JSONAPI_FIELD(ResourceChanges, .jsonapi = "attr,resource-changes"),
    JSONAPI_FIELD(ResourceDestructions, .jsonapi = "attr,resource-destructions"),
    JSONAPI_FIELD(ResourceImports, .jsonapi = "attr,resource-imports"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"));

}  // namespace zve
