#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/vexl/static_analysis.h"
#include "lib/vexljson/body.h"
#include "lib/vexljson/parse.h"
#include "platform/dynval/value.h"
#include "lib/vexljson/test_util.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

using testutil::where;

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expression of the root's property "v".
vexl::ExpressionPtr exprOf(std::string_view value) {
  ParseResult r = Parse(std::string(R"({"v": )") + std::string(value) + "}", "t.json");
  EXPECT_TRUE(r.Diags.empty()) << value << ": " << r.Diags.Error();
  auto attrs = r.File->Body->JustAttributes();
  return attrs.Attributes.at("v")->Expr;
}

TEST(Expression, ValuesWithoutContext) {
  struct Case {
    std::string json;
    std::string want;  // the value's debug form
  };
  const Case cases[] = {
      {R"("x")", R"(dynval.StringVal("x"))"},
      {R"("e\u0301")", "dynval.StringVal(\"\xC3\xA9\")"},  // normalised to NFC
      {R"("${var.a}")", R"(dynval.StringVal("${var.a}"))"},
      {"1.5", "dynval.NumberVal(1.5)"},
      {"true", "dynval.True"},
      {"null", "dynval.NullVal(dynval.DynamicPseudoType)"},
      {"[]", "dynval.EmptyTupleVal"},
  };
  for (const Case& c : cases) {
    auto [v, diags] = exprOf(c.json)->Value(nullptr);
    EXPECT_THAT(diags, IsEmpty()) << c.json;
    EXPECT_EQ(v.DebugString(), c.want) << c.json;
  }
}

TEST(Expression, CollectionValues) {
  auto [v, diags] = exprOf(R"({"a": [1, "x", {"b": null}], "c": {}})")->Value(nullptr);
  EXPECT_THAT(diags, IsEmpty());
  auto want = dynval::ObjectVal({
      {"a", dynval::TupleVal({dynval::NumberIntVal(1), dynval::StringVal("x"),
                              dynval::ObjectVal({{"b", dynval::NullVal(dynval::DynamicPseudoType())}})})},
      {"c", dynval::EmptyObjectVal()},
  });
  EXPECT_TRUE(v.RawEquals(want)) << v.DebugString();
}

TEST(Expression, DuplicateObjectAttributeFirstWins) {
  auto expr = exprOf(R"({"a": 1, "b": 2, "a": 3})");
  auto ctx = std::make_shared<vexl::EvalContext>();
  for (const auto& c : {std::shared_ptr<const vexl::EvalContext>(), std::shared_ptr<const vexl::EvalContext>(ctx)}) {
    auto [v, diags] = expr->Value(c);
    ASSERT_EQ(diags.size(), 1U);
    EXPECT_EQ(diags[0]->Summary, "Duplicate object attribute");
    EXPECT_EQ(diags[0]->Detail, R"(An attribute named "a" was already defined at t.json:1,8-11.)");
    EXPECT_EQ(where(*diags[0]->Subject), "1,24-1,27");
    EXPECT_EQ(diags[0]->Expression, expr);
    EXPECT_EQ(diags[0]->EvalContext, c);
    EXPECT_EQ(v.GetAttr("a").AsNumber().Int64(), 1);
  }
}

TEST(Expression, NestedDuplicatesNameTheNestedObject) {
  auto expr = exprOf(R"([{"a": 1, "a": 2}])");
  auto [v, diags] = expr->Value(nullptr);
  ASSERT_EQ(diags.size(), 1U);
  ASSERT_NE(diags[0]->Expression, nullptr);
  EXPECT_EQ(where(diags[0]->Expression->Range()), "1,8-1,24");
}

TEST(Expression, StringsInAContextAreTemplates) {
  auto ctx = std::make_shared<vexl::EvalContext>();
  auto [v, diags] = exprOf(R"("plain text")")->Value(ctx);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_EQ(v.AsString(), "plain text");
}

// Until the native syntax offers its template entry point, a string with a
// template sequence is refused under a context (and has no variables),
// while plain text is its literal self; see native.cpp.
TEST(Expression, TemplateSequencesWaitForTheNativeTemplateParser) {
  auto ctx = std::make_shared<vexl::EvalContext>();
  auto expr = exprOf(R"("a-${var.b}")");
  auto [v, diags] = expr->Value(ctx);
  EXPECT_TRUE(v.RawEquals(dynval::DynamicVal()));
  ASSERT_EQ(diags.size(), 1U);
  EXPECT_EQ(diags[0]->Summary, "Unsupported expression");
  // Template positions count from just past the opening quote.
  EXPECT_EQ(where(*diags[0]->Subject), "1,8-1,18");
  EXPECT_THAT(expr->Variables(), IsEmpty());
  EXPECT_EQ(expr->Value(nullptr).first.AsString(), "a-${var.b}");
}

TEST(Expression, Variables) {
  EXPECT_THAT(exprOf(R"({"a": ["x", 1], "b": {"c": "y"}})")->Variables(), IsEmpty());
  EXPECT_THAT(exprOf("5")->Variables(), IsEmpty());
}

TEST(Expression, ExprList) {
  auto list = exprOf("[]");
  auto [elems, diags] = vexl::ExprList(list);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_THAT(elems, IsEmpty());
  auto* probe = dynamic_cast<const vexl::ExprListProbe*>(list.get());
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(probe->ExprList().has_value());

  auto two = dynamic_cast<const vexl::ExprListProbe&>(*exprOf(R"([1, "b"])")).ExprList();
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2U);
  EXPECT_EQ(where((*two)[1]->Range()), "1,11-1,14");

  EXPECT_FALSE(dynamic_cast<const vexl::ExprListProbe&>(*exprOf(R"("x")")).ExprList().has_value());
  EXPECT_TRUE(vexl::ExprList(exprOf(R"("x")")).second.HasErrors());
}

TEST(Expression, ExprMap) {
  auto pairs = dynamic_cast<const vexl::ExprMapProbe&>(*exprOf(R"({"a": 1, "a": 2})")).ExprMap();
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 2U);
  for (const auto& kv : *pairs) {
    EXPECT_EQ(kv.Key->Value(nullptr).first.AsString(), "a");
  }
  EXPECT_EQ(where((*pairs)[1].Key->Range()), "1,16-1,19");
  EXPECT_EQ((*pairs)[1].Value->Value(nullptr).first.AsNumber().Int64(), 2);
  EXPECT_TRUE(dynamic_cast<const vexl::ExprMapProbe&>(*exprOf("{}")).ExprMap().has_value());
  EXPECT_FALSE(dynamic_cast<const vexl::ExprMapProbe&>(*exprOf("[]")).ExprMap().has_value());
}

TEST(Expression, OnlyStringsAreTraversalsOrCalls) {
  for (std::string_view json : {"1", "[]", "{}", "null"}) {
    auto e = exprOf(json);
    EXPECT_FALSE(dynamic_cast<const vexl::TraversalProbe&>(*e).AsTraversal().has_value()) << json;
    EXPECT_EQ(dynamic_cast<const vexl::ExprCallProbe&>(*e).ExprCall(), nullptr) << json;
  }
}

TEST(Expression, InvalidValueIsWhollyUnknown) {
  ParseResult r = Parse(R"({"v": })", "t.json");
  auto attrs = r.File->Body->JustAttributes();
  auto [v, diags] = attrs.Attributes.at("v")->Expr->Value(nullptr);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_TRUE(v.RawEquals(dynval::DynamicVal()));
}

TEST(Expression, OutlivesItsFile) {
  vexl::ExpressionPtr e;
  {
    ParseResult r = Parse(R"({"v": {"w": [1, 2]}})", "t.json");
    e = r.File->Body->JustAttributes().Attributes.at("v")->Expr;
  }
  EXPECT_EQ(where(e->Range()), "1,7-1,20");
  EXPECT_EQ(e->Value(nullptr).first.GetAttr("w").LengthInt(), 2);
}

class ParseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vexljson_test_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ParseFileTest, ReadsAndParses) {
  const std::string path = dir_ + "/a.json";
  std::ofstream(path) << R"({"a": 1})";
  ParseResult r = ParseFile(path);
  ASSERT_NE(r.File, nullptr);
  EXPECT_THAT(r.Diags, IsEmpty());
  EXPECT_EQ(r.File->Bytes, R"({"a": 1})");
  auto attrs = r.File->Body->JustAttributes();
  EXPECT_EQ(attrs.Attributes.at("a")->NameRange.Filename, path);
}

TEST_F(ParseFileTest, Failures) {
  ParseResult missing = ParseFile(dir_ + "/missing.json");
  EXPECT_EQ(missing.File, nullptr);
  ASSERT_EQ(missing.Diags.size(), 1U);
  EXPECT_EQ(missing.Diags[0]->Summary, "Failed to open file");
  EXPECT_EQ(missing.Diags[0]->Detail, text::Sprintf("The file %q could not be opened.", dir_ + "/missing.json"));
  EXPECT_FALSE(missing.Diags[0]->Subject.has_value());

  ParseResult directory = ParseFile(dir_);
  EXPECT_EQ(directory.File, nullptr);
  ASSERT_EQ(directory.Diags.size(), 1U);
  EXPECT_EQ(directory.Diags[0]->Summary, "Failed to read file");
  EXPECT_EQ(directory.Diags[0]->Detail,
            text::Sprintf("The file %q was opened, but an error occured while reading it.", dir_));
}

TEST_F(ParseFileTest, SyntaxErrorsStillGiveAFile) {
  const std::string path = dir_ + "/bad.json";
  std::ofstream(path) << "[1,]";
  ParseResult r = ParseFile(path);
  ASSERT_NE(r.File, nullptr);
  EXPECT_THAT(r.Diags, ::testing::SizeIs(2));
  EXPECT_EQ(r.File->Bytes, "[1,]");
}

}  // namespace
}  // namespace vexljson
