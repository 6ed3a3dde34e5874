/*
 * Turns text into URL values and back while keeping the escaped spelling where it carries meaning.
 * Parse cuts off the fragment, then scheme, query, authority and path are peeled away in that
 * order. Pieces are split while still escaped and unescaped afterwards, so an escaped delimiter
 * cannot act as a real one. One set of rules, keyed by the part of the URL, drives both escaping
 * and the checks on what a host may contain. Printing and reference resolution go through
 * EscapedPath, which picks RawPath while it still matches Path.
 */
#include "platform/url/url.h"

#include <algorithm>

#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace url {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";

bool isAlnum(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Whether c must be escaped in the given part (RFC 3986, sections 2 and 3).
bool shouldEscape(unsigned char c, Encoding mode) {
  if (isAlnum(c)) return false;
  // "/", "?" and "@" are absent from this list, so in a host they reach the final return: Escape
  // encodes them and Unescape refuses them when they appear bare.
  if (mode == Encoding::Host || mode == Encoding::Zone) {
    // Sub-delimiters, the port colon, the brackets of IP literals and the
    // characters some resolvers allow in names stay as they are.
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
      case ';': case '=': case ':': case '[': case ']': case '<': case '>': case '"':
        return false;
    }
  }
  switch (c) {
    case '-': case '_': case '.': case '~':
      return false;
    case '$': case '&': case '+': case ',': case '/': case ':': case ';': case '=': case '?': case '@':
      // These characters can delimit something in one part and be plain data in another. "a:b/c"
      // becomes "a:b%2Fc" as a path segment but "a%3Ab%2Fc" as a user name or query component.
      switch (mode) {
        case Encoding::Path:
          // The path is handled as a whole, so only "?" would change its meaning.
          return c == '?';
        case Encoding::PathSegment:
          return c == '/' || c == ';' || c == ',' || c == '?';
        case Encoding::UserPassword:
          return c == '@' || c == '/' || c == '?' || c == ':';
        case Encoding::QueryComponent:
          return true;
        case Encoding::Fragment:
          return false;
        default:
          break;
      }
  }
  if (mode == Encoding::Fragment) {
    switch (c) {
      case '!': case '(': case ')': case '*':
        return false;
    }
  }
  return true;
}

errors::Error escapeError(std::string_view s) {
  return errors::New("invalid URL escape " + text::Quote(s.substr(0, std::min<size_t>(3, s.size()))));
}

// Whether s is an escaped form that Unescape reads back as written: every
// byte is allowed as it is or is part of an escape.
bool validEncoded(std::string_view s, Encoding mode) {
  // A "%" passes without a look at the digits after it, so this check has to be paired with a
  // successful Unescape, as its callers do. "!" passes although Escape would write "%21" in a
  // path; that gap is why RawPath may hold "/a!b".
  for (unsigned char c : s) {
    switch (c) {
      case '!': case '$': case '&': case '\'': case '(': case ')': case '*': case '+': case ',':
      case ';': case '=': case ':': case '@': case '[': case ']': case '%':
        continue;
      default:
        if (shouldEscape(c, mode)) return false;
    }
  }
  return true;
}

bool validOptionalPort(std::string_view port) {
  if (port.empty()) return true;
  if (port[0] != ':') return false;
  for (char c : port.substr(1))
    if (c < '0' || c > '9') return false;
  return true;
}

bool containsCTL(std::string_view s) {
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

errors::Result<std::string> parseHost(std::string_view host) {
  if (!host.empty() && host[0] == '[') {
    size_t close = host.rfind(']');
    if (close == std::string_view::npos) return errors::New("missing ']' in host");
    std::string_view colon_port = host.substr(close + 1);
    if (!validOptionalPort(colon_port)) return text::Errorf("invalid port %q after host", colon_port);
    // An IPv6 zone identifier is introduced by an escaped percent sign.
    size_t zone = host.substr(0, close).find("%25");
    // The three pieces follow different rules: "[fe80::1%25en0]:80" splits into "[fe80::1",
    // "%25en0" and "]:80", and joins up again as "[fe80::1%en0]:80". Escape turns the bare "%"
    // back into "%25" when the host is printed.
    if (zone != std::string_view::npos) {
      auto a = Unescape(host.substr(0, zone), Encoding::Host);
      if (!a.ok()) return a.error();
      auto b = Unescape(host.substr(zone, close - zone), Encoding::Zone);
      if (!b.ok()) return b.error();
      auto c = Unescape(host.substr(close), Encoding::Host);
      if (!c.ok()) return c.error();
      return *a + *b + *c;
    }
  } else if (size_t colon = host.rfind(':'); colon != std::string_view::npos) {
    std::string_view colon_port = host.substr(colon);
    if (!validOptionalPort(colon_port)) return text::Errorf("invalid port %q after host", colon_port);
  }
  return Unescape(host, Encoding::Host);
}

bool validUserinfo(std::string_view s) {
  for (unsigned char c : s) {
    if (isAlnum(c)) continue;
    switch (c) {
      case '-': case '.': case '_': case ':': case '~': case '!': case '$': case '&': case '\'':
      case '(': case ')': case '*': case '+': case ',': case ';': case '=': case '%': case '@':
        continue;
      default:
        return false;
    }
  }
  return true;
}

errors::Error parseAuthority(std::string_view authority, URL& u) {
  // The last "@" ends the userinfo, so "u@x@h" names host "h" with user "u@x".
  size_t at = authority.rfind('@');
  auto host = parseHost(at == std::string_view::npos ? authority : authority.substr(at + 1));
  if (!host.ok()) return host.error();
  u.Host = std::move(*host);
  if (at == std::string_view::npos) return nullptr;
  std::string_view info = authority.substr(0, at);
  if (!validUserinfo(info)) return errors::New("invalid userinfo");
  Userinfo user;
  size_t colon = info.find(':');
  // The first colon ends the name, so later ones belong to the password: "u:p:q" gives "u" and
  // "p:q". Without a colon the count is npos and the whole text is the name. Splitting before
  // unescaping lets "%3A" stay inside a name.
  auto name = Unescape(info.substr(0, colon), Encoding::UserPassword);
  if (!name.ok()) return name.error();
  user.Username = std::move(*name);
  if (colon != std::string_view::npos) {
    auto pass = Unescape(info.substr(colon + 1), Encoding::UserPassword);
    if (!pass.ok()) return pass.error();
    user.Password = std::move(*pass);
    user.PasswordSet = true;
  }
  u.User = std::move(user);
  return nullptr;
}

// Follows the same rule as SetPath. "a%2Fb" unescapes to "a/b", which Escape leaves as "a/b", so
// RawFragment has to hold "a%2Fb"; "a%20b" comes back from Escape unchanged and needs no copy.
errors::Error setFragment(URL& u, std::string_view escaped) {
  auto f = Unescape(escaped, Encoding::Fragment);
  if (!f.ok()) return f.error();
  u.Fragment = std::move(*f);
  if (Escape(u.Fragment, Encoding::Fragment) == escaped || !validEncoded(escaped, Encoding::Fragment)) {
    u.RawFragment.clear();
  } else {
    u.RawFragment = std::string(escaped);
  }
  return nullptr;
}

// Everything before the fragment.
errors::Result<URL> parseNoFragment(std::string_view raw) {
  if (containsCTL(raw)) return errors::New("invalid control character in URL");
  URL u;
  if (raw == "*") {
    u.Path = "*";
    return u;
  }
  // The scheme: a letter, then letters, digits, "+", "-" and ".", then ":".
  std::string_view rest = raw;
  // Stops at the first byte that cannot belong to a scheme, so a colon further on, as in "/a:b",
  // is not mistaken for its end. In that case, and when no colon turns up, rest is still the whole
  // text.
  for (size_t i = 0; i < raw.size(); ++i) {
    unsigned char c = raw[i];
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) continue;
    if ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.') {
      if (i == 0) break;
      continue;
    }
    if (c == ':') {
      if (i == 0) return errors::New("missing protocol scheme");
      u.Scheme = std::string(raw.substr(0, i));
      for (char& ch : u.Scheme)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
      rest = raw.substr(i + 1);
    }
    break;
  }
  if (!rest.empty() && rest.back() == '?' && std::count(rest.begin(), rest.end(), '?') == 1) {
    u.ForceQuery = true;
    rest.remove_suffix(1);
  } else if (size_t q = rest.find('?'); q != std::string_view::npos) {
    u.RawQuery = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.empty() || rest[0] != '/') {
    if (!u.Scheme.empty()) {
      // A rootless path after a scheme is opaque.
      u.Opaque = std::string(rest);
      return u;
    }
    // "cache_object:foo/bar" is a malformed scheme, not a relative path.
    std::string_view first = rest.substr(0, rest.find('/'));
    if (first.find(':') != std::string_view::npos)
      return errors::New("first path segment in URL cannot contain colon");
  }
  const bool slash2 = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
  const bool slash3 = slash2 && rest.size() >= 3 && rest[2] == '/';
  if ((!u.Scheme.empty() || !slash3) && slash2) {
    std::string_view authority = rest.substr(2);
    rest = {};
    if (size_t s = authority.find('/'); s != std::string_view::npos) {
      rest = authority.substr(s);
      authority = authority.substr(0, s);
    }
    if (auto err = parseAuthority(authority, u); !err.ok()) return err;
  } else if (!u.Scheme.empty() && !rest.empty() && rest[0] == '/') {
    u.OmitHost = true;
  }
  if (auto err = u.SetPath(rest); !err.ok()) return err;
  return u;
}

// Merges a reference path with a base path and removes the dot segments
// (RFC 3986, sections 5.2.3 and 5.2.4). Both are escaped paths; the result
// is rooted unless it is empty.
std::string resolvePath(std::string_view base, std::string_view ref) {
  std::string full;
  if (ref.empty()) {
    full = std::string(base);
  } else if (ref[0] != '/') {
    // The base is kept up to and including its last slash: "/b/c/d" with the reference "../g"
    // gives "/b/c/../g". A base without a slash contributes nothing.
    size_t slash = base.rfind('/');
    full = std::string(slash == std::string_view::npos ? std::string_view() : base.substr(0, slash + 1));
    full += ref;
  } else {
    full = std::string(ref);
  }
  if (full.empty()) return "";
  std::string_view rest = full;
  if (rest[0] == '/') rest.remove_prefix(1);
  // The segments kept so far. For "/b/c/../g" it holds b and c, drops c at "..", takes g and
  // yields "/b/g". A ".." with nothing left to drop is ignored, so a path cannot climb above its
  // root.
  std::vector<std::string_view> out;
  bool trailing = false;
  size_t i = 0;
  while (true) {
    size_t j = rest.find('/', i);
    const bool last = j == std::string_view::npos;
    std::string_view elem = rest.substr(i, last ? std::string_view::npos : j - i);
    // Reset for each segment so that the last one decides: a path ending in "." or ".." keeps a
    // final slash, and "/b/c/.." gives "/b/". After "g/" the empty last segment brings the slash
    // itself.
    trailing = false;
    if (elem == ".") {
      trailing = true;
    } else if (elem == "..") {
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(elem);
    }
    if (last) break;
    i = j + 1;
  }
  std::string r = "/";
  for (size_t k = 0; k < out.size(); ++k) {
    if (k) r += '/';
    r += out[k];
  }
  if (trailing && r.back() != '/') r += '/';
  return r;
}

// Both results are views into host_port, so they must not outlive it. In "[::1]" the last colon is
// followed by "1]", which is no port, so it stays with the host and the brackets come off to leave
// "::1".
void splitHostPort(std::string_view host_port, std::string_view& host, std::string_view& port) {
  host = host_port;
  port = {};
  size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && validOptionalPort(host.substr(colon))) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
}

}  // namespace

std::string Escape(std::string_view s, Encoding mode) {
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (c == ' ' && mode == Encoding::QueryComponent) {
      out += '+';
    } else if (shouldEscape(c, mode)) {
      out += '%';
      out += kUpperHex[c >> 4];
      out += kUpperHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

errors::Result<std::string> Unescape(std::string_view s, Encoding mode) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    if (c == '%') {
      // Two more bytes must follow the "%". With "%4" the first test is 2 >= 2, which stops the
      // check before it reads past the end.
      if (i + 2 >= s.size() || !strings::IsHexDigit(s[i + 1]) || !strings::IsHexDigit(s[i + 2])) return escapeError(s.substr(i));
      const std::string_view seq = s.substr(i, 3);
      const unsigned char v = static_cast<unsigned char>(strings::HexValue(s[i + 1]) << 4 | strings::HexValue(s[i + 2]));
      // In a host, escapes may only stand for non-ASCII bytes, except for
      // the "%25" that introduces an IPv6 zone.
      if (mode == Encoding::Host && strings::HexValue(s[i + 1]) < 8 && seq != "%25") return escapeError(seq);
      if (mode == Encoding::Zone && seq != "%25" && v != ' ' && shouldEscape(v, Encoding::Host))
        return escapeError(seq);
      out += static_cast<char>(v);
      i += 3;
      continue;
    }
    if (c == '+') {
      out += mode == Encoding::QueryComponent ? ' ' : '+';
    } else {
      if ((mode == Encoding::Host || mode == Encoding::Zone) && c < 0x80 && shouldEscape(c, mode))
        return errors::New("invalid character " + text::Quote(s.substr(i, 1)) + " in host name");
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out;
}

std::string QueryEscape(std::string_view s) { return Escape(s, Encoding::QueryComponent); }
errors::Result<std::string> QueryUnescape(std::string_view s) { return Unescape(s, Encoding::QueryComponent); }
std::string PathEscape(std::string_view s) { return Escape(s, Encoding::PathSegment); }
errors::Result<std::string> PathUnescape(std::string_view s) { return Unescape(s, Encoding::PathSegment); }

std::string Userinfo::String() const {
  std::string s = Escape(Username, Encoding::UserPassword);
  if (PasswordSet) s += ":" + Escape(Password, Encoding::UserPassword);
  return s;
}

std::string Error::Text() const { return Op + " " + text::Quote(URL) + ": " + Err.Text(); }

errors::Result<URL> Parse(std::string_view raw) {
  // Cutting at the first "#" comes before all other splitting, so a "?" or "/" in the fragment
  // cannot end up in the query or path. An error in the front part quotes the text without its
  // fragment; one in the fragment quotes it all.
  size_t hash = raw.find('#');
  std::string_view main = raw.substr(0, hash);
  auto u = parseNoFragment(main);
  if (!u.ok()) return errors::Error(std::make_shared<Error>("parse", std::string(main), u.error()));
  if (hash == std::string_view::npos) return u;
  if (auto err = setFragment(*u, raw.substr(hash + 1)); !err.ok())
    return errors::Error(std::make_shared<Error>("parse", std::string(raw), err));
  return u;
}

errors::Error URL::SetPath(std::string_view escaped) {
  // Nothing is assigned until the escapes are known to be well formed, so a failed call leaves
  // Path and RawPath as they were.
  auto p = Unescape(escaped, Encoding::Path);
  if (!p.ok()) return p.error();
  Path = std::move(*p);
  // The written form is kept only when it is one the text form can use, so
  // that URLs with the same text compare equal.
  if (Escape(Path, Encoding::Path) == escaped || !validEncoded(escaped, Encoding::Path)) {
    RawPath.clear();
  } else {
    RawPath = std::string(escaped);
  }
  return nullptr;
}

std::string URL::EscapedPath() const {
  // Path and RawPath are public and may be changed one without the other, so RawPath counts just
  // as long as it unescapes to the current Path. If "/a%2Fb" is parsed and Path is then set to
  // "/c", the result is "/c".
  if (!RawPath.empty() && validEncoded(RawPath, Encoding::Path)) {
    auto p = Unescape(RawPath, Encoding::Path);
    if (p.ok() && *p == Path) return RawPath;
  }
  if (Path == "*") return "*";
  return Escape(Path, Encoding::Path);
}

std::string URL::EscapedFragment() const {
  if (!RawFragment.empty() && validEncoded(RawFragment, Encoding::Fragment)) {
    auto f = Unescape(RawFragment, Encoding::Fragment);
    if (f.ok() && *f == Fragment) return RawFragment;
  }
  return Escape(Fragment, Encoding::Fragment);
}

std::string URL::String() const { return StringWithPathSuffix({}); }

std::string URL::StringWithPathSuffix(std::string_view raw_suffix) const {
  std::string out;
  if (!Scheme.empty()) {
    out += Scheme;
    out += ':';
  }
  if (!Opaque.empty()) {
    out += Opaque;
    out += raw_suffix;
  } else {
    // The suffix counts as part of the path, also when deciding whether an
    // empty authority must be written.
    std::string path = EscapedPath();
    path += raw_suffix;
    if (!Scheme.empty() || !Host.empty() || User) {
      if (!(OmitHost && Host.empty() && !User)) {
        if (!Host.empty() || !path.empty() || User) out += "//";
        if (User) {
          out += User->String();
          out += '@';
        }
        if (!Host.empty()) out += Escape(Host, Encoding::Host);
      }
    }
    if (!path.empty() && path[0] != '/' && !Host.empty()) out += '/';
    if (out.empty()) {
      // A relative reference whose first segment holds a colon would read
      // as a scheme (RFC 3986, section 4.2).
      std::string_view first = std::string_view(path).substr(0, path.find('/'));
      if (first.find(':') != std::string_view::npos) out += "./";
    }
    out += path;
  }
  if (ForceQuery || !RawQuery.empty()) {
    out += '?';
    out += RawQuery;
  }
  if (!Fragment.empty()) {
    out += '#';
    out += EscapedFragment();
  }
  return out;
}

std::string URL::Redacted() const {
  // The mask is written for an empty password too, so "u:@h" also shows "xxxxx". The work is done
  // on a copy, which leaves this URL unchanged.
  if (User && User->PasswordSet) {
    URL copy = *this;
    copy.User->Password = "xxxxx";
    return copy.String();
  }
  return String();
}

std::string URL::Hostname() const {
  std::string_view host, port;
  splitHostPort(Host, host, port);
  return std::string(host);
}

std::string URL::Port() const {
  std::string_view host, port;
  splitHostPort(Host, host, port);
  return std::string(port);
}

Values URL::Query() const {
  Values v;
  std::string_view q = RawQuery;
  // The raw text is cut at "&" and "=" before unescaping, so "%26" and "%3D" stay data. A pair
  // without "=" gets an empty value, and in "a=b=c" the value is "b=c".
  while (!q.empty()) {
    size_t amp = q.find('&');
    std::string_view pair = q.substr(0, amp);
    q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
    if (pair.empty() || pair.find(';') != std::string_view::npos) continue;
    size_t eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (key.ok() && value.ok()) v.Add(*key, std::move(*value));
  }
  return v;
}

// Starts from a copy of the reference and fills in what it lacks from this URL. The results of
// SetPath can be ignored because EscapedPath yields well-formed escapes and resolvePath moves
// whole segments, so no escape is torn apart.
URL URL::ResolveReference(const URL& ref) const {
  URL u = ref;
  if (ref.Scheme.empty()) u.Scheme = Scheme;
  if (!ref.Scheme.empty() || !ref.Host.empty() || ref.User) {
    // An absolute URI or a network-path reference: only its own dot
    // segments are removed.
    (void)u.SetPath(resolvePath(ref.EscapedPath(), ""));
    return u;
  }
  if (!ref.Opaque.empty()) {
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    u.RawPath.clear();
    return u;
  }
  // "#s" has no path or query, so the query of the base carries over, while "?y" keeps its own.
  // The fragment of the base is taken when the reference has none either.
  if (ref.Path.empty() && !ref.ForceQuery && ref.RawQuery.empty()) {
    u.RawQuery = RawQuery;
    u.ForceQuery = ForceQuery;
    if (ref.Fragment.empty()) {
      u.Fragment = Fragment;
      u.RawFragment = RawFragment;
    }
  }
  // An opaque base has no path to merge with, so "#f" against "mailto:x" gives "mailto:x#f".
  if (ref.Path.empty() && !Opaque.empty()) {
    u.Opaque = Opaque;
    u.User.reset();
    u.Host.clear();
    u.Path.clear();
    u.RawPath.clear();
    return u;
  }
  u.Host = Host;
  u.User = User;
  u.OmitHost = OmitHost;
  (void)u.SetPath(resolvePath(EscapedPath(), ref.EscapedPath()));
  return u;
}

std::string Values::Get(const std::string& key) const {
  // Uses find so that a lookup adds no entry. A list can be empty when it was created or cleared
  // through Map().
  auto it = m_.find(key);
  return it == m_.end() || it->second.empty() ? std::string() : it->second.front();
}

void Values::Set(const std::string& key, std::string value) { m_[key] = {std::move(value)}; }

void Values::Add(const std::string& key, std::string value) { m_[key].push_back(std::move(value)); }

void Values::Del(const std::string& key) { m_.erase(key); }

bool Values::Has(const std::string& key) const { return m_.count(key) != 0; }

std::string Values::Encode() const {
  std::string out;
  for (const auto& [key, values] : m_) {
    const std::string k = QueryEscape(key);
    for (const auto& v : values) {
      if (!out.empty()) out += '&';
      out += k;
      out += '=';
      out += QueryEscape(v);
    }
  }
  return out;
}

errors::Result<Values> ParseQuery(std::string_view query) {
  Values v;
  // Cuts pairs as Query() does, but the first bad one ends the parse and the pairs gathered so far
  // are discarded. The semicolon test looks at the escaped text, so "%3B" is accepted.
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    if (pair.find(';') != std::string_view::npos) return errors::New("invalid semicolon separator in query");
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    auto key = QueryUnescape(pair.substr(0, eq));
    if (!key.ok()) return key.error();
    auto value = QueryUnescape(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1));
    if (!value.ok()) return value.error();
    v.Add(*key, std::move(*value));
  }
  return v;
}

}  // namespace url
