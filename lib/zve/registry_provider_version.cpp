/*
 * Turns calls on provider versions into HTTP requests and their answers into records, and
 * describes those records to the codec. Create and List address the collection under a provider's
 * path; Read and Delete share one helper that adds the version to that path. Each call queues its
 * checks on an op, and the first failing check is the answer, with nothing sent. A version that
 * was read carries its links with it, so the URL getters work on that record alone and need no
 * client.
 */
#include "lib/zve/registry_provider_version.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/op.h"
#include "lib/zve/registry_provider_platform.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Each URL getter below has a pair of texts: one for a link that is there but empty, one for a
// link that is absent or is no text. The tests compare these texts in full, so new wording has to
// be changed there as well.
const errors::Error kShasumsUploadEmpty = errors::New("the Registry Provider Version shasums upload URL is empty");
const errors::Error kShasumsUploadMissing =
    errors::New("the Registry Provider Version does not contain a shasums upload link");
const errors::Error kShasumsSigUploadEmpty =
    errors::New("the Registry Provider Version shasums sig upload URL is empty");
const errors::Error kShasumsSigUploadMissing =
    errors::New("the Registry Provider Version does not contain a shasums sig upload link");
const errors::Error kShasumsDownloadEmpty = errors::New("the Registry Provider Version shasums download URL is empty");
const errors::Error kShasumsDownloadMissing =
    errors::New("the Registry Provider Version does not contain a shasums download link");
const errors::Error kShasumsSigDownloadEmpty =
    errors::New("the Registry Provider Version shasums sig download URL is empty");
const errors::Error kShasumsSigDownloadMissing =
    errors::New("the Registry Provider Version does not contain a shasums sig download link");

// Reports the first failure only, the version before the key: with both fields empty the answer is
// kBadVersion. Protocols are not looked at here.
errors::Error validProviderVersionCreate(const RegistryProviderVersionCreateOptions& o) {
  if (!validStringID(o.Version)) return kBadVersion;
  if (!validStringID(o.KeyID)) return kBadKeyID;
  return nullptr;
}

class registryProviderVersions : public zve::RegistryProviderVersions {
 public:
  explicit registryProviderVersions(const Client& c) : client(c) {}

  // The order of the checks decides which error a caller sees. An empty registry name fails the
  // provider's own check, while "public" and "other" pass it and are stopped by the comparison
  // with "private"; the document's fields are looked at last.
  errors::Result<RegistryProviderVersion> Create(const context::Context& ctx, const RegistryProviderID& providerID,
                                                 const RegistryProviderVersionCreateOptions& options) override {
    // registryProviderPath escapes every part itself.
    return op(client, ctx, "POST", registryProviderPath(providerID) + "/versions")
        .check([&] { return providerID.valid(); })
        .check([&] { return providerID.RegistryName.value == "private" ? errors::Error() : kPrivateRegistryOnly; })
        .check([&] { return validProviderVersionCreate(options); })
        .options(&options)
        .send<RegistryProviderVersion>();
  }

  // With no record type given to send, the caller learns only whether the deletion succeeded or
  // which error came back.
  errors::Error Delete(const context::Context& ctx, const RegistryProviderVersionID& versionID) override {
    return version(ctx, "DELETE", versionID).send();
  }

  // There is no comparison with "private" here, unlike in Create, so a public provider can be
  // listed.
  errors::Result<RegistryProviderVersionList> List(const context::Context& ctx, const RegistryProviderID& providerID,
                                                   const RegistryProviderVersionListOptions* options) override {
    return op(client, ctx, "GET", registryProviderPath(providerID) + "/versions")
        .check([&] { return providerID.valid(); })
        .options(options)
        .send<RegistryProviderVersionList>();
  }

  errors::Result<RegistryProviderVersion> Read(const context::Context& ctx,
                                               const RegistryProviderVersionID& versionID) override {
    return version(ctx, "GET", versionID).send<RegistryProviderVersion>();
  }

 private:
  // An operation on one version, its identity checked.
  Op version(const context::Context& ctx, std::string_view method, const RegistryProviderVersionID& versionID) {
    // The %s is filled by segment, so version "1.0.0" ends the path with "/versions/1.0.0". The
    // check refers to the caller's versionID, which is still alive because Read and Delete call
    // send in the same statement.
    return std::move(op(client, ctx, method, registryProviderPath(versionID) + "/versions/%s")
                         .check([&] { return versionID.valid(); })
                         .segment(versionID.Version));
  }

  // Borrowed, not owned: the client has to outlive this service.
  const Client& client;
};

}  // namespace

// The qualified call at the end matters, since a plain valid() would call this function again
// without end. A version "" under registry "public" reports the version, because that test comes
// first.
errors::Error RegistryProviderVersionID::valid() const {
  if (!validStringID(Version)) return kBadVersion;
  if (RegistryName.value != "private") return kPrivateRegistryOnly;
  return RegistryProviderID::valid();
}

errors::Result<std::string> RegistryProviderVersion::ShasumsUploadURL() const {
  return detail::linkText(Links, "shasums-upload", kShasumsUploadMissing, &kShasumsUploadEmpty);
}

errors::Result<std::string> RegistryProviderVersion::ShasumsSigUploadURL() const {
  return detail::linkText(Links, "shasums-sig-upload", kShasumsSigUploadMissing, &kShasumsSigUploadEmpty);
}

// ShasumsUploaded is not consulted; the result depends on the link alone.
errors::Result<std::string> RegistryProviderVersion::ShasumsDownloadURL() const {
  return detail::linkText(Links, "shasums-download", kShasumsDownloadMissing, &kShasumsDownloadEmpty);
}

errors::Result<std::string> RegistryProviderVersion::ShasumsSigDownloadURL() const {
  return detail::linkText(Links, "shasums-sig-download", kShasumsSigDownloadMissing, &kShasumsSigDownloadEmpty);
}

std::unique_ptr<zve::RegistryProviderVersions> newRegistryProviderVersions(const Client& c) {
  return std::make_unique<registryProviderVersions>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderVersionPermissions, "zve.RegistryProviderVersionPermissions",
    JSONAPI_FIELD(CanDelete, .jsonapi = "attr,can-delete"),
    JSONAPI_FIELD(CanUploadAsset, .jsonapi = "attr,can-upload-asset"));

// The field for platforms is filled from the relation named "platforms", not from one named after
// the resource type. Related records that the answer includes are decoded in full; one that is
// merely referred to has just its ID.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderVersion, "zve.RegistryProviderVersion",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-provider-versions"),
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at"),
    JSONAPI_FIELD(KeyID, .jsonapi = "attr,key-id"),
    JSONAPI_FIELD(Protocols, .jsonapi = "attr,protocols"),
    JSONAPI_FIELD(Permissions, .jsonapi = "attr,permissions"),
    JSONAPI_FIELD(ShasumsUploaded, .jsonapi = "attr,shasums-uploaded"),
    JSONAPI_FIELD(ShasumsSigUploaded, .jsonapi = "attr,shasums-sig-uploaded"),
    JSONAPI_FIELD(RegistryProvider, .jsonapi = "relation,registry-provider"),
    JSONAPI_FIELD(RegistryProviderPlatforms, .jsonapi = "relation,platforms"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderVersionList, "zve.RegistryProviderVersionList", JSONAPI_FIELD(Pagination),
    JSONAPI_FIELD(Items));

// Adds no field of its own; the page number and size come from the description of ListOptions.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderVersionListOptions, "zve.RegistryProviderVersionListOptions",
    JSONAPI_BASE(ListOptions));

// No field is tagged primary, which is why the type comes out empty. Keep to jsonapi tags here:
// serializeRequestBody refuses a record that also has json tags.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderVersionCreateOptions, "zve.RegistryProviderVersionCreateOptions",
    JSONAPI_FIELD(Version, .jsonapi = "attr,version"),
    JSONAPI_FIELD(KeyID, .jsonapi = "attr,key-id"),
    JSONAPI_FIELD(Protocols, .jsonapi = "attr,protocols"));

}  // namespace zve
