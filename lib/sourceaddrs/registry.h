// Module and component registry sources and their final forms, which carry
// the version selected for them.
#pragma once

#include <compare>
#include <string>
#include <string_view>

#include "lib/sourceaddrs/remote.h"
#include "lib/sourceaddrs/version.h"
#include "lib/zvaddr/packages.h"
#include "platform/errors/errors.h"

namespace sourceaddrs {

// Holds a registry address as a package plus sub-path, and a final address as such an address plus
// a version. The parsers build unversioned addresses through the friend access; Versioned then
// copies one into the matching final type, and Unversioned gives it back. FinalSourceAddr turns
// either form into a remote source once the real location of the package is known. The module and
// component types mirror each other but stay distinct, so one cannot be passed for the other.
struct access;
class RegistrySourceFinal;
class ComponentSourceFinal;

class RegistrySource {
 public:
  RegistrySource() = default;

  const zvaddr::ModulePackage& Package() const { return pkg_; }
  const std::string& SubPath() const { return subPath_; }
  // The package's String(), then "//" and the sub-path when there is one.
  std::string String() const;
  bool SupportsVersionConstraints() const { return true; }
  RegistrySourceFinal Versioned(Version v) const;
  // Combines this address's sub-path with the real location of a version.
  RemoteSource FinalSourceAddr(const RemoteSource& real) const;

  friend bool operator==(const RegistrySource&, const RegistrySource&) = default;
  // Orders by package first and sub-path second, following the order in which the fields are
  // declared; swapping the fields would change the sort order.
  friend std::strong_ordering operator<=>(const RegistrySource&, const RegistrySource&) = default;

 private:
  friend struct access;
  // Stores the sub-path as given, without checks, so a caller going through access has to pass one
  // that is already normalized.
  RegistrySource(zvaddr::ModulePackage pkg, std::string sub) : pkg_(std::move(pkg)), subPath_(std::move(sub)) {}
  zvaddr::ModulePackage pkg_;
  std::string subPath_;
};

class ComponentSource {
 public:
  ComponentSource() = default;

  const zvaddr::ComponentPackage& Package() const { return pkg_; }
  const std::string& SubPath() const { return subPath_; }
  std::string String() const;
  bool SupportsVersionConstraints() const { return true; }
  // The return type is only forward-declared at this point, which is enough for a declaration; the
  // body has to stay where ComponentSourceFinal is complete.
  ComponentSourceFinal Versioned(Version v) const;
  RemoteSource FinalSourceAddr(const RemoteSource& real) const;

  friend bool operator==(const ComponentSource&, const ComponentSource&) = default;
  friend std::strong_ordering operator<=>(const ComponentSource&, const ComponentSource&) = default;

 private:
  friend struct access;
  ComponentSource(zvaddr::ComponentPackage pkg, std::string sub) : pkg_(std::move(pkg)), subPath_(std::move(sub)) {}
  zvaddr::ComponentPackage pkg_;
  std::string subPath_;
};

// Wraps a whole RegistrySource instead of repeating its fields, so the package and sub-path
// accessors forward to it.
class RegistrySourceFinal {
 public:
  RegistrySourceFinal() = default;

  const zvaddr::ModulePackage& Package() const { return src_.Package(); }
  const std::string& SubPath() const { return src_.SubPath(); }
  const RegistrySource& Unversioned() const { return src_; }
  const Version& SelectedVersion() const { return version_; }
  // The package's String(), "@", the version, then "//" and the sub-path.
  std::string String() const;
  // The version is not consulted, so the caller must pass the real location that belongs to
  // SelectedVersion.
  RemoteSource FinalSourceAddr(const RemoteSource& real) const { return src_.FinalSourceAddr(real); }

  friend bool operator==(const RegistrySourceFinal&, const RegistrySourceFinal&) = default;
  friend std::strong_ordering operator<=>(const RegistrySourceFinal&, const RegistrySourceFinal&) = default;

 private:
  // Lets RegistrySource::Versioned reach the private constructor, which pairs an address with its
  // version.
  friend class RegistrySource;
  RegistrySourceFinal(RegistrySource src, Version v) : src_(std::move(src)), version_(std::move(v)) {}
  RegistrySource src_;
  Version version_;
};

class ComponentSourceFinal {
 public:
  ComponentSourceFinal() = default;

  const zvaddr::ComponentPackage& Package() const { return src_.Package(); }
  const std::string& SubPath() const { return src_.SubPath(); }
  const ComponentSource& Unversioned() const { return src_; }
  const Version& SelectedVersion() const { return version_; }
  std::string String() const;
  RemoteSource FinalSourceAddr(const RemoteSource& real) const { return src_.FinalSourceAddr(real); }

  friend bool operator==(const ComponentSourceFinal&, const ComponentSourceFinal&) = default;
  // Compares the unversioned address before the version, so the versions of one address sort next
  // to each other.
  friend std::strong_ordering operator<=>(const ComponentSourceFinal&, const ComponentSourceFinal&) = default;

 private:
  friend class ComponentSource;
  ComponentSourceFinal(ComponentSource src, Version v) : src_(std::move(src)), version_(std::move(v)) {}
  ComponentSource src_;
  Version version_;
};

errors::Result<RegistrySource> ParseRegistrySource(std::string_view text);
// A registry source without sub-path.
errors::Result<zvaddr::ModulePackage> ParseRegistryPackage(std::string_view text);
errors::Result<ComponentSource> ParseComponentSource(std::string_view text);
// A component source without sub-path.
errors::Result<zvaddr::ComponentPackage> ParseComponentPackage(std::string_view text);
// address@version[//sub-path]
errors::Result<RegistrySourceFinal> ParseFinalRegistrySource(std::string_view text);
errors::Result<ComponentSourceFinal> ParseFinalComponentSource(std::string_view text);

}  // namespace sourceaddrs
