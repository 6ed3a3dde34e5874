// Tokens of the JSON form of the version-1 configuration syntax, and their
// conversion into native tokens, so that both forms build one syntax tree.
#pragma once

#include <string>

#include "lib/vexl1/vexl/token/token.h"

namespace vexl1::json::token {

// The native position record serves the JSON form unchanged.
using Pos = vexl1::token::Pos;

// The token type; the gaps in the codes are never produced.
enum class Type : int {
  Illegal = 0,
  Eof = 1,
  Number = 4,
  Float = 5,
  Bool = 6,
  String = 7,
  Null = 8,
  LBrack = 12,
  LBrace = 13,
  Comma = 14,
  Period = 15,
  Colon = 16,
  RBrack = 17,
  RBrace = 18,
};

// The printed name ("STRING", "COLON"), or "token(N)" for a code without one.
std::string String(Type t);
bool IsIdentifier(Type t);  // codes 3 to 9
bool IsLiteral(Type t);     // Number, Float, Bool, String, Null
bool IsOperator(Type t);    // LBrack to RBrace

struct Token {
  token::Type Type = token::Type::Illegal;
  token::Pos Pos;
  std::string Text;  // the exact source text, quotes included

  // "pos type text", as in "1:1 LBRACK [".
  std::string String() const;
  // The native token of a literal, at the zero position: Number, Float and
  // Bool keep type and text, a String keeps its text and is marked JSON,
  // and Null becomes a String with an empty text (whose value is ""). Any
  // other type is a programming error and stops the program.
  vexl1::token::Token VEXLToken() const;
};

}  // namespace vexl1::json::token
