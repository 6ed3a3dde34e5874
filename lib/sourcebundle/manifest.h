// The manifest "zorvath-sources.json" of a bundle directory: which remote
// package lives in which directory, with its commit metadata, and the
// versions selected of every module and component registry package with
// the remote source each resolved to.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "lib/sourceaddrs/registry.h"
#include "lib/sourceaddrs/remote.h"
#include "lib/sourcebundle/diagnostics.h"
#include "lib/zvaddr/packages.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace sourcebundle {

inline constexpr const char* kManifestFilename = "zorvath-sources.json";

// The deprecation notice a registry gave for one module version.
struct RegistryVersionDeprecation {
  std::string Version;
  std::string Reason;
  std::string Link;

  friend bool operator==(const RegistryVersionDeprecation&, const RegistryVersionDeprecation&) = default;
};

struct registryPackageVersion {
  zvaddr::ModulePackage pkg;
  sourceaddrs::Version version;
  friend bool operator==(const registryPackageVersion&, const registryPackageVersion&) = default;
  friend auto operator<=>(const registryPackageVersion&, const registryPackageVersion&) = default;
};

struct componentPackageVersion {
  zvaddr::ComponentPackage pkg;
  sourceaddrs::Version version;
  friend bool operator==(const componentPackageVersion&, const componentPackageVersion&) = default;
  friend auto operator<=>(const componentPackageVersion&, const componentPackageVersion&) = default;
};

// What a bundle holds, as its builder records it; the manifest is written
// from this.
struct bundleContent {
  std::map<sourceaddrs::RemotePackage, std::string> remotePackageDirs;
  std::map<sourceaddrs::RemotePackage, PackageMeta> remotePackageMeta;
  std::map<registryPackageVersion, sourceaddrs::RemoteSource> resolvedRegistry;
  std::map<registryPackageVersion, std::optional<RegistryVersionDeprecation>> packageVersionDeprecations;
  std::map<componentPackageVersion, sourceaddrs::RemoteSource> resolvedComponent;
};

// The manifest document of the content: keys in their fixed order, lists
// sorted by their "source" texts, versions in byte order.
json::Value manifestDocument(const bundleContent& content);

// The manifest's bytes: indented by two spaces, HTML-safe string escapes,
// no final line feed. Failure: "failed to serialize to JSON: %#w".
errors::Result<std::string> encodeManifest(const bundleContent& content);

// Writes the manifest of the content to path, through a confined root on
// its directory, replacing any manifest there without ever leaving a
// partial one. Failures: "cannot open target directory %q: %w",
// "failed to serialize to JSON: %#w", "failed to write file: %#w".
errors::Error writeManifest(const std::string& path, const bundleContent& content);

// The records of a manifest as read back; fields a document leaves out
// stay empty.
struct manifestPackageMeta {
  std::string GitCommitID;
  std::string GitCommitMessage;
};
struct manifestRemotePackage {
  std::string SourceAddr;
  std::string LocalDir;
  manifestPackageMeta Meta;
};
struct manifestRegistryVersion {
  std::string SourceAddr;
  std::optional<RegistryVersionDeprecation> Deprecation;
};
struct manifestRegistryMeta {
  std::string SourceAddr;
  std::vector<std::pair<std::string, manifestRegistryVersion>> Versions;  // as they stand in the document
};
using manifestComponentMeta = manifestRegistryMeta;
struct manifestRoot {
  uint64_t FormatVersion = 0;
  std::vector<manifestRemotePackage> Packages;
  std::vector<manifestRegistryMeta> RegistryMeta;
  std::vector<manifestComponentMeta> ComponentMeta;
};

// Decodes manifest bytes into the records. Keys are matched regardless of
// letter case, unknown keys are ignored, a missing key or null leaves the
// field empty; a value of the wrong type fails.
errors::Result<manifestRoot> decodeManifest(std::string_view data);

}  // namespace sourcebundle
