// The scanner of the JSON form of the version-1 syntax. It reads like the
// native scanner (characters, positions, put-back, problem reports), with
// JSON's tokens: no comments, heredocs, "=" or "+", names only for true,
// false and null, no hexadecimal or octal numbers, and strings in which
// "${" means nothing. A NUL byte reads as the end of input, without a
// report.
#pragma once

#include <string_view>

#include "lib/vexl1/json/token/token.h"
#include "lib/vexl1/vexl/scanner/reader.h"

namespace vexl1::json::scanner {

// Error and ErrorCount are the only fields a user touches.
class Scanner : public vexl1::scanner::detail::reader {
 public:
  // src must outlive the scanner: token texts are cut from it.
  explicit Scanner(std::string_view src) : reader(src, vexl1::scanner::detail::Form::JSON) {}

  token::Token Scan();

 private:
  token::Type scanNumber(vexl1::scanner::detail::Rune ch);
  void scanString();
};

inline Scanner New(std::string_view src) { return Scanner(src); }

}  // namespace vexl1::json::scanner
