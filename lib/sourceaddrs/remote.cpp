/*
 * Parses remote source text into an installation method, a canonical URL and a sub-path, and
 * writes these back as text. ParseRemoteSource first rewrites forge shorthands to their git::
 * form, then splits off the sub-path and the forced type, parses the URL, and lets the method
 * object for the type check and adjust it. Each step works on what the one before it left, so
 * their order matters. The String methods lay the parts out the way the parser reads them.
 */
#include "lib/sourceaddrs/remote.h"

#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "lib/sourceaddrs/subpath.h"
#include "lib/zvaddr/packages.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace sourceaddrs {

namespace {

// ---- installation methods ----

class remoteSourceType {
 public:
  virtual ~remoteSourceType() = default;
  // Checks the URL and brings it into canonical form.
  virtual errors::Error PrepareURL(url::URL& u) const = 0;
};

class gitSourceType : public remoteSourceType {
 public:
  errors::Error PrepareURL(url::URL& u) const override {
    if (u.Scheme != "ssh" && u.Scheme != "https")
      return errors::New("a Git repository URL must use either the https or ssh scheme");
    const url::Values q = u.Query();
    for (const auto& [name, values] : q.Map()) {
      if (name != "ref") return errors::New("a Git repository URL's query string may include only the argument 'ref'");
      // A repeated argument such as "?ref=a&ref=b" lands in one map entry with two values, so the
      // loop over names alone would not notice it.
      if (values.size() != 1)
        return errors::New("a Git repository URL's query string may include only one 'ref' argument");
    }
    return nullptr;
  }
};

class httpSourceType : public remoteSourceType {
 public:
  errors::Error PrepareURL(url::URL& u) const override {
    if (u.Scheme == "http") return errors::New("source package addresses may not use unencrypted HTTP");
    if (u.Scheme != "https") return text::Errorf("invalid scheme %q for https source type", u.Scheme);
    url::Values q = u.Query();
    if (q.Has("archive")) {
      const auto& values = q.Map().at("archive");
      if (values.size() != 1) return errors::New("a HTTPS URL's query string may include only one 'archive' argument");
      if (values[0] != "tgz" && values[0] != "tar.gz")
        return errors::New("the special 'archive' query string argument must be set to 'tgz' if present");
      // Both spellings are accepted but one is stored, so "archive=tar.gz" and "archive=tgz" give
      // equal packages. The query is encoded anew in either case.
      if (values[0] == "tar.gz") q.Set("archive", "tgz");
      u.RawQuery = q.Encode();
    } else {
      // Without an "archive" argument, the path's ending has to show that the URL names an
      // archive.
      const std::string path = u.EscapedPath();
      if (!path.ends_with(".tar.gz") && !path.ends_with(".tgz"))
        return errors::New("a HTTPS URL's path must end with either .tar.gz or .tgz");
    }
    if (q.Has("checksum")) return errors::New("a HTTPS URL's query string must not include 'checksum' argument");
    return nullptr;
  }
};

const remoteSourceType* lookupSourceType(const std::string& type) {
  static const gitSourceType git;
  static const httpSourceType http;
  if (type == "git") return &git;
  // "http" is looked up successfully so that PrepareURL can refuse an http URL with its own
  // message about encryption instead of a general "unsupported" one.
  if (type == "http" || type == "https") return &http;
  return nullptr;
}

// ---- shorthands of well-known forges ----

struct shorthand {
  const svchost::Hostname& (*host)();
  const char* display_name;
};

const std::vector<shorthand>& shorthands() {
  static const std::vector<shorthand> rules = {{&zvaddr::GitHubHost, "GitHub"}, {&zvaddr::GitLabHost, "GitLab"}};
  return rules;
}

// Rewrites host/organization/repository[/sub][?query] of a forge into its
// git:: form; other texts come back unchanged.
errors::Result<std::string> applyShorthand(const shorthand& rule, std::string_view given) {
  const std::string& host = rule.host().String();
  // The host must be followed by "/", so a longer host name that merely begins with the forge's
  // name is left alone. The size test comes first because it guards the index.
  if (!given.starts_with(host) || given.size() <= host.size() || given[host.size()] != '/') return std::string(given);
  // The query is set aside before splitting, so a "/" inside it is not taken for a path separator,
  // and is put back after the sub-path.
  const size_t q = given.find('?');
  const std::string_view query = q == std::string_view::npos ? std::string_view() : given.substr(q);
  const auto parts = slashpath::SplitAll(given.substr(0, q));
  if (parts.size() < 3)
    return text::Errorf("%s shorthand addresses must start with %s/organization/repository", rule.display_name, host);
  std::string u = "https://" + strings::Join(std::span(parts).first(3), "/");
  if (!u.ends_with("git")) u += ".git";
  if (parts.size() > 3) {
    size_t from = 3;
    // "host/o/r//sub" splits with an empty fourth part. Skipping it gives "//sub", the same as for
    // "host/o/r/sub"; keeping it would give "///sub".
    if (parts[from].empty()) ++from;
    u += "//" + strings::Join(std::span(parts).subspan(from), "/");
  }
  return "git::" + u + std::string(query);
}

}  // namespace

errors::Result<RemoteSource> ParseRemoteSource(std::string_view given) {
  std::string text(given);
  // Each rule sees the output of the one before. A rewritten text begins with "git::", so the next
  // rule's host no longer matches and passes it through.
  for (const auto& rule : shorthands()) {
    auto rewritten = applyShorthand(rule, text);
    if (!rewritten.ok()) return rewritten.error();
    text = std::move(*rewritten);
  }

  auto [package, raw_sub] = zvaddr::SplitSubPath(text);
  auto sub = normalizeSubpath(raw_sub);
  if (!sub.ok()) return text::Errorf("invalid sub-path: %w", sub.error());

  // Byte by byte, like the final patterns: a URL holding bytes that are not
  // valid UTF-8 is still split from its forced type.
  static const RE2 forced_type("^([A-Za-z0-9]+)::(.+)$", RE2::Latin1);
  std::string forced, url_text;
  // Without a "type::" prefix the whole package text is the URL and forced stays empty.
  if (!RE2::PartialMatch(package, forced_type, &forced, &url_text)) url_text = package;

  auto parsed = url::Parse(url_text);
  if (!parsed.ok()) return text::Errorf("invalid URL syntax in %q: %w", url_text, parsed.error());
  url::URL u = std::move(*parsed);
  if (u.Scheme.empty()) return errors::New("must contain an absolute URL with a scheme");
  if (u.User) return errors::New("must not use username or password in URL portion");
  // The canonical text puts a sub-path after the URL's path, ahead of any
  // fragment, where parsing would read the fragment as part of the
  // sub-path; a fragment means nothing to either installation method.
  // An empty fragment counts too: its "#" would be lost from the text.
  if (url_text.find('#') != std::string::npos) return errors::New("must not use a fragment in URL portion");

  for (char& c : u.Scheme)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (char& c : forced)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  const std::string type = forced.empty() ? u.Scheme : forced;
  if (!forced.empty() && forced == u.Scheme)
    return text::Errorf("don't specify redundant %q source type for %q URL", forced, u.Scheme);

  // PrepareURL reads the query through u.Query(), which returns no error, so bad syntax has to be
  // caught before that call.
  if (auto q = url::ParseQuery(u.RawQuery); !q.ok())
    return text::Errorf("invalid URL query string syntax in %q: %w", url_text, q.error());

  const remoteSourceType* method = lookupSourceType(type);
  if (method == nullptr) {
    // A forced type equal to the scheme was refused above, so equality here means that no type was
    // given and the scheme itself is to blame.
    if (type == u.Scheme) return text::Errorf("unsupported URL scheme %q", u.Scheme);
    return text::Errorf("unsupported package source type %q", type);
  }
  // May rewrite u, so the package is built from it only afterwards.
  if (auto err = method->PrepareURL(u); !err.ok()) return err;
  return access::remote(access::remotePackage(type, std::move(u)), std::move(*sub));
}

errors::Result<RemotePackage> ParseRemotePackage(std::string_view text) {
  auto src = ParseRemoteSource(text);
  if (!src.ok()) return src.error();
  if (!src->SubPath().empty()) return errors::New("remote package address may not have a sub-path");
  return src->Package();
}

std::string RemotePackage::String() const {
  if (sourceType_ == url_.Scheme) return url_.String();
  return sourceType_ + "::" + url_.String();
}

RemoteSource RemotePackage::SourceAddr(std::string_view sub_path) const {
  auto sub = normalizeSubpath(sub_path);
  if (!sub.ok()) {
    // A string_view need not end in a null character, which "%s" requires, hence the copy.
    fprintf(stderr, "invalid subPath: %s\n", std::string(sub_path).c_str());
    std::abort();
  }
  return access::remote(*this, std::move(*sub));
}

std::string RemoteSource::String() const {
  if (subPath_.empty()) return pkg_.String();
  // The sub-path goes after the URL's path and before its query, written as
  // it is so that parsing the text gives the same sub-path back.
  std::string text = pkg_.URL().StringWithPathSuffix("//" + subPath_);
  // Applies the same prefix rule as RemotePackage::String, which cannot be reused because the
  // sub-path has to go inside the URL text, ahead of the query.
  if (pkg_.SourceType() == pkg_.URL().Scheme) return text;
  return pkg_.SourceType() + "::" + text;
}

}  // namespace sourceaddrs
