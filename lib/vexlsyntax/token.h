// The lexical vocabulary of the native configuration syntax: token kinds,
// tokens, and the check that reports characters the language never accepts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"

namespace vexlsyntax {

// The kind of a token. Each value is a code point chosen to suggest the
// token; single-character operators use their own character, so a
// TokenType may hold a value that has no name below.
enum TokenType : int32_t {
  TokenNil = 0,  // never produced; stands for no token

  TokenNewline = '\n',
  TokenBang = '!',
  TokenPercent = '%',
  TokenBitwiseAnd = '&',
  TokenApostrophe = '\'',
  TokenOParen = '(',
  TokenCParen = ')',
  TokenStar = '*',
  TokenPlus = '+',
  TokenComma = ',',
  TokenMinus = '-',
  TokenDot = '.',
  TokenSlash = '/',
  TokenColon = ':',
  TokenSemicolon = ';',
  TokenLessThan = '<',
  TokenEqual = '=',
  TokenGreaterThan = '>',
  TokenQuestion = '?',
  TokenComment = 'C',
  TokenOHeredoc = 'H',
  TokenIdent = 'I',
  TokenNumberLit = 'N',
  TokenQuotedLit = 'Q',
  TokenStringLit = 'S',
  TokenOBrack = '[',
  TokenCBrack = ']',
  TokenBitwiseXor = '^',
  TokenBacktick = '`',
  TokenCHeredoc = 'h',
  TokenOBrace = '{',
  TokenBitwiseOr = '|',
  TokenCBrace = '}',
  TokenBitwiseNot = '~',
  TokenOQuote = 0x00AB,
  TokenCQuote = 0x00BB,
  TokenTemplateControl = 0x03BB,
  TokenEllipsis = 0x2026,
  TokenFatArrow = 0x21D2,
  TokenTemplateSeqEnd = 0x220E,
  TokenAnd = 0x2227,
  TokenOr = 0x2228,
  TokenTemplateInterp = 0x222B,
  TokenEqualOp = 0x2254,
  TokenNotEqual = 0x2260,
  TokenLessThanEq = 0x2264,
  TokenGreaterThanEq = 0x2265,
  TokenEOF = 0x2404,
  TokenTabs = 0x2409,  // never produced: tabs are skipped like spaces
  TokenQuotedNewline = 0x2424,
  TokenStarStar = 0x279A,  // never produced: "**" is two TokenStar
  TokenDoubleColon = 0x2E2C,
  TokenInvalid = 0xFFFD,
  TokenBadUTF8 = 0x1F4A9,
};

// The name of t ("TokenIdent"), or "TokenType(5)" for a value without one.
std::string String(TokenType t);
// The package-qualified name: "vexlsyntax.TokenIdent".
std::string GoString(TokenType t);
// %v and %s print String, %#v prints GoString.
std::string FormatValue(TokenType t, const text::Spec& spec);
inline std::string TypeNameOf(TokenType) { return "vexlsyntax.TokenType"; }

// One token. Bytes points into the source buffer given to the scanner (after
// a leading byte-order mark), so that buffer must outlive the token.
struct Token {
  TokenType Type = TokenNil;
  std::string_view Bytes;
  vexl::Range Range;
};

using Tokens = std::vector<Token>;

// Reports the tokens no construct of the language accepts (unsupported
// operators, stray characters, bad encodings, quoted strings split over
// lines), in token order. The token list itself is left as it is.
vexl::Diagnostics checkInvalidTokens(const Tokens& tokens);

// The same check one token at a time, for tokens that are not in one list:
// Check the tokens in order and the diagnostics are those of
// checkInvalidTokens.
class invalidTokenCheck {
 public:
  void Check(const Token& tok, vexl::Diagnostics& diags) {
    if (mayReport(tok.Type)) report(tok, diags);
  }

 private:
  // Whether a token of type t can be reported: the bitwise operators, the
  // stray quote-like characters and semicolons, quoted newlines, invalid
  // characters and bad bytes. Every other token passes with this test.
  // One look-up for the types below 128; the ones above that can be
  // reported are all from TokenQuotedNewline up, past the quotes, the
  // template sequences and the TokenEOF.
  static bool mayReport(TokenType type) {
    auto t = static_cast<uint32_t>(type);
    if (t < 128) return kReportable[t];
    return t >= TokenQuotedNewline && (type == TokenQuotedNewline || type == TokenInvalid || type == TokenBadUTF8);
  }
  static_assert(TokenInvalid > TokenQuotedNewline && TokenBadUTF8 > TokenQuotedNewline);
  static constexpr std::array<bool, 128> kReportable = [] {
    std::array<bool, 128> r{};
    for (char c : {'&', '\'', ';', '^', '`', '|', '~'}) r[static_cast<unsigned char>(c)] = true;
    return r;
  }();
  void report(const Token& tok, vexl::Diagnostics& diags);

  int bitwise_ = 0, apostrophes_ = 0, backticks_ = 0;
  bool semicolonSeen_ = false, badUTF8Seen_ = false;
};

}  // namespace vexlsyntax
