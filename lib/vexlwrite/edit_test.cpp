/*
 * Checks the editing operations on writer trees, mainly by comparing the bytes a file writes after
 * each edit. A test starts from an empty file or from parsed text, edits it through its body,
 * blocks and expressions, and often checks that the handles it holds are still the same objects.
 * Calls that break a precondition run inside misuseOf, which gives the message to compare.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/generate.h"
#include "lib/vexlwrite/generate_test_util.h"
#include "lib/vexlwrite/misuse.h"
#include "lib/vexlwrite/node.h"
#include "lib/vexlwrite/parser.h"
#include "platform/dynval/value.h"

namespace vexlwrite {
namespace {

using testutil::attr;
using testutil::index;
using testutil::misuseOf;
using testutil::root;

using dynval::StringVal;

// The result can be null after a failed parse. GoogleTest's fatal assertions need a function
// returning void, so this one records the failure and leaves it to the callers to stop with
// ASSERT_TRUE.
std::shared_ptr<File> parseFile(std::string_view src) {
  ParseResult res = ParseConfig(src, "test.vexl", vexl::Pos{1, 1, 0});
  EXPECT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  return res.File;
}

std::string exprText(const Expression& expr) {
  Tokens toks = expr.BuildTokens({});
  // format sets the spacing between the tokens in place, so it has to run before the bytes are
  // joined.
  format(toks);
  return toks.Bytes();
}

// The checksum list the way the lock file writes it: one string a line.
Tokens hashList(const std::vector<std::string>& hashes) {
  Tokens toks{NewToken(vexlsyntax::TokenOBrack, "["), NewToken(vexlsyntax::TokenNewline, "\n")};
  for (const std::string& h : hashes) {
    Tokens s = TokensForValue(StringVal(h));
    // A value may give several tokens, here the quotes and the literal between them, so the whole
    // list is spliced in before the comma.
    toks.insert(toks.end(), s.begin(), s.end());
    toks.push_back(NewToken(vexlsyntax::TokenComma, ","));
    toks.push_back(NewToken(vexlsyntax::TokenNewline, "\n"));
  }
  toks.push_back(NewToken(vexlsyntax::TokenCBrack, "]"));
  return toks;
}

TEST(Edit, LockFileDocument) {
  auto f = File::NewEmptyFile();
  auto body = f->Body();
  // Each comment token includes its own line end, so no newline tokens are needed between them.
  body->AppendUnstructuredTokens({
      NewToken(vexlsyntax::TokenComment,
               "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"),
      NewToken(vexlsyntax::TokenComment, "# Manual edits may be lost in future updates.\n"),
  });

  // Gives the empty line between the header and the first block; the calls below do the same
  // between blocks.
  body->AppendNewline();
  auto aws = body->AppendNewBlock("provider", {"registry.zorvath.io/acme/aws"});
  aws->Body()->SetAttributeValue("version", StringVal("5.1.0"));
  aws->Body()->SetAttributeValue("constraints", StringVal(">= 5.0.0, < 6.0.0"));
  aws->Body()->SetAttributeRaw("hashes", hashList({"h1:abc=", "zh:0123"}));

  body->AppendNewline();
  auto dns = body->AppendNewBlock("provider", {"registry.zorvath.io/acme/dns"});
  dns->Body()->SetAttributeValue("version", StringVal("0.0.0"));
  dns->Body()->SetAttributeRaw("hashes", hashList({"h1:x"}));

  body->AppendNewline();
  auto bare = body->AppendNewBlock("provider", {"other.example/acme/null"});
  bare->Body()->SetAttributeValue("version", StringVal("1.0.0-beta+build"));

  // No spacing is given above, so all indentation and alignment comes from the writer. version and
  // constraints line up their equals signs, while hashes, whose value spans several lines, stays
  // out of the alignment.
  const std::string want =
      "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"
      "# Manual edits may be lost in future updates.\n"
      "\n"
      "provider \"registry.zorvath.io/acme/aws\" {\n"
      "  version     = \"5.1.0\"\n"
      "  constraints = \">= 5.0.0, < 6.0.0\"\n"
      "  hashes = [\n"
      "    \"h1:abc=\",\n"
      "    \"zh:0123\",\n"
      "  ]\n"
      "}\n"
      "\n"
      "provider \"registry.zorvath.io/acme/dns\" {\n"
      "  version = \"0.0.0\"\n"
      "  hashes = [\n"
      "    \"h1:x\",\n"
      "  ]\n"
      "}\n"
      "\n"
      "provider \"other.example/acme/null\" {\n"
      "  version = \"1.0.0-beta+build\"\n"
      "}\n";
  EXPECT_EQ(f->Bytes(), want);
  EXPECT_EQ(f->Bytes(), want);  // writing again gives the same bytes
  // Formatting the written text changes nothing, so the writer and the formatter agree on the
  // layout.
  EXPECT_EQ(Format(f->Bytes()), want);
}

TEST(Edit, NewEmptyFileWritesNothing) {
  auto f = File::NewEmptyFile();
  EXPECT_EQ(f->Bytes(), "");
  EXPECT_TRUE(f->Body()->Blocks().empty());
  EXPECT_TRUE(f->Body()->Attributes().empty());
}

TEST(Edit, SetAttributeKeepsCommentsAndPlace) {
  auto f = parseFile("# lead\na = 1 # line\nb = 2\n");
  ASSERT_TRUE(f);
  auto body = f->Body();
  auto a = body->GetAttribute("a");
  ASSERT_TRUE(a);
  // Held so that the next step can show the old node has left its list once the expression is
  // replaced.
  NodePtr oldExpr = a->expr;

  // Setting an existing name returns the same attribute object, with its comments and its place
  // before b intact.
  EXPECT_EQ(body->SetAttributeValue("a", StringVal("x")), a);
  EXPECT_EQ(oldExpr->list, nullptr);
  EXPECT_EQ(f->Bytes(), "# lead\na = \"x\" # line\nb = 2\n");

  // Either argument may be evaluated first: b exists already, and replacing its expression keeps
  // the attribute object.
  EXPECT_EQ(body->SetAttributeRaw("b", TokensForIdentifier("local")), body->GetAttribute("b"));
  EXPECT_EQ(body->SetAttributeTraversal("a", {root("var"), attr("x")}), a);
  EXPECT_EQ(f->Bytes(), "# lead\na = var.x # line\nb = local\n");
  EXPECT_EQ(body->Attributes().size(), 2u);
}

TEST(Edit, SetAttributeAppendsNewAttributeAtTheEnd) {
  auto f = parseFile("a = 1\n\n# trailing\n\n");
  ASSERT_TRUE(f);
  auto body = f->Body();
  auto c = body->SetAttributeRaw("c", TokensForValue(dynval::True()));
  EXPECT_EQ(body->GetAttribute("c"), c);
  // The new attribute goes after the trailing comment and the empty lines, not straight after a.
  EXPECT_EQ(f->Bytes(), "a = 1\n\n# trailing\n\nc = true\n");

  auto empty = File::NewEmptyFile();
  empty->Body()->SetAttributeValue("name", StringVal("v"));
  empty->Body()->SetAttributeValue("n", dynval::NumberIntVal(1));
  // n is padded to the width of name, so the equals signs meet although the attributes were set
  // one by one.
  EXPECT_EQ(empty->Bytes(), "name = \"v\"\nn    = 1\n");
}

TEST(Edit, NewBlocksAndLabels) {
  auto f = File::NewEmptyFile();
  auto body = f->Body();
  body->AppendNewBlock("x", {});
  EXPECT_EQ(f->Bytes(), "x {\n}\n");

  body->Clear();
  auto b = body->AppendNewBlock("x", {"a", "b c", ""});
  // The empty label is kept as a pair of quotes and reads back as an empty string.
  EXPECT_EQ(f->Bytes(), "x \"a\" \"b c\" \"\" {\n}\n");
  EXPECT_EQ(b->Labels(), (std::vector<std::string>{"a", "b c", ""}));

  body->Clear();
  // The first label needs two escapes, for the quote and for the start of a template. The second
  // is an e followed by a combining accent, which normalisation joins into one character.
  auto esc = body->AppendNewBlock("x", {"q\"${i}", "e\u0301"});
  EXPECT_EQ(f->Bytes(), "x \"q\\\"$${i}\" \"\u00e9\" {\n}\n");
  // Reading decodes the escapes again, but the accent stays in its composed form, so that label
  // differs from the one passed in.
  EXPECT_EQ(esc->Labels(), (std::vector<std::string>{"q\"${i}", "\u00e9"}));

  // The handle still works after the block was written, and its edits show in the next output.
  esc->SetLabels({"one"});
  esc->SetType("y");
  esc->Body()->SetAttributeValue("v", dynval::NumberIntVal(1));
  EXPECT_EQ(esc->Type(), "y");
  EXPECT_EQ(f->Bytes(), "y \"one\" {\n  v = 1\n}\n");
}

TEST(Edit, LabelsOfParsedBlocks) {
  auto f = parseFile("b bare \"q\" \"r\" \"\" {\n}\n");
  ASSERT_TRUE(f);
  ASSERT_TRUE(f);
  auto blocks = f->Body()->Blocks();
  ASSERT_EQ(blocks.size(), 1u);
  // The bare label and the quoted ones come back alike, as plain texts.
  EXPECT_EQ(blocks[0]->Labels(), (std::vector<std::string>{"bare", "q", "r", ""}));

  // The parser refuses a bad escape, so put one into the label's literal.
  auto labels = contentAs<blockLabels>(blocks[0]->labels);
  // Item 2 is the label "r"; its tokens are the opening quote, the literal and the closing quote.
  auto r = contentAs<quoted>(labels->items.List()[2]);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->tokens.size(), 3u);
  r->tokens[1]->Bytes = "bad\\q";
  // The unreadable label is left out altogether, while the empty one after it stays.
  EXPECT_EQ(blocks[0]->Labels(), (std::vector<std::string>{"bare", "q", ""}));
}

TEST(Edit, RenameAttribute) {
  auto f = parseFile("a = 1\nb = 2\n");
  ASSERT_TRUE(f);
  auto body = f->Body();
  // The first call fails because b is taken, the second because there is nothing to rename;
  // neither changes the text.
  EXPECT_FALSE(body->RenameAttribute("a", "b"));
  EXPECT_FALSE(body->RenameAttribute("missing", "c"));
  EXPECT_EQ(f->Bytes(), "a = 1\nb = 2\n");

  auto a = body->GetAttribute("a");
  EXPECT_TRUE(body->RenameAttribute("a", "long_name"));
  EXPECT_EQ(body->GetAttribute("long_name"), a);
  EXPECT_FALSE(body->GetAttribute("a"));
  // The longer name moves the alignment, so the line of b is padded anew as well.
  EXPECT_EQ(f->Bytes(), "long_name = 1\nb         = 2\n");
}

TEST(Edit, RemoveAttributeAndClear) {
  auto f = parseFile("a = 1\nb = 2\n");
  ASSERT_TRUE(f);
  auto body = f->Body();
  auto a = body->GetAttribute("a");
  // The removed attribute is handed back as the same object, so a caller can go on using it.
  EXPECT_EQ(body->RemoveAttribute("a"), a);
  EXPECT_FALSE(body->RemoveAttribute("a"));
  EXPECT_EQ(f->Bytes(), "b = 2\n");

  body->Clear();
  EXPECT_FALSE(body->GetAttribute("b"));
  EXPECT_EQ(f->Bytes(), "");
}

TEST(Edit, BlocksMatchRemoveAndAppend) {
  auto f = parseFile("t {\n}\nt \"l\" {\n}\nu {\n}\n");
  ASSERT_TRUE(f);
  auto body = f->Body();
  auto blocks = body->Blocks();
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(body->FirstMatchingBlock("t", {}), blocks[0]);
  EXPECT_EQ(body->FirstMatchingBlock("t", {"l"}), blocks[1]);
  EXPECT_FALSE(body->FirstMatchingBlock("u", {"l"}));
  EXPECT_FALSE(body->FirstMatchingBlock("v", {}));

  auto other = File::NewEmptyFile();
  auto stranger = other->Body()->AppendNewBlock("t", {});
  // The stranger has the same type and labels as blocks[0] but is another object, so nothing is
  // removed.
  EXPECT_FALSE(body->RemoveBlock(stranger));
  EXPECT_EQ(body->Blocks().size(), 3u);

  EXPECT_TRUE(body->RemoveBlock(blocks[0]));
  EXPECT_FALSE(body->RemoveBlock(blocks[0]));
  EXPECT_EQ(body->FirstMatchingBlock("t", {}), nullptr);
  // A removed block can go back in. It now stands after u instead of in its old first place.
  EXPECT_EQ(body->AppendBlock(blocks[0]), blocks[0]);
  EXPECT_EQ(body->Blocks().back(), blocks[0]);
  EXPECT_EQ(f->Bytes(), "t \"l\" {\n}\nu {\n}\nt {\n}\n");
}

TEST(Edit, ExpressionsFromTraversals) {
  auto expr = Expression::NewExpressionAbsTraversal({root("root"), attr("attr"), index(dynval::NumberIntVal(0))});
  EXPECT_EQ(exprText(*expr), "root.attr[0]");
  ASSERT_EQ(expr->Variables().size(), 1u);
  // The dot is part of the attribute's step and the brackets are part of the index step, which
  // leaves three steps.
  EXPECT_EQ(expr->Variables()[0]->steps.List().size(), 3u);

  // A splat has no place in a reference expression and is left out.
  auto splat = std::make_shared<vexl::TraverseSplat>(nullptr, vexl::Range{});
  EXPECT_EQ(exprText(*Expression::NewExpressionAbsTraversal({root("a"), splat, attr("b")})), "a.b");

  EXPECT_EQ(exprText(*Expression::NewExpressionRaw({})), "");
  EXPECT_EQ(exprText(*Expression::NewExpressionLiteral(dynval::ListValEmpty(dynval::StringType()))), "[]");

  // Two ways to lack a root: no steps at all, and a first step that is an attribute.
  for (const vexl::Traversal& rel : {vexl::Traversal{}, vexl::Traversal{attr("x")}}) {
    EXPECT_EQ(misuseOf([&] { Expression::NewExpressionAbsTraversal(rel); }),
              "can't construct expression from relative traversal");
    auto f = File::NewEmptyFile();
    EXPECT_EQ(misuseOf([&] { f->Body()->SetAttributeTraversal("a", rel); }),
              "can't construct expression from relative traversal");
    // The failed call left no half-built attribute behind.
    EXPECT_EQ(f->Bytes(), "");
  }
  auto f = File::NewEmptyFile();
  EXPECT_EQ(misuseOf([&] { f->Body()->SetAttributeValue("a", dynval::UnknownVal(dynval::StringType())); }),
            "cannot produce tokens for unknown value");
  // The root is accepted here; it is the unknown index key that cannot be turned into tokens.
  EXPECT_EQ(misuseOf([&] { f->Body()->AppendNewBlock("a", {"x"})->Body()->SetAttributeTraversal(
                               "k", {root("a"), index(dynval::DynamicVal())}); }),
            "cannot produce tokens for unknown value");
}

TEST(Edit, RenameVariablePrefix) {
  auto f = File::NewEmptyFile();
  auto body = f->Body();
  auto x = body->SetAttributeTraversal("x", {root("var"), attr("a"), attr("x")});
  auto c = body->SetAttributeTraversal("c", {root("var"), attr("c")});
  auto o = body->SetAttributeTraversal("o", {root("other"), attr("a")});
  auto s = body->SetAttributeTraversal("s", {root("var")});
  // Just x has the whole prefix. c differs at the second step, o at the first, and s is shorter
  // than the prefix.
  for (const auto& a : {x, c, o, s}) a->Expr()->RenameVariablePrefix({"var", "a"}, {"local", "b"});
  EXPECT_EQ(f->Bytes(), "x = local.b.x\nc = var.c\no = other.a\ns = var\n");

  // An empty prefix passes the length check and matches with nothing to replace.
  x->Expr()->RenameVariablePrefix({}, {});
  EXPECT_EQ(exprText(*x->Expr()), "local.b.x");

  // Parsed references are renamed in place too.
  auto p = parseFile("v = var.a.x + var.a[0] + f(other.a)\n");
  ASSERT_TRUE(p);
  p->Body()->GetAttribute("v")->Expr()->RenameVariablePrefix({"var", "a"}, {"local", "b"});
  // Both references that start with var.a change, whether a name or an index follows, and other.a
  // inside the call does not.
  EXPECT_EQ(p->Bytes(), "v = local.b.x + local.b[0] + f(other.a)\n");

  EXPECT_EQ(misuseOf([&] { x->Expr()->RenameVariablePrefix({"a"}, {"b", "c"}); }),
            "search and replacement length mismatch (1 and 2)");
}

}  // namespace
}  // namespace vexlwrite
