// The scanner of the native version-1 syntax: the bytes of one source
// become tokens, one per Scan, with exact positions. Problems go to the
// Error callback and scanning goes on: after a problem Scan still returns
// the token of the moment, ending where the problem left the reading.
// Comments are tokens too; the parser decides what to do with them.
//
// Example:
//   auto s = scanner::New(src);
//   s.Error = [&](const token::Pos& pos, const std::string& msg) { ... };
//   for (auto t = s.Scan(); t.Type != token::Type::Eof; t = s.Scan()) { ... }
#pragma once

#include <string_view>

#include "lib/vexl1/vexl/scanner/reader.h"
#include "lib/vexl1/vexl/token/token.h"

namespace vexl1::scanner {

// Error and ErrorCount (from the reader) are the only fields a user
// touches. A scanner serves one source front to back; after the end of
// input every Scan returns Eof with an empty text.
class Scanner : public detail::reader {
 public:
  // src must outlive the scanner: token texts are cut from it.
  explicit Scanner(std::string_view src) : reader(src, detail::Form::Native) {}

  // The next token; its JSON flag is always false.
  token::Token Scan();

 private:
  void scanIdentifier();
  token::Type scanNumber(detail::Rune ch);
  void scanString();
  void scanComment(detail::Rune ch);
  void scanHeredoc();
};

inline Scanner New(std::string_view src) { return Scanner(src); }

}  // namespace vexl1::scanner
