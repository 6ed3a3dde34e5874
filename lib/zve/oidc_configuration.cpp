/*
 * Holds one copy of the identifier errors that the service template's checks return.
 */
#include "lib/zve/oidc_configuration.h"

namespace zve::detail {

const errors::Error kBadOIDCOrganization = errors::New("invalid value for organization");
const errors::Error kBadOIDCConfigurationID = errors::New("invalid value for OIDC configuration ID");

}  // namespace zve::detail
