// The versions of a private registry provider: the version's identity, the
// version record with the links of its checksum file and the file's
// signature, the document that creates one, and the
// RegistryProviderVersions service. Only the private registry keeps
// versions.
//
// Example:
//   zve::RegistryProviderID provider{.OrganizationName = "acme", .RegistryName = zve::RegistryName("private"),
//                                    .Namespace = "acme", .Name = "cloud"};
//   auto v = client->RegistryProviderVersions->Create(ctx, provider,
//                                                     {.Version = "1.0.0", .KeyID = "51852D87348FFC4C",
//                                                      .Protocols = {"5.0"}});
//   if (!v.ok()) return v.error();
//   auto upload = v->ShasumsUploadURL();   // where the checksum file goes
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/registry_provider.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;
struct RegistryProviderPlatform;
JSONAPI_DECLARE(RegistryProviderPlatform);

// Names one version of a provider; never sent as a document.
struct RegistryProviderVersionID : RegistryProviderID {
  std::string Version = {};

  // Failures, in this order: "invalid value for version" (Version fails
  // validStringID), "only private registry is allowed", then the
  // provider's.
  errors::Error valid() const;
};

struct RegistryProviderVersionPermissions {
  bool CanDelete = false;
  bool CanUploadAsset = false;
};
JSONAPI_DECLARE(RegistryProviderVersionPermissions);

// Resource type "registry-provider-versions". Times are the service's
// texts.
struct RegistryProviderVersion {
  std::string ID = {};
  std::string Version = {};
  std::string CreatedAt = {};
  std::string UpdatedAt = {};
  std::string KeyID = {};
  std::vector<std::string> Protocols = {};
  std::shared_ptr<RegistryProviderVersionPermissions> Permissions = {};
  bool ShasumsUploaded = false;
  bool ShasumsSigUploaded = false;
  std::shared_ptr<zve::RegistryProvider> RegistryProvider = {};
  std::vector<std::shared_ptr<RegistryProviderPlatform>> RegistryProviderPlatforms = {};
  jsonapi::Links Links = {};

  // The addresses in Links, read as texts; nothing is sent. An empty text
  // fails with "the Registry Provider Version ... URL is empty", a missing
  // link (or one that is no text) with "the Registry Provider Version does
  // not contain a ... link"; either way there is no URL.
  errors::Result<std::string> ShasumsUploadURL() const;
  errors::Result<std::string> ShasumsSigUploadURL() const;
  errors::Result<std::string> ShasumsDownloadURL() const;
  errors::Result<std::string> ShasumsSigDownloadURL() const;
};
JSONAPI_DECLARE(RegistryProviderVersion);

struct RegistryProviderVersionList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RegistryProviderVersion>> Items = {};
};
JSONAPI_DECLARE(RegistryProviderVersionList);

struct RegistryProviderVersionListOptions : zve::ListOptions {};
JSONAPI_DECLARE(RegistryProviderVersionListOptions);

// No resource type: the document's data has an empty "type".
struct RegistryProviderVersionCreateOptions {
  std::string Version = {};
  std::string KeyID = {};
  std::vector<std::string> Protocols = {};
};
JSONAPI_DECLARE(RegistryProviderVersionCreateOptions);

class RegistryProviderVersions {
 public:
  virtual ~RegistryProviderVersions() = default;
  // Failures before sending: the provider's, "only private registry is
  // allowed", "invalid value for version", "invalid value for key-id".
  virtual errors::Result<RegistryProviderVersion> Create(const context::Context& ctx,
                                                         const RegistryProviderID& providerID,
                                                         const RegistryProviderVersionCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const RegistryProviderVersionID& versionID) = 0;
  // Any registry name the provider's check lets through; options may be
  // null.
  virtual errors::Result<RegistryProviderVersionList> List(const context::Context& ctx,
                                                           const RegistryProviderID& providerID,
                                                           const RegistryProviderVersionListOptions* options) = 0;
  virtual errors::Result<RegistryProviderVersion> Read(const context::Context& ctx,
                                                       const RegistryProviderVersionID& versionID) = 0;
};

std::unique_ptr<zve::RegistryProviderVersions> newRegistryProviderVersions(const Client& c);

}  // namespace zve
