/*
 * Sends the requests for the platforms of a provider version and decodes the answers. Create and
 * List address the version's collection and share one helper, while Read and Delete address a
 * single platform through another; both helpers extend registryProviderPath and fill the remaining
 * segments. The two paths check differently: the collection calls use the version identity's own
 * check, the single-platform calls use RegistryProviderPlatformID::valid, which is looser about
 * version and registry.
 */
#include "lib/zve/registry_provider_platform.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The first two messages belong to the platform's identity, the other four to the create document.
// An empty OS therefore reads "invalid value for OS" from Read but "OS is required" from Create.
const errors::Error kBadPlatformOS = errors::New("invalid value for OS");
const errors::Error kBadPlatformArch = errors::New("invalid value for arch");
const errors::Error kPlatformOSRequired = errors::New("OS is required");
const errors::Error kPlatformArchRequired = errors::New("arch is required");
const errors::Error kPlatformShasumRequired = errors::New("shasum is required");
const errors::Error kPlatformFilenameRequired = errors::New("filename is required");

// OS and Arch need only be non-empty, while Shasum and Filename must pass validStringID. A shasum
// of "8f 1c" or a filename of "a/b.zip" is thus reported as required even though it is present.
errors::Error validProviderPlatformCreate(const RegistryProviderPlatformCreateOptions& o) {
  if (o.OS.empty()) return kPlatformOSRequired;
  if (o.Arch.empty()) return kPlatformArchRequired;
  if (!validStringID(o.Shasum)) return kPlatformShasumRequired;
  if (!validStringID(o.Filename)) return kPlatformFilenameRequired;
  return nullptr;
}

class registryProviderPlatforms : public zve::RegistryProviderPlatforms {
 public:
  explicit registryProviderPlatforms(const Client& c) : client(c) {}

  errors::Result<RegistryProviderPlatform> Create(const context::Context& ctx,
                                                  const RegistryProviderVersionID& versionID,
                                                  const RegistryProviderPlatformCreateOptions& options) override {
    // The helper has already attached the version's check, so this one comes second: a bad
    // namespace is reported before a missing OS.
    return platforms(ctx, "POST", versionID)
        .check([&] { return validProviderPlatformCreate(options); })
        .options(&options)
        .send<RegistryProviderPlatform>();
  }

  errors::Error Delete(const context::Context& ctx, const RegistryProviderPlatformID& platformID) override {
    return platform(ctx, "DELETE", platformID).send();
  }

  errors::Result<RegistryProviderPlatformList> List(const context::Context& ctx,
                                                    const RegistryProviderVersionID& versionID,
                                                    const RegistryProviderPlatformListOptions* options) override {
    // A null options adds no query; otherwise the paging fields inherited from ListOptions do.
    return platforms(ctx, "GET", versionID).options(options).send<RegistryProviderPlatformList>();
  }

  errors::Result<RegistryProviderPlatform> Read(const context::Context& ctx,
                                                const RegistryProviderPlatformID& platformID) override {
    return platform(ctx, "GET", platformID).send<RegistryProviderPlatform>();
  }

 private:
  // An operation on the platforms of a version, its identity checked.
  Op platforms(const context::Context& ctx, std::string_view method, const RegistryProviderVersionID& versionID) {
    // registryProviderPath escapes every part itself.
    return std::move(op(client, ctx, method, registryProviderPath(versionID) + "/versions/%s/platforms")
                         .check([&] { return versionID.valid(); })
                         .segment(versionID.Version));
  }
  // An operation on one platform, its identity checked.
  Op platform(const context::Context& ctx, std::string_view method, const RegistryProviderPlatformID& platformID) {
    // The segments fill the %s marks from left to right, so their order must follow the path:
    // "1.0.0", "linux", "amd64" end it in /versions/1.0.0/platforms/linux/amd64. Each is escaped
    // as it is filled in, which keeps an arch of "x/y" in one segment as x%2Fy.
    return std::move(op(client, ctx, method, registryProviderPath(platformID) + "/versions/%s/platforms/%s/%s")
                         .check([&] { return platformID.valid(); })
                         .segment(platformID.Version)
                         .segment(platformID.OS)
                         .segment(platformID.Arch));
  }

  // Not owned: the client must outlive this service.
  const Client& client;
};

}  // namespace

errors::Error RegistryProviderPlatformID::valid() const {
  // The qualified call goes straight to the provider's check and skips the one in
  // RegistryProviderVersionID. That is why a platform of a public provider can be read or deleted
  // here, while Create and List refuse a public registry.
  if (auto err = RegistryProviderID::valid(); !err.ok()) return err;
  if (OS.empty()) return kBadPlatformOS;
  if (Arch.empty()) return kBadPlatformArch;
  return nullptr;
}

std::unique_ptr<zve::RegistryProviderPlatforms> newRegistryProviderPlatforms(const Client& c) {
  return std::make_unique<registryProviderPlatforms>(c);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// The version arrives as a relation, so it may hold little more than an ID, and the links are kept
// as a map from link name to target.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderPlatform, "zve.RegistryProviderPlatform",
    JSONAPI_FIELD(ID, .jsonapi = "primary,registry-provider-platforms"),
    JSONAPI_FIELD(OS, .jsonapi = "attr,os"),
    JSONAPI_FIELD(Arch, .jsonapi = "attr,arch"),
    JSONAPI_FIELD(Filename, .jsonapi = "attr,filename"),
    JSONAPI_FIELD(Shasum, .jsonapi = "attr,shasum"),
    JSONAPI_FIELD(ProviderBinaryUploaded, .jsonapi = "attr,provider-binary-uploaded"),
    JSONAPI_FIELD(RegistryProviderVersion, .jsonapi = "relation,registry-provider-version"),
    JSONAPI_FIELD(Links, .jsonapi = "links,omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderPlatformList, "zve.RegistryProviderPlatformList",
    JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderPlatformListOptions, "zve.RegistryProviderPlatformListOptions",
    JSONAPI_BASE(ListOptions));

// There is no primary field to supply a type. None of the attributes has omitempty, so each is
// written as it stands once the checks have passed.
JSONAPI_RECORD_OUT_OF_LINE(RegistryProviderPlatformCreateOptions, "zve.RegistryProviderPlatformCreateOptions",
    JSONAPI_FIELD(OS, .jsonapi = "attr,os"),
    JSONAPI_FIELD(Arch, .jsonapi = "attr,arch"),
    JSONAPI_FIELD(Shasum, .jsonapi = "attr,shasum"),
    JSONAPI_FIELD(Filename, .jsonapi = "attr,filename"));

}  // namespace zve
