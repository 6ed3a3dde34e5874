#include "lib/zve/aws_oidc_configuration.h"

namespace zve {

namespace {

const errors::Error kMissingRoleARN = errors::New("role-arn is required for AWS OIDC configuration");

}  // namespace

void AWSOIDCKind::create(Op& o, const CreateOptions& options) {
  o.required(options.RoleARN, kMissingRoleARN);
}

void AWSOIDCKind::update(Op& o, const UpdateOptions& options) {
  o.required(options.RoleARN, kMissingRoleARN);
}

std::unique_ptr<zve::AWSOIDCConfigurations> newAWSOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<AWSOIDCKind>(c);
}

}  // namespace zve
