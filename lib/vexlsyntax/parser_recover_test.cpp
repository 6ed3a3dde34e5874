// The skipping routines on their own, over hand-made token lists.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/scanner.h"

namespace vexlsyntax {
namespace {

// Runs the recovery routines directly on scanned snippets, without parsing anything first, and
// checks where the cursor stands afterwards and that recovery mode is on. The members are built in
// declaration order, each from the one before: the tokens from src, the peeker from the tokens,
// the parser from the peeker. Reordering them would break that chain.
struct Fixture {
  explicit Fixture(std::string s) : src(std::move(s)), toks(scanTokens(src, "r.vexl", vexl::Pos{1, 1, 0}, scanNormal)) {}
  std::string src;
  Tokens toks;
  peeker pk{toks};
  parser p{pk};
};

TEST(Recover, SkipsToTheBalancingEnd) {
  Fixture f("{ } } x");
  EXPECT_FALSE(f.p.recovery());
  // The leading "{" is read by recover itself and raises the nesting to 1, so the first "}" only
  // balances it.
  Token t = f.p.recover(TokenCBrace);
  EXPECT_TRUE(f.p.recovery());
  EXPECT_EQ(t.Type, TokenCBrace);
  EXPECT_EQ(t.Range.Start.Column, 5);  // the second "}"
  EXPECT_EQ(f.pk.Read().Bytes, "x");

  Fixture g("a ( b ) c");
  // Parentheses don't count when a brace is sought, so the skip runs to the end.
  EXPECT_EQ(g.p.recover(TokenCBrace).Type, TokenEOF);

  // Template sequences count a directive opener as an interpolation.
  Fixture h("\"${ %{ x } ${ y } } z\"");
  h.pk.Read();  // the quote
  h.pk.Read();  // the first "${"
  Token end = h.p.recover(TokenTemplateSeqEnd);
  // The nesting goes 1, 0, 1, 0 over the two inner sequences, closed at columns 10 and 17, which
  // leaves the "}" at column 19 for the first "${".
  EXPECT_EQ(end.Range.Start.Column, 19);
}

TEST(Recover, OverSkipsOneGroup) {
  Fixture f("a b ( c ( d ) ) e");
  // Skips "a b" to reach the first "(", then balances the inner pair before stopping at the outer
  // ")".
  f.p.recoverOver(TokenOParen);
  EXPECT_EQ(f.pk.Read().Bytes, "e");
  EXPECT_TRUE(f.p.recovery());
}

TEST(Recover, AfterBodyItemSkipsTheLineWithItsGroups) {
  // Three newlines fall inside open groups and are passed over. The stray "}" after "]" finds an
  // empty stack, and the newline after it ends the skip.
  Fixture f("a = [\n 1,\n {\n}] }\nnext");
  f.p.recoverAfterBodyItem();
  EXPECT_EQ(f.pk.Read().Bytes, "next");
  EXPECT_TRUE(f.p.recovery());

  Fixture g("a = \"${ b\n }\" c\nnext");
  g.p.recoverAfterBodyItem();
  EXPECT_EQ(g.pk.Read().Bytes, "next");

  Fixture h("x ) ] }");  // closers with nothing open are consumed
  h.p.recoverAfterBodyItem();
  // The skip has already consumed the end-of-file token; reading again gives it once more.
  EXPECT_EQ(h.pk.Read().Type, TokenEOF);
}

TEST(Recover, OppositeBracket) {
  EXPECT_EQ(oppositeBracket(TokenOParen), TokenCParen);
  EXPECT_EQ(oppositeBracket(TokenCBrack), TokenOBrack);
  EXPECT_EQ(oppositeBracket(TokenOQuote), TokenCQuote);
  EXPECT_EQ(oppositeBracket(TokenCHeredoc), TokenOHeredoc);
  EXPECT_EQ(oppositeBracket(TokenTemplateControl), TokenTemplateSeqEnd);
  // Not the inverse of the line above: a directive opener doesn't survive the round trip.
  EXPECT_EQ(oppositeBracket(TokenTemplateSeqEnd), TokenTemplateInterp);
  EXPECT_EQ(oppositeBracket(TokenEOF), TokenNil);
}

}  // namespace
}  // namespace vexlsyntax
