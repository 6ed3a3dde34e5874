// Error recovery: the skipping routines and the nesting limit.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"
#include "platform/text/format.h"

namespace vexlsyntax {

// Moves the token cursor past faulty input to a point where parsing can go on, and holds the
// parser's shared diagnostic helpers. The skipping routines turn recovery mode on, which callers
// check before reporting follow-on errors; nothing here turns it off. They consume the token they
// stop at, and end of file stops them too. Diagnostics collect in one list that can be copied from
// a mark or taken whole.
void parserFatal(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::abort();
}

vexl::Diagnostic parseError(std::string summary, std::string detail, const vexl::Range& subject,
                            std::optional<vexl::Range> context) {
  return vexl::Diagnostic{.Severity = vexl::DiagError,
                          .Summary = std::move(summary),
                          .Detail = std::move(detail),
                          .Subject = subject,
                          .Context = std::move(context)};
}

// Pairs map both ways except for templates: both sequence openers lead to TokenTemplateSeqEnd, but
// that leads back only to TokenTemplateInterp. Code going from closer to opener has to treat
// directives separately.
TokenType oppositeBracket(TokenType t) {
  switch (t) {
    case TokenOParen: return TokenCParen;
    case TokenCParen: return TokenOParen;
    case TokenOBrack: return TokenCBrack;
    case TokenCBrack: return TokenOBrack;
    case TokenOBrace: return TokenCBrace;
    case TokenCBrace: return TokenOBrace;
    case TokenOQuote: return TokenCQuote;
    case TokenCQuote: return TokenOQuote;
    case TokenOHeredoc: return TokenCHeredoc;
    case TokenCHeredoc: return TokenOHeredoc;
    case TokenTemplateInterp:
    case TokenTemplateControl: return TokenTemplateSeqEnd;
    case TokenTemplateSeqEnd: return TokenTemplateInterp;
    default: return TokenNil;
  }
}

// Expects the group's opener to be read already. Only the one bracket pair is counted: looking for
// "}" in "a { b } ( }", nest goes to 1 and back to 0, the "(" is ignored and the last "}" is
// returned. Callers must expect TokenEOF instead of the type asked for.
const Token& parser::recover(TokenType end) {
  TokenType start = oppositeBracket(end);
  setRecovery();
  int nest = 0;
  for (;;) {
    const Token& tok = p_.Read();
    TokenType ty = tok.Type;
    // Counts a directive opener as an interpolation, the only opener oppositeBracket gives for
    // this end. Otherwise the directive's own "}" would end the skip too early.
    if (end == TokenTemplateSeqEnd && ty == TokenTemplateControl) ty = TokenTemplateInterp;
    if (ty == start) {
      ++nest;
    } else if (ty == end) {
      if (nest < 1) return tok;
      --nest;
    } else if (ty == TokenEOF) {
      return tok;
    }
  }
}

void parser::recoverOver(TokenType start) {
  for (;;) {
    const Token& tok = p_.Read();
    if (tok.Type == start || tok.Type == TokenEOF) break;
  }
  // After an end of file this reads once more and relies on the cursor giving TokenEOF again.
  recover(oppositeBracket(start));
}

void parser::recoverAfterBodyItem() {
  setRecovery();
  std::vector<TokenType> open;
  for (;;) {
    const Token& tok = p_.Read();
    switch (tok.Type) {
      case TokenNewline:
        // A newline ends the item only outside all groups, so a list spread over several lines is
        // skipped whole.
        if (open.empty()) return;
        break;
      case TokenEOF: return;
      case TokenOBrace:
      case TokenOBrack:
      case TokenOParen:
      case TokenOQuote:
      case TokenOHeredoc:
      case TokenTemplateInterp:
      case TokenTemplateControl: open.push_back(tok.Type); break;
      case TokenCBrace:
      case TokenCBrack:
      case TokenCParen:
      case TokenCQuote:
      case TokenCHeredoc: {
        TokenType partner = oppositeBracket(tok.Type);
        // Drops unclosed inner openers on the way to the partner: with "(" and "[" open, a ")"
        // removes both. A closer without a partner empties the stack, so the next newline ends the
        // skip.
        while (!open.empty()) {
          TokenType t = open.back();
          open.pop_back();
          if (t == partner) break;
        }
        break;
      }
      // Can't go through oppositeBracket, which would name only the interpolation and miss an open
      // directive.
      case TokenTemplateSeqEnd:
        while (!open.empty()) {
          TokenType t = open.back();
          open.pop_back();
          if (t == TokenTemplateInterp || t == TokenTemplateControl) break;
        }
        break;
      default: break;
    }
  }
}

// The report is made once, however often the limit is hit, but recovery mode is turned on at each
// call.
void parser::tooDeep(std::optional<vexl::Range> at) {
  if (!depthReported_) {
    depthReported_ = true;
    report(parseError("Nesting too deep",
                            text::Sprintf("Blocks, expressions and templates may be nested at most %d levels deep. "
                                          "Split this construct into smaller parts.",
                                          kMaxNesting),
                            at ? *at : p_.NextRange()));
  }
  setRecovery();
}

ExprPtr parser::placeholderAtNext() { return nodes_.make<LiteralValueExpr>(literalRef::Dynamic(), p_.NextRange()); }

// mark is an earlier size of diags_; the entries from there on are copied and stay in the list.
vexl::Diagnostics parser::diagsSince(size_t mark) const {
  vexl::Diagnostics out;
  for (size_t i = mark; i < diags_.size(); ++i) out.Append(diags_[i]);
  return out;
}

// Empties the list, so marks taken before this call no longer fit it.
vexl::Diagnostics parser::takeDiags() {
  vexl::Diagnostics out = diagsSince(0);
  diags_.clear();
  return out;
}

}  // namespace vexlsyntax
