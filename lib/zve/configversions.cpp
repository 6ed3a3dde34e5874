/*
 * Implements the configuration version service in two ways. API calls build an op chain from
 * method, path template, identifier check and optional options, then finish with send or
 * sendBytes; the two upload methods bypass that chain and PUT to a URL given by the caller,
 * usually the UploadURL of a version created earlier. The descriptions at the end drive both
 * directions of the codec: jsonapi tags shape bodies and answers, url tags shape query strings.
 */
#include "lib/zve/configversions.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The body of an archive request: an empty byte buffer. It describes no
// field, so the request builder writes it as a resource document without
// type or identifier, like any other body record.
struct emptyBuffer {};
// Written by hand because the type is local to this file and has no fields to list. The static is
// built on the first call and shared afterwards, so the returned reference stays valid.
[[maybe_unused]] const jsonapi::Type& jsonapiDescribe(const emptyBuffer*) {
  static const jsonapi::Type type = jsonapi::detail::record<emptyBuffer>("zve.emptyBuffer", {});
  return type;
}

class configurationVersions : public zve::ConfigurationVersions {
 public:
  explicit configurationVersions(const Client& c) : client(c) {}

  // The options become the query string. With PageNumber 2 and one include the target ends in
  // "?include=ingress_attributes&page%5Bnumber%5D=2"; a null pointer gives a target without a
  // query.
  errors::Result<ConfigurationVersionList> List(const context::Context& ctx, const std::string& workspaceID,
                                                const ConfigurationVersionListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/configuration-versions")
        .id(workspaceID, kBadWorkspaceID)
        .options(options)
        .send<ConfigurationVersionList>();
  }
  errors::Result<ConfigurationVersion> Create(const context::Context& ctx, const std::string& workspaceID,
                                              ConfigurationVersionCreateOptions options) override {
    return op(client, ctx, "POST", "workspaces/%s/configuration-versions")
        .id(workspaceID, kBadWorkspaceID)
        .options(&options)
        .send<ConfigurationVersion>();
  }
  // The path is an argument of op, so testRunsPath runs before moduleID.valid() and must cope with
  // an identity that is not valid. The check is passed as a callable and its error comes back
  // instead of a request. There is no id step because the path has no placeholder left.
  errors::Result<ConfigurationVersion> CreateForRegistryModule(const context::Context& ctx,
                                                               const RegistryModuleID& moduleID) override {
    // testRunsPath escapes every part itself.
    return op(client, ctx, "POST", testRunsPath(moduleID) + "/configuration-versions")
        .check([&] { return moduleID.valid(); })
        .send<ConfigurationVersion>();
  }
  // Null options leave the query out, so both read methods share one request and one identifier
  // check.
  errors::Result<ConfigurationVersion> Read(const context::Context& ctx, const std::string& id) override {
    return ReadWithOptions(ctx, id, nullptr);
  }
  errors::Result<ConfigurationVersion> ReadWithOptions(const context::Context& ctx, const std::string& id,
                                                       const ConfigurationVersionReadOptions* options) override {
    return op(client, ctx, "GET", "configuration-versions/%s")
        .id(id, kBadConfigurationVersionID)
        .options(options)
        .send<ConfigurationVersion>();
  }
  errors::Error Upload(const context::Context& ctx, const std::string& uploadURL, const std::string& path) override {
    return detail::uploadDirectory(client, ctx, uploadURL, path);
  }
  // RawBody is moved on to the client, so the archive is handed over without being packed or
  // encoded here.
  errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                              retryhttp::RawBody archive) override {
    return client.doForeignPUTRequest(ctx, uploadURL, std::move(archive));
  }
  // The body must be a named local, since the chain keeps its address until send. It goes out as
  // {"data":{"type":""}} and a line feed, unlike the backing data actions, which send no body.
  errors::Error Archive(const context::Context& ctx, const std::string& id) override {
    const emptyBuffer body;
    return op(client, ctx, "POST", "configuration-versions/%s/actions/archive")
        .id(id, kBadConfigurationVersionID)
        .options(&body)
        .send();
  }
  // sendBytes skips the codec: the result is the raw answer, which may hold zero bytes, so use the
  // string's size and not a C string.
  errors::Result<std::string> Download(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "configuration-versions/%s/download").id(id, kBadConfigurationVersionID).sendBytes();
  }
  errors::Error SoftDeleteBackingData(const context::Context& ctx, const std::string& id) override {
    return backingData(ctx, id, "soft_delete_backing_data");
  }
  errors::Error RestoreBackingData(const context::Context& ctx, const std::string& id) override {
    return backingData(ctx, id, "restore_backing_data");
  }
  errors::Error PermanentlyDeleteBackingData(const context::Context& ctx, const std::string& id) override {
    return backingData(ctx, id, "permanently_delete_backing_data");
  }

 private:
  // The two placeholders are filled in call order: id takes the first %s and segment the second,
  // so swapping the steps would put the action where the identifier belongs. The callers in this
  // class pass fixed literals as action, so the view stays valid.
  errors::Error backingData(const context::Context& ctx, const std::string& id, std::string_view action) {
    return op(client, ctx, "POST", "configuration-versions/%s/actions/%s")
        .id(id, kBadConfigurationVersionID)
        .segment(action)
        .send();
  }

  // Not owned; the client must outlive this service.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::ConfigurationVersions> newConfigurationVersions(const Client& c) {
  return std::make_unique<configurationVersions>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(ConfigurationSource);

JSONAPI_TEXT_OUT_OF_LINE(ConfigurationStatus);

JSONAPI_TEXT_OUT_OF_LINE(ConfigVerIncludeOpt);

// The times travel as RFC 3339 text. A time missing from the answer keeps its zero value, which
// callers can test with IsZero.
JSONAPI_RECORD_OUT_OF_LINE(CVStatusTimestamps, "zve.CVStatusTimestamps",
    JSONAPI_FIELD(ArchivedAt, .jsonapi = "attr,archived-at,rfc3339"),
    JSONAPI_FIELD(FetchingAt, .jsonapi = "attr,fetching-at,rfc3339"),
    JSONAPI_FIELD(FinishedAt, .jsonapi = "attr,finished-at,rfc3339"),
    JSONAPI_FIELD(QueuedAt, .jsonapi = "attr,queued-at,rfc3339"),
    JSONAPI_FIELD(StartedAt, .jsonapi = "attr,started-at,rfc3339"));

// The relation holds only a type and an identifier in the answer; its attributes are filled from
// the matching entry under "included", which is why callers ask for it through Include.
JSONAPI_RECORD_OUT_OF_LINE(ConfigurationVersion, "zve.ConfigurationVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,configuration-versions"),
    JSONAPI_FIELD(AutoQueueRuns, .jsonapi = "attr,auto-queue-runs"),
    JSONAPI_FIELD(Error, .jsonapi = "attr,error"),
    JSONAPI_FIELD(ErrorMessage, .jsonapi = "attr,error-message"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(Speculative, .jsonapi = "attr,speculative"),
    JSONAPI_FIELD(Provisional, .jsonapi = "attr,provisional"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(StatusTimestamps, .jsonapi = "attr,status-timestamps"),
    JSONAPI_FIELD(UploadURL, .jsonapi = "attr,upload-url"),
    JSONAPI_FIELD(IngressAttributes, .jsonapi = "relation,ingress-attributes"));

JSONAPI_RECORD_OUT_OF_LINE(ConfigurationVersionList, "zve.ConfigurationVersionList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// The paging parameters come from the ListOptions base, and Include adds its own. Several includes
// share one parameter, joined by an escaped comma: "include=ingress_attributes%2Crun".
JSONAPI_RECORD_OUT_OF_LINE(ConfigurationVersionListOptions, "zve.ConfigurationVersionListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(ConfigurationVersionReadOptions, "zve.ConfigurationVersionReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// With optional fields, omitempty drops a value that was not set but keeps an explicit false.
// AutoQueueRuns = false is therefore sent as "auto-queue-runs":false, while an unset Provisional
// does not appear.
JSONAPI_RECORD_OUT_OF_LINE(ConfigurationVersionCreateOptions, "zve.ConfigurationVersionCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,configuration-versions"),
    JSONAPI_FIELD(AutoQueueRuns, .jsonapi = "attr,auto-queue-runs,omitempty"),
    JSONAPI_FIELD(Speculative, .jsonapi = "attr,speculative,omitempty"),
    JSONAPI_FIELD(Provisional, .jsonapi = "attr,provisional,omitempty"));

}  // namespace zve
