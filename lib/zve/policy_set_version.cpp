/*
 * Creates and reads policy set versions through the shared request builder, uploads their content,
 * and describes their records to the JSON:API codec. The parts meet in the version's links: the
 * codec fills them from an answer, and Upload takes its address from them through uploadURL, so it
 * needs a version that came with its upload link.
 */
#include "lib/zve/policy_set_version.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

const errors::Error kPolicySetVersionUploadURLEmpty = errors::New("the Policy Set Version upload URL is empty");
const errors::Error kPolicySetVersionNoUploadLink =
    errors::New("the Policy Set Version does not contain an upload link");

class policySetVersions : public zve::PolicySetVersions {
 public:
  explicit policySetVersions(const Client& c) : client(c) {}

  errors::Result<PolicySetVersion> Create(const context::Context& ctx, const std::string& policySetID) override {
    // The builder checks the ID and puts it in place of %s, with kBadPolicySetID as the error for
    // a bad one. The type given to send is the record the answer is decoded into.
    return op(client, ctx, "POST", "policy-sets/%s/versions").id(policySetID, kBadPolicySetID).send<PolicySetVersion>();
  }
  errors::Result<PolicySetVersion> Read(const context::Context& ctx, const std::string& policySetVersionID) override {
    // The version's own ID is refused with the set's message.
    return op(client, ctx, "GET", "policy-set-versions/%s")
        .id(policySetVersionID, kBadPolicySetID)
        .send<PolicySetVersion>();
  }
  errors::Error Upload(const context::Context& ctx, const PolicySetVersion& version,
                       const std::string& path) override {
    auto url = version.uploadURL();
    // The address is dereferenced below, which is valid only once this check has passed.
    if (!url.ok()) return url.error();
    return detail::uploadDirectory(client, ctx, *url, path);
  }

  // Held by reference, so the Client must outlive this object.
  const Client& client;
};

}  // namespace

errors::Result<std::string> PolicySetVersion::uploadURL() const {
  return detail::linkText(Links, "upload", kPolicySetVersionNoUploadLink, &kPolicySetVersionUploadURLEmpty);
}

std::unique_ptr<zve::PolicySetVersions> newPolicySetVersions(const Client& c) {
  return std::make_unique<policySetVersions>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The types the header announces with JSONAPI_DECLARE get their descriptions from here on.
JSONAPI_TEXT_OUT_OF_LINE(PolicySetVersionSource);

JSONAPI_TEXT_OUT_OF_LINE(PolicySetVersionStatus);

// These times use the rfc3339 tag, while the version's CreatedAt and UpdatedAt use iso8601; the
// tags are not interchangeable.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetVersionStatusTimestamps, "zve.PolicySetVersionStatusTimestamps",
    JSONAPI_FIELD(PendingAt, .jsonapi = "attr,pending-at,rfc3339"),
    JSONAPI_FIELD(IngressingAt, .jsonapi = "attr,ingressing-at,rfc3339"),
    JSONAPI_FIELD(ReadyAt, .jsonapi = "attr,ready-at,rfc3339"),
    JSONAPI_FIELD(ErroredAt, .jsonapi = "attr,errored-at,rfc3339"));

JSONAPI_RECORD_OUT_OF_LINE(PolicySetIngressAttributes, "zve.PolicySetIngressAttributes",
    JSONAPI_FIELD(CommitSHA, .jsonapi = "attr,commit-sha"),
    JSONAPI_FIELD(CommitURL, .jsonapi = "attr,commit-url"),
    JSONAPI_FIELD(Identifier, .jsonapi = "attr,identifier"));

// The Links entry is what uploadURL depends on: without it, decoded versions would report that
// they contain no upload link.
JSONAPI_RECORD_OUT_OF_LINE(PolicySetVersion, "zve.PolicySetVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,policy-set-versions"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"),
    JSONAPI_FIELD(ErrorMessage, .jsonapi = "attr,error-message"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"),
    JSONAPI_FIELD(IngressAttributes, .jsonapi = "attr,ingress-attributes"),
    JSONAPI_FIELD(PolicySet, .jsonapi = "relation,policy-set"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

}  // namespace zve
