/*
 * Names token types for printing and turns tokens the language rejects into error diagnostics.
 * String searches a table sorted at compile time, and GoString and FormatValue build on its
 * result. For the check, checkInvalidTokens sends a token list through one invalidTokenCheck,
 * whose inline Check filters by type and hands the remaining tokens to report. The counters and
 * flags of that object limit repeated messages, so tokens must arrive in source order and each
 * sequence needs an object of its own.
 */
#include "lib/vexlsyntax/token.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vexlsyntax {

namespace {

using NamedType = std::pair<TokenType, std::string_view>;

// Sorted by value so that a name is found by binary search.
constexpr auto kTypeNames = [] {
  // The size is written by hand. One entry too many fails to compile, but one too few leaves a
  // zero-valued pair with an empty name that sorts beside TokenNil, so change the number together
  // with the list.
  std::array<NamedType, 55> names{{
      {TokenNil, "TokenNil"},
      {TokenNewline, "TokenNewline"},
      {TokenBang, "TokenBang"},
      {TokenPercent, "TokenPercent"},
      {TokenBitwiseAnd, "TokenBitwiseAnd"},
      {TokenApostrophe, "TokenApostrophe"},
      {TokenOParen, "TokenOParen"},
      {TokenCParen, "TokenCParen"},
      {TokenStar, "TokenStar"},
      {TokenPlus, "TokenPlus"},
      {TokenComma, "TokenComma"},
      {TokenMinus, "TokenMinus"},
      {TokenDot, "TokenDot"},
      {TokenSlash, "TokenSlash"},
      {TokenColon, "TokenColon"},
      {TokenSemicolon, "TokenSemicolon"},
      {TokenLessThan, "TokenLessThan"},
      {TokenEqual, "TokenEqual"},
      {TokenGreaterThan, "TokenGreaterThan"},
      {TokenQuestion, "TokenQuestion"},
      {TokenComment, "TokenComment"},
      {TokenOHeredoc, "TokenOHeredoc"},
      {TokenIdent, "TokenIdent"},
      {TokenNumberLit, "TokenNumberLit"},
      {TokenQuotedLit, "TokenQuotedLit"},
      {TokenStringLit, "TokenStringLit"},
      {TokenOBrack, "TokenOBrack"},
      {TokenCBrack, "TokenCBrack"},
      {TokenBitwiseXor, "TokenBitwiseXor"},
      {TokenBacktick, "TokenBacktick"},
      {TokenCHeredoc, "TokenCHeredoc"},
      {TokenOBrace, "TokenOBrace"},
      {TokenBitwiseOr, "TokenBitwiseOr"},
      {TokenCBrace, "TokenCBrace"},
      {TokenBitwiseNot, "TokenBitwiseNot"},
      {TokenOQuote, "TokenOQuote"},
      {TokenCQuote, "TokenCQuote"},
      {TokenTemplateControl, "TokenTemplateControl"},
      {TokenEllipsis, "TokenEllipsis"},
      {TokenFatArrow, "TokenFatArrow"},
      {TokenTemplateSeqEnd, "TokenTemplateSeqEnd"},
      {TokenAnd, "TokenAnd"},
      {TokenOr, "TokenOr"},
      {TokenTemplateInterp, "TokenTemplateInterp"},
      {TokenEqualOp, "TokenEqualOp"},
      {TokenNotEqual, "TokenNotEqual"},
      {TokenLessThanEq, "TokenLessThanEq"},
      {TokenGreaterThanEq, "TokenGreaterThanEq"},
      {TokenEOF, "TokenEOF"},
      {TokenTabs, "TokenTabs"},
      {TokenQuotedNewline, "TokenQuotedNewline"},
      {TokenStarStar, "TokenStarStar"},
      {TokenDoubleColon, "TokenDoubleColon"},
      {TokenInvalid, "TokenInvalid"},
      {TokenBadUTF8, "TokenBadUTF8"},
  }};
  // The binary search in String needs ascending values; sorting here means that the entries above
  // may be listed in any order.
  std::sort(names.begin(), names.end(), [](const NamedType& a, const NamedType& b) { return a.first < b.first; });
  return names;
}();

vexl::Diagnostic invalid(const Token& tok, std::string summary, std::string detail) {
  return vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = std::move(summary),
      .Detail = std::move(detail),
      .Subject = tok.Range,
  };
}

}  // namespace

std::string String(TokenType t) {
  auto it = std::lower_bound(kTypeNames.begin(), kTypeNames.end(), t,
                             [](const NamedType& e, TokenType v) { return e.first < v; });
  // The search gives the first entry not below t, which need not be t: 5 lands on TokenNewline
  // (10), and a value above TokenBadUTF8 lands on the end, so both tests are needed.
  if (it != kTypeNames.end() && it->first == t) return std::string(it->second);
  return "TokenType(" + std::to_string(static_cast<int32_t>(t)) + ")";
}

std::string GoString(TokenType t) { return "vexlsyntax." + String(t); }

std::string FormatValue(TokenType t, const text::Spec& spec) {
  std::string out;
  if (spec.verb == 'd') {
    text::FormatArg(out, spec, text::Arg(static_cast<int32_t>(t)));
    return out;
  }
  text::Spec s = spec;
  std::string name = (spec.verb == 'v' && spec.sharp) ? GoString(t) : String(t);
  // The name goes on as plain text, so v becomes s. The sharp flag has done its work in choosing
  // GoString and is cleared so that it does not affect the text as well; the rest of spec is kept.
  if (s.verb == 'v') s.verb = 's';
  s.sharp = false;
  text::FormatArg(out, s, text::Arg(std::string_view(name)));
  return out;
}

// Check calls this only for types that mayReport accepts, so a type given a case here must be
// accepted there too, or its case is never reached.
void invalidTokenCheck::report(const Token& tok, vexl::Diagnostics& diags) {
  // Apostrophes and backticks come in pairs around a word: report the
  // first of each of the first two pairs only.
  auto pairwise = [](int& count) {
    // count runs 0, 1, 2 and then stays at 3. The first and third characters see an even count and
    // are reported; the second, the fourth and all later ones see an odd count and are not.
    bool report = count % 2 == 0;
    if (count <= 2) ++count;
    return report;
  };

  switch (tok.Type) {
    case TokenBitwiseAnd:
    case TokenBitwiseOr:
    case TokenBitwiseNot:
    case TokenBitwiseXor: {
      // The limit of four is shared by all the bitwise operators, not kept for each one.
      if (bitwise_ >= 4) break;
      ++bitwise_;
      // Stays empty for ^, which gets no suggestion. Each hint brings its own leading space
      // because the format has none before %s.
      std::string_view hint;
      if (tok.Type == TokenBitwiseAnd) hint = " Did you mean boolean AND (\"&&\")?";
      if (tok.Type == TokenBitwiseOr) hint = " Did you mean boolean OR (\"||\")?";
      if (tok.Type == TokenBitwiseNot) hint = " Did you mean boolean NOT (\"!\")?";
      diags.Append(invalid(tok, "Unsupported operator", text::Sprintf("Bitwise operators are not supported.%s", hint)));
      break;
    }
    case TokenApostrophe:
      if (pairwise(apostrophes_)) {
        diags.Append(invalid(tok, "Invalid character",
                             "Single quotes are not valid. Use double quotes (\") to enclose strings."));
      }
      break;
    case TokenSemicolon:
      if (!semicolonSeen_) {
        semicolonSeen_ = true;
        diags.Append(invalid(tok, "Invalid character",
                             "The \";\" character is not valid. Use newlines to separate arguments and blocks, "
                             "and commas to separate items in collection values."));
      }
      break;
    case TokenBacktick:
      if (pairwise(backticks_)) {
        diags.Append(invalid(tok, "Invalid character",
                             "The \"`\" character is not valid. To create a multi-line string, use the "
                             "\"heredoc\" syntax, like \"<<EOT\"."));
      }
      break;
    case TokenQuotedNewline:
      diags.Append(invalid(tok, "Invalid multi-line string",
                           "Quoted strings may not be split over multiple lines. To produce a multi-line "
                           "string, either use the \\n escape to represent a newline character or use the "
                           "\"heredoc\" multi-line template syntax."));
      break;
    case TokenInvalid:
      // Only the double curly quotes get this advice; the single ones, U+2018 and U+2019, fall
      // through to the general message.
      if (tok.Bytes == "\u201c" || tok.Bytes == "\u201d") {
        diags.Append(invalid(tok, "Invalid character",
                             "\"Curly quotes\" are not valid here. These can sometimes be inadvertently "
                             "introduced when sharing code via documents or discussion forums. It might help "
                             "to replace the character with a \"straight quote\"."));
      } else {
        diags.Append(invalid(tok, "Invalid character", "This character is not used within the language."));
      }
      break;
    case TokenBadUTF8:
      // Text in another encoding may hold a great many bad bytes, so one report stands for the
      // whole sequence.
      if (!badUTF8Seen_) {
        badUTF8Seen_ = true;
        diags.Append(invalid(tok, "Invalid character encoding",
                             "All input files must be UTF-8 encoded. Ensure that UTF-8 encoding is selected "
                             "in your editor."));
      }
      break;
    default:
      break;
  }
}

// The limits start afresh with each call, so checking one source as two lists could report more
// than checking it as one.
vexl::Diagnostics checkInvalidTokens(const Tokens& tokens) {
  vexl::Diagnostics diags;
  invalidTokenCheck check;
  for (const Token& tok : tokens) check.Check(tok, diags);
  return diags;
}

}  // namespace vexlsyntax
