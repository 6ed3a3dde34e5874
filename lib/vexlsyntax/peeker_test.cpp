/*
 * Runs real scanner output through a peeker over a whole token list and checks which tokens come
 * out, their ranges, and the behaviour at the end of input. A failed balance check aborts the
 * process, so that case is a death test.
 */
#include "lib/vexlsyntax/peeker.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/scanner.h"

namespace vexlsyntax {
namespace {

// The tokens' Bytes are views into src, so callers keep the string in a named local that outlives
// them; a literal passed here would leave them dangling.
Tokens scan(const std::string& src) { return scanTokens(src, "p.vexl", vexl::Pos{1, 1, 0}, scanNormal); }

std::string readAll(peeker& p) {
  std::string out;
  for (;;) {
    const Token& t = p.Read();
    out += String(t.Type) + "(" + std::string(t.Bytes) + ") ";
    if (t.Type == TokenEOF) return out;
  }
}

TEST(Peeker, NewlinesAndCommentsFollowTheStack) {
  const std::string src = "a # note\nb /* x */ c // end\nd\n/* z */";
  Tokens toks = scan(src);
  {
    peeker p(toks);
    // Line comments stand for their newline; block comments vanish.
    EXPECT_EQ(readAll(p),
              "TokenIdent(a) TokenNewline(\n) TokenIdent(b) TokenIdent(c) TokenNewline(\n) TokenIdent(d) "
              "TokenNewline(\n) TokenEOF() ");
  }
  {
    // The first peeker already rewrote the line comments in toks as newlines, so this one hides
    // them as plain newlines.
    peeker p(toks);
    p.PushIncludeNewlines(false);
    EXPECT_EQ(readAll(p), "TokenIdent(a) TokenIdent(b) TokenIdent(c) TokenIdent(d) TokenEOF() ");
    EXPECT_FALSE(p.PopIncludeNewlines());
    p.AssertEmptyIncludeNewlinesStack();
  }
}

TEST(Peeker, MadeUpNewlineCarriesTheCommentRange) {
  const std::string src = "a = 1 # note\n";
  Tokens toks = scan(src);
  peeker p(toks);
  for (int i = 0; i < 3; ++i) p.Read();
  const Token& nl = p.Peek();
  EXPECT_EQ(nl.Type, TokenNewline);
  EXPECT_EQ(nl.Bytes, "\n");
  EXPECT_EQ(nl.Range.Start.Column, 7);
  EXPECT_EQ(nl.Range.End.Line, 2);
  EXPECT_EQ(&p.Read(), &nl);  // the same token object for peek and read
}

TEST(Peeker, RangesAndTheEnd) {
  const std::string src = "\n\nx";
  Tokens toks = scan(src);
  peeker p(toks);
  // Before anything is read PrevRange is the next token's range.
  EXPECT_EQ(p.PrevRange(), p.NextRange());
  // NextRange has cached the first newline; changing the setting drops it, so Peek searches again
  // and reaches x.
  p.PushIncludeNewlines(false);
  EXPECT_EQ(p.Peek().Type, TokenIdent);
  EXPECT_EQ(p.Read().Bytes, "x");
  EXPECT_EQ(p.PrevRange().Start.Line, 3);
  EXPECT_EQ(p.Read().Type, TokenEOF);
  EXPECT_EQ(p.Read().Type, TokenEOF);  // reading at the end keeps giving the end
  EXPECT_EQ(p.PrevRange(), toks.back().Range);
  p.PopIncludeNewlines();
}

TEST(PeekerDeathTest, UnbalancedStackStops) {
  const std::string src = "x";
  Tokens toks = scan(src);
  EXPECT_DEATH(
      {
        peeker p(toks);
        p.PushIncludeNewlines(false);
        p.AssertEmptyIncludeNewlinesStack();
      },
      "non-empty IncludeNewlinesStack after parse: \\[\\]bool\\{true, false\\}");
}

}  // namespace
}  // namespace vexlsyntax
