// Templates through ParseTemplate and as quoted strings and heredocs:
// interpolations, strip markers, directives, their errors and heredoc
// indentation.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;
using testutil::ExprCase;
using testutil::expectParse;
using testutil::parseConfig;
using testutil::parseExpr;
using testutil::parseTmpl;
using testutil::rng;

// Pins how template source becomes an expression tree and a list of diagnostics. Table rows run
// through one parameterised test that compares the printed tree and the diagnostic string, while
// the separate tests below check what those strings leave out: detail texts, node types and source
// ranges. Bare templates go in through parseTmpl; quoted strings and heredocs are reached through
// parseExpr and parseConfig. In the printed trees a lone interpolation shows as wrap, and a ?
// marks a place where no usable expression could be built.
class TemplateTable : public ::testing::TestWithParam<ExprCase> {};

// The tree column is compared for failing sources too, so each error row also fixes what the
// parser recovers, not only what it reports.
TEST_P(TemplateTable, Parses) {
  expectParse(GetParam(), parseTmpl(GetParam().src));
}

// The strip marker rows show that the two sides differ at line breaks. In "a \n\t${~b} c" the left
// marker removes the tab but stops at the newline, leaving "a \n". In "a ${b ~}\n c" the right
// marker removes the newline and stops there, so " c" keeps its space. An if without an else gets
// template("") as its false branch, and a for becomes a join over a for expression.
INSTANTIATE_TEST_SUITE_P(
    Shapes, TemplateTable,
    ::testing::Values(ExprCase{"", "template(\"\")", ""}, ExprCase{"${x}", "wrap(x)", ""},
                      ExprCase{" ${x}", "template(\" \", x)", ""}, ExprCase{"${x} ", "template(x, \" \")", ""},
                      ExprCase{"a ${b} c", "template(\"a \", b, \" c\")", ""},
                      ExprCase{"a ${~ b ~} c", "template(\"a\", b, \"c\")", ""},
                      ExprCase{"a \n\t${~b} c", "template(\"a \\n\", b, \" c\")", ""},
                      ExprCase{"a ${b ~}\n c", "template(\"a \", b, \" c\")", ""},
                      ExprCase{"${a}${b}", "template(a, b)", ""}, ExprCase{"$${a} %%{b}", "template(\"${a} %{b}\")", ""},
                      ExprCase{"%{ if c }yes%{ else }no%{ endif }",
                               "template((? c template(\"yes\") template(\"no\")))", ""},
                      ExprCase{"%{ if c }yes%{ endif }", "template((? c template(\"yes\") template(\"\")))", ""},
                      ExprCase{"%{ if c }%{ else }no%{ endif }", "template((? c template(\"\") template(\"no\")))", ""},
                      ExprCase{"a %{~ if c ~} b %{~ endif ~} c", "template(\"a\", (? c template(\"b\") template(\"\")), \"c\")",
                               ""},
                      ExprCase{"%{ for x in xs }${x},%{ endfor }", "template(join(for(x in xs: template(x, \",\"))))", ""},
                      ExprCase{"%{ for k, v in m }${k}=${v}%{ endfor }",
                               "template(join(for(k, v in m: template(k, \"=\", v))))", ""},
                      ExprCase{"%{ for x in xs }%{ endfor }", "template(join(for(x in xs: template(\"\"))))", ""},
                      ExprCase{"%{ for x in xs }%{ if x }${x}%{ endif }%{ endfor }",
                               "template(join(for(x in xs: template((? x template(x) template(\"\"))))))", ""}));

// One mistake can give two diagnostics, because the directive that breaks a block also ends it. In
// the row with two else markers the second, at columns 21 to 30, closes the if as an error node.
// The "z" is then plain text of the outer template, and the endif at 31 to 41 has nothing left to
// match. Malformed for headers and unknown keywords add no part to the tree, whereas extra
// characters after a valid if condition are reported and the condition is kept.
INSTANTIATE_TEST_SUITE_P(
    Errors, TemplateTable,
    ::testing::Values(
        ExprCase{"%{ endif }", "template(?)", "Unexpected endif directive@1,1-1,11"},
        ExprCase{"a%{ else }b", "template(\"a\", ?, \"b\")", "Unexpected else directive@1,2-1,11"},
        ExprCase{"%{ if a }x", "template(?)", "Unexpected end of template@1,11-1,11"},
        ExprCase{"%{ for x in xs }x", "template(?)", "Unexpected end of template@1,18-1,18"},
        ExprCase{"%{ if a }x%{ else }y%{ else }z%{ endif }", "template(?, \"z\", ?)",
                 "Unexpected else directive@1,21-1,30; Unexpected endif directive@1,31-1,41"},
        ExprCase{"%{ if a }x%{ endfor }", "template(?)", "Unexpected endfor directive@1,11-1,22"},
        ExprCase{"%{ for x in xs }x%{ else }%{ endfor }", "template(?, ?)",
                 "Unexpected else directive@1,18-1,27; Unexpected endfor directive@1,27-1,38"},
        ExprCase{"%{ for x in xs }x%{ endif }", "template(?)", "Unexpected endif directive@1,18-1,28"},
        ExprCase{"%{ iff a }", "template(\"\")", "Invalid template control keyword@1,4-1,7/1,1-1,7"},
        ExprCase{"%{ 1 }x", "template(\"x\")", "Invalid template directive@1,4-1,5/1,1-1,5"},
        ExprCase{"%{ for 1 in xs }", "template(\"\")", "Invalid 'for' directive@1,8-1,9"},
        ExprCase{"%{ for k, 1 in xs }", "template(\"\")", "Invalid 'for' directive@1,11-1,12"},
        ExprCase{"%{ for x of xs }", "template(\"\")", "Invalid 'for' directive@1,10-1,12"},
        ExprCase{"%{ if a b }x%{ endif }", "template((? a template(\"x\") template(\"\")))",
                 "Extra characters in if marker@1,9-1,10/1,1-1,10"},
        ExprCase{"%{ else x }", "template(?)",
                 "Extra characters in else marker@1,9-1,10/1,1-1,10; Unexpected else directive@1,1-1,10"},
        ExprCase{"${ a b }", "wrap(a)", "Extra characters after interpolation expression@1,6-1,7/1,1-1,7"},
        ExprCase{"${ a: b }", "wrap(a)", "Extra characters after interpolation expression@1,5-1,6/1,1-1,6"},
        ExprCase{"x${ a", "template(\"x\", a)", "Unclosed template interpolation sequence@1,1-1,2"},
        ExprCase{"${", "wrap(?)", "Missing expression@1,3-1,3"}));

// The suggestion is not simply the nearest keyword: "endfr" is one letter short of "endfor", yet
// the expected hint is "endif". Likewise "x" gets "if" although they share no letter, while
// "elsewhere" is too far from everything and gets no hint.
TEST(ParseTemplate, KeywordHints) {
  struct Hint {
    const char* kw;
    const char* detail;
  };
  // Each element is spelled Hint{...} because the loop deduces its initializer list type from
  // them; bare braces would not compile.
  for (const Hint& h : {Hint{"iff", "\"iff\" is not a valid template control keyword. Did you mean \"if\"?"},
                        Hint{"foo", "\"foo\" is not a valid template control keyword. Did you mean \"for\"?"},
                        Hint{"x", "\"x\" is not a valid template control keyword. Did you mean \"if\"?"},
                        Hint{"endfr", "\"endfr\" is not a valid template control keyword. Did you mean \"endif\"?"},
                        Hint{"elsewhere", "\"elsewhere\" is not a valid template control keyword."}}) {
    auto res = parseTmpl(std::string("%{ ") + h.kw + " }");
    // Guards the Diags[0] reads below. A failed ASSERT leaves the whole test, so the remaining
    // hints are not tried; the streamed keyword tells which one stopped it.
    ASSERT_EQ(res.Diags.size(), 1u) << h.kw;
    EXPECT_EQ(res.Diags[0]->Summary, "Invalid template control keyword");
    EXPECT_EQ(res.Diags[0]->Detail, h.detail);
  }
}

// Checks the Detail text, which diagString does not print. Where a block was opened earlier, the
// message has to point back at the opening marker and not at the place where the error was
// noticed.
TEST(ParseTemplate, DirectiveMessagesNameTheOpeningDirective) {
  auto res = parseTmpl("ab%{ if a }x");
  ASSERT_EQ(res.Diags.size(), 1u);
  // A range within one line is written with the line number once: "ab" fills columns 1 and 2, so
  // the nine characters of the if marker run from 3 to 12.
  EXPECT_EQ(res.Diags[0]->Detail, "The if directive at t.vexl:1,3-12 is missing its corresponding endif directive.");
  res = parseTmpl("%{ if a }%{ else }%{ else }%{ endif }");
  // Only the first diagnostic is read, since the endif that follows the second else is left
  // unmatched and is reported as well.
  EXPECT_EQ(res.Diags[0]->Detail, "Already in the else clause for the if started at t.vexl:1,1-10.");
  res = parseTmpl("%{ for x in y }%{ endif }");
  EXPECT_EQ(res.Diags[0]->Detail,
            "Expecting an endfor directive corresponding to the for directive at t.vexl:1,1-16.");
  res = parseTmpl("%{ for x in y }%{ else }");
  EXPECT_EQ(res.Diags[0]->Detail, "An else clause is not expected for a for directive.");
  res = parseTmpl("%{ endfor }");
  EXPECT_EQ(res.Diags[0]->Detail, "The control directives within this template are unbalanced.");
  // The next three sources fail at successive points of the for header: the first name, the
  // missing second name before "in", and a second name that is not an identifier.
  res = parseTmpl("%{ for 1 in y }");
  EXPECT_EQ(res.Diags[0]->Detail, "For directive requires variable name after 'for'.");
  res = parseTmpl("%{ for k, in y }");
  EXPECT_EQ(res.Diags[0]->Detail, "For directive requires 'in' keyword after names.");
  res = parseTmpl("%{ for k, 2 in y }");
  EXPECT_EQ(res.Diags[0]->Detail, "For directive requires value variable name after comma.");
}

// Ranges have an exclusive end column. The block nodes span from the opening marker through the
// closing one, while the branches cover only their own text.
TEST(ParseTemplate, NodeShapesAndRanges) {
  auto res = parseTmpl("%{ if c }yes%{ else }no%{ endif }");
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const auto* tmpl = dynamic_cast<const TemplateExpr*>(res.Expr.get());
  ASSERT_NE(tmpl, nullptr);
  EXPECT_EQ(rng(tmpl->SrcRange), "1,1-1,34");
  const auto* cond = dynamic_cast<const ConditionalExpr*>(tmpl->Parts.at(0).get());
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(rng(cond->SrcRange), "1,1-1,34");
  // The if marker takes columns 1 to 9, so "yes" is 10 to 13; the else marker takes 13 to 21, so
  // "no" is 22 to 24.
  EXPECT_EQ(rng(cond->TrueResult->Range()), "1,10-1,13");
  EXPECT_EQ(rng(cond->FalseResult->Range()), "1,22-1,24");

  res = parseTmpl("%{ if c }yes%{ endif }");
  // cond still points into the tree of the previous parse, which res has just let go, so it must
  // be fetched again before use. The reference cast throws std::bad_cast if the root is not a
  // template, where the pointer cast would give null.
  cond = dynamic_cast<const ConditionalExpr*>(dynamic_cast<const TemplateExpr&>(*res.Expr).Parts.at(0).get());
  ASSERT_NE(cond, nullptr);
  EXPECT_EQ(rng(cond->FalseResult->Range()), "1,13-1,13");  // at the start of the endif

  res = parseTmpl("%{ for k, v in m }${v}%{ endfor }");
  // The loop sits two levels down: the template's only part is a join node, and its Tuple is the
  // for expression that produces one piece per element.
  const auto& join = dynamic_cast<const TemplateJoinExpr&>(*dynamic_cast<const TemplateExpr&>(*res.Expr).Parts.at(0));
  const auto& loop = dynamic_cast<const ForExpr&>(*join.Tuple);
  EXPECT_EQ(loop.KeyVar, "k");
  EXPECT_EQ(loop.ValVar, "v");
  // A template loop has no key expression, filter or grouping, so these fields must stay at their
  // empty values; a key expression would make the result something other than the tuple that the
  // join needs.
  EXPECT_EQ(loop.KeyExpr, nullptr);
  EXPECT_EQ(loop.CondExpr, nullptr);
  EXPECT_FALSE(loop.Group);
  EXPECT_EQ(rng(loop.OpenRange), "1,1-1,19");
  // The 18 character for marker ends at column 19 and ${v} fills 19 to 22, so the endfor marker
  // starts at 23.
  EXPECT_EQ(rng(loop.CloseRange), "1,23-1,34");
  EXPECT_EQ(rng(loop.SrcRange), "1,1-1,34");

  // The literal's range is not narrowed by the strip marker.
  res = parseTmpl("a ${~ b}");
  const auto& lit = dynamic_cast<const LiteralValueExpr&>(*dynamic_cast<const TemplateExpr&>(*res.Expr).Parts.at(0));
  EXPECT_EQ(lit.Val().AsString(), "a");
  // The text "a " covers columns 1 and 2, which gives the end column 3 although the value has lost
  // its space.
  EXPECT_EQ(rng(lit.SrcRange), "1,1-1,3");

  // An empty template's one literal is at the end of its start.
  res = parseTmpl("");
  EXPECT_EQ(rng(dynamic_cast<const TemplateExpr&>(*res.Expr).Parts.at(0)->Range()), "1,1-1,1");
}

// The same missing brace is worded differently depending on whether the closing quote or the end
// of the input stopped the search.
TEST(QuotedTemplates, InterpolationErrorsAndRecovery) {
  auto res = parseExpr("\"${ a\"");
  EXPECT_EQ(diagString(res.Diags), "Unclosed template interpolation sequence@1,2-1,4");
  EXPECT_EQ(res.Diags[0]->Detail,
            "There is no closing brace for this interpolation sequence before the end of the quoted template. This "
            "might be caused by incorrect nesting inside the given expression.");
  res = parseTmpl("${ a");
  EXPECT_EQ(res.Diags[0]->Detail,
            "There is no closing brace for this interpolation sequence before the end of the file. This might be "
            "caused by incorrect nesting inside the given expression.");

  // A line break in a quoted string: reported by the token check and the
  // template, and the argument on the next line is still read.
  auto cfg = parseConfig("a = \"x\ny\"\nb = 1\n");
  // Two places report the line break, so the count is only a lower bound and the summary is
  // searched for anywhere in the list. That leaves the order and the exact number open.
  ASSERT_GE(cfg.Diags.size(), 2u);
  EXPECT_NE(diagString(cfg.Diags).find("Unterminated template string"), std::string::npos) << diagString(cfg.Diags);

  res = parseExpr("\"a${b}%{if c}d%{endif}\"");
  EXPECT_EQ(ExprString(*res.Expr), "template(\"a\", b, (? c template(\"d\") template(\"\")))");
  EXPECT_TRUE(res.Diags.empty());
}

// Parses a config that must define v and returns its printed expression. The check is an EXPECT
// because ASSERT macros return without a value and do not compile in a function that returns a
// string.
std::string heredocValue(const std::string& src) {
  auto cfg = parseConfig(src);
  EXPECT_TRUE(cfg.Diags.empty()) << diagString(cfg.Diags);
  return ExprString(*cfg.Root->Attributes->at("v")->Expr);
}

TEST(Heredocs, IndentationRemoval) {
  // The smallest indent of the content lines, here 4, is taken from each of them, so the 6 spaces
  // before b become 2. The closing marker's own indent does not count: the next case has it at
  // column 1 and still removes 2.
  EXPECT_EQ(heredocValue("v = <<-EOT\n    a\n      b\n    EOT\n"), "template(\"a\\n  b\\n\")");
  // Lines indented by 4 and 2 lose 2; the blank line in between keeps its
  // white space.
  EXPECT_EQ(heredocValue("v = <<-EOT\n    a\n   \n  b\nEOT\n"), "template(\"  a\\n   \\nb\\n\")");
  // An interpolation at column 1 disables the removal.
  EXPECT_EQ(heredocValue("v = <<-EOT\n    a\n${x}\n    b\nEOT\n"),
            "template(\"    a\\n\", x, \"\\n    b\\n\")");
  // An interpolation after the indentation counts with that line's indent.
  EXPECT_EQ(heredocValue("v = <<-EOT\n  ${x}\n    b\nEOT\n"), "template(\"\", x, \"\\n  b\\n\")");
  // Without the minus nothing is removed.
  EXPECT_EQ(heredocValue("v = <<EOT\n    a\nEOT\n"), "template(\"    a\\n\")");
  // A tab counts as one unit of indent, the same as a space: the lines have one and two tabs, and
  // each loses one.
  EXPECT_EQ(heredocValue("v = <<-EOT\n\ta\n\t\tb\nEOT\n"), "template(\"a\\n\\tb\\n\")");
  // Removing the whole indent leaves an empty literal in front of x. It stays as a part of its
  // own.
  EXPECT_EQ(heredocValue("v = <<-EOT\n  ${x}\nEOT\n"), "template(\"\", x, \"\\n\")");
  EXPECT_EQ(heredocValue("v = <<-EOT\nEOT\n"), "template(\"\")");
}

// The removed indent is cut from the range as well as from the value, unlike the text removed by a
// strip marker.
TEST(Heredocs, IndentedLiteralRangesStartAfterTheRemovedSpace) {
  auto cfg = parseConfig("v = <<-EOT\n    a\n    EOT\n");
  ASSERT_TRUE(cfg.Diags.empty()) << diagString(cfg.Diags);
  const auto& tmpl = dynamic_cast<const TemplateExpr&>(*cfg.Root->Attributes->at("v")->Expr);
  const auto& lit = dynamic_cast<const LiteralValueExpr&>(*tmpl.Parts.at(0));
  EXPECT_EQ(lit.Val().AsString(), "a\n");
  EXPECT_EQ(lit.SrcRange.Start().Column, 5);
  // Bytes count from 0 and columns from 1. The first line is 11 bytes with its newline, and the 4
  // removed spaces bring the start to 15.
  EXPECT_EQ(lit.SrcRange.Start().Byte, 15);
}

// Past the limit the parser must give one diagnostic, not one per level, and must still pair the
// surplus endif markers. If it lost count, they would show up as unexpected directives and "tail"
// would not come out cleanly as the last part of the outer template.
TEST(ParseTemplate, DirectivesDeeperThanTheLimit) {
  std::string src;
  // The depth is derived from kMaxNesting, so the test keeps crossing the limit when that constant
  // changes.
  for (int i = 0; i < kMaxNesting + 10; ++i) src += "%{ if a }";
  src += "x";
  for (int i = 0; i < kMaxNesting + 10; ++i) src += "%{ endif }";
  src += "tail";
  auto res = parseTmpl(src);
  ASSERT_FALSE(res.Diags.empty());
  EXPECT_EQ(res.Diags[0]->Summary, "Nesting too deep");
  EXPECT_EQ(res.Diags.size(), 1u) << diagString(res.Diags);
  const auto& tmpl = dynamic_cast<const TemplateExpr&>(*res.Expr);
  EXPECT_EQ(ExprString(*tmpl.Parts.back()), "\"tail\"");

  src.clear();
  // The opposite bound: 100 nested loops have to parse without a diagnostic, so kMaxNesting cannot
  // be lowered freely.
  for (int i = 0; i < 100; ++i) src += "%{ for x in y }";
  for (int i = 0; i < 100; ++i) src += "%{ endfor }";
  res = parseTmpl(src);
  EXPECT_TRUE(res.Diags.empty()) << diagString(res.Diags);
}

}  // namespace
}  // namespace vexlsyntax
