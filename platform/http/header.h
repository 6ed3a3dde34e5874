// HTTP header tables.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/errors.h"

namespace http {

// The canonical form of a header name: the first letter and every letter
// after a hyphen upper case, the rest lower case ("content-type" ->
// "Content-Type"). A name holding a byte that is not a token character is
// returned unchanged.
std::string CanonicalHeaderKey(std::string_view key);

// True when name is a non-empty token (RFC 7230).
bool ValidHeaderFieldName(std::string_view name);
// True when value holds no control bytes other than horizontal tab (so no
// CR, LF or NUL that could split or cut a header line).
bool ValidHeaderFieldValue(std::string_view value);

// A header table: canonical name -> values in order. Names are canonicalised
// on every access, so "accept" and "Accept" are the same entry.
class Header {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  // Appends a value.
  void Add(std::string_view key, std::string value);
  // Replaces all values with one.
  void Set(std::string_view key, std::string value);
  // The first value; empty when there is none.
  std::string Get(std::string_view key) const;
  // All values; empty when there are none.
  std::vector<std::string> Values(std::string_view key) const;
  // True when the table has an entry for key, even one with no or empty values.
  bool Has(std::string_view key) const;
  void Del(std::string_view key);

  bool empty() const { return m_.empty(); }
  const Map& map() const { return m_; }
  Map::const_iterator begin() const { return m_.begin(); }
  Map::const_iterator end() const { return m_.end(); }

 private:
  Map m_;
};

// A media type as in a "Content-Type" header: "type/subtype" in lower case
// and its parameters, names in lower case and values unquoted.
struct MediaType {
  std::string Type;
  std::map<std::string, std::string> Params;
};

// Parses "type/subtype; name=value; name=\"quoted value\"". Fails on an empty
// text, a type that is not one or two tokens, and a malformed or repeated
// parameter.
errors::Result<MediaType> ParseMediaType(std::string_view v);

}  // namespace http
