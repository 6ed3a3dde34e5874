// Decoding expressions into native texts, lists of texts and truth values.
#include <gtest/gtest.h>

#include "lib/vexl/decode.h"
#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using vexlsyntax::testutil::ExpectDiag;
using vexlsyntax::testutil::Parsed;

// Each source is parsed and decoded straight into a native string with no evaluation context,
// which is enough because the sources name no variables. Non-text results are converted on the
// way: 5 arrives as "5", and the template "a${1 + 1}" is first evaluated to "a2".
TEST(EvalDecode, Texts) {
  struct Case {
    const char* src;
    std::string want;
  };
  const Case cases[] = {{"\"abc\"", "abc"}, {"5", "5"}, {"true", "true"}, {"\"a${1 + 1}\"", "a2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    // The starting text matches no expected result, so a decode that reports success without
    // writing would still fail the comparison.
    std::string out = "unchanged";
    auto diags = vexl::DecodeExpression(*Parsed(c.src).E, nullptr, &out);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_EQ(out, c.want);
  }
}

TEST(EvalDecode, Unsuitable) {
  struct Case {
    const char* src;
    std::string detail;
  };
  const Case cases[] = {
      {"null", "Unsuitable value: null value is not allowed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    Parsed p(c.src);
    std::string out = "unchanged";
    // The target starts with a recognisable text because a failed decode has to leave it alone,
    // and the next check reads it.
    auto diags = vexl::DecodeExpression(*p.E, nullptr, &out);
    EXPECT_EQ(out, "unchanged");
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = "Unsuitable value type", .Detail = c.detail, .Subject = p.E->StartRange(), .Context = p.Whole()});
    // A complaint about the conversion carries no expression, unlike an evaluation error, which
    // names the expression that failed.
    EXPECT_EQ(diags[0]->Expression, nullptr);
  }

  // An object: the subject is its opening brace.
  vexlsyntax::testutil::TreeBuilder b("t.vexl", "{a = 1}");
  // Literals take half-open byte ranges, so the 1 sits at 5 to 6, while an object takes the
  // offsets of its two braces, 0 and 6. Its whole range is therefore seven bytes long.
  auto obj = b.Object({{b.Ref("a"), b.Lit(dynval::NumberIntVal(1), 5, 6)}}, 0, 6);
  std::string out;
  auto diags = vexl::DecodeExpression(*obj, nullptr, &out);
  ASSERT_EQ(diags.size(), 1u);
  ExpectDiag(diags[0], {.Summary = "Unsuitable value type", .Subject = b.RangeOf("{"), .Context = b.RangeOf("{a = 1}")});
}

TEST(EvalDecode, Bools) {
  bool out = false;
  EXPECT_TRUE(vexl::DecodeExpression(*Parsed("\"true\"").E, nullptr, &out).empty());
  EXPECT_TRUE(out);
  // The successful decode left true here, so the reset is what lets the last check show that a
  // rejected text does not set the flag.
  out = false;
  auto diags = vexl::DecodeExpression(*Parsed("\"yes\"").E, nullptr, &out);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Detail, "Unsuitable value: a bool is required");
  EXPECT_FALSE(out);
}

TEST(EvalDecode, ListsOfTexts) {
  // The old element proves that a null clears the target instead of leaving it as it was.
  std::vector<std::string> out = {"old"};
  EXPECT_TRUE(vexl::DecodeExpression(*Parsed("null").E, nullptr, &out).empty());
  EXPECT_TRUE(out.empty()) << "a null list is an empty list";

  vexlsyntax::testutil::TreeBuilder b("t.vexl", "[1, 2] [\"a\", null]");
  auto nums = b.Tuple({b.Lit(dynval::NumberIntVal(1), 1, 2), b.Lit(dynval::NumberIntVal(2), 4, 5)}, 0, 5);
  EXPECT_TRUE(vexl::DecodeExpression(*nums, nullptr, &out).empty());
  EXPECT_EQ(out, (std::vector<std::string>{"1", "2"}));

  // The second list starts at byte 7. Its text spans at + 1 to at + 4 with the quotes, and null
  // ends at at + 10, where the closing bracket stands.
  int64_t at = b.Find("[\"a\"");
  auto withNull = b.Tuple({b.Template({b.Lit(dynval::StringVal("a"), at + 2, at + 3)}, at + 1, at + 4),
                           b.Lit(dynval::NullVal(dynval::DynamicPseudoType()), at + 6, at + 10)},
                          at, at + 10);
  // The first element converts and the second does not. The target must keep the earlier {"1",
  // "2"}, so no partly filled list may reach it.
  auto diags = vexl::DecodeExpression(*withNull, nullptr, &out);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_NE(diags[0]->Detail.find("null value is not allowed"), std::string::npos) << diags[0]->Detail;
  EXPECT_EQ(out, (std::vector<std::string>{"1", "2"})) << "unchanged";
}

TEST(EvalDecode, ReferenceWithoutContext) {
  Parsed p("var.x");
  std::string out = "unchanged";
  auto diags = vexl::DecodeExpression(*p.E, nullptr, &out);
  // Two stages report here: evaluating var.x without a context fails and yields an unknown, and
  // the conversion then rejects that unknown.
  ASSERT_EQ(diags.size(), 2u);
  EXPECT_EQ(diags[0]->Expression, p.E) << "the evaluation's own error first";
  ExpectDiag(diags[1], {.Summary = "Unsuitable value type",
                        .Detail = "Unsuitable value: value must be known",
                        .Subject = p.E->StartRange(),
                        .Context = p.Whole()});
  EXPECT_EQ(out, "unchanged");
}

}  // namespace
