/*
 * Checks how native source text becomes a writer tree and a token list, and that both give the
 * text back. Most tests go through parse(), pick an item out of the body with attr() or block(),
 * and compare the text of its parts with raw(). Blanks belong to the token after them, so many
 * expected strings begin with a space. The later tests call lexConfig directly, compare it with
 * the native scanner, and run whole corpora through both paths. The tests share no state.
 */
#include "lib/vexlwrite/parser.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/scanner.h"
#include "lib/vexlwrite/corpus_test_util.h"
#include "lib/vexlwrite/dump.h"

namespace vexlwrite {
namespace {

using namespace vexlsyntax;

// For sources expected to be valid. The check is non-fatal: on errors the test runs on and the
// caller gets a null File.
std::shared_ptr<File> parse(std::string_view src) {
  auto r = ParseConfig(src, "t.vexl", vexl::Pos{1, 1, 0});
  EXPECT_FALSE(r.Diags.HasErrors()) << src;
  return r.File;
}

// The text of a node's tokens, spaces as scanned.
std::string raw(const NodePtr& n) { return n ? n->BuildTokens({}).Bytes() : "<none>"; }

// Walks the sibling chain by pointing at each link in turn, first children.first and then each
// node's after, until a link is null. A tree with no children gives an empty list.
std::vector<NodePtr> children(const inTree& t) {
  std::vector<NodePtr> out;
  for (const NodePtr* n = &t.children.first; *n; n = &(*n)->after) out.push_back(*n);
  return out;
}

// The tree must have at least one child, since back() on an empty vector is undefined.
NodePtr lastChild(const inTree& t) { return children(t).back(); }

// The index counts attributes and blocks together in source order. A wrong index throws from at(),
// while an item of the other kind gives null.
std::shared_ptr<Attribute> attr(const Body& b, size_t i) { return contentAs<Attribute>(b.items.List().at(i)); }
std::shared_ptr<Block> block(const Body& b, size_t i) { return contentAs<Block>(b.items.List().at(i)); }

// Even empty source gives three children: leading tokens, the body, and trailing tokens. The
// end-of-file token sits in the last part and adds no bytes.
TEST(WriterParser, EmptySource) {
  auto f = parse("");
  ASSERT_NE(f, nullptr);
  auto kids = children(*f);
  ASSERT_EQ(kids.size(), 3u);
  EXPECT_EQ(contentAs<Tokens>(kids[0])->size(), 0u);
  EXPECT_EQ(f->Body()->children.first, nullptr);
  auto after = contentAs<Tokens>(kids[2]);
  ASSERT_EQ(after->size(), 1u);
  EXPECT_EQ((*after)[0]->Type, TokenEOF);
  EXPECT_EQ(f->Bytes(), "");
}

// A comment directly above an attribute becomes its lead comment. A blank line between them breaks
// that tie, and the comment with both newlines becomes an unstructured body child ahead of the
// attribute.
TEST(WriterParser, LeadCommentsAndBlankLines) {
  auto f = parse("# about a\na = 1\n");
  auto a = attr(*f->Body(), 0);
  EXPECT_EQ(raw(a->leadComments), "# about a\n");
  EXPECT_EQ(raw(a->name), "a");

  f = parse("# loose\n\na = 1\n");
  a = attr(*f->Body(), 0);
  EXPECT_EQ(raw(a->leadComments), "");
  auto kids = children(*f->Body());
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(raw(kids[0]), "# loose\n\n");
  EXPECT_NE(contentAs<Tokens>(kids[0]), nullptr);
}

TEST(WriterParser, LineComments) {
  auto f = parse("a = 1 # note\n");
  auto a = attr(*f->Body(), 0);
  EXPECT_EQ(raw(a->lineComments), " # note\n");
  EXPECT_EQ(a->children.last, a->lineComments.get());  // no newline part

  f = parse("a = 1 /* c */\n");
  a = attr(*f->Body(), 0);
  EXPECT_EQ(raw(a->lineComments), " /* c */");
  EXPECT_EQ(raw(lastChild(*a)), "\n");
  EXPECT_NE(contentAs<Tokens>(lastChild(*a)), nullptr);
}

// The newline after "{" belongs to the body, not to the opening brace. A comment after "}" is left
// in the block's last tokens, unlike an attribute's, which gets lineComments. A block with no
// labels still has a labels node, with no items in it.
TEST(WriterParser, BlockParts) {
  auto f = parse("b \"x\" {\n  a = 1\n} # after\n");
  auto b = block(*f->Body(), 0);
  EXPECT_EQ(raw(b->typeName), "b");
  EXPECT_EQ(raw(b->open), " {");
  EXPECT_EQ(raw(b->close), "}");
  auto inner = contentAs<Body>(b->body);
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(raw(inner->children.first), "\n");  // the newline after "{"
  EXPECT_EQ(inner->items.List().size(), 1u);
  EXPECT_EQ(raw(lastChild(*b)), " # after\n");  // stays unstructured
  auto labels = contentAs<blockLabels>(b->labels);
  ASSERT_EQ(labels->items.List().size(), 1u);
  EXPECT_NE(contentAs<quoted>(labels->items.List()[0]), nullptr);

  f = parse("b {\n}\n");
  b = block(*f->Body(), 0);
  EXPECT_EQ(raw(lastChild(*b)), "\n");
  EXPECT_TRUE(contentAs<blockLabels>(b->labels)->items.Empty());
}

// A comment before the first label is a child of the block itself, outside the labels node. Quoted
// and bare labels keep separate node types, and the escape in the last label stays as written,
// backslash included.
TEST(WriterParser, LabelsKeepTheirForm) {
  auto f = parse("resource /* c */ \"x\" y \"a\\tb\" {}\n");
  auto b = block(*f->Body(), 0);
  auto kids = children(*b);
  // type name, the comment before the first label, the labels
  ASSERT_GE(kids.size(), 4u);
  EXPECT_EQ(kids[1], b->typeName);
  EXPECT_EQ(raw(kids[2]), " /* c */");
  EXPECT_EQ(kids[3], b->labels);
  auto labels = contentAs<blockLabels>(b->labels)->items.List();
  ASSERT_EQ(labels.size(), 3u);
  EXPECT_NE(contentAs<quoted>(labels[0]), nullptr);
  EXPECT_NE(contentAs<identifier>(labels[1]), nullptr);
  EXPECT_EQ(raw(labels[2]), " \"a\\tb\"");
}

// The traversals of an expression as text, one per entry.
std::vector<std::string> traversals(const Expression& e) {
  std::vector<std::string> out;
  for (const auto& n : e.absTraversals.List()) out.push_back(raw(n));
  return out;
}

// The function name f and the literal 2 are not traversals. The first one reads " a.b[0]" because
// the blank after "=" goes with a, while c follows "(" directly and has none.
TEST(WriterParser, ExpressionTraversals) {
  auto f = parse("x = a.b[0] + f(c[\"k\"], 2)\n");
  auto e = contentAs<Expression>(attr(*f->Body(), 0)->expr);
  EXPECT_EQ(traversals(*e), (std::vector<std::string>{" a.b[0]", "c[\"k\"]"}));
  auto first = contentAs<Traversal>(e->absTraversals.List()[0]);
  std::vector<std::string> steps;
  for (const auto& s : first->steps.List()) steps.push_back(raw(s));
  EXPECT_EQ(steps, (std::vector<std::string>{" a", ".b", "[0]"}));
  auto idx = contentAs<TraverseIndex>(first->steps.List()[2]);
  EXPECT_NE(contentAs<number>(idx->key), nullptr);
  auto second = contentAs<Traversal>(e->absTraversals.List()[1]);
  auto key = contentAs<TraverseIndex>(second->steps.List()[1]);
  EXPECT_NE(contentAs<quoted>(key->key), nullptr);
  EXPECT_EQ(raw(key->key), "\"k\"");
  // Everything else stays unstructured.
  std::string rest;
  // The bar marks where each unstructured run ends, so the expected text also proves there are
  // exactly two runs, split by the second traversal.
  for (const auto& n : children(*e)) {
    if (contentAs<Tokens>(n)) rest += raw(n) + "|";
  }
  EXPECT_EQ(rest, " + f(|, 2)|");
}

// Number and quoted keys get a node of their own. a[true] is still an index step but has a null
// key, and a.0 counts as an index with the number key 0.
TEST(WriterParser, IndexKeys) {
  struct Case {
    std::string src;
    std::string key;   // "" when there is no key node
    bool isNumber;
  };
  for (const Case& c : std::vector<Case>{
           {"x = a[true]\n", "", false},
           {"x = a[12]\n", "12", true},
           {"x = a.0\n", "0", true},
           {"x = a[\"k\"]\n", "\"k\"", false},
       }) {
    auto f = parse(c.src);
    auto e = contentAs<Expression>(attr(*f->Body(), 0)->expr);
    auto t = contentAs<Traversal>(e->absTraversals.List().at(0));
    auto idx = contentAs<TraverseIndex>(t->steps.List().at(1));
    ASSERT_NE(idx, nullptr) << c.src;
    if (c.key.empty()) {
      EXPECT_EQ(idx->key, nullptr) << c.src;
    } else {
      EXPECT_EQ(raw(idx->key), c.key) << c.src;
      EXPECT_EQ(contentAs<number>(idx->key) != nullptr, c.isNumber) << c.src;
    }
    // Cuts the five characters of "x = a" and the final newline: "x = a[12]\n" is 10 long, so 4
    // characters from position 5 give "[12]".
    EXPECT_EQ(raw(t->steps.List().at(1)), c.src.substr(5, c.src.size() - 6)) << c.src;
  }
}

// A key counts as a reference once it is in parentheses or has more than one step, as with (a) and
// a.b. In the for case only the collection m is listed, as k and v are bound by the loop.
TEST(WriterParser, ReferencesInsideObjects) {
  // An object's bare keys are not references; everything around them may be.
  struct Case {
    std::string src;
    std::vector<std::string> refs;
  };
  for (const Case& c : std::vector<Case>{
           {"x = { a = 1, b : \"s\" }\n", {}},
           {"x = {\n  a = 1\n  b = { c = true }\n}\n", {}},
           {"x = { a = b }\n", {" b"}},
           {"x = { a = 1, b = c.d }\n", {" c.d"}},
           {"x = { (a) = 1 }\n", {"a"}},
           {"x = { a.b = 1 }\n", {" a.b"}},
           {"x = { a = 1 }[k]\n", {"k"}},
           {"x = f({ a = 1 }, g)\n", {" g"}},
           {"x = { for k, v in m : k => v }\n", {" m"}},
           {"x = [a, { b = 1 }]\n", {"a"}},
           {"x = \"${ { a = 1 }[k] }\"\n", {"k"}},
           {"x = { a = c ? d : e }\n", {" c", " d", " e"}},
       }) {
    auto f = parse(c.src);
    auto e = contentAs<Expression>(attr(*f->Body(), 0)->expr);
    EXPECT_EQ(traversals(*e), c.refs) << c.src;
  }
}

// The loop variable v is left out both in the result v.id and in the condition, while the
// collection and local.skip remain.
TEST(WriterParser, BoundNamesAreNotReferences) {
  auto f = parse("x = [for v in var.vs : v.id if v != local.skip]\n");
  auto e = contentAs<Expression>(attr(*f->Body(), 0)->expr);
  EXPECT_EQ(traversals(*e), (std::vector<std::string>{" var.vs", " local.skip"}));
}

// Attributes and blocks are neither sorted nor grouped by kind. The "{}" suffix tells the blocks
// apart in the result.
TEST(WriterParser, ItemsInSourceOrder) {
  auto f = parse("zeta = 1\nalpha = 2\nb {}\nmid = 3\na {}\n");
  std::vector<std::string> got;
  for (const auto& n : f->Body()->items.List()) {
    if (auto a = contentAs<Attribute>(n)) got.push_back(raw(a->name));
    if (auto b = contentAs<Block>(n)) got.push_back(raw(b->typeName) + "{}");
  }
  EXPECT_EQ(got, (std::vector<std::string>{"zeta", "alpha", "b{}", "mid", "a{}"}));
}

TEST(WriterParser, ErrorsGiveNoFileAndTheNativeParsesDiagnostics) {
  // fmt reports these diagnostics as the native parse's own.
  for (const char* src : {"x = \n", "x = 1 & 2\n", "a = 1\na = 2\nb {\n", "x = \"\xff\" ; y = [1,\n"}) {
    SCOPED_TRACE(src);
    auto r = ParseConfig(src, "bad.vexl", vexl::Pos{1, 1, 0});
    EXPECT_EQ(r.File, nullptr);
    auto native = vexlsyntax::ParseConfig(src, "bad.vexl", vexl::Pos{1, 1, 0});
    // Without this, a source that had become valid would let two error-free lists agree and prove
    // nothing.
    ASSERT_TRUE(native.Diags.HasErrors());
    // Must be fatal, because the loop below indexes both lists by the same i.
    ASSERT_EQ(r.Diags.size(), native.Diags.size());
    for (size_t i = 0; i < r.Diags.size(); ++i) EXPECT_EQ(r.Diags[i]->Error(), native.Diags[i]->Error());
  }
}

// The three bytes of the mark are skipped without being counted: with two blanks after it, the
// first token has 2 spaces before it, not 5.
TEST(WriterParser, ByteOrderMarkIsNotSpacing) {
  Tokens toks = lexConfig("\xEF\xBB\xBF");
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0]->SpacesBefore, 0);
  toks = lexConfig("\xEF\xBB\xBF  a");
  EXPECT_EQ(toks[0]->SpacesBefore, 2);
}

// A tab between tokens counts as one byte and is written back as a blank, so text with such tabs
// does not come back byte for byte.
TEST(WriterParser, SpacingIsTheCountOfSkippedBytes) {
  Tokens toks = lexConfig("a \t= \"\tx\"");
  ASSERT_EQ(toks.size(), 6u);
  EXPECT_EQ(toks[1]->SpacesBefore, 2);  // blank and tab
  EXPECT_EQ(toks.Bytes(), "a  = \"\tx\"");  // the tab inside the string stays
}

TEST(WriterParser, LexConfigKeepsInvalidTokens) {
  Tokens toks = lexConfig("a ; `b`");
  std::vector<TokenType> types;
  for (const auto& t : toks) types.push_back(t->Type);
  EXPECT_EQ(types, (std::vector<TokenType>{TokenIdent, TokenSemicolon, TokenBacktick, TokenIdent, TokenBacktick,
                                           TokenEOF}));
  EXPECT_EQ(toks.Bytes(), "a ; `b`");
}

// The tokens and trees read from a source hold its text themselves: they
// outlive the caller's buffer.
TEST(WriterParser, TokensOutliveTheSource) {
  auto src = std::make_unique<std::string>("# lead\nname = \"v-${var.x}\" # line\nb \"l\" {\n  k = [1, 2]\n}\n");
  const std::string want = *src;
  Tokens toks = lexConfig(*src);
  auto r = ParseConfig(*src, "t.vexl", vexl::Pos{1, 1, 0});
  ASSERT_NE(r.File, nullptr);
  // Overwrites the text at the same length before freeing it, so a token still viewing the buffer
  // would show z's rather than pass by luck on stale memory.
  src->assign(want.size(), 'z');
  src.reset();
  EXPECT_EQ(toks.Bytes(), want);
  EXPECT_EQ(r.File->BuildTokens({}).Bytes(), want);
  EXPECT_EQ(r.File->Bytes(), want);
}

// The scan for the writer goes a window of tokens at a time: over a source of
// many windows it gives the native scanner's tokens, with the blanks between
// them, whatever token lies across the end of a window.
TEST(WriterParser, ScanOfManyWindowsGivesEveryToken) {
  std::string src = "\xEF\xBB\xBF";
  for (int i = 0; i < 400; ++i) {
    const std::string n = std::to_string(i);
    src += "a" + n + " =  \"x${b." + n + "}y\" # c\n";
    src += "h" + n + " = <<EOT\n  t " + n + "\nEOT\n";
    src += "v" + n + " = [ 1.5e3,  -" + n + " ] /* m */\n";
  }
  Tokens toks = lexConfig(src);
  auto native = vexlsyntax::scanTokens(src, "t.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
  ASSERT_EQ(toks.size(), native.size());
  // End offset of the previous token. In "a0 =" the name covers bytes 3 to 5 and "=" starts at 6,
  // giving 1 space; starting at 0 would give the first token 3.
  int end = 3;  // the byte-order mark is not spacing
  for (size_t i = 0; i < native.size(); ++i) {
    ASSERT_EQ(toks[i]->Type, native[i].Type) << i;
    ASSERT_EQ(toks[i]->Bytes, native[i].Bytes) << i;
    ASSERT_EQ(toks[i]->SpacesBefore, native[i].Range.Start.Byte - end) << i;
    end = native[i].Range.End.Byte;
  }
  EXPECT_TRUE(toks.Bytes() == src.substr(3));
}

// Writing the tree's tokens as scanned (no layout) gives the source back.
void expectRawRoundTrip(const testutil::CorpusFile& f) {
  // A leading byte-order mark is not a token and is not written back.
  std::string_view want = f.src;
  if (want.substr(0, 3) == "\xEF\xBB\xBF") want.remove_prefix(3);
  auto r = ParseConfig(f.src, f.name, vexl::Pos{1, 1, 0});
  if (!r.File) {
    // Files that do not parse still round-trip through the token list.
    EXPECT_EQ(lexConfig(f.src).Bytes(), want) << f.name;
    return;
  }
  EXPECT_EQ(r.File->BuildTokens({}).Bytes(), want) << f.name;
  // Compared with the full source, because srcBytes keeps the byte-order mark that the tokens
  // drop.
  EXPECT_EQ(r.File->srcBytes, f.src);
  // The end-of-file token has no bytes, so losing it from the tree would show only in the count.
  EXPECT_EQ(r.File->BuildTokens({}).size(), lexConfig(f.src).size()) << f.name;
}

TEST(WriterParser, RawRoundTripOverTheCorpus) {
  auto files = testutil::handCorpus();
  ASSERT_GT(files.size(), 10u);
  int parsed = 0;
  for (const auto& f : files) {
    expectRawRoundTrip(f);
    if (ParseConfig(f.src, f.name, vexl::Pos{1, 1, 0}).File) ++parsed;
  }
  // Files that fail to parse take the token-list path only, so this makes sure that enough of them
  // test the tree.
  EXPECT_GT(parsed, 10);
}

// Stricter than the test above: each file must parse, and its text is compared without removing a
// byte-order mark.
TEST(WriterParser, RawRoundTripOverTheGeneratedCorpus) {
  for (const auto& f : testutil::generatedCorpus()) {
    auto r = ParseConfig(f.src, f.name, vexl::Pos{1, 1, 0});
    ASSERT_NE(r.File, nullptr) << f.name;
    ASSERT_EQ(r.File->BuildTokens({}).Bytes(), f.src) << f.name;
  }
}

}  // namespace
}  // namespace vexlwrite
