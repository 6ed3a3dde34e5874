#include "lib/zve/admin_zorvath_version.h"

namespace zve {

const errors::Error AdminZorvathVersionKind::badID = errors::New("invalid value for zorvath version ID");
const errors::Error AdminZorvathVersionKind::emptyCreateOptions =
    errors::New("version, URL and sha is required for AdminZorvathVersionCreateOptions");

std::unique_ptr<zve::AdminZorvathVersions> newAdminZorvathVersions(const Client& c) {
  return newAdminToolVersions<AdminZorvathVersionKind>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(AdminZorvathVersion, "zve.AdminZorvathVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,zorvath-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"), JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Sha, .jsonapi = "attr,sha,omitempty"), JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official"), JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta"), JSONAPI_FIELD(Usage, .jsonapi = "attr,usage"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminZorvathVersionsList, "zve.AdminZorvathVersionsList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(AdminZorvathVersionsListOptions, "zve.AdminZorvathVersionsListOptions",
    JSONAPI_BASE(ListOptions), JSONAPI_FIELD(Filter, .url = "filter[version],omitempty"),
    JSONAPI_FIELD(Search, .url = "search[version],omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminZorvathVersionCreateOptions, "zve.AdminZorvathVersionCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,zorvath-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Sha, .jsonapi = "attr,sha,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official,omitempty"),
    JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated,omitempty"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta,omitempty"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(AdminZorvathVersionUpdateOptions, "zve.AdminZorvathVersionUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,zorvath-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version,omitempty"),
    JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),
    JSONAPI_FIELD(Sha, .jsonapi = "attr,sha,omitempty"),
    JSONAPI_FIELD(Official, .jsonapi = "attr,official,omitempty"),
    JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated,omitempty"),
    JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),
    JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),
    JSONAPI_FIELD(Beta, .jsonapi = "attr,beta,omitempty"),
    JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));

}  // namespace zve
