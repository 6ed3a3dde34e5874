// Tokens of the version-1 configuration syntax: source positions, token
// types, the token record and the conversion of a token's text into its
// value. The native scanner makes these tokens; the JSON form converts its
// literals into them, so that one syntax tree and one decoder serve both.
//
// Example:
//   token::Token t{token::Type::Number, pos, "0x1F"};
//   auto v = t.Value();  // 31 as an int64_t
//   if (!v.ok()) return v.error();
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "platform/errors/errors.h"

namespace vexl1::token {

// A source position; a plain value record. The zero Pos stands for no
// position at all.
struct Pos {
  std::string Filename;  // never set by the scanners, so always empty here
  int64_t Offset = 0;    // bytes from the start of the source, from 0
  int64_t Line = 0;      // from 1
  int64_t Column = 0;    // from 1, in characters (code points), not bytes

  bool IsValid() const { return Line > 0; }
  // "line:column", after "Filename:" when there is a file name; for an
  // invalid position the file name, or "-".
  std::string String() const;
  bool Before(const Pos& u) const { return Offset < u.Offset || Line < u.Line; }
  bool After(const Pos& u) const { return u.Offset < Offset || u.Line < Line; }

  friend bool operator==(const Pos&, const Pos&) = default;
};

// The token type. The codes are fixed: the gaps only mark the bounds of
// the classes below and are never produced.
enum class Type : int {
  Illegal = 0,  // a character that starts no token
  Eof = 1,
  Comment = 2,  // # or // to the end of the line, or /* ... */
  Ident = 4,
  Number = 6,  // an integer
  Float = 7,
  Bool = 8,
  String = 9,   // double-quoted
  Heredoc = 10,
  LBrack = 14,
  LBrace = 15,
  Comma = 16,
  Period = 17,
  RBrack = 18,
  RBrace = 19,
  Assign = 20,
  Add = 21,
  Sub = 22,
};

// The printed name ("IDENT", "LBRACE"), or "token(N)" for a code without one.
std::string String(Type t);
bool IsIdentifier(Type t);  // Ident and the literal types
bool IsLiteral(Type t);     // Number, Float, Bool, String, Heredoc
bool IsOperator(Type t);    // LBrack to Sub

// The value of a token: a string (Ident, String, Heredoc), an integer
// (Number), a double (Float) or a boolean (Bool).
using TokenValue = std::variant<std::string, int64_t, double, bool>;

// One token; a plain value record.
struct Token {
  token::Type Type = token::Type::Illegal;
  token::Pos Pos;
  // The exact source text: a string with its quotes and escapes, a heredoc
  // from "<<" through the newline of its closing line, a comment with its
  // markers; empty for Eof.
  std::string Text;
  // Converted from the JSON form: a String then unquotes by the standard
  // rules instead of the native ones.
  bool JSON = false;

  // "pos type text", as in "3:7 IDENT name".
  std::string String() const;
  // The token's value by its type. Fails for a text that does not read as
  // its type, with "unquote %s err: %s" for a String that does not unquote,
  // and with "unimplemented Value for type: %s" for a type without values.
  errors::Result<TokenValue> Value() const;
};

// ---- shared with the tokens of the JSON form and with the decoder ----

// The number readers of Value, for a Number and a Float text; the decoder
// also reads a String's value with them. ParseInt takes an optional "-",
// then "0x" or "0X" for hexadecimal, a leading "0" for octal, else
// decimal. Both fail with "parsing %q: invalid syntax" or "parsing %q:
// value out of range"; a decimal too small for a double reads as zero.
errors::Result<int64_t> ParseInt(std::string_view text);
errors::Result<double> ParseFloat(std::string_view text);

// names[code], or "token(code)" where that is empty or outside names.
std::string typeName(int code, std::span<const std::string_view> names);

// The value of a heredoc from its token text: the body lines, and for the
// "<<-" form without the indentation of the closing line. Fails with
// "heredoc doesn't contain newline".
errors::Result<std::string> unindentHeredoc(std::string_view heredoc);

}  // namespace vexl1::token
