// Bodies through ParseConfig: arguments, blocks, every recovery path and
// the recovery flag.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;
using testutil::parseConfig;
using testutil::rng;

// The names of a body's arguments, sorted, and its blocks' types in order:
// "a,b|blk,blk".
std::string shape(const Body& b) {
  std::string out;
  for (const auto& [name, _] : *b.Attributes) out += (out.empty() ? "" : ",") + std::string(name);
  out += "|";
  // After the bar out is no longer empty, so the test used for the argument names would put a
  // comma before the first block. The flag gives "|blk,blk" instead of "|,blk,blk".
  bool first = true;
  for (const auto& blk : *b.Blocks) {
    out += (first ? "" : ",") + std::string(blk->Type());
    first = false;
  }
  return out;
}

std::string attrExpr(const Body& b, const std::string& name) {
  auto it = b.Attributes->find(name);
  if (it == b.Attributes->end()) return "<none>";
  return ExprString(*it->second->Expr);
}

// One source text with the shape() and diagString() texts expected of it. A diagnostic is written
// as summary@subject, followed by /context when it has one, and several are joined with "; ".
// Positions are line,column counted from one with an exclusive end: in "a = 1 b = 2" the stray b
// is 1,7-1,8 and its context 1,1-1,8 reaches back to the start of the argument.
struct BodyCase {
  const char* src;
  const char* shape;
  const char* diags;
};

class BodyTable : public ::testing::TestWithParam<BodyCase> {};

// Compares both texts for each case, so a row fixes what survives the parse as well as what is
// reported. The root must exist even for failing input, and that check is an ASSERT because
// shape() dereferences it.
TEST_P(BodyTable, Parses) {
  const BodyCase& c = GetParam();
  auto res = parseConfig(c.src);
  ASSERT_NE(res.Root, nullptr);
  EXPECT_EQ(shape(*res.Root), c.shape) << c.src;
  EXPECT_EQ(diagString(res.Diags), c.diags) << c.src;
}

// Inputs that must give no diagnostics at all. Among them are an empty source, a last line without
// a newline, comments in place of the line end, and two blocks of the same type, which stay
// separate entries ("|b,b") where a repeated argument would be an error.
INSTANTIATE_TEST_SUITE_P(
    Valid, BodyTable,
    ::testing::Values(BodyCase{"", "|", ""}, BodyCase{"a = 1", "a|", ""}, BodyCase{"\n\na = 1\n\nb = 2\n", "a,b|", ""},
                      BodyCase{"a = 1 # note\nb = 2 // more\n/* c */", "a,b|", ""},
                      BodyCase{"b {\n  a = 1\n}\nb {\n  a = 2\n}\n", "|b,b", ""},
                      BodyCase{"b \"x\" y {}\n", "|b", ""}, BodyCase{"b {\n}\n", "|b", ""},
                      BodyCase{"b { a = 1 }\nc = 2\n", "c|b", ""}, BodyCase{"b {}", "|b", ""},
                      BodyCase{"x = a ? b : c\n", "x|", ""}));

// The shape column shows how far each recovery skips. In "a = 1 b = 2" the rest of the line is
// dropped, so b is lost and c on the next line is kept. A quoted name or a stray closing brace
// ends the body instead, so b after it is missing. A nested block inside a single-line block also
// costs the d that follows, while a second argument there does not.
INSTANTIATE_TEST_SUITE_P(
    Failures, BodyTable,
    ::testing::Values(
        BodyCase{"a = 1\na = 2\n", "a|", "Attribute redefined@2,1-2,2"},
        // Each redefinition is reported in source order among the other
        // reports, the nested body's included; the first definition stays.
        BodyCase{"b = 1\na = 1\nx = 1..2\na = 2\nblk {\n  c = 1\n  c = 2\n}\nb = 2\na = 3\n", "a,b,x|blk",
                 "Invalid number literal@3,5-3,9; Attribute redefined@4,1-4,2; Attribute redefined@7,3-7,4; "
                 "Attribute redefined@9,1-9,2; Attribute redefined@10,1-10,2"},
        BodyCase{"a = 1 b = 2\nc = 3\n", "a,c|", "Missing newline after argument@1,7-1,8/1,1-1,8"},
        BodyCase{"a = 1,\nb = 2\n", "a,b|", "Unexpected comma after argument@1,6-1,7/1,1-1,7"},
        BodyCase{"x = 1\n\"a\" = 1\nb = 2\n", "x|", "Invalid argument name@2,1-2,2"},
        BodyCase{"x = 1\n}\nb = 2\n", "x|", "Argument or block definition required@2,1-2,2"},
        BodyCase{"b {\n  a = 1\n", "|b", "Unclosed configuration block@1,3-1,4"},
        BodyCase{"b { a = 1", "|b", "Unclosed configuration block@1,3-1,4/1,1-1,4"},
        BodyCase{"b { a = 1, c = 2 }\nd = 1\n", "d|b", "Invalid single-argument block definition@1,10-1,11"},
        BodyCase{"b { a = 1\n}\nd = 1\n", "d|b", "Invalid single-argument block definition@1,10-2,1"},
        BodyCase{"b { a = 1 c }\nd = 1\n", "d|b", "Invalid single-argument block definition@1,11-1,12"},
        BodyCase{"b { c { } }\nd = 1\n", "|b", "Argument definition required@1,5-1,8"},
        BodyCase{"b { c }\nd = 1\n", "|b", "Argument or block definition required@1,5-1,6"},
        BodyCase{"b { 1 }\n", "|b", "Argument or block definition required@1,5-1,6"},
        BodyCase{"b \"x\" = 1\nd = 1\n", "d|b", "Invalid block definition@1,7-1,8/1,1-1,8"},
        BodyCase{"b \"x\"\n{\n}\nd = 1\n", "|b", "Invalid block definition@1,6-2,1/1,1-2,1"},
        BodyCase{"b 1 {}\nd = 1\n", "d|", "Argument or block definition required@1,1-1,2"},
        BodyCase{"b x 1 {}\nd = 1\n", "d|b", "Invalid block definition@1,5-1,6/1,1-1,6"},
        BodyCase{"b\nd = 1\n", "d|", "Argument or block definition required@1,1-1,2"},
        BodyCase{"b {} c = 1\nd = 1\n", "d|b", "Missing newline after block definition@1,6-1,7/1,1-1,7"},
        BodyCase{"x = a ? b\ny = 1\n", "x,y|", "Missing false expression in conditional@1,10-2,1/1,5-2,1"},
        BodyCase{"x = a.\ny = 1\n", "x,y|", "Invalid attribute name@1,7-2,1"},
        BodyCase{"x =", "x|", "Missing expression@1,4-1,4"},
        BodyCase{"x = )\ny = 1\n", "x,y|", "Invalid expression@1,5-1,6"},
        BodyCase{"x = (a\ny = 1\n", "x|", "Unbalanced parentheses@2,1-2,2/1,5-2,2"},
        BodyCase{"x = 1..2\ny = 1 z\n", "x,y|",
                 "Invalid number literal@1,5-1,9; Missing newline after argument@2,7-2,8/2,1-2,8"},
        BodyCase{"b \"a${c}\" {}\n", "|b", "Invalid string literal@1,5-1,7/1,3-1,7"},
        BodyCase{"b \"a", "|b", "Unterminated string literal@1,5-1,5/1,3-1,5; Invalid block definition@1,5-1,5/1,1-1,5"}));

// The tables above compare summaries and ranges only; this one fixes the longer detail texts,
// which differ between causes that share a summary.
TEST(ParseConfig, MessageDetails) {
  struct Case {
    const char* src;
    const char* detail;  // of the first diagnostic
  };
  // Several inputs differ by one token to reach different texts: "b" alone gets the hint about the
  // equals sign while "}" does not, and a trailing comma gets a longer text than a plain missing
  // newline.
  const Case cases[] = {
      {"\"a\" = 1\n", "Argument names must not be quoted."},
      {"b {\n", "There is no closing brace for this block before the end of the file. This may be caused by "
                "incorrect brace nesting elsewhere in this file."},
      {"}\n", "An argument or block definition is required here."},
      {"b\n", "An argument or block definition is required here. To set an argument, use the equals sign \"=\" to "
              "introduce the argument value."},
      {"a = 1 b\n", "An argument definition must end with a newline."},
      {"a = 1,\n", "Argument definitions must be separated by newlines, not commas. An argument definition must end "
                   "with a newline."},
      {"b \"x\"\n", "A block definition must have block content delimited by \"{\" and \"}\", starting on the same "
                    "line as the block header."},
      {"b x 1 {}\n", "Either a quoted string block label or an opening brace (\"{\") is expected here."},
      {"b { a = 1, c = 2 }\n", "Single-line block syntax can include only one argument definition. To define "
                               "multiple arguments, use the multi-line block syntax with one argument definition per "
                               "line."},
      {"b { a = 1\n}\n", "An argument definition on the same line as its containing block creates a single-line block "
                         "definition, which must also be closed on the same line. Place the block's closing brace "
                         "immediately after the argument definition."},
      {"b { a = 1 c }\n", "A single-line block definition must end with a closing brace immediately after its single "
                          "argument definition."},
      {"b {} c\n", "A block definition must end with a newline."},
      {"x = (a b)\n", "Expected a closing parenthesis to terminate the expression."},
      {"x = )\n", "Expected the start of an expression, but found an invalid expression token."},
      {"x = a.\n", "An attribute name is required after a dot."},
      {"x = a.*.*\n", "A splat expression (*) cannot be used inside another attribute-only splat expression."},
      {"x = a[*\n]\n", "The star for a full splat operator must be immediately followed by a closing bracket "
                        "(\"]\")."},
      {"x = a[1 2]\n", "The index operator must end with a closing bracket (\"]\")."},
      {"b \"${a}\" {}\n", "Template sequences are not allowed in this string. To include a literal \"$\", double it "
                         "(as \"$$\") to escape it."},
  };
  // Only the first diagnostic is compared, so an input may cause more without failing here. An
  // input that reports nothing stops the whole test, because index 0 would not exist.
  for (const Case& c : cases) {
    auto res = parseConfig(c.src);
    ASSERT_FALSE(res.Diags.empty()) << c.src;
    EXPECT_EQ(res.Diags[0]->Detail, c.detail) << c.src;
    EXPECT_EQ(res.Diags[0]->Severity, vexl::DiagError);
  }
}

TEST(ParseConfig, AttributeRedefinedNamesTheFirst) {
  // The block between the two definitions sets its own a, so the test also shows that the names
  // are kept per body. The second definition is indented to give it a different column from the
  // first.
  auto res = parseConfig("a = 1\nb {\n  a = 3\n}\n  a = 2\n");
  ASSERT_EQ(res.Diags.size(), 1u);
  // The message gives the place of the first definition, while the subject marks the second one,
  // at column 3 because of its indent.
  EXPECT_EQ(res.Diags[0]->Detail,
            "The argument \"a\" was already set at t.vexl:1,1-2. Each argument may be set only once.");
  EXPECT_EQ(rng(res.Diags[0]->Subject), "5,3-5,4");
  // The first value wins: the second definition is reported and dropped, not stored over the
  // first.
  EXPECT_EQ(attrExpr(*res.Root, "a"), "1");
  // The same name inside a block is no redefinition.
  EXPECT_EQ(attrExpr(*res.Root->Blocks->front()->Body, "a"), "3");
}

TEST(ParseConfig, RecoveryFlagSuppressesLaterGatedErrors) {
  // After the first error only the messages that are never gated appear:
  // the comma, the missing newline, the stray quote, the bad expression and
  // the unclosed single-line block further down stay silent.
  auto res = parseConfig(
      "a = 1 b = 2\n"
      "c = 1,\n"
      "blk {\n"
      "  d = )\n"
      "  e = 1 f\n"
      "}\n"
      "one { g = 1 h }\n"
      "a = 3\n"
      "x \"l\" = 1\n"
      "\"q\" = 1\n"
      "z = 1\n");
  EXPECT_EQ(diagString(res.Diags),
            "Missing newline after argument@1,7-1,8/1,1-1,8; Attribute redefined@8,1-8,2; "
            "Invalid block definition@9,7-9,8/9,1-9,8");
  EXPECT_EQ(shape(*res.Root), "a,c|blk,one,x");
  EXPECT_EQ(attrExpr(*res.Root, "a"), "1");
}

TEST(ParseConfig, ArgumentAndBlockRanges) {
  auto res = parseConfig("a = 1 + 2 # c\nb \"x\" y {\n  c = 1\n}\nd { e = 1 }\n");
  // An ASSERT, because the lines below fetch arguments and blocks by name and index and would fail
  // in confusing ways after a bad parse.
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const Body& root = *res.Root;
  EXPECT_EQ(rng(root.SrcRange), "1,1-6,1");
  EXPECT_EQ(rng(root.EndRange), "6,1-6,1");

  const Attribute& a = *root.Attributes->at("a");
  // "a = 1 + 2" is nine characters long, so the exclusive end is column 10.
  EXPECT_EQ(rng(a.SrcRange()), "1,1-1,10");  // without the newline or comment
  EXPECT_EQ(rng(a.NameRange), "1,1-1,2");
  EXPECT_EQ(rng(a.EqualsRange()), "1,3-1,4");

  const Block& b = *root.Blocks->at(0);
  EXPECT_EQ(std::vector<std::string>(b.Labels().begin(), b.Labels().end()), (std::vector<std::string>{"x", "y"}));
  ASSERT_EQ(b.LabelRanges().size(), 2u);
  EXPECT_EQ(rng(b.LabelRanges()[0]), "2,3-2,6");  // quotes included
  EXPECT_EQ(rng(b.LabelRanges()[1]), "2,7-2,8");
  EXPECT_EQ(rng(b.TypeRange), "2,1-2,2");
  EXPECT_EQ(rng(b.OpenBraceRange), "2,9-2,10");
  EXPECT_EQ(rng(b.CloseBraceRange), "4,1-4,2");
  EXPECT_EQ(rng(b.Range()), "2,1-4,2");
  // A multi-line body includes both braces: it starts at the opening brace in column 9, not at its
  // first argument. Its EndRange is empty and sits just after the closing brace.
  EXPECT_EQ(rng(b.Body->SrcRange), "2,9-4,2");
  EXPECT_EQ(rng(b.Body->EndRange), "4,2-4,2");

  // A single-line body ends just after its argument's value.
  const Block& d = *root.Blocks->at(1);
  // Unlike the multi-line body above, this range leaves out the braces: "e = 1" takes columns 5 to
  // 9, and the closing brace stands at column 11 after a space.
  EXPECT_EQ(rng(d.Body->SrcRange), "5,5-5,10");
  EXPECT_EQ(rng(d.Body->EndRange), "5,10-5,10");
  EXPECT_EQ(rng(d.CloseBraceRange), "5,11-5,12");
}

// A block whose header or body fails is still added to the tree, with its labels and an empty
// body, so code that walks the result finds a Body in it.
TEST(ParseConfig, FailedBlocksKeepTheirHeader) {
  auto res = parseConfig("b \"x\" = 1\n");
  ASSERT_EQ(res.Root->Blocks->size(), 1u);
  const Block& b = *res.Root->Blocks->front();
  EXPECT_EQ(std::vector<std::string>(b.Labels().begin(), b.Labels().end()), std::vector<std::string>{"x"});
  // No brace was found before the equals sign, so the brace range and the body range both fall
  // back to the range of the block's type name.
  EXPECT_EQ(rng(b.OpenBraceRange), "1,1-1,2");
  EXPECT_EQ(rng(b.Body->SrcRange), "1,1-1,2");
  EXPECT_TRUE(b.Body->Attributes->empty());

  // The placeholder of a failed single-line body spans the braces.
  res = parseConfig("b { c { } }\n");
  // Fetched from the new result. The reference b above points into the result that was just
  // replaced and must not be used from here on.
  const Block& c = *res.Root->Blocks->front();
  EXPECT_TRUE(c.Body->Attributes->empty());
  // Only the four characters "1,3-" are compared: the body has to start at the opening brace, and
  // its end is left open.
  EXPECT_EQ(rng(c.Body->SrcRange).substr(0, 4), "1,3-");

  // The equals detail and the newline detail.
  EXPECT_EQ(parseConfig("b \"x\" = 1\n").Diags[0]->Detail,
            "The equals sign \"=\" indicates an argument definition, and must not be used when defining a block.");
  // The nested block's type is quoted in the message, here c, so this text depends on the source.
  EXPECT_EQ(parseConfig("b { c { } }\n").Diags[0]->Detail,
            "A single-line block definition can contain only a single argument. If you meant to define argument "
            "\"c\", use an equals sign to assign it a value. To define a nested block, place it on a line of its own "
            "within its parent block.");
}

TEST(ParseConfig, BadValueKeepsPlaceholderAndLine) {
  auto res = parseConfig("x = a.\ny = 1\n");
  // The cast both checks that the value is an ExprSyntaxError and gives access to its fields. It
  // yields null for another kind of expression, hence the ASSERT.
  auto err = std::dynamic_pointer_cast<const ExprSyntaxError>(res.Root->Attributes->at("x")->Expr.shared());
  ASSERT_NE(err, nullptr);
  // The range covers "a." in columns 5 and 6. The newline that the report points at is not part of
  // it.
  EXPECT_EQ(rng(err->SrcRange), "1,5-1,7");
  // The node carries the diagnostics of its own expression in addition to the list in the parse
  // result.
  EXPECT_EQ(err->ParseDiags.size(), 1u);
  EXPECT_EQ(attrExpr(*res.Root, "y"), "1");

  res = parseConfig("x = a ? b\n");
  // A conditional that lacks its false part is reduced to its condition, so no ExprSyntaxError is
  // made in this case.
  EXPECT_EQ(attrExpr(*res.Root, "x"), "a");
}

TEST(ParseConfig, ByteOrderMark) {
  // The literal is split in two because a hex escape takes in as many hex digits as follow it, and
  // the a of the argument would be read as part of the last one.
  const std::string src = "\xEF\xBB\xBF" "a = 1\n";
  auto res = parseConfig(src);
  EXPECT_EQ(res.File->Bytes, src);
  EXPECT_TRUE(res.Diags.empty());
  const Attribute& a = *res.Root->Attributes->at("a");
  // The mark takes three bytes, which count in byte offsets but not in columns: the name starts at
  // byte 3 and still at column 1. Offsets therefore index File->Bytes directly, since the mark is
  // kept there.
  EXPECT_EQ(a.NameRange.Start().Byte, 3);
  EXPECT_EQ(a.NameRange.Start().Column, 1);
  EXPECT_NE(res.File->Nav, nullptr);
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  // The tests ask for up to 100000 copies, so the space is reserved once. The cast requires n not
  // to be negative.
  out.reserve(s.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

int countSummary(const vexl::Diagnostics& diags, const std::string& summary) {
  int n = 0;
  // The comparison adds one for a match and zero otherwise.
  for (const auto& d : diags) n += d->Summary == summary;
  return n;
}

// Parsing by recursion without a limit would exhaust the stack at this depth. Each input repeats
// one construct that can nest, so a new recursive path in the parser needs an entry here.
TEST(ParseConfig, DeepNestingIsReportedNotFollowed) {
  constexpr int kDeep = 100000;
  // The checks after the loop pick inputs by index (0, 2, 10, 11, 12 and 15), so new entries
  // belong at the end or those numbers must change with them.
  const std::string inputs[] = {
      "x = " + repeated("(", kDeep) + "a" + repeated(")", kDeep) + "\ny = 1\n",
      "x = " + repeated("(", kDeep) + "\ny = 1\n",
      repeated("a {\n", kDeep) + repeated("}\n", kDeep) + "y = 1\n",
      repeated("a {\n", kDeep),
      "x = " + repeated("-", kDeep) + "1\ny = 1\n",
      "x = " + repeated("!", kDeep) + "true\ny = 1\n",
      "x = a" + repeated("[*]", kDeep) + "\ny = 1\n",
      "x = " + repeated("a ? b : ", kDeep) + "c\ny = 1\n",
      "x = " + repeated("a[", kDeep) + "\ny = 1\n",
      "x = " + repeated("\"${", kDeep) + "\ny = 1\n",
      "x = " + repeated("f(", kDeep) + "1" + repeated(")", kDeep) + "\ny = 1\n",
      "x = " + repeated("[", kDeep) + repeated("]", kDeep) + "\ny = 1\n",
      "x = " + repeated("{a = ", kDeep) + "1" + repeated("}", kDeep) + "\ny = 1\n",
      "x = " + repeated("[for x in y : ", kDeep) + "\ny = 1\n",
      "x = " + repeated("{for k, v in y : k => ", kDeep) + "\ny = 1\n",
      "x = \"" + repeated("%{ if a }", kDeep) + repeated("%{ endif }", kDeep) + "\"\ny = 1\n",
      "x = \"" + repeated("%{ for a in b }", kDeep) + "\"\ny = 1\n",
  };
  for (const std::string& src : inputs) {
    auto res = parseConfig(src);
    ASSERT_NE(res.Root, nullptr);
    // Exactly one report is expected: the levels that unwind around the deep point must not add
    // their own. Only the first twelve characters are printed, since the inputs run to hundreds of
    // thousands of bytes.
    EXPECT_EQ(countSummary(res.Diags, "Nesting too deep"), 1) << src.substr(0, 12) << " " << diagString(res.Diags);
    EXPECT_TRUE(res.Diags.HasErrors());
  }
  // Balanced inputs resume after the deep construct.
  auto res = parseConfig(inputs[0]);
  EXPECT_EQ(attrExpr(*res.Root, "y"), "1");
  res = parseConfig(inputs[2]);
  EXPECT_EQ(attrExpr(*res.Root, "y"), "1");
  // These are the calls, tuples, objects and template conditions, whose closers are all present.
  // Entries such as 13 and 14 never close their brackets, so nothing is claimed about their y.
  for (size_t i : {10, 11, 12, 15}) {
    res = parseConfig(inputs[i]);
    EXPECT_EQ(attrExpr(*res.Root, "y"), "1") << inputs[i].substr(0, 12);
  }
}

// Chains of binary operators and postfix steps are not nesting, however
// long: the tree they make is evaluated and freed in loops.
TEST(ParseConfig, FlatChainsOfAnyLengthAreNotNesting) {
  constexpr int kLong = 100000;
  // The repeat count is divided where one unit holds several steps: " + b * c - d / e % f" has
  // five operators, so kLong / 5 copies again make 100000 of them.
  const std::string inputs[] = {
      "x = a" + repeated(" + a", kLong) + "\n",
      "x = a" + repeated(" + b * c - d / e % f", kLong / 5) + "\n",
      "x = a" + repeated(" || b && c == d != e < f <= g > h >= i", kLong / 9) + "\n",
      "x = a" + repeated("[b]", kLong) + "\n",
      "x = a" + repeated("[b].c", kLong / 2) + "\n",
      "x = a" + repeated(".*.b[0]", kLong) + "\n",
      "x = a" + repeated(".b[0].1", kLong) + "\n",
      "x = -a" + repeated("[0] + -b", kLong / 2) + "\n",
  };
  for (const std::string& src : inputs) {
    // The extra argument shows that the parser left the chain at the right place and went on with
    // the next line.
    auto res = parseConfig(src + "y = 1\n");
    ASSERT_NE(res.Root, nullptr);
    EXPECT_TRUE(res.Diags.empty()) << src.substr(0, 24) << " " << diagString(res.Diags);
    EXPECT_EQ(attrExpr(*res.Root, "y"), "1");
  }
  // Still left-associative, with the precedence levels as before.
  auto res = parseConfig("x = a + b * c - d * e + f\n");
  // The dump writes the operator first. The products b * c and d * e bind first, then the sums
  // group from the left: a + (b * c), minus (d * e), plus f.
  EXPECT_EQ(attrExpr(*res.Root, "x"), "(+ (- (+ a (* b c)) (* d e)) f)");
  res = parseConfig("x = a[b][c].d[e]\n");
  // Postfix steps also group from the left, so the innermost node is a and the last step, [e], is
  // the outermost.
  EXPECT_EQ(attrExpr(*res.Root, "x"), "index(rel(index(index(a, b), c)).d, e)");
}

// Real nesting past the limit, beside a long flat chain: reported once, at
// the parenthesis where the limit was passed.
TEST(ParseConfig, DeepParenthesesBesideFlatChains) {
  std::string src = "x = " + repeated("(", 300) + "a" + repeated(")", 300) + "\ny = a" + repeated(" + a", 1000) + "\n";
  auto res = parseConfig(src);
  ASSERT_EQ(res.Diags.size(), 1u) << diagString(res.Diags);
  EXPECT_EQ(res.Diags[0]->Summary, "Nesting too deep");
  ASSERT_TRUE(res.Diags[0]->Subject.has_value());
  // The fields are line, column and byte. The text "x = " takes four bytes, so the first
  // parenthesis is at byte 4 and the one at byte 259 is the 256th. The column is one more than the
  // byte because this is the first line.
  EXPECT_EQ(*res.Diags[0]->Subject, (vexl::Range{"t.vexl", {1, 260, 259}, {1, 261, 260}}));
  EXPECT_EQ(res.Diags[0]->Subject->SliceBytes(src), "(");
}

TEST(ParseConfig, NestingBelowTheLimitIsFine) {
  // Each kind of nesting stays at 100 levels, and they follow one another, so a depth that was not
  // given back after the parentheses or the blocks would add up. The 5000 postfix steps must not
  // count as depth.
  std::string src = "x = " + repeated("(", 100) + "a" + repeated(")", 100) + "\n" + repeated("b {\n", 100) +
                    repeated("}\n", 100) + "y = a" + repeated(" + a", 200) + "\n" + "z = a" + repeated(".b[0]", 5000) + "\n";
  auto res = parseConfig(src);
  EXPECT_TRUE(res.Diags.empty()) << diagString(res.Diags);
}

}  // namespace
}  // namespace vexlsyntax
