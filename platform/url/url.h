// URLs and URL references (RFC 3986): parsing into components, the
// standard text form, reference resolution, percent-escaping and
// form-encoded queries.
//
// A URL is a plain value; two URLs are equal when every component is equal.
#pragma once

#include <compare>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace url {

// The parts of a URL that percent-escaping treats differently.
enum class Encoding { Path, PathSegment, Host, Zone, UserPassword, QueryComponent, Fragment };

// Percent-escapes the bytes that may not appear as they are in the given
// part (a space becomes "+" in a query component).
std::string Escape(std::string_view s, Encoding mode);
// Undoes Escape; fails on a malformed "%" sequence (and, in a host, on
// characters a host may not contain).
errors::Result<std::string> Unescape(std::string_view s, Encoding mode);

std::string QueryEscape(std::string_view s);
errors::Result<std::string> QueryUnescape(std::string_view s);
std::string PathEscape(std::string_view s);  // one path segment: "/" is escaped too
errors::Result<std::string> PathUnescape(std::string_view s);

class Values;

// User name and optional password of a URL's authority.
struct Userinfo {
  std::string Username;
  std::string Password;
  bool PasswordSet = false;

  // The escaped text form, "name" or "name:password".
  std::string String() const;
  friend bool operator==(const Userinfo&, const Userinfo&) = default;
  friend auto operator<=>(const Userinfo&, const Userinfo&) = default;
};

// A parsed URL or URL reference:
//   [scheme:][//[userinfo@]host][/]path[?query][#fragment]
// or, for a scheme followed by a path that does not begin with "/",
//   scheme:opaque[?query][#fragment]
struct URL {
  std::string Scheme;  // lower case
  std::string Opaque;  // the text after "scheme:" when it has no authority and no rooted path
  std::optional<Userinfo> User;
  std::string Host;         // host or host:port, unescaped
  std::string Path;         // unescaped
  std::string RawPath;      // the escaped path as written, when it differs from Escape(Path)
  bool OmitHost = false;    // "scheme:/path": an empty authority is not printed
  bool ForceQuery = false;  // a "?" with an empty query
  std::string RawQuery;     // without the "?"
  std::string Fragment;     // unescaped, without the "#"
  std::string RawFragment;  // the escaped fragment as written, when it differs

  // The standard text form.
  std::string String() const;
  // The text form with raw_suffix written verbatim right after the path
  // (or the opaque part), before the query and the fragment.
  std::string StringWithPathSuffix(std::string_view raw_suffix) const;
  // The text form with any password replaced by "xxxxx".
  std::string Redacted() const;
  // The escaped path: RawPath when it is a valid form of Path, else Escape(Path).
  std::string EscapedPath() const;
  std::string EscapedFragment() const;
  // Sets Path and RawPath from an escaped path.
  errors::Error SetPath(std::string_view escaped);
  // Whether the URL has a scheme.
  bool IsAbs() const { return !Scheme.empty(); }
  // Host without the port and without the brackets of an IPv6 literal.
  std::string Hostname() const;
  // The port after the host's last colon, or empty.
  std::string Port() const;
  // The form-encoded query; malformed pairs are dropped.
  Values Query() const;
  // Resolves a reference against this URL as base (RFC 3986, section 5.2).
  URL ResolveReference(const URL& ref) const;

  friend bool operator==(const URL&, const URL&) = default;
  friend auto operator<=>(const URL&, const URL&) = default;
};

// The error of Parse: "parse <quoted text>: <cause>".
class Error : public errors::ErrorImpl {
 public:
  Error(std::string op, std::string url, errors::Error cause)
      : Op(std::move(op)), URL(std::move(url)), Err(std::move(cause)) {}
  std::string Text() const override;
  errors::Error Unwrap() const override { return Err; }
  std::string TypeName() const override { return "*url.Error"; }

  std::string Op;
  std::string URL;
  errors::Error Err;
};

// Parses an absolute URL or a relative reference.
errors::Result<URL> Parse(std::string_view raw);

// Form-encoded query arguments: name to values, names in byte order.
class Values {
 public:
  // The first value of the name, or empty.
  std::string Get(const std::string& key) const;
  void Set(const std::string& key, std::string value);
  void Add(const std::string& key, std::string value);
  void Del(const std::string& key);
  bool Has(const std::string& key) const;
  // "name=value" pairs joined with "&", sorted by name, escaped.
  std::string Encode() const;

  const std::map<std::string, std::vector<std::string>>& Map() const { return m_; }
  std::map<std::string, std::vector<std::string>>& Map() { return m_; }
  bool empty() const { return m_.empty(); }
  size_t size() const { return m_.size(); }
  friend bool operator==(const Values&, const Values&) = default;

 private:
  std::map<std::string, std::vector<std::string>> m_;
};

// Parses a form-encoded query; fails on the first malformed pair.
errors::Result<Values> ParseQuery(std::string_view query);

}  // namespace url
