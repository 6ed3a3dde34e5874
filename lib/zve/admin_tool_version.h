// What the three tool release services of the administration share: the
// catalogue of releases of one tool that the service offers its runs, each
// release downloaded from one URL with its digest or from a list of
// per-platform archives. A member (admin_zorvath_version.h,
// admin_opa_version.h, admin_pellix_version.h) names its path, its records
// and its messages; the operations and the create checks are told here once.
//
// Example:
//   auto made = client->Admin.ZorvathVersions->Create(ctx, {
//       .Version = "1.9.0",
//       .Archs = {{.URL = "https://releases.acme.io/zv_1.9.0_linux_arm64.zip", .Sha = "c0ffee", .OS = "linux",
//                  .Arch = "arm64"}}});
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/op.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// One downloadable archive of a release: OS "linux" and Arch "amd64" or
// "arm64" are the platforms a create accepts.
struct ToolVersionArchitecture {
  std::string URL = {};
  std::string Sha = {};
  std::string OS = {};
  std::string Arch = {};
};
JSONAPI_DECLARE(ToolVersionArchitecture);

// The release service of one member K: K::Record, K::List, K::ListOptions,
// K::CreateOptions and K::UpdateOptions are its records, K::path its path,
// K::digest the create options' digest member, K::badID and
// K::emptyCreateOptions its messages.
template <class K>
class AdminToolVersionService {
 public:
  using Record = typename K::Record;
  using RecordList = typename K::List;
  using ListOptions = typename K::ListOptions;
  using CreateOptions = typename K::CreateOptions;
  using UpdateOptions = typename K::UpdateOptions;

  virtual ~AdminToolVersionService() = default;
  // Failures before sending, in this order: the member's empty-options
  // message when nothing at all is set (an optional text given empty counts
  // as set; an empty Archs as none); "version is required"; "valid archs or
  // url and sha are required" when there is no Archs and the URL or the
  // digest is absent or empty, or when an entry of Archs lacks its URL or
  // digest or names a platform other than "linux" with "amd64" or "arm64"
  // (exactly so).
  virtual errors::Result<Record> Create(const context::Context& ctx, const CreateOptions& options) = 0;
  // The release ID must pass validStringID, else the member's ID message.
  virtual errors::Error Delete(const context::Context& ctx, const std::string& id) = 0;
  // options may be null.
  virtual errors::Result<RecordList> List(const context::Context& ctx, const ListOptions* options) = 0;
  virtual errors::Result<Record> Read(const context::Context& ctx, const std::string& id) = 0;
  // Every member of options is left out when absent: nothing set sends a
  // document without attributes.
  virtual errors::Result<Record> Update(const context::Context& ctx, const std::string& id,
                                        const UpdateOptions& options) = 0;
};

namespace detail {

// The create checks; a text is null when it is an optional one not given.
errors::Error checkToolVersionCreate(bool nothingSet, const std::string* version, const std::string* url,
                                     const std::string* digest, const std::vector<ToolVersionArchitecture>& archs,
                                     const errors::Error& emptyOptions);

inline const std::string* given(const std::string& s) { return &s; }
inline const std::string* given(const std::optional<std::string>& s) { return s ? &*s : nullptr; }

template <class K>
class adminToolVersions : public AdminToolVersionService<K> {
 public:
  using Base = AdminToolVersionService<K>;
  using typename Base::CreateOptions;
  using typename Base::ListOptions;
  using typename Base::Record;
  using typename Base::UpdateOptions;

  explicit adminToolVersions(const Client& c) : client(c) {}

  errors::Result<Record> Create(const context::Context& ctx, const CreateOptions& options) override {
    return op(client, ctx, "POST", K::path)
        .check([&] {
          return checkToolVersionCreate(jsonapi::TypeOf<CreateOptions>().isZero(&options), given(options.Version),
                                        given(options.URL), given(options.*K::digest), options.Archs,
                                        K::emptyCreateOptions);
        })
        .options(&options)
        .template send<Record>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "DELETE", release()).id(id, K::badID).send();
  }
  errors::Result<typename Base::RecordList> List(const context::Context& ctx, const ListOptions* options) override {
    return op(client, ctx, "GET", K::path).options(options).template send<typename Base::RecordList>();
  }
  errors::Result<Record> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", release()).id(id, K::badID).template send<Record>();
  }
  errors::Result<Record> Update(const context::Context& ctx, const std::string& id,
                                const UpdateOptions& options) override {
    return op(client, ctx, "PATCH", release()).id(id, K::badID).options(&options).template send<Record>();
  }

 private:
  static std::string release() { return std::string(K::path) + "/%s"; }

  const Client& client;
};

}  // namespace detail

template <class K>
std::unique_ptr<AdminToolVersionService<K>> newAdminToolVersions(const Client& c) {
  return std::make_unique<detail::adminToolVersions<K>>(c);
}

}  // namespace zve

// One member's records, kind and service, written once for the three
// members: NAME is the member's release record (AdminOPAVersion), TYPE its
// resource type ("opa-versions", the path is "admin/" TYPE), DIGEST the name
// of its digest member (SHA) and TEXT the type of Version, URL and the digest
// in the create options (std::string, or std::optional<std::string> for a
// member whose create takes them as optional texts). It declares, in zve:
//   NAME                    the release: ID, Version, URL, DIGEST, Deprecated,
//                           DeprecatedReason (optional), Official, Enabled,
//                           Beta, Usage, CreatedAt, Archs;
//   NAME##sList             Pagination and Items;
//   NAME##sListOptions      the page options, Filter and Search, each sent as
//                           given and left out when empty;
//   NAME##CreateOptions     Type, then Version, URL and DIGEST as TEXT, and
//                           Official, Deprecated, DeprecatedReason, Enabled,
//                           Beta, each left out when absent, and Archs, left
//                           out when empty; Version is always sent (as null
//                           when an optional one is absent), URL and DIGEST
//                           are left out when empty or absent;
//   NAME##UpdateOptions     the same members, every one optional and left out
//                           when absent, Archs when empty;
//   NAME##Kind              the member K of AdminToolVersionService<K>, whose
//                           badID and emptyCreateOptions the member's source
//                           defines;
//   NAME##s                 its service, and new##NAME##s its constructor
//                           (defined by ZVE_ADMIN_TOOL_VERSION_DEFINITIONS).
#define ZVE_ADMIN_TOOL_VERSION_MEMBER(NAME, TYPE, DIGEST, TEXT)                                                        \
  struct NAME {                                                                                                        \
    std::string ID = {};                                                                                               \
    std::string Version = {};                                                                                          \
    std::string URL = {};                                                                                              \
    std::string DIGEST = {};                                                                                           \
    bool Deprecated = false;                                                                                           \
    std::optional<std::string> DeprecatedReason = {};                                                                  \
    bool Official = false;                                                                                             \
    bool Enabled = false;                                                                                              \
    bool Beta = false;                                                                                                 \
    int Usage = 0;                                                                                                     \
    moment::Time CreatedAt = {};                                                                                       \
    std::vector<ToolVersionArchitecture> Archs = {};                                                                   \
  };                                                                                                                   \
  JSONAPI_DECLARE(NAME);                                                                                               \
  struct NAME##sList {                                                                                                 \
    std::shared_ptr<zve::Pagination> Pagination = {};                                                                  \
    std::vector<std::shared_ptr<NAME>> Items = {};                                                                     \
  };                                                                                                                   \
  JSONAPI_DECLARE(NAME##sList);                                                                                        \
  struct NAME##sListOptions : zve::ListOptions {                                                                       \
    std::string Filter = {};                                                                                           \
    std::string Search = {};                                                                                           \
  };                                                                                                                   \
  JSONAPI_DECLARE(NAME##sListOptions);                                                                                 \
  struct NAME##CreateOptions {                                                                                         \
    std::string Type = {};                                                                                             \
    TEXT Version = {};                                                                                                 \
    TEXT URL = {};                                                                                                     \
    TEXT DIGEST = {};                                                                                                  \
    ZVE_ADMIN_TOOL_VERSION_SETTINGS_                                                                                   \
  };                                                                                                                   \
  JSONAPI_DECLARE(NAME##CreateOptions);                                                                                \
  struct NAME##UpdateOptions {                                                                                         \
    std::string Type = {};                                                                                             \
    std::optional<std::string> Version = {};                                                                           \
    std::optional<std::string> URL = {};                                                                               \
    std::optional<std::string> DIGEST = {};                                                                            \
    ZVE_ADMIN_TOOL_VERSION_SETTINGS_                                                                                   \
  };                                                                                                                   \
  JSONAPI_DECLARE(NAME##UpdateOptions);                                                                                \
  struct NAME##Kind {                                                                                                  \
    using Record = NAME;                                                                                               \
    using List = NAME##sList;                                                                                          \
    using ListOptions = NAME##sListOptions;                                                                            \
    using CreateOptions = NAME##CreateOptions;                                                                         \
    using UpdateOptions = NAME##UpdateOptions;                                                                         \
    static constexpr std::string_view path = "admin/" TYPE;                                                            \
    static constexpr auto digest = &CreateOptions::DIGEST;                                                             \
    static const errors::Error badID;                                                                                  \
    static const errors::Error emptyCreateOptions;                                                                     \
  };                                                                                                                   \
  using NAME##s = AdminToolVersionService<NAME##Kind>;                                                                 \
  std::unique_ptr<zve::NAME##s> new##NAME##s(const Client& c)

// The members the create and update options share after the download.
#define ZVE_ADMIN_TOOL_VERSION_SETTINGS_                                                                               \
  std::optional<bool> Official = {};                                                                                   \
  std::optional<bool> Deprecated = {};                                                                                 \
  std::optional<std::string> DeprecatedReason = {};                                                                    \
  std::optional<bool> Enabled = {};                                                                                    \
  std::optional<bool> Beta = {};                                                                                       \
  std::vector<ToolVersionArchitecture> Archs = {};

// The definitions that go with ZVE_ADMIN_TOOL_VERSION_MEMBER, in the
// member's source: its constructor and the codec's descriptions of its five
// records. Only the create options always send Version.
#define ZVE_ADMIN_TOOL_VERSION_DEFINITIONS(NAME, TYPE, DIGEST)                                                         \
  std::unique_ptr<zve::NAME##s> new##NAME##s(const Client& c) { return newAdminToolVersions<NAME##Kind>(c); }          \
  JSONAPI_RECORD_OUT_OF_LINE(NAME, "zve." #NAME, JSONAPI_FIELD(ID, .jsonapi = "primary," TYPE),                        \
      JSONAPI_FIELD(Version, .jsonapi = "attr,version"), JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),          \
      JSONAPI_FIELD(DIGEST, .jsonapi = "attr,sha,omitempty"),                                                          \
      JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated"),                                                         \
      JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),                                  \
      JSONAPI_FIELD(Official, .jsonapi = "attr,official"), JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled"),          \
      JSONAPI_FIELD(Beta, .jsonapi = "attr,beta"), JSONAPI_FIELD(Usage, .jsonapi = "attr,usage"),                      \
      JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),                                                  \
      JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"));                                                        \
  JSONAPI_RECORD_OUT_OF_LINE(NAME##sList, "zve." #NAME "sList", JSONAPI_FIELD(Pagination),                             \
      JSONAPI_FIELD(Items));                                                                                           \
  JSONAPI_RECORD_OUT_OF_LINE(NAME##sListOptions, "zve." #NAME "sListOptions", JSONAPI_BASE(ListOptions),               \
      JSONAPI_FIELD(Filter, .url = "filter[version],omitempty"),                                                       \
      JSONAPI_FIELD(Search, .url = "search[version],omitempty"));                                                      \
  ZVE_ADMIN_TOOL_VERSION_DOCUMENT_(NAME##CreateOptions, TYPE, DIGEST, "attr,version");                                 \
  ZVE_ADMIN_TOOL_VERSION_DOCUMENT_(NAME##UpdateOptions, TYPE, DIGEST, "attr,version,omitempty")

#define ZVE_ADMIN_TOOL_VERSION_DOCUMENT_(OPTIONS, TYPE, DIGEST, VERSION)                                               \
  JSONAPI_RECORD_OUT_OF_LINE(OPTIONS, "zve." #OPTIONS, JSONAPI_FIELD(Type, .jsonapi = "primary," TYPE),                \
      JSONAPI_FIELD(Version, .jsonapi = VERSION), JSONAPI_FIELD(URL, .jsonapi = "attr,url,omitempty"),                 \
      JSONAPI_FIELD(DIGEST, .jsonapi = "attr,sha,omitempty"),                                                          \
      JSONAPI_FIELD(Official, .jsonapi = "attr,official,omitempty"),                                                   \
      JSONAPI_FIELD(Deprecated, .jsonapi = "attr,deprecated,omitempty"),                                               \
      JSONAPI_FIELD(DeprecatedReason, .jsonapi = "attr,deprecated-reason,omitempty"),                                  \
      JSONAPI_FIELD(Enabled, .jsonapi = "attr,enabled,omitempty"),                                                     \
      JSONAPI_FIELD(Beta, .jsonapi = "attr,beta,omitempty"),                                                           \
      JSONAPI_FIELD(Archs, .jsonapi = "attr,archs,omitempty"))
