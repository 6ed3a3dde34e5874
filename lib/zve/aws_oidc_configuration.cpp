/*
 * Supplies the AWS part of the shared OIDC configuration service: the checks on create and update
 * options, the factory, and the codec's descriptions. The operations themselves come from the
 * template that AWSOIDCKind is plugged into.
 */
#include "lib/zve/aws_oidc_configuration.h"

namespace zve {

namespace {

// Shared by create and update, so both refuse a missing role with the same text.
const errors::Error kMissingRoleARN = errors::New("role-arn is required for AWS OIDC configuration");

}  // namespace

void AWSOIDCKind::create(Op& o, const CreateOptions& options) {
  o.required(options.RoleARN, kMissingRoleARN);
}

void AWSOIDCKind::update(Op& o, const UpdateOptions& options) {
  // An update needs the role as well: RoleARN is a plain string and is always sent, so it cannot
  // mean "leave unchanged".
  o.required(options.RoleARN, kMissingRoleARN);
}

std::unique_ptr<zve::AWSOIDCConfigurations> newAWSOIDCConfigurations(const Client& c) {
  return newOIDCConfigurations<AWSOIDCKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AWSOIDCConfiguration, "zve.AWSOIDCConfiguration", JSONAPI_FIELD(ID, .jsonapi = "primary,aws-oidc-configurations"),
    JSONAPI_FIELD(RoleARN, .jsonapi = "attr,role-arn"),
    JSONAPI_FIELD(Organization, .jsonapi = "relation,organization"));

// Options and record use one resource type, "aws-oidc-configurations"; in the options the primary
// tag sits on Type, as they have no ID.
JSONAPI_RECORD_OUT_OF_LINE(AWSOIDCConfigurationCreateOptions, "zve.AWSOIDCConfigurationCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,aws-oidc-configurations"),
    JSONAPI_FIELD(RoleARN, .jsonapi = "attr,role-arn"));

JSONAPI_RECORD_OUT_OF_LINE(AWSOIDCConfigurationUpdateOptions, "zve.AWSOIDCConfigurationUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,aws-oidc-configurations"),
    JSONAPI_FIELD(RoleARN, .jsonapi = "attr,role-arn"));

}  // namespace zve
