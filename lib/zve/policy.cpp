/*
 * Implements the Policies service as a thin layer over the op request builder. A method gives the
 * verb and path, the ID that fills "%s" with the error for a bad one, and options where it has
 * them; the send call then picks what comes back: a decoded record, raw bytes or just an error.
 * Create also runs validCreate, after the organization's test. The records at the end tie struct
 * members to their wire names, so changing a key there changes what is sent or read.
 */
#include "lib/zve/policy.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kBadPolicyID = errors::New("invalid value for policy ID");
const errors::Error kQueryRequired = errors::New("query cannot be empty");
const errors::Error kEnforceRequired = errors::New("enforce or enforcement-level is required");
const errors::Error kEnforceConflict = errors::New("enforce and enforcement-level may not both be specified together");
const errors::Error kEnforcementPathRequired = errors::New("enforcement path is required");
const errors::Error kEnforcementModeRequired = errors::New("enforcement mode is required");

// Returns the first rule broken, so the order of the tests decides which error a caller sees when
// several apply. An absent optional goes to validString as a null pointer, which lets one test
// cover both absent and empty.
errors::Error validCreate(const PolicyCreateOptions& o) {
  if (!validString(o.Name ? &*o.Name : nullptr)) return kNameRequired;
  // Dereferences Name without a test of its own, which holds only because the line above has
  // already returned for an absent one.
  if (!validStringID(&*o.Name)) return kBadName;
  // The kind is compared exactly: "opa" without a query stops here, while an empty kind goes on
  // without one.
  if (o.Kind.value == "opa" && !validString(o.Query ? &*o.Query : nullptr)) return kQueryRequired;
  // This test and the next look at presence, not content: an empty Enforce list is enough here and
  // conflicts with a level below, and a level holding an empty text still counts as given.
  if (!o.Enforce && !o.EnforcementLevel) return kEnforceRequired;
  if (o.Enforce && o.EnforcementLevel) return kEnforceConflict;
  // When only a level is given, value_or yields an empty list and the loop does nothing. Path must
  // be non-empty, while Mode need only be present.
  for (const EnforcementOptions& e : o.Enforce.value_or(std::vector<EnforcementOptions>{})) {
    if (!validString(e.Path ? &*e.Path : nullptr)) return kEnforcementPathRequired;
    if (!e.Mode) return kEnforcementModeRequired;
  }
  return nullptr;
}

class policies : public zve::Policies {
 public:
  explicit policies(const Client& c) : client(c) {}

  errors::Result<Policy> Create(const context::Context& ctx, const std::string& organization,
                                PolicyCreateOptions options) override {
    // The lambda can hold options by reference because the whole chain, send included, ends within
    // this statement.
    return op(client, ctx, "POST", "organizations/%s/policies")
        .id(organization, kBadOrganization)
        .check([&] { return validCreate(options); })
        .options(&options)
        .send<Policy>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& policyID) override {
    return op(client, ctx, "DELETE", "policies/%s").id(policyID, kBadPolicyID).send();
  }
  errors::Result<std::string> Download(const context::Context& ctx, const std::string& policyID) override {
    return op(client, ctx, "GET", "policies/%s/download").id(policyID, kBadPolicyID).sendBytes();
  }
  errors::Result<PolicyList> List(const context::Context& ctx, const std::string& organization,
                                  const PolicyListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/policies")
        .id(organization, kBadOrganization)
        .options(options)
        .send<PolicyList>();
  }
  errors::Result<Policy> Read(const context::Context& ctx, const std::string& policyID) override {
    return op(client, ctx, "GET", "policies/%s").id(policyID, kBadPolicyID).send<Policy>();
  }
  errors::Result<Policy> Update(const context::Context& ctx, const std::string& policyID,
                                PolicyUpdateOptions options) override {
    // There is no check step here: a change holding both Enforce and a level, which Create
    // refuses, is sent.
    return op(client, ctx, "PATCH", "policies/%s").id(policyID, kBadPolicyID).options(&options).send<Policy>();
  }
  errors::Error Upload(const context::Context& ctx, const std::string& policyID, const std::string& content) override {
    return op(client, ctx, "PUT", "policies/%s/upload")
        .id(policyID, kBadPolicyID)
        .options(RequestOptions::Body(content))
        .send();
  }

  // Held by reference, so the Client must outlive the service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::Policies> newPolicies(const Client& c) { return std::make_unique<policies>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(PolicyKind);

JSONAPI_TEXT_OUT_OF_LINE(EnforcementLevel);

JSONAPI_RECORD_OUT_OF_LINE(Enforcement, "zve.Enforcement", JSONAPI_FIELD(Path, .jsonapi = "attr,path"),
    JSONAPI_FIELD(Mode, .jsonapi = "attr,mode"));

JSONAPI_RECORD_OUT_OF_LINE(Policy, "zve.Policy", JSONAPI_FIELD(ID, .jsonapi = "primary,policies"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Kind, .jsonapi = "attr,kind"),
    JSONAPI_FIELD(Query, .jsonapi = "attr,query"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description"),
    JSONAPI_FIELD(Enforce, .jsonapi = "attr,enforce"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level"),
    JSONAPI_FIELD(PolicySetCount, .jsonapi = "attr,policy-set-count"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyList, "zve.PolicyList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The base brings in the paging parameters. A Search of "net" becomes search[name]=net, with the
// brackets percent-escaped in the URL.
JSONAPI_RECORD_OUT_OF_LINE(PolicyListOptions, "zve.PolicyListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Search, .url = "search[name],omitempty"),
    JSONAPI_FIELD(Kind, .url = "filter[kind],omitempty"));

// Uses plain json keys where Enforcement, the form read back, uses attr keys.
JSONAPI_RECORD_OUT_OF_LINE(EnforcementOptions, "zve.EnforcementOptions", JSONAPI_FIELD(Path, .json = "path,omitempty"),
    JSONAPI_FIELD(Mode, .json = "mode,omitempty"));

// Name has no omitempty, and validCreate has made sure it is there.
JSONAPI_RECORD_OUT_OF_LINE(PolicyCreateOptions, "zve.PolicyCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,policies"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Kind, .jsonapi = "attr,kind,omitempty"),
    JSONAPI_FIELD(Query, .jsonapi = "attr,query,omitempty"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Enforce, .jsonapi = "attr,enforce,omitempty"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(PolicyUpdateOptions, "zve.PolicyUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,policies"),
    JSONAPI_FIELD(Description, .jsonapi = "attr,description,omitempty"),
    JSONAPI_FIELD(Query, .jsonapi = "attr,query,omitempty"),
    JSONAPI_FIELD(Enforce, .jsonapi = "attr,enforce,omitempty"),
    JSONAPI_FIELD(EnforcementLevel, .jsonapi = "attr,enforcement-level,omitempty"));

}  // namespace zve
