/*
 * Turns a registry address into a host, name parts and a cleaned sub-directory, or into an error
 * that says which part is wrong. Each public parser first calls SplitSubPath, hands both halves to
 * parseCommon with its own Kind table, then checks the parts after the namespace itself. The split
 * parts are views into the parser's local package string, so they are copied into the result
 * before it returns. The Kind tables and hosts are function-local statics, built on first use and
 * shared by later calls.
 */
#include "lib/zvaddr/packages.h"

#include <re2/re2.h>

#include <vector>

#include "lib/zvaddr/provider.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace zvaddr {

namespace {

constexpr const char* kRegistryNameRule =
    "must be between one and 64 characters, including ASCII letters, digits, dashes, and underscores, where dashes "
    "and underscores may not be the prefix or suffix";
constexpr const char* kTargetSystemRule = "must be between one and 64 ASCII letters or digits";

bool validRegistryName(std::string_view s) {
  // One character, or two to 64: a first alphanumeric, up to 62 in the middle and a last
  // alphanumeric (1 + 62 + 1). The anchors make PartialMatch cover the whole text, and RE2's $
  // does not match before a trailing newline.
  static const RE2 re("^[0-9A-Za-z](?:[0-9A-Za-z-_]{0,62}[0-9A-Za-z])?$");
  return RE2::PartialMatch(s, re);
}

bool validTargetSystem(std::string_view s) {
  // Lowercase letters and digits: "aws" passes, "AWS" does not.
  static const RE2 re("^[0-9a-z]{1,64}$");
  return RE2::PartialMatch(s, re);
}

std::string displayWithHost(const svchost::Hostname& host, const std::string& path) {
  return host.ForDisplay() + "/" + path;
}

// What differs between the module and the component parsers.
struct Kind {
  const char* noun;            // "module" or "component"
  size_t parts_without_host;   // 3 or 2
  // Returned when the part count is neither parts_without_host nor one more.
  const char* count_message;
  // Returned when a bad namespace contains a dot, which suggests a hostname with too few parts
  // after it.
  const char* namespace_dot_message;
  std::vector<const svchost::Hostname*> reserved;
};

struct Parsed {
  svchost::Hostname host;
  std::vector<std::string_view> parts;  // without the host
  std::string subdir;
};

// The steps the two parsers share: the sub-directory, the host and the
// namespace. The package text must outlive the result's parts.
errors::Result<Parsed> parseCommon(const Kind& kind, std::string_view package, std::string subdir) {
  Parsed p;
  // Empty means no sub-directory and stays empty. Cleaning must come before the check below, since
  // "a/../.." shows itself as ".." only once cleaned.
  if (!subdir.empty()) subdir = slashpath::Clean(subdir);
  if (subdir == ".." || subdir.starts_with("../"))
    return text::Errorf("subdirectory path %q leads outside of the %s package", subdir, kind.noun);
  p.subdir = std::move(subdir);

  auto parts = slashpath::SplitAll(package);
  // The count alone decides whether a host was given: for modules, three parts mean the default
  // host and four mean the first part is the host.
  if (parts.size() == kind.parts_without_host) {
    p.host = DefaultProviderRegistryHost();
  } else if (parts.size() == kind.parts_without_host + 1) {
    const std::string_view given = parts[0];
    auto host = svchost::ForComparison(given);
    if (!host.ok()) {
      // Reached only once the host was refused, so the double dash just selects the more helpful
      // message.
      if (given.find("--") != std::string_view::npos)
        return text::Errorf(
            "invalid %s registry hostname %q; internationalized domain names must be given as direct unicode "
            "characters, not in punycode",
            kind.noun, given);
      return text::Errorf("invalid %s registry hostname %q", kind.noun, given);
    }
    if (host->String().find('.') == std::string::npos)
      return text::Errorf("invalid %s registry hostname: must contain at least one dot", kind.noun);
    p.host = *host;
    // With the host gone, the namespace is at index 0 in both branches, and exactly
    // parts_without_host parts remain.
    parts.erase(parts.begin());
  } else {
    return errors::New(kind.count_message);
  }

  // Compares parsed hosts, not the written text, so "GITHUB.COM:443" is caught as github.com.
  for (const auto* reserved : kind.reserved)
    if (p.host == *reserved)
      return text::Errorf(
          "can't use %q as a %s registry host, because it's reserved for installing directly from version control "
          "repositories",
          p.host.String(), kind.noun);

  const std::string_view ns = parts[0];
  if (!validRegistryName(ns)) {
    // "host.example/acme/net" has three parts as a module address, so no host was taken and
    // "host.example" lands here as the namespace.
    if (ns.find('.') != std::string_view::npos) return errors::New(kind.namespace_dot_message);
    return text::Errorf("invalid namespace %q: %s", ns, kRegistryNameRule);
  }
  p.parts = std::move(parts);
  return p;
}

const Kind& moduleKind() {
  static const Kind k{"module", 3, "a module registry source address must have either three or four slash-separated components",
                      "source address must have three more components after the hostname: the namespace, the name, and "
                      "the target system",
                      {&GitHubHost(), &BitbucketHost()}};
  return k;
}

const Kind& componentKind() {
  // Unlike the module table, this one also reserves the GitLab host.
  static const Kind k{"component", 2,
                      "a component registry source address must have either two or three slash-separated segments",
                      "source address must have two more components after the hostname: the namespace and the name",
                      {&GitHubHost(), &BitbucketHost(), &GitLabHost()}};
  return k;
}

}  // namespace

// Building the host on first call lets the Kind tables store its address whatever the
// initialization order; the object lives until program exit.
const svchost::Hostname& GitHubHost() {
  static const svchost::Hostname h = svchost::Hostname::Constant("github.com");
  return h;
}

const svchost::Hostname& GitLabHost() {
  static const svchost::Hostname h = svchost::Hostname::Constant("gitlab.com");
  return h;
}

const svchost::Hostname& BitbucketHost() {
  static const svchost::Hostname h = svchost::Hostname::Constant("bitbucket.org");
  return h;
}

std::pair<std::string, std::string> SplitSubPath(std::string_view text) {
  // With no "?", find gives npos and min turns it into the text's length. Slashes inside a query
  // are thereby not taken for a separator.
  const size_t stop = std::min(text.find('?'), text.size());
  const std::string_view region = text.substr(0, stop);
  size_t offset = 0;
  if (size_t scheme = region.find("://"); scheme != std::string_view::npos) offset = scheme + 3;
  const size_t sep = region.find("//", offset);
  if (sep == std::string_view::npos) return {std::string(text), std::string()};
  std::string package(text.substr(0, sep));
  // Cut from the full text rather than the region, because the query is still needed:
  // "sub?ref=main" splits into "sub" and "?ref=main", which joins the package.
  std::string_view sub = text.substr(sep + 2);
  if (size_t q = sub.find('?'); q != std::string_view::npos) {
    package += sub.substr(q);
    sub = sub.substr(0, q);
  }
  return {std::move(package), std::string(sub)};
}

errors::Result<std::pair<ModulePackage, std::string>> ParseModuleSource(std::string_view text) {
  // package owns the bytes that common->parts points into, so it must stay unchanged until pkg is
  // built.
  auto [package, subdir] = SplitSubPath(text);
  auto common = parseCommon(moduleKind(), package, std::move(subdir));
  if (!common.ok()) return common.error();
  const auto& parts = common->parts;
  if (!validRegistryName(parts[1])) return text::Errorf("invalid module name %q: %s", parts[1], kRegistryNameRule);
  if (!validTargetSystem(parts[2])) {
    // A query ends up in the last part, even from behind a sub-directory:
    // "acme/net/aws//x?ref=main" gives the target system "aws?ref=main". The pattern refuses "?",
    // so testing for it here is enough.
    if (parts[2].find('?') != std::string_view::npos)
      return errors::New("module registry addresses may not include a query string portion");
    return text::Errorf("invalid target system %q: %s", parts[2], kTargetSystemRule);
  }
  ModulePackage pkg{common->host, std::string(parts[0]), std::string(parts[1]), std::string(parts[2])};
  return std::pair{std::move(pkg), std::move(common->subdir)};
}

errors::Result<std::pair<ComponentPackage, std::string>> ParseComponentSource(std::string_view text) {
  auto [package, subdir] = SplitSubPath(text);
  auto common = parseCommon(componentKind(), package, std::move(subdir));
  if (!common.ok()) return common.error();
  const auto& parts = common->parts;
  if (!validRegistryName(parts[1])) {
    // The name is the last part of a component address, so a query shows up here instead of in a
    // target system.
    if (parts[1].find('?') != std::string_view::npos)
      return errors::New("component registry addresses may not include a query string portion");
    return text::Errorf("invalid component name %q: %s", parts[1], kRegistryNameRule);
  }
  ComponentPackage pkg{common->host, std::string(parts[0]), std::string(parts[1])};
  return std::pair{std::move(pkg), std::move(common->subdir)};
}

std::string ModulePackage::ForRegistryProtocol() const { return Namespace + "/" + Name + "/" + TargetSystem; }

std::string ModulePackage::String() const { return displayWithHost(Host, ForRegistryProtocol()); }

std::string ModulePackage::ForDisplay() const {
  // Dropping the default host loses nothing for a parsed package: an address without a host parses
  // back to that same host.
  if (Host == DefaultProviderRegistryHost()) return ForRegistryProtocol();
  return String();
}

std::string ComponentPackage::ForRegistryProtocol() const { return Namespace + "/" + Name; }

std::string ComponentPackage::String() const { return displayWithHost(Host, ForRegistryProtocol()); }

std::string ComponentPackage::ForDisplay() const {
  if (Host == DefaultProviderRegistryHost()) return ForRegistryProtocol();
  return String();
}

}  // namespace zvaddr
