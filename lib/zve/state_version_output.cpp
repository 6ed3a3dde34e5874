/*
 * Each call of the output service becomes one GET request: op takes the method and a path pattern,
 * id checks the identifier and puts it in the pattern, and send decodes the answer into the type
 * it is given. The record descriptions at the end tell the codec which answer key fills which
 * member, so the two halves meet only in send.
 */
#include "lib/zve/state_version_output.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadOutputID = errors::New("invalid value for state version output ID");

class stateVersionOutputs : public zve::StateVersionOutputs {
 public:
  explicit stateVersionOutputs(const Client& c) : client(c) {}

  errors::Result<StateVersionOutput> Read(const context::Context& ctx, const std::string& outputID) override {
    return op(client, ctx, "GET", "state-version-outputs/%s").id(outputID, kBadOutputID).send<StateVersionOutput>();
  }
  errors::Result<StateVersionOutputsList> ReadCurrent(const context::Context& ctx,
                                                      const std::string& workspaceID) override {
    return op(client, ctx, "GET", "workspaces/%s/current-state-version-outputs")
        .id(workspaceID, kBadWorkspaceID)
        .send<StateVersionOutputsList>();
  }

  // Held by reference, so the Client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::StateVersionOutputs> newStateVersionOutputs(const Client& c) {
  return std::make_unique<stateVersionOutputs>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The names in quotes are the keys of the service's documents; changing one leaves its member
// unfilled without a compile error.
JSONAPI_RECORD_OUT_OF_LINE(StateVersionOutput, "zve.StateVersionOutput",
    JSONAPI_FIELD(ID, .jsonapi = "primary,state-version-outputs"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(Type, .jsonapi = "attr,type"), JSONAPI_FIELD(Value, .jsonapi = "attr,value"),
    JSONAPI_FIELD(DetailedType, .jsonapi = "attr,detailed-type"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionOutputsList, "zve.StateVersionOutputsList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// Has no fields of its own: paging comes from the ListOptions base.
JSONAPI_RECORD_OUT_OF_LINE(StateVersionOutputsListOptions, "zve.StateVersionOutputsListOptions", JSONAPI_BASE(ListOptions));

}  // namespace zve
