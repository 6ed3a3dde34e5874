/*
 * Implements the state version calls on top of the shared client. Most methods describe one
 * request with op: the verb, a path whose %s takes an id, the checks, the options and the type to
 * decode. Upload joins several of them, creating the state version, sending the bytes to the URLs
 * in its answer and reading it again, while Download builds its request by hand because its URL
 * comes from outside. The record descriptions at the end fix the keys under which options are sent
 * and answers are decoded, among them the URLs that Upload depends on.
 */
#include "lib/zve/state_version.h"

#include <algorithm>
#include <cstring>

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"
#include "platform/taskgroup/taskgroup.h"

namespace zve {

namespace {

// These are returned without sending anything, apart from kUploadUnsupported, which replaces an
// answer of the service.
const errors::Error kBadStateVersionID = errors::New("invalid value for state version ID");
const errors::Error kMD5Required = errors::New("MD5 is required");
const errors::Error kSerialRequired = errors::New("serial is required");
const errors::Error kListOptionsRequired = errors::New("StateVersionListOptions is required");
const errors::Error kStateOmitted =
    errors::New("when uploading state, the State and JSONState strings must be omitted from options");
const errors::Error kRawStateRequired = errors::New("RawState is required");
const errors::Error kUploadUnsupported = errors::New("upload not supported by this version of Zorvath Enterprise");
const errors::Error kSanitizedURLMissing = errors::New("sanitized state upload URL is missing");

// Shared by Create and Upload. The MD5 is looked at first, so options lacking both values report
// the MD5. A null error means that the options pass.
errors::Error validCreate(const StateVersionCreateOptions& o) {
  if (!validString(o.MD5 ? &*o.MD5 : nullptr)) return kMD5Required;
  if (!o.Serial) return kSerialRequired;
  return nullptr;
}

// The caller's bytes read in place; a new one for each attempt of a PUT.
class viewReader : public io::Reader, public retryhttp::LenReader {
 public:
  explicit viewReader(std::string_view bytes) : bytes_(bytes) {}
  // Gives at most len bytes and moves on. For 10 bytes and a buffer of 4 the reads return 4, 4 and
  // 2, and the next returns 0 with ErrEOF; the end is never reported together with bytes. An empty
  // view ends at the first read.
  io::ReadResult Read(char* buf, size_t len) override {
    if (pos_ >= bytes_.size()) return {0, errors::ErrEOF};
    const size_t n = std::min(len, bytes_.size() - pos_);
    std::memcpy(buf, bytes_.data() + pos_, n);
    pos_ += n;
    return {n, nullptr};
  }
  // The bytes still to be read, not the total: 6 after 4 of 10. pos_ never passes the size, so the
  // subtraction cannot wrap.
  int64_t Len() const override { return int64_t(bytes_.size() - pos_); }

 private:
  // A view only: the bytes stay with the caller.
  std::string_view bytes_;
  size_t pos_ = 0;
};

// bytes must outlive the request sent with this body.
retryhttp::RawBody viewBody(std::string_view bytes) {
  // The body is a function that makes readers, not a reader. One that was partly read could not be
  // sent again, whereas each call here starts a new one at position 0. The lambda copies the view,
  // that is pointer and length, and not the state itself.
  return retryhttp::RawBody(retryhttp::ReaderFunc([bytes]() -> errors::Result<std::shared_ptr<io::Reader>> {
    return std::shared_ptr<io::Reader>(std::make_shared<viewReader>(bytes));
  }));
}

class stateVersions : public zve::StateVersions {
 public:
  explicit stateVersions(const Client& c) : client(c) {}

  errors::Result<StateVersion> Create(const context::Context& ctx, const std::string& workspaceID,
                                      const StateVersionCreateOptions& options) override {
    // The workspace's id fills the %s, with kBadWorkspaceID as the error for an unusable one. The
    // check captures options by reference, which is fine because the whole chain ends within this
    // statement.
    return op(client, ctx, "POST", "workspaces/%s/state-versions")
        .id(workspaceID, kBadWorkspaceID)
        .check([&] { return validCreate(options); })
        .options(&options)
        .send<StateVersion>();
  }

  errors::Result<std::string> Download(const context::Context& ctx, const std::string& u) override {
    // Not through op: the URL is used as it is, never as a path format.
    auto req = client.NewRequest("GET", u);
    if (!req.ok()) return req.error();
    // The checks below use the URL of the built request, the one that will really be called, and
    // not the text in u.
    const url::URL target = req->retryableRequest.URL();
    if (auto err = detail::checkServiceURLScheme(target); !err.ok()) return err;
    // The client's token may go only to its own origin. A download URL can point to another host,
    // and then the header has to be gone before Do sends the request.
    if (!http::SameOrigin(target, client.BaseURL())) req->Header().Del("Authorization");
    req->Header().Set("Accept", "application/json");
    io::Buffer body;
    // The body is passed as a writer, so the state is collected byte for byte and not decoded as a
    // record. On failure whatever was collected is dropped and only the error is returned.
    if (auto err = req->Do(ctx, static_cast<io::Writer*>(&body)); !err.ok()) return detail::hideQuery(err, target);
    return body.str();
  }

  // Here the options are mandatory, as the listing is by organization and workspace; ListOutputs
  // passes its options on without such a check.
  errors::Result<StateVersionList> List(const context::Context& ctx,
                                        const StateVersionListOptions* options) override {
    return op(client, ctx, "GET", "state-versions")
        .check([&]() -> errors::Error {
          // The null test must stay first, since the next two lines read through the pointer.
          // Organization is reported before workspace when both are missing.
          if (options == nullptr) return kListOptionsRequired;
          if (!validString(&options->Organization)) return kOrganizationRequired;
          if (!validString(&options->Workspace)) return kWorkspaceRequired;
          return nullptr;
        })
        .options(options)
        .send<StateVersionList>();
  }

  errors::Result<StateVersionOutputsList> ListOutputs(const context::Context& ctx, const std::string& stateVersionID,
                                                     const StateVersionOutputsListOptions* options) override {
    return op(client, ctx, "GET", "state-versions/%s/outputs")
        .id(stateVersionID, kBadStateVersionID)
        .options(options)
        .send<StateVersionOutputsList>();
  }

  // This and the two other backing data methods differ only in the action's name, the last segment
  // of the path.
  errors::Error PermanentlyDeleteBackingData(const context::Context& ctx,
                                             const std::string& stateVersionID) override {
    return detail::backingDataAction(client, ctx, stateVersionID, "permanently_delete_backing_data");
  }

  // Null options stand for a read without an include; ReadCurrent does the same.
  errors::Result<StateVersion> Read(const context::Context& ctx, const std::string& stateVersionID) override {
    return ReadWithOptions(ctx, stateVersionID, nullptr);
  }

  errors::Result<StateVersion> ReadCurrent(const context::Context& ctx, const std::string& workspaceID) override {
    return ReadCurrentWithOptions(ctx, workspaceID, nullptr);
  }

  errors::Result<StateVersion> ReadCurrentWithOptions(const context::Context& ctx, const std::string& workspaceID,
                                                      const StateVersionCurrentOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/current-state-version")
        .id(workspaceID, kBadWorkspaceID)
        .options(options)
        .send<StateVersion>();
  }

  errors::Result<StateVersion> ReadWithOptions(const context::Context& ctx, const std::string& stateVersionID,
                                               const StateVersionReadOptions* options) override {
    return op(client, ctx, "GET", "state-versions/%s")
        .id(stateVersionID, kBadStateVersionID)
        .options(options)
        .send<StateVersion>();
  }

  errors::Error RestoreBackingData(const context::Context& ctx, const std::string& stateVersionID) override {
    return detail::backingDataAction(client, ctx, stateVersionID, "restore_backing_data");
  }

  errors::Error SoftDeleteBackingData(const context::Context& ctx, const std::string& stateVersionID) override {
    return detail::backingDataAction(client, ctx, stateVersionID, "soft_delete_backing_data");
  }

  // The state version made by step 2 stays in the service when a later step
  // fails: nothing here removes it.
  errors::Result<StateVersion> Upload(const context::Context& ctx, const std::string& workspaceID,
                                      const StateVersionUploadOptions& options) override {
    // 1. The checks, before anything is sent.
    if (auto err = validCreate(options); !err.ok()) return err;
    // The upload options are also create options and could carry the state inline. Here it travels
    // by PUT, so an inline copy is refused.
    if (options.State || options.JSONState) return kStateOmitted;
    // Tests that a state was given, not that it has any bytes. RawJSONState may be left out.
    if (!options.RawState) return kRawStateRequired;

    // 2. The state version, whose answer holds the upload URLs.
    auto created = Create(ctx, workspaceID, options);
    if (!created.ok()) {
      // A service that insists on an inline state answers with this text. It is recognised by the
      // wording alone; any other error goes back unchanged.
      if (created.error().Text().find("param is missing or the value is empty: state") != std::string::npos) {
        return kUploadUnsupported;
      }
      return created.error();
    }

    // 3. The PUTs side by side, each over the caller's bytes; a failed one
    // leaves the other running to its end.
    {
      // The tasks refer to created, options and ctx by reference, so the group has to be waited
      // for before this method returns.
      taskgroup::Group puts;
      puts.Go([&] { return client.doForeignPUTRequest(ctx, created->UploadURL, viewBody(*options.RawState)); });
      // Without a JSON state there is a single PUT, and JSONUploadURL is not used.
      if (options.RawJSONState) {
        puts.Go(
            [&] { return client.doForeignPUTRequest(ctx, created->JSONUploadURL, viewBody(*options.RawJSONState)); });
      }
      // Must come before the final read: created was answered before the bytes were sent, so only
      // a new read can show the state version after the uploads.
      if (auto err = puts.Wait(); !err.ok()) return err;
    }

    // 4. The state version as the service now has it.
    return ReadWithOptions(ctx, created->ID, nullptr);
  }

  // The URL is optional because a state version may come without one, and that case is an error
  // before any request. The bytes are only viewed, so state has to stay valid until the call
  // returns.
  errors::Error UploadSanitizedState(const context::Context& ctx, const std::optional<std::string>& uploadURL,
                                     std::string_view state) override {
    if (!uploadURL) return kSanitizedURLMissing;
    return client.doForeignPUTRequest(ctx, *uploadURL, viewBody(state));
  }

  // A reference, not a copy: the client must outlive this object.
  const Client& client;
};

}  // namespace

namespace detail {

// Sends an action without options and decodes no answer. For sv-1 and soft_delete_backing_data the
// path is state-versions/sv-1/actions/soft_delete_backing_data. The id comes from the caller and
// has its own error; the action is a fixed word chosen by the methods above.
errors::Error backingDataAction(const Client& c, const context::Context& ctx, const std::string& stateVersionID,
                                std::string_view action) {
  return op(c, ctx, "POST", "state-versions/%s/actions/%s")
      .id(stateVersionID, kBadStateVersionID)
      .segment(action)
      .send();
}

}  // namespace detail

// The result keeps a reference to c and must not be used after c is gone.
std::unique_ptr<zve::StateVersions> newStateVersions(const Client& c) { return std::make_unique<stateVersions>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(StateVersionStatus);

JSONAPI_TEXT_OUT_OF_LINE(StateVersionIncludeOpt);

JSONAPI_RECORD_OUT_OF_LINE(StateVersionModuleRoot, "zve.StateVersionModuleRoot",
    JSONAPI_FIELD(NullResource, .jsonapi = "attr,null-resource"),
    JSONAPI_FIELD(ZorvathRemoteState, .jsonapi = "attr,data.zorvath-remote-state"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionModules, "zve.StateVersionModules", JSONAPI_FIELD(Root, .jsonapi = "attr,root"));

// Described with plain JSON keys, unlike the records around it, whose keys are JSON:API
// attributes.
JSONAPI_RECORD_OUT_OF_LINE(ProviderData, "zve.ProviderData", JSONAPI_FIELD(NullResource, .json = "null-resource"),
    JSONAPI_FIELD(ZorvathRemoteState, .json = "data.zorvath-remote-state"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionProviders, "zve.StateVersionProviders",
    JSONAPI_FIELD(Data, .jsonapi = "attr,provider[map]string"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionResources, "zve.StateVersionResources", JSONAPI_FIELD(Name, .jsonapi = "attr,name"),
    JSONAPI_FIELD(Count, .jsonapi = "attr,count"), JSONAPI_FIELD(Type, .jsonapi = "attr,type"),
    JSONAPI_FIELD(Module, .jsonapi = "attr,module"), JSONAPI_FIELD(Provider, .jsonapi = "attr,provider"));

// "primary" names the resource type beside the ID, "attr" takes a value from the attributes and
// "relation" one from the relationships. Upload sends its PUTs to UploadURL and JSONUploadURL, so
// their two keys must match the service's answer exactly.
JSONAPI_RECORD_OUT_OF_LINE(StateVersion, "zve.StateVersion", JSONAPI_FIELD(ID, .jsonapi = "primary,state-versions"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(DownloadURL, .jsonapi = "attr,hosted-state-download-url"),
    JSONAPI_FIELD(UploadURL, .jsonapi = "attr,hosted-state-upload-url"),
    JSONAPI_FIELD(Status, .jsonapi = "attr,status"),
    JSONAPI_FIELD(JSONUploadURL, .jsonapi = "attr,hosted-json-state-upload-url"),
    JSONAPI_FIELD(JSONDownloadURL, .jsonapi = "attr,hosted-json-state-download-url"),
    JSONAPI_FIELD(Serial, .jsonapi = "attr,serial"), JSONAPI_FIELD(Size, .jsonapi = "attr,size"),
    JSONAPI_FIELD(VCSCommitSHA, .jsonapi = "attr,vcs-commit-sha"),
    JSONAPI_FIELD(VCSCommitURL, .jsonapi = "attr,vcs-commit-url"),
    JSONAPI_FIELD(BillableRUMCount, .jsonapi = "attr,billable-rum-count"),
    JSONAPI_FIELD(EncryptedStateDownloadURL, .jsonapi = "attr,encrypted-state-download-url,omitempty"),
    JSONAPI_FIELD(SanitizedStateUploadURL, .jsonapi = "attr,sanitized-state-upload-url,omitempty"),
    JSONAPI_FIELD(SanitizedStateDownloadURL, .jsonapi = "attr,sanitized-state-download-url,omitempty"),
    JSONAPI_FIELD(ResourcesProcessed, .jsonapi = "attr,resources-processed"),
    JSONAPI_FIELD(StateVersion, .jsonapi = "attr,state-version"),
    JSONAPI_FIELD(ZorvathVersion, .jsonapi = "attr,zorvath-version"),
    JSONAPI_FIELD(Modules, .jsonapi = "attr,modules"), JSONAPI_FIELD(Providers, .jsonapi = "attr,providers"),
    JSONAPI_FIELD(Resources, .jsonapi = "attr,resources"), JSONAPI_FIELD(Run, .jsonapi = "relation,run"),
    JSONAPI_FIELD(Outputs, .jsonapi = "relation,outputs"),
    JSONAPI_FIELD(HYOKEncryptedDataKey, .jsonapi = "relation,hyok-encrypted-data-key,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionList, "zve.StateVersionList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

// The two names become query filters next to the paging of the base. Neither is marked omitempty;
// List has already refused empty ones.
JSONAPI_RECORD_OUT_OF_LINE(StateVersionListOptions, "zve.StateVersionListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Organization, .url = "filter[organization][name]"),
    JSONAPI_FIELD(Workspace, .url = "filter[workspace][name]"));

// With omitempty an unset include leaves no trace in the query.
JSONAPI_RECORD_OUT_OF_LINE(StateVersionReadOptions, "zve.StateVersionReadOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(StateVersionCurrentOptions, "zve.StateVersionCurrentOptions",
    JSONAPI_FIELD(Include, .url = "include,omitempty"));

// MD5 and Serial have no omitempty because validCreate makes sure they are set; the other
// attributes are sent only when given. The raw states of an upload are not described here, so
// Create, which sees the options as this type, does not put them in its POST.
JSONAPI_RECORD_OUT_OF_LINE(StateVersionCreateOptions, "zve.StateVersionCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,state-versions"),
    JSONAPI_FIELD(Lineage, .jsonapi = "attr,lineage,omitempty"), JSONAPI_FIELD(MD5, .jsonapi = "attr,md5"),
    JSONAPI_FIELD(Serial, .jsonapi = "attr,serial"),
    JSONAPI_FIELD(State, .jsonapi = "attr,state,omitempty"),
    JSONAPI_FIELD(Force, .jsonapi = "attr,force,omitempty"),
    JSONAPI_FIELD(Run, .jsonapi = "relation,run,omitempty"),
    JSONAPI_FIELD(JSONState, .jsonapi = "attr,json-state,omitempty"),
    JSONAPI_FIELD(JSONStateOutputs, .jsonapi = "attr,json-state-outputs,omitempty"));

}  // namespace zve
