#include "lib/zve/configversions.h"

#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// The body of an archive request: an empty byte buffer. It describes no
// field, so the request builder writes it as a resource document without
// type or identifier, like any other body record.
struct emptyBuffer {};
[[maybe_unused]] const jsonapi::Type& jsonapiDescribe(const emptyBuffer*) {
  static const jsonapi::Type type = jsonapi::detail::record<emptyBuffer>("zve.emptyBuffer", {});
  return type;
}

const errors::Error& badWorkspaceID() {
  static const errors::Error err = errors::New("invalid value for workspace ID");
  return err;
}
const errors::Error& badID() {
  static const errors::Error err = errors::New("invalid value for configuration version ID");
  return err;
}

class configurationVersions : public zve::ConfigurationVersions {
 public:
  explicit configurationVersions(const Client& c) : client(c) {}

  errors::Result<ConfigurationVersionList> List(const context::Context& ctx, const std::string& workspaceID,
                                                const ConfigurationVersionListOptions* options) override {
    return op(client, ctx, "GET", "workspaces/%s/configuration-versions")
        .id(workspaceID, badWorkspaceID())
        .options(options)
        .send<ConfigurationVersionList>();
  }
  errors::Result<ConfigurationVersion> Create(const context::Context& ctx, const std::string& workspaceID,
                                              ConfigurationVersionCreateOptions options) override {
    return op(client, ctx, "POST", "workspaces/%s/configuration-versions")
        .id(workspaceID, badWorkspaceID())
        .options(&options)
        .send<ConfigurationVersion>();
  }
  errors::Result<ConfigurationVersion> CreateForRegistryModule(const context::Context& ctx,
                                                               const RegistryModuleID& moduleID) override {
    // testRunsPath escapes every part itself.
    return op(client, ctx, "POST", testRunsPath(moduleID) + "/configuration-versions")
        .check([&] { return moduleID.valid(); })
        .send<ConfigurationVersion>();
  }
  errors::Result<ConfigurationVersion> Read(const context::Context& ctx, const std::string& id) override {
    return ReadWithOptions(ctx, id, nullptr);
  }
  errors::Result<ConfigurationVersion> ReadWithOptions(const context::Context& ctx, const std::string& id,
                                                       const ConfigurationVersionReadOptions* options) override {
    return op(client, ctx, "GET", "configuration-versions/%s")
        .id(id, badID())
        .options(options)
        .send<ConfigurationVersion>();
  }
  errors::Error Upload(const context::Context& ctx, const std::string& uploadURL, const std::string& path) override {
    auto archive = packContents(path);
    if (!archive.ok()) return archive.error();
    return client.doForeignPUTRequest(ctx, uploadURL, std::move(*archive));
  }
  errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                              retryhttp::RawBody archive) override {
    return client.doForeignPUTRequest(ctx, uploadURL, std::move(archive));
  }
  errors::Error Archive(const context::Context& ctx, const std::string& id) override {
    const emptyBuffer body;
    return op(client, ctx, "POST", "configuration-versions/%s/actions/archive")
        .id(id, badID())
        .options(&body)
        .send();
  }
  errors::Result<std::string> Download(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "configuration-versions/%s/download").id(id, badID()).sendBytes();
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
  errors::Error backingData(const context::Context& ctx, const std::string& id, std::string_view action) {
    return op(client, ctx, "POST", "configuration-versions/%s/actions/%s")
        .id(id, badID())
        .segment(action)
        .send();
  }

  const Client& client;
};

}  // namespace

std::unique_ptr<zve::ConfigurationVersions> newConfigurationVersions(const Client& c) {
  return std::make_unique<configurationVersions>(c);
}

}  // namespace zve
