/*
 * Splits registry address text into package, sub-path and, for final addresses, version, and
 * writes the parts back as text. The unversioned parsers go through parseWithSubPath, which hands
 * zvaddr the package part alone. The final parsers first cut out the version with a pattern,
 * rebuild the address without it and pass that to the unversioned parser, so both forms obey the
 * same package and sub-path rules. Module and component addresses run through parallel code that
 * differs in package type and pattern.
 */
#include "lib/sourceaddrs/registry.h"

#include <re2/re2.h>

#include "lib/sourceaddrs/subpath.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace sourceaddrs {

namespace {

std::string withSubPath(std::string text, const std::string& sub) {
  if (!sub.empty()) text += "//" + sub;
  return text;
}

RemoteSource finalAddr(const std::string& own_sub, const RemoteSource& real) {
  // With no sub-path of its own, the address stands for the whole of real, including any sub-path
  // real has. Otherwise its own sub-path goes below real's: "modules/net" in real and "dns" here
  // give "modules/net/dns".
  if (own_sub.empty()) return real;
  if (!real.SubPath().empty())
    return access::remote(real.Package(), slashpath::Join({real.SubPath(), own_sub}));
  return access::remote(real.Package(), own_sub);
}

// The registry package parser of a kind, applied after the sub-path has
// been split off and checked.
template <class Package, class Parser>
errors::Result<std::pair<Package, std::string>> parseWithSubPath(std::string_view text, Parser parse) {
  auto [package, raw_sub] = zvaddr::SplitSubPath(text);
  // The sub-path is checked before the package, so when both are bad the caller gets the sub-path
  // error.
  auto sub = normalizeSubpath(raw_sub);
  if (!sub.ok()) return text::Errorf("invalid sub-path: %w", sub.error());
  auto pkg = parse(package);
  if (!pkg.ok()) return pkg.error();
  return std::pair{std::move(pkg->first), std::move(*sub)};
}

struct finalParts {
  std::string package;  // address, "//" and the sub-path
  std::string version;
};

// Splits address@version[//sub-path] by one of the two final patterns;
// without a match both parts are empty.
finalParts matchFinal(const RE2& pattern, std::string_view text) {
  // sub_group receives the optional group with its "//"; it has to be passed so that sub lines up
  // with the fourth group, the bare sub-path.
  std::string address, version, sub_group, sub;
  if (!RE2::PartialMatch(text, pattern, &address, &version, &sub_group, &sub)) return {};
  return {address + "//" + sub, version};
}

// The final registry pattern: address, "@", a version without "/", then an
// optional "//" and sub-path. Both final patterns match byte by byte, so
// text that is not valid UTF-8 still splits and reaches the parsers that
// report it.
const RE2& finalRegistryPattern() {
  static const RE2 re("^(.+)@([^/]+)(//(.+))?$", RE2::Latin1);
  return re;
}

// The final component pattern: [host/]namespace/name, with no room for a
// port in the host.
const RE2& finalComponentPattern() {
  static const RE2 re(R"(^((?:[a-zA-Z0-9_.-]+(?:\.[a-zA-Z]{2,})?/)?[a-zA-Z0-9_-]+/[a-zA-Z0-9_-]+)@([^/]+)(//(.+))?$)",
                      RE2::Latin1);
  return re;
}

}  // namespace

bool looksLikeFinalRegistrySource(std::string_view text) {
  const finalParts parts = matchFinal(finalRegistryPattern(), text);
  // The version is not checked here. An address with a malformed version still counts as a
  // registry source, so ParseFinalSource reports the version error instead of handing the text to
  // the remote parser.
  return !parts.package.empty() && zvaddr::ParseModuleSource(parts.package).ok();
}

bool looksLikeFinalComponentSource(std::string_view text) {
  const finalParts parts = matchFinal(finalComponentPattern(), text);
  return !parts.package.empty() && zvaddr::ParseComponentSource(parts.package).ok();
}

errors::Result<RegistrySource> ParseRegistrySource(std::string_view text) {
  auto r = parseWithSubPath<zvaddr::ModulePackage>(text, [](std::string_view p) { return zvaddr::ParseModuleSource(p); });
  if (!r.ok()) return r.error();
  return access::registry(std::move(r->first), std::move(r->second));
}

errors::Result<zvaddr::ModulePackage> ParseRegistryPackage(std::string_view text) {
  auto src = ParseRegistrySource(text);
  if (!src.ok()) return src.error();
  if (!src->SubPath().empty()) return errors::New("remote package address may not have a sub-path");
  return src->Package();
}

errors::Result<ComponentSource> ParseComponentSource(std::string_view text) {
  auto r = parseWithSubPath<zvaddr::ComponentPackage>(text,
                                                      [](std::string_view p) { return zvaddr::ParseComponentSource(p); });
  if (!r.ok()) return r.error();
  return access::component(std::move(r->first), std::move(r->second));
}

errors::Result<zvaddr::ComponentPackage> ParseComponentPackage(std::string_view text) {
  auto src = ParseComponentSource(text);
  if (!src.ok()) return src.error();
  if (!src->SubPath().empty()) return errors::New("registry component package address may not have a sub-path");
  return src->Package();
}

errors::Result<RegistrySourceFinal> ParseFinalRegistrySource(std::string_view text) {
  const finalParts parts = matchFinal(finalRegistryPattern(), text);
  // The version is parsed before the address, so its error wins when both are bad. Text that did
  // not match the pattern arrives here as an empty version.
  auto version = ParseVersion(parts.version);
  if (!version.ok()) return text::Errorf("invalid version: %w", version.error());
  auto src = ParseRegistrySource(parts.package);
  if (!src.ok()) return text::Errorf("invalid registry source: %w", src.error());
  return src->Versioned(std::move(*version));
}

errors::Result<ComponentSourceFinal> ParseFinalComponentSource(std::string_view text) {
  const finalParts parts = matchFinal(finalComponentPattern(), text);
  auto version = ParseVersion(parts.version);
  if (!version.ok()) return text::Errorf("invalid version: %w", version.error());
  auto src = ParseComponentSource(parts.package);
  if (!src.ok()) return text::Errorf("invalid component source: %w", src.error());
  return src->Versioned(std::move(*version));
}

std::string RegistrySource::String() const { return withSubPath(pkg_.String(), subPath_); }

RegistrySourceFinal RegistrySource::Versioned(Version v) const { return RegistrySourceFinal(*this, std::move(v)); }

RemoteSource RegistrySource::FinalSourceAddr(const RemoteSource& real) const { return finalAddr(subPath_, real); }

std::string ComponentSource::String() const { return withSubPath(pkg_.String(), subPath_); }

ComponentSourceFinal ComponentSource::Versioned(Version v) const { return ComponentSourceFinal(*this, std::move(v)); }

RemoteSource ComponentSource::FinalSourceAddr(const RemoteSource& real) const { return finalAddr(subPath_, real); }

std::string RegistrySourceFinal::String() const {
  // The version goes between package and sub-path, where the final patterns look for it. Appending
  // it to src_.String() would put it behind the sub-path.
  return withSubPath(src_.Package().String() + "@" + version_.String(), src_.SubPath());
}

std::string ComponentSourceFinal::String() const {
  return withSubPath(src_.Package().String() + "@" + version_.String(), src_.SubPath());
}

}  // namespace sourceaddrs
