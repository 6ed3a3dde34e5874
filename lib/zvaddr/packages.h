// Module and component registry package addresses:
//   [host/]namespace/name/target-system[//sub-directory]   (modules)
//   [host/]namespace/name[//sub-directory]                 (components)
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

#include "lib/svchost/hostname.h"
#include "platform/errors/errors.h"

namespace zvaddr {

// The public hosts of the version control services whose addresses are
// reserved for installing straight from their repositories.
const svchost::Hostname& GitHubHost();
const svchost::Hostname& GitLabHost();
const svchost::Hostname& BitbucketHost();

struct ModulePackage {
  svchost::Hostname Host;  // the default registry host when the address names none
  std::string Namespace;   // as written
  std::string Name;        // as written
  std::string TargetSystem;  // as written

  // namespace/name/target-system: the package's path in registry requests.
  std::string ForRegistryProtocol() const;
  // The host's display form, "/", then ForRegistryProtocol().
  std::string String() const;
  // ForRegistryProtocol() on the default registry host, else String().
  std::string ForDisplay() const;

  friend bool operator==(const ModulePackage&, const ModulePackage&) = default;
  friend std::strong_ordering operator<=>(const ModulePackage&, const ModulePackage&) = default;
};

struct ComponentPackage {
  svchost::Hostname Host;
  std::string Namespace;
  std::string Name;

  // namespace/name.
  std::string ForRegistryProtocol() const;
  std::string String() const;
  std::string ForDisplay() const;

  friend bool operator==(const ComponentPackage&, const ComponentPackage&) = default;
  friend std::strong_ordering operator<=>(const ComponentPackage&, const ComponentPackage&) = default;
};

// Splits an address text into its package part and the sub-path after the
// first "//" that follows any "scheme://" and comes before any "?"; a query
// after the sub-path moves back onto the package part. The sub-path is
// returned as written (empty when there is none).
std::pair<std::string, std::string> SplitSubPath(std::string_view text);

// Parses a module registry address with an optional sub-directory; the
// sub-directory comes back lexically cleaned.
errors::Result<std::pair<ModulePackage, std::string>> ParseModuleSource(std::string_view text);

// Parses a component registry address with an optional sub-directory.
errors::Result<std::pair<ComponentPackage, std::string>> ParseComponentSource(std::string_view text);

}  // namespace zvaddr
