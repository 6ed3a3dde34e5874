/*
 * Names and classifies the JSON token types and converts literal tokens into native ones. The name
 * table and the range tests both rest on the numeric codes of Type, so a change to the enum has to
 * be carried into them.
 */
#include "lib/vexl1/json/token/token.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vexl1::json::token {

namespace {

// Indexed by code, 0 to 18; the empty entries hold the place of codes that have no token type.
constexpr std::array<std::string_view, 19> kNames = {"ILLEGAL", "EOF",    "",      "",       "NUMBER", "FLOAT", "BOOL",
                                                     "STRING",  "NULL",   "",      "",       "",       "LBRACK", "LBRACE",
                                                     "COMMA",   "PERIOD", "COLON", "RBRACK", "RBRACE"};

bool between(Type t, int lo, int hi) { return static_cast<int>(t) >= lo && static_cast<int>(t) <= hi; }

}  // namespace

std::string String(Type t) { return vexl1::token::typeName(static_cast<int>(t), kNames); }

// Codes 3 and 9 have no token type, so among the defined types this accepts the same five as
// IsLiteral.
bool IsIdentifier(Type t) { return between(t, 3, 9); }
bool IsLiteral(Type t) { return between(t, 4, 8); }
bool IsOperator(Type t) { return between(t, 12, 18); }

std::string Token::String() const { return Pos.String() + " " + token::String(Type) + " " + Text; }

vexl1::token::Token Token::VEXLToken() const {
  using Native = vexl1::token::Type;
  // The bare Type is the field, while Type:: in the cases is the enum, because lookup before ::
  // ignores names of data members.
  switch (Type) {
    case Type::Number: return {Native::Number, {}, Text, false};
    case Type::Float: return {Native::Float, {}, Text, false};
    case Type::Bool: return {Native::Bool, {}, Text, false};
    case Type::String: return {Native::String, {}, Text, true};
    case Type::Null: return {Native::String, {}, "", false};
    default: {
      std::string msg = "unimplemented VEXLToken for type: " + token::String(Type);
      std::fprintf(stderr, "%s\n", msg.c_str());
      std::abort();
    }
  }
}

}  // namespace vexl1::json::token
