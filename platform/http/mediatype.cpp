/*
 * Splits a media type such as a Content-Type value into a lower-cased type and its parameters. The
 * consume helpers cut what they read off the front of the view they are given, so ParseMediaType
 * advances through the text without an index. The first breach of the grammar ends the parse with
 * an error and no partial result.
 */
#include "platform/http/header.h"

#include "platform/strings/strings.h"

namespace http {
namespace {

// A token character of media types: printable ASCII other than the space
// and the specials ()<>@,;:\"/[]?=.
bool isMediaTokenChar(char c) {
  // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
  // unsigned they fail the second.
  if (c <= ' ' || c >= 0x7f) return false;
  static constexpr std::string_view specials = "()<>@,;:\\\"/[]?=";
  return specials.find(c) == std::string_view::npos;
}

// Takes a token from the front of s; empty when s does not start with one.
std::string_view consumeToken(std::string_view& s) {
  size_t n = 0;
  while (n < s.size() && isMediaTokenChar(s[n])) n++;
  std::string_view tok = s.substr(0, n);
  s.remove_prefix(n);
  return tok;
}

// Takes a token or a quoted string from the front of s.
bool consumeValue(std::string_view& s, std::string& out) {
  if (s.empty()) return false;
  if (s[0] != '"') {
    std::string_view tok = consumeToken(s);
    out = std::string(tok);
    return !tok.empty();
  }
  out.clear();
  for (size_t i = 1; i < s.size(); i++) {
    char c = s[i];
    if (c == '"') {
      s.remove_prefix(i + 1);
      return true;
    }
    // The backslash is dropped and the character after it kept, even a quote, so "a\"b" gives a"b.
    if (c == '\\' && i + 1 < s.size()) c = s[++i];
    out += c;
  }
  return false;
}

}  // namespace

errors::Result<MediaType> ParseMediaType(std::string_view v) {
  size_t semi = v.find(';');
  std::string_view base = strings::TrimSpace(v.substr(0, semi));
  // The semicolon stays in rest, so the loop can demand one before each parameter, the first
  // included.
  std::string_view rest = semi == std::string_view::npos ? std::string_view() : v.substr(semi);

  std::string_view b = base;
  std::string_view major = consumeToken(b);
  if (major.empty()) return errors::New("mime: no media type");
  // A lone token without a slash is accepted as the whole type.
  if (!b.empty()) {
    if (b[0] != '/') return errors::New("mime: expected slash after first token");
    b.remove_prefix(1);
    if (consumeToken(b).empty()) return errors::New("mime: expected token after slash");
    if (!b.empty()) return errors::New("mime: unexpected content after media subtype");
  }

  MediaType mt;
  mt.Type = strings::ToLowerASCII(base);
  while (true) {
    rest = strings::TrimSpace(rest);
    // One trailing semicolon is allowed, as in "text/html;".
    if (rest.empty() || rest == ";") break;
    if (rest[0] != ';') return errors::New("mime: invalid media parameter");
    rest.remove_prefix(1);
    rest = strings::TrimSpace(rest);
    std::string_view name = consumeToken(rest);
    rest = strings::TrimSpace(rest);
    std::string value;
    if (name.empty() || rest.empty() || rest[0] != '=') return errors::New("mime: invalid media parameter");
    rest.remove_prefix(1);
    rest = strings::TrimSpace(rest);
    if (!consumeValue(rest, value)) return errors::New("mime: invalid media parameter");
    // Names are lower-cased before the insert, so "a=1; A=2" is refused; values keep their case.
    if (!mt.Params.emplace(strings::ToLowerASCII(name), std::move(value)).second) {
      return errors::New("mime: duplicate parameter name");
    }
  }
  return mt;
}

}  // namespace http
