// What the four OIDC configuration services share: an organization's
// identities at outside providers, one service per provider kind, on the
// same paths and with the same operations. A kind (aws_oidc_configuration.h,
// ...) names its record, its two documents and its required fields.
//
// Example:
//   auto made = client.AWSOIDCConfigurations->Create(ctx, "org", {.RoleARN = "arn:aws:iam::1:role/r"});
//   auto read = client.AWSOIDCConfigurations->Read(ctx, made->ID);
#pragma once

#include <memory>
#include <string>

#include "lib/zve/op.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// The service of one kind K: K::Record, K::CreateOptions and
// K::UpdateOptions are its records; K::create and K::update add the
// kind's required fields to an operation.
template <class K>
class OIDCConfigurationService {
 public:
  using Record = typename K::Record;
  using CreateOptions = typename K::CreateOptions;
  using UpdateOptions = typename K::UpdateOptions;

  virtual ~OIDCConfigurationService() = default;
  // Failures before sending: "invalid value for organization"; then the
  // kind's required fields in order ("role-arn is required for AWS OIDC
  // configuration", ...).
  virtual errors::Result<Record> Create(const context::Context& ctx, const std::string& organization,
                                        const CreateOptions& options) = 0;
  // Failure before sending: "invalid value for OIDC configuration ID".
  virtual errors::Error Delete(const context::Context& ctx, const std::string& configurationID) = 0;
  // The ID is only escaped, not checked. An ID of another kind's
  // configuration fails with the codec's type-mismatch error.
  virtual errors::Result<Record> Read(const context::Context& ctx, const std::string& configurationID) = 0;
  // Failures before sending: "invalid value for OIDC configuration ID";
  // then the kind's required fields at update (AWS only).
  virtual errors::Result<Record> Update(const context::Context& ctx, const std::string& configurationID,
                                        const UpdateOptions& options) = 0;
};

namespace detail {

extern const errors::Error kBadOIDCOrganization;
extern const errors::Error kBadOIDCConfigurationID;

template <class K>
class oidcConfigurations : public OIDCConfigurationService<K> {
 public:
  using typename OIDCConfigurationService<K>::Record;
  using typename OIDCConfigurationService<K>::CreateOptions;
  using typename OIDCConfigurationService<K>::UpdateOptions;

  explicit oidcConfigurations(const Client& c) : client(c) {}

  errors::Result<Record> Create(const context::Context& ctx, const std::string& organization,
                                const CreateOptions& options) override {
    Op o = op(client, ctx, "POST", "organizations/%s/oidc-configurations").id(organization, kBadOIDCOrganization);
    K::create(o, options);
    return o.options(&options).template send<Record>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& configurationID) override {
    return op(client, ctx, "DELETE", "oidc-configurations/%s").id(configurationID, kBadOIDCConfigurationID).send();
  }
  errors::Result<Record> Read(const context::Context& ctx, const std::string& configurationID) override {
    return op(client, ctx, "GET", "oidc-configurations/%s").segment(configurationID).template send<Record>();
  }
  errors::Result<Record> Update(const context::Context& ctx, const std::string& configurationID,
                                const UpdateOptions& options) override {
    Op o = op(client, ctx, "PATCH", "oidc-configurations/%s").id(configurationID, kBadOIDCConfigurationID);
    K::update(o, options);
    return o.options(&options).template send<Record>();
  }

  const Client& client;
};

}  // namespace detail

template <class K>
std::unique_ptr<OIDCConfigurationService<K>> newOIDCConfigurations(const Client& c) {
  return std::make_unique<detail::oidcConfigurations<K>>(c);
}

}  // namespace zve
