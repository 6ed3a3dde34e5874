// The platform packages of a private registry provider's version: the
// platform's identity (an operating system and an architecture), the
// platform record, the document that creates one, and the
// RegistryProviderPlatforms service.
//
// Example:
//   zve::RegistryProviderVersionID version;
//   version.OrganizationName = "acme", version.RegistryName = zve::RegistryName("private");
//   version.Namespace = "acme", version.Name = "cloud", version.Version = "1.0.0";
//   auto p = client->RegistryProviderPlatforms->Create(ctx, version,
//                                                      {.OS = "linux", .Arch = "amd64", .Shasum = sum,
//                                                       .Filename = "zorvath-provider-cloud_1.0.0_linux_amd64.zip"});
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/registry_provider_version.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Names one platform of a version; never sent as a document.
struct RegistryProviderPlatformID : RegistryProviderVersionID {
  std::string OS = {};
  std::string Arch = {};

  // The provider's check, then "invalid value for OS" and "invalid value
  // for arch" when they are empty. The version is not checked and the
  // registry may be any the provider's check lets through.
  errors::Error valid() const;
};

// Resource type "registry-provider-platforms".
struct RegistryProviderPlatform {
  std::string ID = {};
  std::string OS = {};
  std::string Arch = {};
  std::string Filename = {};
  std::string Shasum = {};
  bool ProviderBinaryUploaded = false;
  std::shared_ptr<zve::RegistryProviderVersion> RegistryProviderVersion = {};
  jsonapi::Links Links = {};
};
JSONAPI_DECLARE(RegistryProviderPlatform);

struct RegistryProviderPlatformList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<RegistryProviderPlatform>> Items = {};
};
JSONAPI_DECLARE(RegistryProviderPlatformList);

struct RegistryProviderPlatformListOptions : zve::ListOptions {};
JSONAPI_DECLARE(RegistryProviderPlatformListOptions);

// No resource type: the document's data has an empty "type".
struct RegistryProviderPlatformCreateOptions {
  std::string OS = {};
  std::string Arch = {};
  std::string Shasum = {};
  std::string Filename = {};
};
JSONAPI_DECLARE(RegistryProviderPlatformCreateOptions);

class RegistryProviderPlatforms {
 public:
  virtual ~RegistryProviderPlatforms() = default;
  // Failures before sending: the version's, then "OS is required", "arch
  // is required", "shasum is required", "filename is required" (the last
  // two: not a valid ID).
  virtual errors::Result<RegistryProviderPlatform> Create(const context::Context& ctx,
                                                          const RegistryProviderVersionID& versionID,
                                                          const RegistryProviderPlatformCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const RegistryProviderPlatformID& platformID) = 0;
  // options may be null.
  virtual errors::Result<RegistryProviderPlatformList> List(const context::Context& ctx,
                                                            const RegistryProviderVersionID& versionID,
                                                            const RegistryProviderPlatformListOptions* options) = 0;
  virtual errors::Result<RegistryProviderPlatform> Read(const context::Context& ctx,
                                                        const RegistryProviderPlatformID& platformID) = 0;
};

std::unique_ptr<zve::RegistryProviderPlatforms> newRegistryProviderPlatforms(const Client& c);

}  // namespace zve
