/*
 * Sends the requests that create, list, read, update and delete the parameters of a policy set,
 * and describes their records to the codec. The set's ID is checked before anything else, then the
 * parameter's ID or, in Create, the document; a failed check is returned without a request being
 * sent. Read, Update and Delete share one(), which prepares the path with two IDs, and add only
 * their body and result type. The service keeps no state but the client reference.
 */
#include "lib/zve/policy_set_parameter.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/policy_set_version.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadPolicySetParameterID = errors::New("invalid value for parameter ID");
const errors::Error kPolicySetParameterCategoryNotPolicySet = errors::New("category must be policy-set");

// The order of the tests decides which message the caller sees: an empty key together with a wrong
// category reports the key.
errors::Error validParameterCreate(const PolicySetParameterCreateOptions& o) {
  // An absent key is passed as null, so absent and empty end in the same error.
  if (!validString(o.Key ? &*o.Key : nullptr)) return kKeyRequired;
  if (!o.Category) return kCategoryRequired;
  // Dereferencing is sound only after the presence test above. A category given as "" counts as
  // present and is refused here, not as missing.
  if (*o.Category != CategoryPolicySet) return kPolicySetParameterCategoryNotPolicySet;
  return nullptr;
}

class policySetParameters : public zve::PolicySetParameters {
 public:
  explicit policySetParameters(const Client& c) : client(c) {}

  errors::Result<PolicySetParameter> Create(const context::Context& ctx, const std::string& policySetID,
                                            PolicySetParameterCreateOptions options) override {
    // The options are this call's own copy, so the pointer and the lambda's reference stay valid
    // until send returns.
    return op(client, ctx, "POST", "policy-sets/%s/parameters")
        .id(policySetID, kBadPolicySetID)
        .check([&] { return validParameterCreate(options); })
        .options(&options)
        .send<PolicySetParameter>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& policySetID,
                       const std::string& parameterID) override {
    return one(ctx, "DELETE", policySetID, parameterID).send();
  }
  errors::Result<PolicySetParameterList> List(const context::Context& ctx, const std::string& policySetID,
                                              const PolicySetParameterListOptions* options) override {
    return op(client, ctx, "GET", "policy-sets/%s/parameters")
        .id(policySetID, kBadPolicySetID)
        .options(options)
        .send<PolicySetParameterList>();
  }
  errors::Result<PolicySetParameter> Read(const context::Context& ctx, const std::string& policySetID,
                                          const std::string& parameterID) override {
    return one(ctx, "GET", policySetID, parameterID).send<PolicySetParameter>();
  }
  errors::Result<PolicySetParameter> Update(const context::Context& ctx, const std::string& policySetID,
                                            const std::string& parameterID,
                                            PolicySetParameterUpdateOptions options) override {
    // No check runs on the options: with nothing set, the body is just {"data":{"type":"vars"}}.
    return one(ctx, "PATCH", policySetID, parameterID).options(&options).send<PolicySetParameter>();
  }

  // Held by reference, so the client must outlive the service.
  const Client& client;

 private:
  // "policy-sets/%s/parameters/%s" with both IDs checked, the set's first.
  Op one(const context::Context& ctx, const char* method, const std::string& policySetID,
         const std::string& parameterID) {
    Op o = op(client, ctx, method, "policy-sets/%s/parameters/%s");
    // The IDs fill the two %s in call order; swapping the calls would build a wrong path and also
    // change which ID is reported first.
    o.id(policySetID, kBadPolicySetID).id(parameterID, kBadPolicySetParameterID);
    return o;
  }
};

}  // namespace

std::unique_ptr<zve::PolicySetParameters> newPolicySetParameters(const Client& c) {
  return std::make_unique<policySetParameters>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(PolicySetParameter, "zve.PolicySetParameter", JSONAPI_FIELD(ID, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive"),
    JSONAPI_FIELD(PolicySet, .jsonapi = "relation,configurable"));

JSONAPI_RECORD_OUT_OF_LINE(PolicySetParameterList, "zve.PolicySetParameterList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// The options add no fields of their own; the base supplies the paging, so PageNumber 2 goes as
// page[number]=2.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetParameterListOptions, "zve.PolicySetParameterListOptions",
    JSONAPI_BASE(ListOptions));

// Key and Category lack omitempty because validParameterCreate has already made sure both are
// present. For the optional fields omitempty goes by presence, not by value: a given "" or false
// is still sent.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetParameterCreateOptions, "zve.PolicySetParameterCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Category, .jsonapi = "attr,category"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

// Key has omitempty here, unlike in the create record, so an update can leave the key alone.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetParameterUpdateOptions, "zve.PolicySetParameterUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,vars"),
    JSONAPI_FIELD(Key, .jsonapi = "attr,key,omitempty"),
    JSONAPI_FIELD(Value, .jsonapi = "attr,value,omitempty"),
    JSONAPI_FIELD(Sensitive, .jsonapi = "attr,sensitive,omitempty"));

}  // namespace zve
