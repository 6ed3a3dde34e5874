// Entry hooks of the forms whose grammar is still to come: function calls,
// collection constructors and template directives. Until then each is read
// as one bracketed unit and reported as unsupported, so the rest of the
// input is still parsed and the tree stays complete. Templates already take
// their literal text and interpolations.
#include <memory>
#include <string>
#include <utility>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/strings.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

// Turns constructs the parser can't build yet into error nodes, and reads template contents into a
// flat list of parts. The bracketed forms skip their tokens with the recovery routines, which also
// turns recovery mode on, and put the same diagnostic both in the error node and in the result.
// The template reader loops over tokens until its end type, joining literal text, handing
// interpolations to the expression parser and skipping directives. It reports a missing closer
// only while recovery mode is still off, so one fault doesn't set off a chain of reports.
vexl::Diagnostic unsupported(const char* what, const vexl::Range& subject) {
  return parseError("Unsupported expression", text::Sprintf("%s are not supported by this version of the parser.", what),
                    subject);
}

// The report for the token found where an interpolation should close.
[[gnu::noinline]] vexl::Diagnostic interpCloserError(const Token& closer, TokenType end, const vexl::Range& startRange) {
  vexl::Diagnostic d{.Severity = vexl::DiagError, .Subject = closer.Range};
  // Both unclosed cases move the subject from the closer to startRange, since the token where
  // reading stopped may be far from the template it belongs to.
  if (closer.Type == TokenEOF) {
    d.Summary = "Unclosed template interpolation sequence";
    d.Detail =
        "There is no closing brace for this interpolation sequence before the end of the file. This might be "
        "caused by incorrect nesting inside the given expression.";
    d.Subject = startRange;
  } else if ((closer.Type == TokenOQuote || closer.Type == TokenCQuote) && end == TokenCQuote) {
    d.Summary = "Unclosed template interpolation sequence";
    d.Detail =
        "There is no closing brace for this interpolation sequence before the end of the quoted template. "
        "This might be caused by incorrect nesting inside the given expression.";
    d.Subject = startRange;
  } else {
    d.Summary = "Extra characters after interpolation expression";
    d.Detail = closer.Type == TokenColon
                   ? "Template interpolation doesn't expect a colon at this location. Did you intend this to "
                     "be a literal sequence to be processed as part of another language? If so, you can "
                     "escape it by starting with \"$${\" instead of just \"${\"."
                   : "Expected a closing brace to end the interpolation expression, but found extra "
                     "characters.\n\nThis can happen when you include interpolation syntax for another "
                     "language, such as shell scripting, but forget to escape the interpolation start token. "
                     "If this is an embedded sequence for another language, escape it by starting with "
                     "\"$${\" instead of just \"${\".";
    // Only this case sets a context: the subject stays on the unexpected token and the context
    // reaches back to the template's start.
    d.Context = RangeBetween(startRange, closer.Range);
  }
  return d;
}

}  // namespace

// The name must already be read. Skipping starts at the next "(" and balances nested ones, so for
// f(a, g(b)) the last token read is the outer ")", and PrevRange makes src cover the whole call.
// In unclosed input src runs on to the end of the input.
ExprResult parser::finishParsingFunctionCall(const Token& name) {
  recoverOver(TokenOParen);
  vexl::Range src = RangeBetween(name.Range, p_.PrevRange());
  vexl::Diagnostics diags;
  diags.Append(unsupported("Function calls", src));
  return {std::make_shared<ExprSyntaxError>(dynval::DynamicVal(), diags, src), diags};
}

ExprResult parser::parseTupleCons() { return skipUnsupported("Tuple constructors"); }

ExprResult parser::parseObjectCons() { return skipUnsupported("Object constructors"); }

// Reads the bracket-like token at the cursor and everything up to its
// partner.
ExprResult parser::skipUnsupported(const char* what) {
  // The cursor must be on an opening token: for a type without a partner oppositeBracket gives
  // TokenNil, and the skip would run on to the end of the input. The opener is read here because
  // recover expects to start inside the group.
  Token open = p_.Read();
  Token close = recover(oppositeBracket(open.Type));
  vexl::Range src = RangeBetween(open.Range, close.Range);
  vexl::Diagnostics diags;
  diags.Append(unsupported(what, src));
  return {std::make_shared<ExprSyntaxError>(dynval::DynamicVal(), diags, src), diags};
}

TemplatePartsResult parser::parseTemplateInner(TokenType end, bool /*flushHeredoc*/) {
  TemplatePartsResult res;
  // Taken before anything is read, so in an empty template this is the range of the end token
  // itself.
  vexl::Range startRange = p_.NextRange();
  vexl::Range endRange;
  // Adjacent literal text is kept joined in one part. An interpolated
  // expression may be a literal too, so the last part's origin is tracked.
  bool lastIsText = false;
  auto appendLiteral = [&](std::string text, const vexl::Range& rng) {
    if (lastIsText) {
      // The cast holds because lastIsText is set only after this lambda has pushed a
      // LiteralValueExpr, and is cleared when an interpolation is pushed.
      const auto& prev = static_cast<const LiteralValueExpr&>(*res.Parts.back());
      vexl::Range joined = RangeBetween(prev.SrcRange, rng);
      // A new node replaces the old one instead of changing it. It is built completely before the
      // assignment lets go of the node that prev refers to.
      res.Parts.back() = std::make_shared<LiteralValueExpr>(dynval::StringVal(prev.Val.AsString() + text), joined);
      return;
    }
    res.Parts.push_back(std::make_shared<LiteralValueExpr>(dynval::StringVal(text), rng));
    lastIsText = true;
  };
  int interps = 0;
  for (;;) {
    const Token& tok = p_.Read();
    // Tested before the other types, so a template read up to TokenEOF ends normally instead of
    // being reported as unterminated.
    if (tok.Type == end) {
      endRange = tok.Range;
      break;
    }
    if (tok.Type == TokenQuotedLit || tok.Type == TokenStringLit) {
      StringLiteral lit = ParseStringLiteralToken(tok);
      res.Diags.Extend(lit.Diags);
      appendLiteral(std::move(lit.Text), tok.Range);
      continue;
    }
    if (tok.Type == TokenTemplateInterp) {
      // Must be matched by the pop below, which both the closed and the recovered path reach. The
      // closer is looked up while this setting still holds.
      p_.PushIncludeNewlines(false);
      auto [expr, diags] = ParseExpression();
      res.Diags.Extend(diags);
      const Token& closer = p_.Peek();
      vexl::Range closeRange = closer.Range;
      if (closer.Type == TokenTemplateSeqEnd) {
        p_.Read();
      } else {
        // Has to be tested before recover, which turns recovery mode on itself and would silence
        // this very report.
        if (!recovery_) {
          res.Diags.Append(interpCloserError(closer, end, startRange));
        }
        closeRange = recover(TokenTemplateSeqEnd).Range;
      }
      p_.PopIncludeNewlines();
      (void)closeRange;
      res.Parts.push_back(expr);
      // Without this, text after "${"a"}" would be merged into the interpolated literal, and the
      // interpolation would vanish as a part of its own.
      lastIsText = false;
      ++interps;
      continue;
    }
    // A directive adds a diagnostic but no part, and leaves lastIsText alone, so the text on both
    // sides of it is joined: "a%{ if x }b" gives the single literal "ab".
    if (tok.Type == TokenTemplateControl) {
      Token close = recover(TokenTemplateSeqEnd);
      res.Diags.Append(unsupported("Template directives", RangeBetween(tok.Range, close.Range)));
      continue;
    }
    if (!recovery_) {
      res.Diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Unterminated template string",
          .Detail = "No closing marker was found for the string.",
          .Subject = tok.Range,
          .Context = RangeBetween(startRange, tok.Range),
      });
    }
    // When the end type never comes, recover gives the end-of-file token, and the template's range
    // then reaches to there.
    endRange = recover(end).Range;
    break;
  }
  // Callers get at least one part, also when the template held nothing but directives.
  if (res.Parts.empty()) {
    vexl::Range at{startRange.Filename, startRange.End, startRange.End};
    res.Parts.push_back(std::make_shared<LiteralValueExpr>(dynval::StringVal(""), at));
  }
  // Both counts are needed: "${a}" has one interpolation and one part and is unwrapped, "x${a}"
  // has two parts, and plain "x" has one part but no interpolation.
  res.Unwrap = interps == 1 && res.Parts.size() == 1;
  res.Range = RangeBetween(startRange, endRange);
  return res;
}

}  // namespace vexlsyntax
