#include "lib/zve/admin_opa_version.h"

namespace zve {

const errors::Error AdminOPAVersionKind::badID = errors::New("invalid value for OPA version ID");
const errors::Error AdminOPAVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminOPAVersionCreateOptions");

std::unique_ptr<zve::AdminOPAVersions> newAdminOPAVersions(const Client& c) {
  return newAdminToolVersions<AdminOPAVersionKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminOPAVersion, "zve.AdminOPAVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,opa-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"), JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(SHA, .jsonapi = "attr,sha,omitempty"), JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official"), JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta"), JSONAPI_FIELD(Usage, .jsonapi = "attr,usage"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOPAVersionsList, "zve.AdminOPAVersionsList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(AdminOPAVersionsListOptions, "zve.AdminOPAVersionsListOptions",
    JSONAPI_BASE(ListOptions), JSONAPI_FIELD(Filter, .url = "filter[version],omitempty"),
    JSONAPI_FIELD(Search, .url = "search[version],omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOPAVersionCreateOptions, "zve.AdminOPAVersionCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,opa-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(SHA, .jsonapi = "attr,sha,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official,omitempty"),
    JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated,omitempty"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta,omitempty"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminOPAVersionUpdateOptions, "zve.AdminOPAVersionUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,opa-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(SHA, .jsonapi = "attr,sha,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official,omitempty"),
    JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated,omitempty"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta,omitempty"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

}  // namespace zve
