// The versions of a policy set and the upload of a version's content: the
// directory of policy files, packed into a gzip-compressed tar archive and
// PUT to the "upload" link the new version carries.
//
// Example:
//   auto v = client->PolicySetVersions->Create(ctx, "polset-1");
//   if (!v.ok()) return v.error();
//   if (auto err = client->PolicySetVersions->Upload(ctx, *v, "policies/"); !err.ok()) return err;
#pragma once

#include <memory>
#include <string>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/policy_set.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Where a version came from; the client names no value.
struct PolicySetVersionSource : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicySetVersionSource);

// Where a version stands; the client names no value.
struct PolicySetVersionStatus : jsonapi::Text {
  using Text::Text;
};
JSONAPI_DECLARE(PolicySetVersionStatus);

// When the version reached each status (with the zone offset).
struct PolicySetVersionStatusTimestamps {
  moment::Time PendingAt = {};
  moment::Time IngressingAt = {};
  moment::Time ReadyAt = {};
  moment::Time ErroredAt = {};
};
JSONAPI_DECLARE(PolicySetVersionStatusTimestamps);

// The commit a version was taken from.
struct PolicySetIngressAttributes {
  std::string CommitSHA = {};
  std::string CommitURL = {};
  std::string Identifier = {};
};
JSONAPI_DECLARE(PolicySetIngressAttributes);

// Resource type "policy-set-versions". Links["upload"] is where the
// version's content goes.
struct PolicySetVersion {
  std::string ID = {};
  PolicySetVersionSource Source = {};
  PolicySetVersionStatus Status = {};
  PolicySetVersionStatusTimestamps StatusTimestamps = {};
  std::string Error = {};
  std::string ErrorMessage = {};
  moment::Time CreatedAt = {};
  moment::Time UpdatedAt = {};
  std::shared_ptr<PolicySetIngressAttributes> IngressAttributes = {};
  std::shared_ptr<zve::PolicySet> PolicySet = {};
  jsonapi::Links Links = {};

  // The upload address: Links["upload"] read only as a text. An empty text
  // gives "the Policy Set Version upload URL is empty"; no such link, or
  // any other value (a link object with an "href" too), "the Policy Set
  // Version does not contain an upload link".
  errors::Result<std::string> uploadURL() const;
};
JSONAPI_DECLARE(PolicySetVersion);

// A version is created under its set's ID and read by its own; both
// checks fail with "invalid value for policy set ID".
class PolicySetVersions {
 public:
  virtual ~PolicySetVersions() = default;
  // POST without a body.
  virtual errors::Result<PolicySetVersion> Create(const context::Context& ctx, const std::string& policySetID) = 0;
  virtual errors::Result<PolicySetVersion> Read(const context::Context& ctx,
                                                const std::string& policySetVersionID) = 0;
  // The version's upload link first (its error before the directory is
  // looked at), then the directory at path packed (packContents: links
  // dereferenced, ".zorvathignore" applied; its errors unchanged) and PUT
  // to the link outside the API, without the token and the limiter:
  // "specified URL was not valid: %w", "error HTTP response: %d", the
  // transport's or the context's error. The version is left as it is, on
  // the service too: a failed upload deletes nothing.
  virtual errors::Error Upload(const context::Context& ctx, const PolicySetVersion& version,
                               const std::string& path) = 0;
};

std::unique_ptr<zve::PolicySetVersions> newPolicySetVersions(const Client& c);

}  // namespace zve
