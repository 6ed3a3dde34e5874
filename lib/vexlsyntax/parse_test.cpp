// The entry points: identifier test, lexing, and what ParseConfig returns.
#include "lib/vexlsyntax/parse.h"

#include <gtest/gtest.h>

#include "lib/vexlsyntax/parser_test_util.h"

namespace vexlsyntax {
namespace {

using testing::diagString;

TEST(ValidIdentifier, OnlyOneBareIdentifier) {
  for (const char* ok : {"foo-bar_1", "\xC3\xA9", "x", "_a", "null"}) EXPECT_TRUE(ValidIdentifier(ok)) << ok;
  for (const char* bad : {"", " x", "x ", "x y", "1x", "x.y", "-x", "foo bar", "\"x\""}) {
    EXPECT_FALSE(ValidIdentifier(bad)) << bad;
  }
}

TEST(Lex, ModesAndInvalidTokenReports) {
  const vexl::Pos start{1, 1, 0};
  LexResult r = LexConfig("a = 'x'\n", "l.vexl", start);
  EXPECT_EQ(r.Toks.back().Type, TokenEOF);
  EXPECT_EQ(diagString(r.Diags), "Invalid character@1,5-1,6");

  r = LexExpression("a ; b", "l.vexl", start);
  EXPECT_EQ(diagString(r.Diags), "Invalid character@1,3-1,4");

  r = LexTemplate("a ${b}", "l.vexl", start);
  ASSERT_GE(r.Toks.size(), 2u);
  EXPECT_EQ(r.Toks[0].Type, TokenStringLit);
  EXPECT_TRUE(r.Diags.empty());
}

TEST(ParseConfig, ScanDiagnosticsComeFirst) {
  auto res = testing::parseConfig("a = 1 & 2\n");
  EXPECT_EQ(diagString(res.Diags),
            "Unsupported operator@1,7-1,8; Missing newline after argument@1,7-1,8/1,1-1,8");
}

TEST(ParseConfig, OutlivesItsSource) {
  // The file keeps its own copy of the bytes: the tree and the file stay
  // good after the caller's buffer is gone.
  ParseConfigResult res;
  {
    std::string src = "name = \"value\"\nblk \"lbl\" {}\n";
    res = ParseConfig(src, "o.vexl", vexl::Pos{1, 1, 0});
    src.assign(src.size(), 'x');
  }
  EXPECT_EQ(res.File->Bytes, "name = \"value\"\nblk \"lbl\" {}\n");
  const auto* root = dynamic_cast<const Body*>(res.File->Body.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Attributes->at("name")->Name, "name");
  EXPECT_EQ(root->Blocks->front()->Labels.front(), "lbl");
}

}  // namespace
}  // namespace vexlsyntax
