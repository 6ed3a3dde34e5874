#include "lib/zve/ombrel_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingAddress = errors::New("address is required for Ombrel OIDC configuration");
const errors::Error kMissingRoleName = errors::New("role is required for Ombrel OIDC configuration");

}  // namespace

void OmbrelOIDCKind::create(Op& o, const CreateOptions& options) {
  o.required(options.Address, kMissingAddress);
  o.required(options.RoleName, kMissingRoleName);
}

// The update sends whatever is set.
void OmbrelOIDCKind::update(Op&, const UpdateOptions&) {}

std::unique_ptr<zve::OmbrelOIDCConfigurations> newOmbrelOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<OmbrelOIDCKind>(c);
}

}  // namespace zve
