// Evaluation of templates: interpolations, known prefixes of unknown
// results, marks, wrapped single interpolations and joined directives.
#include <gtest/gtest.h>

#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::testutil::Ctx;
using vexlsyntax::testutil::ExpectDiag;
using vexlsyntax::testutil::Parsed;
using vexlsyntax::testutil::Same;

using vexlsyntax::testutil::str;
// A template that evaluates without being a lone interpolation yields a string and never null, so
// even an unknown result is refined as non-null.
Value unknownStr() { return dynval::UnknownVal(dynval::StringType()).RefineNotNull(); }

TEST(EvalTemplate, InterpolationTable) {
  // The list has no conversion to string, and its row uses it to provoke the "string required"
  // error.
  const Value list = *dynval::ListVal({str("l")});
  const std::string nullDetail = "The expression result is null. Cannot include a null value in a string template.";
  // Each row replaces only the value of x. The name is used solely to label failures.
  struct Case {
    const char* name;
    Value x;
    Value want;
    std::string errDetail;  // empty: no diagnostic
  };
  // A failing part ends the text, so null and list leave "abc" and drop "def". An unknown part is
  // no error: what stood before it is kept as a known prefix. The expected prefix is built with
  // the same refinement call, so any shortening of its end applies to both sides.
  const Case cases[] = {
      {"number", dynval::NumberIntVal(5), str("abc5def"), ""},
      {"bool", dynval::True(), str("abctruedef"), ""},
      {"null: the text before it", dynval::NullVal(dynval::StringType()), str("abc"), nullDetail},
      {"unknown: the known prefix", dynval::UnknownVal(dynval::StringType()),
       dynval::UnknownVal(dynval::StringType()).Refine().NotNull().StringPrefix("abc").NewValue(), ""},
      {"unknown of a type that never converts", dynval::UnknownVal(dynval::ListType(dynval::StringType())),
       dynval::UnknownVal(dynval::StringType()).Refine().NotNull().StringPrefix("abc").NewValue(), ""},
      {"list", list, str("abc"), "Cannot include the given value in a string template: string required."},
      {"marked", str("v").Mark("secret"), str("abcvdef").Mark("secret"), ""},
      {"marked unknown", dynval::UnknownVal(dynval::StringType()).Mark("secret"),
       dynval::UnknownVal(dynval::StringType()).Refine().NotNull().StringPrefix("abc").NewValue().Mark("secret"), ""},
      {"marked null drops its marks", dynval::NullVal(dynval::StringType()).Mark("secret"), str("abc"), nullDetail},
  };
  // The tree is parsed once and evaluated with a new context for each row, so evaluating must
  // leave nothing behind in it.
  Parsed p("\"abc${x}def\"");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [v, diags] = p.Eval(Ctx({{"x", c.x}}));
    EXPECT_TRUE(Same(v, c.want));
    if (c.errDetail.empty()) {
      EXPECT_TRUE(diags.empty()) << diags.Error();
      // Rows without an expected error are finished here, because the checks below read the first
      // diagnostic.
      continue;
    }
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = "Invalid template interpolation value",
                          .Detail = c.errDetail,
                          .Subject = p.B.RangeOf("x"),
                          .Context = p.B.RangeOf("\"abc${x}def\"")});
    // The attached expression is the interpolated part and not the template around it.
    EXPECT_EQ(diags[0]->Expression->Range(), p.B.RangeOf("x")) << "the part is the diagnostic's expression";
  }
  // The unknown prefix keeps only what no following text can change.
  EXPECT_EQ(dynval::UnknownVal(dynval::StringType()).Refine().StringPrefix("abc").NewValue().Range().StringPrefix(), "ab");
}

TEST(EvalTemplate, PrefixRules) {
  const Value unknown = dynval::UnknownVal(dynval::StringType());
  auto ctx = Ctx({{"u", unknown}, {"n", dynval::NullVal(dynval::StringType())}});

  // Unknown first: nothing known before it, so no prefix.
  auto [first, d1] = Parsed("\"${u}abc\"").Eval(ctx);
  EXPECT_TRUE(d1.empty());
  // The "abc" after the unknown part cannot be promised as a prefix, so only the non-null
  // refinement remains.
  EXPECT_TRUE(Same(first, unknownStr()));

  // A long literal text: at most 128 bytes of it.
  std::string longText(300, 'a');
  auto [long_, d2] = Parsed("\"" + longText + "${u}\"").Eval(ctx);
  EXPECT_TRUE(d2.empty());
  // The test stops here if the value is known, because the checks below read the refinement of an
  // unknown.
  ASSERT_FALSE(long_.IsKnown());
  EXPECT_LE(long_.Range().StringPrefix().size(), 128u);
  // The exact length is left open between 101 and 128 bytes, since the end of a prefix can be
  // trimmed. Keeping almost nothing of the 300 bytes would fail.
  EXPECT_GT(long_.Range().StringPrefix().size(), 100u);
  EXPECT_EQ(long_.Range().StringPrefix(), std::string(long_.Range().StringPrefix().size(), 'a'));

  // An unknown part with an error from another: not null, no prefix.
  auto [mixed, d3] = Parsed("\"abc${u}${n}\"").Eval(ctx);
  EXPECT_EQ(d3.size(), 1u);
  // Although "abc" stands before the unknown part, the error from n removes the prefix.
  EXPECT_TRUE(Same(mixed, unknownStr()));
}

TEST(EvalTemplate, LaterPartsStillChecked) {
  // The text is built up to "a", where the null n stops it. The parts behind are still evaluated
  // and checked, so l is reported too, while b, c and the valid 5 add nothing to the result.
  Parsed p("\"a${n}b${l}c${5}\"");
  auto [v, diags] = p.Eval(Ctx({{"n", dynval::NullVal(dynval::NumberType())}, {"l", dynval::EmptyTupleVal()}}));
  EXPECT_TRUE(Same(v, str("a"))) << "no text after the first error";
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0]->Subject, p.B.RangeOf("n"));
  EXPECT_EQ(diags[1]->Subject, p.B.RangeOf("l"));
  EXPECT_EQ(diags[1]->Detail, "Cannot include the given value in a string template: string required.");
}

TEST(EvalTemplate, EmptyAndWrapped) {
  // A template without parts gives an empty string, not null, and needs no context.
  auto [empty, d0] = Parsed("\"\"").Eval(nullptr);
  EXPECT_TRUE(d0.empty());
  EXPECT_TRUE(Same(empty, str("")));

  Parsed wrap("\"${x}\"");
  auto asWrap = std::dynamic_pointer_cast<const vexlsyntax::TemplateWrapExpr>(wrap.E);
  ASSERT_TRUE(asWrap) << "one interpolation alone is a wrapped template";
  // The range includes the quotes, since the wrapper and not the x inside it is the root.
  EXPECT_EQ(wrap.E->StartRange(), wrap.Whole());
  // The null and the list would be errors in a template with other text around them. A wrapped
  // interpolation accepts them because it returns the inner value as it is.
  for (const Value& x : {dynval::NumberIntVal(5), dynval::NullVal(dynval::DynamicPseudoType()),
                         dynval::UnknownVal(dynval::BoolType()), *dynval::ListVal({str("a")})}) {
    auto [v, diags] = wrap.Eval(Ctx({{"x", x}}));
    EXPECT_TRUE(diags.empty());
    EXPECT_TRUE(Same(v, x)) << "passes through unconverted";
  }
}

TEST(EvalTemplate, Join) {
  // The source text only provides positions. The values are supplied separately, so a letter in it
  // need not correspond to what its literal holds.
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "[a, b, c] j");
  auto lit = [&](Value v, const char* at) { return b.Lit(std::move(v), b.Find(at), b.Find(at) + 1); };
  // The number becomes "1" during joining, and the mark of the first element covers the whole
  // joined string.
  auto tuple = b.Tuple({lit(str("x").Mark("m1"), "a"), lit(dynval::NumberIntVal(1), "b"), lit(str("z"), "c")}, 0, 8);
  auto [v, diags] = b.Join(tuple)->Value(nullptr);
  EXPECT_TRUE(diags.empty());
  EXPECT_TRUE(Same(v, str("x1z").Mark("m1")));

  // A null and an unconvertible element: both reported, the rest joined.
  auto bad = b.Join(b.Tuple({lit(dynval::NullVal(dynval::StringType()), "a"), lit(dynval::EmptyObjectVal(), "b"),
                             lit(str("z"), "c")},
                            0, 8));
  // Joining skips bad elements and goes on, so "z" survives. An ordinary template instead adds no
  // text after its first error.
  auto [bv, bdiags] = bad->Value(nullptr);
  EXPECT_TRUE(Same(bv, str("z")));
  ASSERT_EQ(bdiags.size(), 2u);
  // Elements have no range of their own in the message: both diagnostics point at the whole tuple,
  // and the attached expression is the join itself.
  ExpectDiag(bdiags[0], {.Summary = "Invalid template interpolation value",
                         .Detail = "An iteration result is null. Cannot include a null value in a string template.",
                         .Subject = b.RangeOf("[a, b, c]")});
  ExpectDiag(bdiags[1], {.Summary = "Invalid template interpolation value",
                         .Detail = "Cannot include one of the interpolation results into the string template: "
                                   "string required.",
                         .Subject = b.RangeOf("[a, b, c]")});
  EXPECT_EQ(bdiags[0]->Expression, bad);

  // Unknown collections and elements: an unknown string with the tuple's marks.
  auto ctx = Ctx({{"j", dynval::UnknownVal(dynval::TupleType({dynval::StringType()}))}, {"d", dynval::DynamicVal()}});
  EXPECT_TRUE(Same(b.Join(b.Ref("j"))->Value(ctx).first, dynval::UnknownVal(dynval::StringType())));
  auto withUnknown =
      b.Join(b.Tuple({lit(str("x"), "a"), lit(dynval::UnknownVal(dynval::StringType()), "b")}, 0, 8));
  // The known "x" before the unknown element gives no prefix, and the result is not refined as
  // non-null. Both differ from a template with the same parts.
  EXPECT_TRUE(Same(withUnknown->Value(nullptr).first, dynval::UnknownVal(dynval::StringType())));
  // An empty tuple joins to an empty string and is neither null nor an error.
  auto [ev, ediags] = b.Join(b.Tuple({}, 0, 8))->Value(nullptr);
  EXPECT_TRUE(Same(ev, str("")));
  EXPECT_TRUE(ediags.empty());
}

}  // namespace

namespace {

// Runs directives from source through the parser, whereas the join test builds its nodes by hand.
// All variables are known except u, a list of unknown length.
TEST(EvalTemplate, ParsedDirectives) {
  auto ctx = Ctx({{"l", *dynval::ListVal({str("a"), str("b")})},
                  {"e", dynval::ListValEmpty(dynval::StringType())},
                  {"u", dynval::UnknownVal(dynval::ListType(dynval::StringType()))},
                  {"c", dynval::True()}});
  struct Case {
    const char* src;
    Value want;
  };
  // The loop body is "${x},", so its comma is repeated for each element and the list a, b gives
  // "a,b," between the angle brackets. An empty list adds nothing. Looping over the unknown list
  // still promises a non-null string, which the bare join does not.
  const Case cases[] = {
      {"\"<%{ for x in l }${x},%{ endfor }>\"", str("<a,b,>")},
      {"\"<%{ for x in e }${x}%{ endfor }>\"", str("<>")},
      {"\"%{ if c }yes%{ else }no%{ endif }\"", str("yes")},
      {"\"%{ for x in u }${x}%{ endfor }\"", dynval::UnknownVal(dynval::StringType()).RefineNotNull()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto [v, diags] = Parsed(c.src).Eval(ctx);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

}  // namespace
