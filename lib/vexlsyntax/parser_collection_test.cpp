// Function calls, tuple and object constructors and for-expressions, with
// their errors and the placeholders left while recovering.
#include <gtest/gtest.h>

#include <string>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"
#include "lib/vexlsyntax/scanner.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;
using testutil::ExprCase;
using testutil::expectParse;
using testutil::parseConfig;
using testutil::parseExpr;
using testutil::rng;

// The fixture is empty; it only lets the three tables below share one test body. Each case holds a
// source, the tree expected from it in the form ExprString prints, and the expected errors. An
// error reads as its summary, then "@" and the range at fault, then "/" and the context range when
// there is one; an empty string means no errors. Columns start at 1 and an end column is one past
// the last character.
class ConsTable : public ::testing::TestWithParam<ExprCase> {};

TEST_P(ConsTable, Parses) {
  expectParse(GetParam(), parseExpr(GetParam().src));
}

// A trailing comma and newlines between arguments are accepted, and a keyword such as null can
// name a function. After an error the call keeps the arguments read so far and the rest of the
// input adds no second report. In "f(xs..., b)" the dots fill columns 5 to 7, so the error is at
// 1,5-1,8 and its context runs from the start of the call to the same end. An unterminated call is
// reported at its name and opening parenthesis instead, without a context.
INSTANTIATE_TEST_SUITE_P(
    Calls, ConsTable,
    ::testing::Values(ExprCase{"f()", "f()", ""}, ExprCase{"f(1, 2,)", "f(1, 2)", ""},
                      ExprCase{"f(\n1,\n  2\n)", "f(1, 2)", ""}, ExprCase{"f(xs...)", "f(xs...)", ""},
                      ExprCase{"f(a, xs...)", "f(a, xs...)", ""}, ExprCase{"a::b::f(1)", "a::b::f(1)", ""},
                      ExprCase{"null(1)", "null(1)", ""}, ExprCase{"f(g(x), [1])", "f(g(x), [1])", ""},
                      ExprCase{"f(xs..., b)", "f(xs...)", "Missing closing parenthesis@1,5-1,8/1,1-1,8"},
                      ExprCase{"f(xs..., b) + 1", "f(xs...)", "Missing closing parenthesis@1,5-1,8/1,1-1,8"},
                      ExprCase{"a::(1)", "error", "Missing function name@1,4-1,5/1,1-1,5"},
                      ExprCase{"a::b + 1", "error", "Missing open parenthesis@1,6-1,7/1,1-1,7"},
                      ExprCase{"f(1 2)", "f(1)", "Missing argument separator@1,5-1,6/1,1-1,6"},
                      ExprCase{"f(1,", "f(1)", "Unterminated function call@1,1-1,3"},
                      ExprCase{"f(1", "f(1)", "Unterminated function call@1,1-1,3"},
                      ExprCase{"f(1 +)", "f(1)", "Invalid expression@1,6-1,7"}));

// In a tuple, newlines are ignored; in an object, a newline ends an item just as a comma does, and
// blank lines are skipped. That is why "{ a\n = 1 }" fails at the newline itself, whose range
// 1,4-2,1 ends on the next line. An item is kept only once its value has been read: "{ a b = 1 }"
// leaves "{}", while "{ a = b. }" keeps key a with an error as its value.
INSTANTIATE_TEST_SUITE_P(
    Collections, ConsTable,
    ::testing::Values(
        ExprCase{"[]", "[]", ""}, ExprCase{"[1, 2,]", "[1, 2]", ""}, ExprCase{"[\n1\n,\n2\n]", "[1, 2]", ""},
        ExprCase{"[1 2]", "[1]", "Missing item separator@1,4-1,5/1,1-1,5"},
        ExprCase{"[1, 2", "[1, 2]", "Unterminated tuple constructor expression@1,1-1,2"},
        ExprCase{"{}", "{}", ""}, ExprCase{"{ a = 1, b: 2 }", "{key(a) = 1, key(b) = 2}", ""},
        ExprCase{"{\n\n a = 1\n\n b = 2,\n c = 3,\n}", "{key(a) = 1, key(b) = 2, key(c) = 3}", ""},
        ExprCase{"{ (a) = 1 }", "{key!(paren(a)) = 1}", ""},
        ExprCase{"{ \"a\" = 1, a.b = 2 }", "{key(template(\"a\")) = 1, key(a.b) = 2}", ""},
        ExprCase{"{ a = 1 b = 2 }", "{key(a) = 1}", "Missing attribute separator@1,9-1,10/1,1-1,10"},
        ExprCase{"{ a b = 1 }", "{}", "Missing key/value separator@1,5-1,6/1,1-1,6"},
        ExprCase{"{ \"a\" 1 }", "{}", "Missing key/value separator@1,7-1,8/1,1-1,8"},
        ExprCase{"{ a\n = 1 }", "{}", "Missing attribute value@1,4-2,1/1,1-2,1"},
        ExprCase{"{ a, b = 1 }", "{}", "Missing attribute value@1,4-1,5/1,1-1,5"},
        ExprCase{"{ a", "{}", "Unterminated object constructor expression@1,1-1,2"},
        ExprCase{"{ a = 1", "{key(a) = 1}", "Unterminated object constructor expression@1,1-1,2"},
        ExprCase{"{ a = b. }", "{key(a) = error}", "Invalid attribute name@1,10-1,11"}));

// Two kinds of error are told apart here. When the loop could be read but has the wrong form for
// its brackets, such as a key in a tuple or no key in an object, the loop node is kept and can
// carry two reports. When its names, "in", colon or value cannot be read, the result is an unknown
// value, printed as "?". Extra text after a complete value still keeps the loop, without that
// text.
INSTANTIATE_TEST_SUITE_P(
    Fors, ConsTable,
    ::testing::Values(
        ExprCase{"[for x in xs : x]", "for(x in xs: x)", ""},
        ExprCase{"[for i, x in xs : x if i > 0]", "for(i, x in xs: x if (> i 0))", ""},
        ExprCase{"{for k, v in m : k => v}", "for(k, v in m: k => v)", ""},
        ExprCase{"{for k, v in m : k => v...}", "for(k, v in m: k => v...)", ""},
        ExprCase{"{for k, v in m : k => v... if v != null}", "for(k, v in m: k => v... if (!= v null))", ""},
        ExprCase{"{\n  for k, v in m :\n  k => v\n  if v\n}", "for(k, v in m: k => v if v)", ""},
        ExprCase{"[for x in xs : x => x]", "for(x in xs: x => x)",
                 "Invalid 'for' expression@1,16-1,17/1,1-1,23"},
        ExprCase{"[for x in xs : x...]", "for(x in xs: x...)", "Invalid 'for' expression@1,17-1,20/1,1-1,21"},
        ExprCase{"[for x in xs : x => x...]", "for(x in xs: x => x...)",
                 "Invalid 'for' expression@1,16-1,17/1,1-1,26; Invalid 'for' expression@1,22-1,25/1,1-1,26"},
        ExprCase{"{for x in xs : x}", "for(x in xs: x)", "Invalid 'for' expression@1,16-1,17/1,1-1,18"},
        ExprCase{"[for in xs : 1]", "?", "Invalid 'for' expression@1,9-1,11/1,1-1,11"},
        ExprCase{"[for x xs]", "?", "Invalid 'for' expression@1,8-1,10/1,1-1,10"},
        ExprCase{"[for 1 in xs : 1]", "?", "Invalid 'for' expression@1,6-1,7/1,1-1,7"},
        ExprCase{"[for x, 1 in xs : x]", "?", "Invalid 'for' expression@1,9-1,10/1,1-1,10"},
        ExprCase{"[for x in xs x]", "?", "Invalid 'for' expression@1,14-1,15/1,1-1,15"},
        ExprCase{"[for x in xs : x y]", "for(x in xs: x)", "Invalid 'for' expression@1,18-1,19/1,1-1,19"},
        ExprCase{"[for x in xs : x y => 1]", "for(x in xs: x)", "Invalid 'for' expression@1,18-1,19/1,1-1,19"},
        ExprCase{"[for x in xs : )]", "?", "Invalid expression@1,16-1,17"},
        ExprCase{"[for x in xs : (]", "?", "Invalid expression@1,17-1,18"}));

// The errors of a for-expression share one summary, so only the detail text shows which rule was
// broken. For a tuple with both a key and dots, the key is reported first.
TEST(ParseExpression, ForCheckDetailsInOrder) {
  auto res = parseExpr("[for x in xs : x => x...]");
  // The size is asserted, not just expected, because the lines below index both reports.
  ASSERT_EQ(res.Diags.size(), 2u);
  EXPECT_EQ(res.Diags[0]->Detail, "Key expression is not valid when building a tuple.");
  EXPECT_EQ(res.Diags[1]->Detail, "Grouping ellipsis (...) cannot be used when building a tuple.");
  res = parseExpr("{for x in xs : x}");
  EXPECT_EQ(res.Diags[0]->Detail, "Key expression is required when building an object.");
  res = parseExpr("[for in xs : 1]");
  EXPECT_EQ(res.Diags[0]->Detail, "For expression requires the 'in' keyword after its name declarations.");
  res = parseExpr("[for x in xs x]");
  EXPECT_EQ(res.Diags[0]->Detail, "For expression requires a colon after the collection expression.");
  res = parseExpr("[for x in xs : x y]");
  EXPECT_EQ(res.Diags[0]->Detail, "Extra characters after the end of the 'for' expression.");

  // Once recovering, the early errors leave the placeholder silently, but
  // the form checks are still made.
  auto cfg = parseConfig("a = (\nb = [for x y]\nc = [for x in y : x...]\n");
  EXPECT_EQ(diagString(cfg.Diags).find("For expression"), std::string::npos);
}

TEST(ParseExpression, ForExprFieldsAndRanges) {
  auto res = parseExpr("{for i, x in xs : x => i... if i > 0}");
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const auto& loop = dynamic_cast<const ForExpr&>(*res.Expr);
  EXPECT_EQ(loop.KeyVar, "i");
  EXPECT_EQ(loop.ValVar, "x");
  EXPECT_TRUE(loop.Group);
  ASSERT_NE(loop.KeyExpr, nullptr);
  ASSERT_NE(loop.CondExpr, nullptr);
  // The source is 37 characters long and ranges end one past the last, so the closing brace is
  // 1,37-1,38 and the whole loop ends at column 38.
  EXPECT_EQ(rng(loop.SrcRange), "1,1-1,38");
  EXPECT_EQ(rng(loop.OpenRange), "1,1-1,2");
  EXPECT_EQ(rng(loop.CloseRange), "1,37-1,38");

  // The placeholder of an incomplete for spans to where recovery stopped.
  res = parseExpr("[for x xs] + 1");
  // The closing bracket is in column 10, so the placeholder ends at column 11 and does not take in
  // " + 1".
  EXPECT_EQ(rng(res.Expr->Range()), "1,1-1,11");
}

TEST(ParseExpression, CallFieldsAndRanges) {
  auto res = parseExpr("a::b::f(1, xs...)");
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const auto& call = dynamic_cast<const FunctionCallExpr&>(*res.Expr);
  EXPECT_EQ(call.Name, "a::b::f");
  // The name range covers all the segments and their separators, columns 1 to 7, and the
  // parenthesis follows directly in column 8.
  EXPECT_EQ(rng(call.NameRange), "1,1-1,8");
  EXPECT_EQ(rng(call.OpenParenRange), "1,8-1,9");
  EXPECT_EQ(rng(call.CloseParenRange), "1,17-1,18");
  // The dots are recorded as a flag on the call and not as an argument, so "1, xs..." still counts
  // two arguments.
  EXPECT_TRUE(call.ExpandFinal);
  EXPECT_EQ(call.Args.size(), 2u);

  // The name segments are joined with nothing else between them.
  res = parseExpr("a :: f()");
  EXPECT_EQ(dynamic_cast<const FunctionCallExpr&>(*res.Expr).Name, "a::f");

  // The input stops after an argument, after a comma and after a newline in turn. Each must give
  // the same single report.
  for (const char* src : {"f(1", "f(1,", "f(1,\n  2,\n"}) {
    res = parseExpr(src);
    ASSERT_EQ(res.Diags.size(), 1u) << src;
    EXPECT_EQ(res.Diags[0]->Detail,
              "There is no closing parenthesis for this function call before the end of the file. This may be "
              "caused by incorrect parenthesis nesting elsewhere in this file.");
    EXPECT_EQ(res.Diags[0]->Context, std::nullopt);
  }

  // A failed argument whose recovery runs to the end of the input ends the
  // call at the end-of-file token.
  res = parseExpr("f(1 +");
  const auto& open = dynamic_cast<const FunctionCallExpr&>(*res.Expr);
  // The five characters of "f(1 +" put the end-of-file token at column 6. That token has no width,
  // so the closing range starts and ends there, and the call's own range ends at the same point.
  EXPECT_EQ(rng(open.CloseParenRange), "1,6-1,6");
  EXPECT_EQ(rng(open.Range()), "1,1-1,6");

  // A broken namespaced name is a syntax error node carrying its report.
  res = parseExpr("a::(1)");
  const auto& err = dynamic_cast<const ExprSyntaxError&>(*res.Expr);
  EXPECT_EQ(diagString(err.ParseDiags), "Missing function name@1,4-1,5/1,1-1,5");
  // The node ends with the token at fault, the parenthesis in column 4, and does not cover the
  // group behind it.
  EXPECT_EQ(rng(err.SrcRange), "1,1-1,5");
}

// A tuple, an object and an index give their opening bracket back from
// their own ranges: it is always the bracket token the scanner made, also
// after wide and combining characters, across lines and while recovering.
TEST(ParseExpression, OpeningBracketsAreTheirTokens) {
  // The non-ASCII sources make byte offsets and columns drift apart, and the last one puts a
  // combining mark directly after the bracket, where it can merge with it into one visible
  // character. A range computed as "start plus one" would not be enough to pass them all.
  const char* sources[] = {
      "[1, {a = 2}, x[y]]",
      "{\"\u00e9\u0301\" = [\"\u65e5\u672c\"], b = {c = y[z]}}",
      "f(\n  [\n    1,\n  ],\n  {}\n)[\n  k\n]",
      "[1, 2",
      "{a = [1 2]",
      "x[y z]",
      "[x[y",
      "[\u0301 1]",
  };
  for (const char* src : sources) {
    auto res = parseExpr(src);
    Tokens toks = scanTokens(src, "t.vexl", vexl::Pos{1, 1, 0}, scanNormal);
    // Tokens are looked up by start byte, which stays exact where columns are hard to count. The
    // result points into toks, or is null when no token starts there.
    auto tokenAt = [&](int byte) -> const Token* {
      for (const auto& t : toks) {
        if (t.Range.Start.Byte == byte) return &t;
      }
      return nullptr;
    };
    int seen = 0;
    auto check = [&](const vexl::Range& open, const vexl::Range& start) {
      ++seen;
      const Token* t = tokenAt(open.Start.Byte);
      // This leaves only the lambda, not the test, and so keeps a null token from being
      // dereferenced below while the walk goes on to the other nodes.
      ASSERT_NE(t, nullptr) << src;
      EXPECT_EQ(open, t->Range) << src;
      EXPECT_EQ(start, t->Range) << src;
    };
    // The visitor is a std::function because it passes itself on to the children, which a lambda
    // held in an auto variable could not do by name. It must outlive the walk, since it is
    // captured by reference.
    std::function<void(const Node&)> visit = [&](const Node& n) {
      if (auto e = dynamic_cast<const TupleConsExpr*>(&n)) check(e->OpenRange(), e->StartRange());
      if (auto e = dynamic_cast<const ObjectConsExpr*>(&n)) check(e->OpenRange(), e->StartRange());
      if (auto e = dynamic_cast<const IndexExpr*>(&n)) check(e->OpenRange(), e->StartRange());
      n.walkChildNodes(visit);
    };
    visit(*res.Expr);
    // Without this, a source whose tree holds no tuple, object or index would pass with nothing
    // compared.
    EXPECT_GT(seen, 0) << src;
  }
}

TEST(ParseExpression, ObjectKeysAreWrapped) {
  auto res = parseExpr("{ a = 1, (b) = 2, \"c\" = 3, (d).e = 4 }");
  ASSERT_TRUE(res.Diags.empty()) << diagString(res.Diags);
  const auto& obj = dynamic_cast<const ObjectConsExpr&>(*res.Expr);
  ASSERT_EQ(obj.Items.size(), 4u);
  // The flag is set for "(b)" and also for "(d).e", where the parentheses cover only the first
  // part of the key. The quoted key "c" does not set it.
  const bool force[] = {false, true, false, true};
  for (size_t i = 0; i < 4; ++i) {
    const auto* key = dynamic_cast<const ObjectConsKeyExpr*>(obj.Items[i].KeyExpr.get());
    ASSERT_NE(key, nullptr) << i;
    EXPECT_EQ(key->ForceNonLiteral, force[i]) << i;
  }
  EXPECT_EQ(rng(obj.SrcRange), "1,1-1,39");
  EXPECT_EQ(rng(obj.OpenRange()), "1,1-1,2");

  // A key whose value is a broken name keeps the item.
  res = parseExpr("{ a = b::1 }");
  EXPECT_EQ(ExprString(*res.Expr), "{key(a) = error}");

  // Duplicate keys are kept for evaluation to judge.
  res = parseExpr("{ a = 1, a = 2 }");
  EXPECT_EQ(dynamic_cast<const ObjectConsExpr&>(*res.Expr).Items.size(), 2u);
}

TEST(ParseExpression, KeyDetails) {
  auto res = parseExpr("{ a b = 1 }");
  EXPECT_EQ(res.Diags[0]->Detail,
            "Expected an equals sign (\"=\") to mark the beginning of the attribute value. If you intended to given an "
            "attribute name containing periods or spaces, write the name in quotes to create a string literal.");
  // The summary is the same as for the bare name above, but the advice to put the name in quotes
  // is left out because this key is already quoted.
  res = parseExpr("{ \"a\" 1 }");
  EXPECT_EQ(res.Diags[0]->Detail, "Expected an equals sign (\"=\") to mark the beginning of the attribute value.");
  res = parseExpr("{ a = 1 b = 2 }");
  EXPECT_EQ(res.Diags[0]->Detail, "Expected a newline or comma to mark the beginning of the next attribute.");
}

TEST(ParseConfig, CollectionsInBodies) {
  auto cfg = parseConfig(
      "tags = {\n  env = \"prod\"\n  team = var.team\n}\n"
      "zones = [\n  \"a\",\n  \"b\",\n]\n"
      "ids = [for z in zones : upper(z)]\n"
      "next = 1\n");
  // Stops here on errors, because the lines below look up attributes with at(), which throws for a
  // missing name.
  ASSERT_TRUE(cfg.Diags.empty()) << diagString(cfg.Diags);
  EXPECT_EQ(ExprString(*cfg.Root->Attributes->at("tags")->Expr),
            "{key(env) = template(\"prod\"), key(team) = var.team}");
  EXPECT_EQ(ExprString(*cfg.Root->Attributes->at("ids")->Expr), "for(z in zones: upper(z))");
  // This attribute follows three multi-line or bracketed values, so finding it shows that newlines
  // end attributes again once the brackets are closed.
  EXPECT_EQ(cfg.Root->Attributes->count("next"), 1u);

  // A broken call name skips the call's parenthesised group, and parsing
  // goes on after it.
  cfg = parseConfig("a = x::(1, (2))\nb = 2\nc = y::z + 1\nd = (3)\ne = 4\n");
  // The whole report is compared, so the skipped group "(1, (2))" must add no errors of its own,
  // nested parentheses included.
  EXPECT_EQ(diagString(cfg.Diags),
            "Missing function name@1,8-1,9/1,5-1,9; Missing open parenthesis@3,10-3,11/3,5-3,11");
  EXPECT_EQ(cfg.Root->Attributes->count("b"), 1u);
  EXPECT_EQ(cfg.Root->Attributes->count("e"), 1u);

  // An error inside a collection skips to its end; the next argument is
  // still read.
  cfg = parseConfig("a = [1 2, 3]\nb = 2\n");
  // The context starts at the bracket in column 5, not at the attribute name, and the error is at
  // the 2 in column 8.
  EXPECT_EQ(diagString(cfg.Diags), "Missing item separator@1,8-1,9/1,5-1,9");
  EXPECT_EQ(cfg.Root->Attributes->count("b"), 1u);
}

}  // namespace
}  // namespace vexlsyntax
