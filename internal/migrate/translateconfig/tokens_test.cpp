/*
 * Checks the token builders by token type and bytes, since two sequences can print alike and still
 * differ in how they are divided. Where spacing or meaning matters, the bytes are also laid out by
 * the formatter or parsed again. The refusal cases for expressions and comments pin down that
 * supplied text cannot add further configuration.
 */
#include "internal/migrate/translateconfig/tokens.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"

namespace translateconfig {
namespace {

// Each token as "<type>:<bytes>".
std::vector<std::string> dump(const vexlwrite::Tokens& toks) {
  std::vector<std::string> out;
  for (const auto& t : toks) out.push_back(std::to_string(static_cast<int>(t->Type)) + ":" + t->Bytes.str());
  return out;
}

std::string tok(vexlsyntax::TokenType t, const std::string& bytes) {
  return std::to_string(static_cast<int>(t)) + ":" + bytes;
}

TEST(ObjectValue, TokensOfTheEntriesInOrder) {
  using namespace vexlsyntax;
  EXPECT_THAT(dump(NewObjectValue().Tokens()),
              ::testing::ElementsAre(tok(TokenOBrace, "{"), tok(TokenNewline, "\n"), tok(TokenCBrace, "}")));

  auto obj = NewObjectValue();
  // The value holds a quote, a backslash and a template opening. All three must come out escaped,
  // with the dollar sign doubled, so that the literal reads back as plain text.
  obj.StringAttr("source", "a\"b\\c${d}");
  obj.TraversalAttr("aws.east", {"provider", "aws", "east"});
  obj.TraversalAttr("none", {});  // nothing
  // The key "aws.east" stays one identifier token although it contains a dot, while the reference
  // on the right is divided into names and dots.
  EXPECT_THAT(dump(obj.Tokens()),
              ::testing::ElementsAre(tok(TokenOBrace, "{"), tok(TokenNewline, "\n"), tok(TokenIdent, "source"),
                                     tok(TokenEqual, " = "), tok(TokenOQuote, "\""),
                                     tok(TokenQuotedLit, "a\\\"b\\\\c$${d}"), tok(TokenCQuote, "\""),
                                     tok(TokenNewline, "\n"), tok(TokenIdent, "aws.east"), tok(TokenEqual, " = "),
                                     tok(TokenIdent, "provider"), tok(TokenDot, "."), tok(TokenIdent, "aws"),
                                     tok(TokenDot, "."), tok(TokenIdent, "east"), tok(TokenNewline, "\n"),
                                     tok(TokenCBrace, "}")));
  // Layout supplies the indentation and lines up the equals signs: "source" is two characters
  // shorter than "aws.east" and gets two extra spaces.
  EXPECT_EQ(vexlwrite::Format("x = " + obj.Tokens().Bytes() + "\n"),
            "x = {\n  source   = \"a\\\"b\\\\c$${d}\"\n  aws.east = provider.aws.east\n}\n");
}

TEST(ObjectValue, StringsAreNormalised) {
  auto obj = NewObjectValue();
  obj.StringAttr("k", "e\xCC\x81");  // e and a combining acute accent
  // The three input bytes, e and the two of the combining accent, become the two bytes of the
  // single accented letter.
  EXPECT_EQ(obj.Tokens().Bytes(), "{\nk = \"\xC3\xA9\"\n}");
}

TEST(ExprTokens, OneExpressionOrNothing) {
  auto ok = ExprTokens("{ a = [1, \"x\"] }");
  ASSERT_TRUE(ok.has_value());
  // The tokens keep the spaces they were read with; the layout redoes them.
  EXPECT_EQ(ok->Bytes(), " { a = [1, \"x\"] }");
  EXPECT_FALSE(ExprTokens("[1,").has_value());
  // Empty text leaves "v = " without a value, which is a parse error and not an empty expression.
  EXPECT_FALSE(ExprTokens("").has_value());
  // Text that holds more than the one expression is refused, not cut
  // down to its first expression.
  EXPECT_FALSE(ExprTokens("1\nresource \"x\" \"y\" {}").has_value());
  EXPECT_FALSE(ExprTokens("1\nx = 2").has_value());
  // The second argument has the same name as the synthetic one, so a lookup by name alone could
  // not tell that there was more text.
  EXPECT_FALSE(ExprTokens("1\nv = 2").has_value());
  auto commented = ExprTokens("[\n  1, # one\n  2,\n] # done");
  ASSERT_TRUE(commented.has_value());
  // Comments inside the brackets belong to the expression and are kept; the one after the closing
  // bracket is left out.
  EXPECT_EQ(commented->Bytes(), " [\n  1, # one\n  2,\n]");
}

TEST(TypeAndCommentTokens, OneTokenPerTypeAndPerLine) {
  // The parentheses are not divided into tokens of their own.
  EXPECT_THAT(dump(TypeExprTokens("list(string)")),
              ::testing::ElementsAre(tok(vexlsyntax::TokenIdent, "list(string)")));
  EXPECT_THAT(dump(CommentTokens({"first", "", "say \"hi\""})),
              ::testing::ElementsAre(tok(vexlsyntax::TokenComment, "# first\n"), tok(vexlsyntax::TokenComment, "# \n"),
                                     tok(vexlsyntax::TokenComment, "# say \"hi\"\n")));
  // A line feed inside a line cannot end the comment early.
  auto toks = CommentTokens({"name\nresource \"x\" \"y\" {}"});
  EXPECT_THAT(dump(toks), ::testing::ElementsAre(tok(vexlsyntax::TokenComment, "# name\n"),
                                                 tok(vexlsyntax::TokenComment, "# resource \"x\" \"y\" {}\n")));
  // Reading the bytes back proves the point: the text after the line feed is still a comment, and
  // the body has no resource block.
  auto parsed = vexlsyntax::ParseConfig(toks.Bytes(), "c", vexl::Pos{1, 1, 0});
  EXPECT_FALSE(parsed.Diags.HasErrors());
  auto body = std::dynamic_pointer_cast<const vexlsyntax::Body>(parsed.File->Body);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->Blocks->empty());
}

}  // namespace
}  // namespace translateconfig
