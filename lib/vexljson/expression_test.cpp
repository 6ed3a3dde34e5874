/*
 * Tests JSON expressions from parsed text to values, variable references and static views, and the
 * reading of files from disk. Most cases go through exprOf, which wraps a JSON value in a
 * one-property document and takes that property's expression. Values are then compared by debug
 * form or RawEquals, and source ranges as short "line,col-line,col" text. Cases that need
 * variables share varContext, while a null context checks the plain-text reading. The file tests
 * run in a temporary directory of their own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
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
  // The prefix {"v": and its space take six columns, so the value starts at column 7. The expected
  // ranges of tests using this helper count from there.
  ParseResult r = Parse(std::string(R"({"v": )") + std::string(value) + "}", "t.json");
  EXPECT_TRUE(r.Diags.empty()) << value << ": " << r.Diags.Error();
  auto attrs = r.File->Body->JustAttributes();
  return attrs.Attributes.at("v")->Expr;
}

// With no context, "${var.a}" must come back letter for letter, while numbers, booleans and null
// become typed values.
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

// The object opens at column 7, so the first "a" spans 8-11 and the second 24-27. The error points
// at the second and quotes the first, and the value keeps 1.
TEST(Expression, DuplicateObjectAttributeFirstWins) {
  auto expr = exprOf(R"({"a": 1, "b": 2, "a": 3})");
  auto ctx = std::make_shared<vexl::EvalContext>();
  // Plain names must behave alike with no context and with an empty one, and the diagnostic must
  // carry whichever was passed.
  for (const auto& c : {std::shared_ptr<const vexl::EvalContext>(), std::shared_ptr<const vexl::EvalContext>(ctx)}) {
    auto [v, diags] = expr->Value(c);
    ASSERT_EQ(diags.size(), 1U);
    EXPECT_EQ(diags[0]->Summary, "Duplicate object attribute");
    EXPECT_EQ(diags[0]->Detail, R"(An attribute named "a" was already defined at t.json:1,8-11.)");
    EXPECT_EQ(where(*diags[0]->Subject), "1,24-1,27");
    // This compares pointers: the diagnostic must name the very expression that was evaluated, not
    // a copy of it.
    EXPECT_EQ(diags[0]->Expression, expr);
    EXPECT_EQ(diags[0]->EvalContext, c);
    EXPECT_EQ(v.GetAttr("a").AsNumber().Int64(), 1);
  }
}

// The inner object spans columns 8 to 24, inside an array that opens at 7. The error must name the
// inner one, which works because Value creates array elements under shared ownership.
TEST(Expression, NestedDuplicatesNameTheNestedObject) {
  auto expr = exprOf(R"([{"a": 1, "a": 2}])");
  auto [v, diags] = expr->Value(nullptr);
  ASSERT_EQ(diags.size(), 1U);
  ASSERT_NE(diags[0]->Expression, nullptr);
  EXPECT_EQ(where(diags[0]->Expression->Range()), "1,8-1,24");
}

// A context with var = {b = "x", n = 5, nul = null, list = ["l"], u =
// unknown, s = "k" marked "sens"} and the function upper.
std::shared_ptr<const vexl::EvalContext> varContext() {
  auto ctx = std::make_shared<vexl::EvalContext>();
  ctx->Variables = std::map<std::string, dynval::Value>{
      {"var", dynval::ObjectVal({
                  {"b", dynval::StringVal("x")},
                  {"n", dynval::NumberIntVal(5)},
                  {"nul", dynval::NullVal(dynval::StringType())},
                  {"list", dynval::TupleVal({dynval::StringVal("l")})},
                  {"u", dynval::UnknownVal(dynval::StringType())},
                  {"s", dynval::StringVal("k").Mark("sens")},
              })},
  };
  return ctx;
}

// A traversal as "root.attr[key]@line,col-line,col" of its whole range.
std::string traversalText(const vexl::Traversal& t) {
  std::string out;
  for (const auto& step : t) {
    // Steps of other kinds add no text, so an unexpected one shows up as a mismatch only through
    // the range or the missing part.
    if (const auto* root = dynamic_cast<const vexl::TraverseRoot*>(step.get())) {
      out += root->Name;
    } else if (const auto* attr = dynamic_cast<const vexl::TraverseAttr*>(step.get())) {
      out += "." + attr->Name;
    } else if (const auto* idx = dynamic_cast<const vexl::TraverseIndex*>(step.get())) {
      out += "[" + idx->Key.DebugString() + "]";
    }
  }
  return out + "@" + where(t.SourceRange());
}

std::vector<std::string> variablesOf(const vexl::ExpressionPtr& e) {
  std::vector<std::string> out;
  for (const auto& t : e->Variables()) out.push_back(traversalText(t));
  return out;
}

// Each case checks the value and the references together. In "a-${var.b}" the quote is at column 7
// and the text starts at 8, so var.b falls on 12-17. The doubled dollar sign escapes the
// interpolation, which leaves literal text and no reference.
TEST(Expression, StringsInAContextAreTemplates) {
  struct Case {
    std::string json;
    std::string want;  // the value's debug form under the context
    std::vector<std::string> vars;
  };
  const Case cases[] = {
      {R"("plain text")", R"(dynval.StringVal("plain text"))", {}},
      {R"("a-${var.b}")", R"(dynval.StringVal("a-x"))", {"var.b@1,12-1,17"}},
      // One interpolation alone keeps its expression's type.
      {R"("${var.n}")", "dynval.NumberVal(5)", {"var.n@1,10-1,15"}},
      {R"("${var.b}${var.n}")", R"(dynval.StringVal("x5"))", {"var.b@1,10-1,15", "var.n@1,18-1,23"}},
      {R"("%{if var.n > 1}big%{else}small%{endif}")", R"(dynval.StringVal("big"))", {"var.n@1,13-1,18"}},
      {R"("$${var.b}")", R"(dynval.StringVal("${var.b}"))", {}},
      // Positions count on the decoded text: the escape's extra byte is
      // not seen.
      {R"("\"${var.b}")", R"(dynval.StringVal("\"x"))", {"var.b@1,11-1,16"}},
  };
  auto ctx = varContext();
  for (const Case& c : cases) {
    auto expr = exprOf(c.json);
    auto [v, diags] = expr->Value(ctx);
    EXPECT_THAT(diags, IsEmpty()) << c.json << ": " << diags.Error();
    EXPECT_EQ(v.DebugString(), c.want) << c.json;
    EXPECT_EQ(variablesOf(expr), c.vars) << c.json;
  }
}

// Variables takes no context, so a caller can learn which names a template needs before building
// one.
TEST(Expression, WithoutAContextTemplatesStayTextButNameTheirVariables) {
  auto expr = exprOf(R"("a-${var.b}")");
  auto [v, diags] = expr->Value(nullptr);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_EQ(v.AsString(), "a-${var.b}");
  EXPECT_THAT(variablesOf(expr), ElementsAre("var.b@1,12-1,17"));
}

// The broken template gives an unknown value with a diagnostic when evaluated, but Variables stays
// silent and returns nothing.
TEST(Expression, TemplatesThatDoNotParse) {
  auto expr = exprOf(R"("a-${var.b")");
  auto [v, diags] = expr->Value(varContext());
  EXPECT_TRUE(v.RawEquals(dynval::DynamicVal())) << v.DebugString();
  // Template diagnostics count from just past the opening quote.
  ASSERT_THAT(testutil::render(diags), ElementsAre("Unclosed template interpolation sequence @1,8-1,10"));
  EXPECT_EQ(diags[0]->Subject->Filename, "t.json");
  EXPECT_THAT(expr->Variables(), IsEmpty());
}

// The template parses, so this error comes from evaluation. The text starts at column 8 and var at
// 10, which puts the failing step .missing, with its dot, on 13-21.
TEST(Expression, TemplateEvaluationErrorsPassThrough) {
  auto [v, diags] = exprOf(R"("${var.missing}")")->Value(varContext());
  ASSERT_EQ(diags.size(), 1U);
  EXPECT_EQ(diags[0]->Severity, vexl::DiagError);
  EXPECT_EQ(where(*diags[0]->Subject), "1,13-1,21");
}

// Covers the ways a key can end up: used, unknown, null, not convertible to a string, or repeated.
// A null or unconvertible key loses just its own property, while an unknown one makes the whole
// object unknown. A key that fails to parse counts as unknown, hence DynamicVal and not an empty
// object.
TEST(Expression, ObjectKeysAreTemplatesInAContext) {
  struct Case {
    std::string name;
    std::string json;
    std::string want;                // the value's debug form
    std::vector<std::string> diags;  // "Summary @range"
    std::string detail;              // of the first diagnostic
  };
  const Case cases[] = {
      {"interpolated key", R"({"${var.b}": 1, "k": 2})",
       R"(dynval.ObjectVal({"k": dynval.NumberVal(2), "x": dynval.NumberVal(1)}))",
       {}, ""},
      {"unknown key makes the whole object unknown", R"({"${var.u}": 1, "k": 2})", "dynval.DynamicVal", {}, ""},
      {"key that does not parse", R"({"${": 1})", "dynval.DynamicVal", {"Missing expression @1,11-1,11"}, ""},
      {"null key", R"({"${var.nul}": 1, "k": 2})",
       R"(dynval.ObjectVal({"k": dynval.NumberVal(2)}))",
       {"Invalid object key expression @1,8-1,20"}, "Cannot use null value as an object key."},
      {"key that is no string", R"({"${var.list}": 1})", "dynval.EmptyObjectVal",
       {"Invalid object key expression @1,8-1,21"}, "Cannot use this expression as an object key: string required."},
      {"interpolated key repeats a plain one", R"({"x": 1, "${var.b}": 2})",
       R"(dynval.ObjectVal({"x": dynval.NumberVal(1)}))",
       {"Duplicate object attribute @1,16-1,26"}, R"(An attribute named "x" was already defined at t.json:1,8-11.)"},
  };
  auto ctx = varContext();
  for (const Case& c : cases) {
    auto expr = exprOf(c.json);
    auto [v, diags] = expr->Value(ctx);
    EXPECT_EQ(v.DebugString(), c.want) << c.name;
    EXPECT_EQ(testutil::render(diags), c.diags) << c.name;
    // The render comparison above already fails when an expected diagnostic is absent; this guard
    // keeps the index within range in that case.
    if (!c.detail.empty() && !diags.empty()) {
      EXPECT_EQ(diags[0]->Detail, c.detail) << c.name;
    }
    // The object's own key diagnostics carry the context; a template's
    // parse diagnostics have none.
    for (const auto& d : diags) {
      if (d->Summary != "Missing expression") {
        EXPECT_EQ(d->EvalContext, ctx) << c.name;
      }
    }
  }
}

// The key spans 8-21 and its value [1] spans 23-26. The diagnostic's expression must be the value,
// unlike a duplicate error, which names the whole object.
TEST(Expression, KeyDiagnosticsNameTheValueExpression) {
  auto expr = exprOf(R"({"${var.list}": [1]})");
  auto [v, diags] = expr->Value(varContext());
  ASSERT_EQ(diags.size(), 1U);
  EXPECT_EQ(diags[0]->Summary, "Invalid object key expression");
  ASSERT_NE(diags[0]->Expression, nullptr);
  EXPECT_EQ(where(diags[0]->Expression->Range()), "1,23-1,26");
}

// The mark sits on the key's text "k", yet it has to show on the object, and the attribute is
// still found under the unmarked name.
TEST(Expression, MarkedKeysMarkTheObject) {
  auto [v, diags] = exprOf(R"({"${var.s}": 1})")->Value(varContext());
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_TRUE(v.HasMark("sens"));
  auto [plain, marks] = v.Unmark();
  EXPECT_EQ(plain.GetAttr("k").AsNumber().Int64(), 1);
}

// The order is that of the source: the key's var.k, then var.a inside its value, then the nested
// var.c.
TEST(Expression, VariablesOfCollections) {
  EXPECT_THAT(variablesOf(exprOf(R"({"${var.k}": ["${var.a}", 1], "b": {"c": "${var.c}"}})")),
              ElementsAre("var.k@1,11-1,16", "var.a@1,24-1,29", "var.c@1,51-1,56"));
  // The first element does not parse and adds nothing, but the walk goes on to the second.
  EXPECT_THAT(variablesOf(exprOf(R"(["${", "${var.a}"])")), ElementsAre("var.a@1,17-1,22"));
}

// The escaped quotes are decoded before parsing, so var.a[0]["k"] counts 13 characters and spans
// 7-20. The cases with no result are an unclosed index, a splat, a template and a plain number.
TEST(Expression, AsTraversal) {
  struct Case {
    std::string json;
    std::string want;  // empty for none
  };
  // Traversal positions count from the opening quote itself.
  const Case cases[] = {
      {R"("var.a")", "var.a@1,7-1,12"},
      {R"("var.a[0][\"k\"]")", R"(var.a[dynval.NumberVal(0)][dynval.StringVal("k")]@1,7-1,20)"},
      {R"("var.a[")", ""},
      {R"("var.*.a")", ""},
      {R"("${var.a}")", ""},
      {R"("1")", ""},
  };
  for (const Case& c : cases) {
    auto t = exprOf(c.json)->AsTraversal();
    EXPECT_EQ(t ? traversalText(*t) : "", c.want) << c.json;
  }
  // The core library's entry point has to reach the same traversal when it is handed a JSON
  // expression.
  auto [t, diags] = vexl::AbsTraversalForExpr(exprOf(R"("var.a")"));
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_EQ(traversalText(t), "var.a@1,7-1,12");
}

TEST(Expression, ExprCall) {
  // The raw string needs the delimiter j because the JSON text contains a parenthesis followed by
  // a quote, which would end an undelimited literal early.
  auto call = exprOf(R"j("f(1, var.a)")j")->ExprCall();
  ASSERT_NE(call, nullptr);
  EXPECT_EQ(call->Name, "f");
  // Call positions count from the opening quote itself.
  EXPECT_EQ(where(call->NameRange), "1,7-1,8");
  // The arguments' range includes both parentheses: ten characters from column 8 to 18.
  EXPECT_EQ(where(call->ArgsRange), "1,8-1,18");
  ASSERT_EQ(call->Arguments.size(), 2U);
  EXPECT_EQ(call->Arguments[0]->Value(nullptr).first.AsNumber().Int64(), 1);
  EXPECT_EQ(where(call->Arguments[1]->Range()), "1,12-1,17");

  // None of these is a call: the first is unclosed, the second is a reference, and the third is a
  // template whose text only contains a call.
  for (std::string_view json : {R"("f(")", R"("var.a")", R"("${f(1)}")"}) {
    EXPECT_EQ(exprOf(json)->ExprCall(), nullptr) << json;
  }
  auto [viaCore, diags] = vexl::ExprCall(exprOf(R"j("g()")j"));
  EXPECT_THAT(diags, IsEmpty());
  ASSERT_NE(viaCore, nullptr);
  EXPECT_EQ(viaCore->Name, "g");
}

// Strings without interpolation, and nodes that are no strings, refer to nothing.
TEST(Expression, Variables) {
  EXPECT_THAT(exprOf(R"({"a": ["x", 1], "b": {"c": "y"}})")->Variables(), IsEmpty());
  EXPECT_THAT(exprOf("5")->Variables(), IsEmpty());
}

TEST(Expression, ExprList) {
  auto list = exprOf("[]");
  auto [elems, diags] = vexl::ExprList(list);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_THAT(elems, IsEmpty());
  // The probe bit announces that the list view is available, and an empty array has to offer it
  // too.
  EXPECT_NE(list->Probes() & vexl::ProbeList, 0u);
  EXPECT_TRUE(list->ExprList().has_value());

  auto two = exprOf(R"([1, "b"])")->ExprList();
  ASSERT_TRUE(two.has_value());
  ASSERT_EQ(two->size(), 2U);
  EXPECT_EQ(where((*two)[1]->Range()), "1,11-1,14");

  EXPECT_FALSE(exprOf(R"("x")")->ExprList().has_value());
  // For a string the member function answers nullopt, and the core library turns that into an
  // error diagnostic.
  EXPECT_TRUE(vexl::ExprList(exprOf(R"("x")")).second.HasErrors());
}

// Both properties named "a" survive, unlike in Value, and each key keeps its own range: the second
// is at 16-19.
TEST(Expression, ExprMap) {
  auto pairs = exprOf(R"({"a": 1, "a": 2})")->ExprMap();
  ASSERT_TRUE(pairs.has_value());
  ASSERT_EQ(pairs->size(), 2U);
  for (const auto& kv : *pairs) {
    EXPECT_EQ(kv.Key->Value(nullptr).first.AsString(), "a");
  }
  EXPECT_EQ(where((*pairs)[1].Key->Range()), "1,16-1,19");
  EXPECT_EQ((*pairs)[1].Value->Value(nullptr).first.AsNumber().Int64(), 2);
  EXPECT_TRUE(exprOf("{}")->ExprMap().has_value());
  EXPECT_FALSE(exprOf("[]")->ExprMap().has_value());
}

// Nodes of other kinds are turned away before any text is parsed, even "1" without quotes, which
// is valid as a native expression.
TEST(Expression, OnlyStringsAreTraversalsOrCalls) {
  for (std::string_view json : {"1", "[]", "{}", "null"}) {
    auto e = exprOf(json);
    EXPECT_FALSE(e->AsTraversal().has_value()) << json;
    EXPECT_EQ(e->ExprCall(), nullptr) << json;
  }
}

// Parse is called directly because exprOf expects a document without errors. The property must
// still exist, and evaluating it must not add a diagnostic.
TEST(Expression, InvalidValueIsWhollyUnknown) {
  ParseResult r = Parse(R"({"v": })", "t.json");
  auto attrs = r.File->Body->JustAttributes();
  auto [v, diags] = attrs.Attributes.at("v")->Expr->Value(nullptr);
  EXPECT_THAT(diags, IsEmpty());
  EXPECT_TRUE(v.RawEquals(dynval::DynamicVal()));
}

// The parse result is destroyed at the end of the inner block, so the later calls pass only if the
// expression itself keeps its nodes alive.
TEST(Expression, OutlivesItsFile) {
  vexl::ExpressionPtr e;
  {
    ParseResult r = Parse(R"({"v": {"w": [1, 2]}})", "t.json");
    e = r.File->Body->JustAttributes().Attributes.at("v")->Expr;
  }
  EXPECT_EQ(where(e->Range()), "1,7-1,20");
  EXPECT_EQ(e->Value(nullptr).first.GetAttr("w").LengthInt(), 2);
}

// Gives each test a fresh directory and removes it with its contents afterwards, so tests do not
// see each other's files.
class ParseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexljson_test_XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and dir_ is
    // copied from it only after the call succeeds.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ParseFileTest, ReadsAndParses) {
  const std::string path = dir_ + "/a.json";
  // The temporary stream closes at the end of this statement, so the content is on disk before
  // ParseFile opens the path.
  std::ofstream(path) << R"({"a": 1})";
  ParseResult r = ParseFile(path);
  ASSERT_NE(r.File, nullptr);
  EXPECT_THAT(r.Diags, IsEmpty());
  EXPECT_EQ(r.File->Bytes, R"({"a": 1})");
  auto attrs = r.File->Body->JustAttributes();
  EXPECT_EQ(attrs.Attributes.at("a")->NameRange.Filename, path);
}

// Neither failure yields a File. The missing path has no source to point into, so its diagnostic
// carries no subject.
TEST_F(ParseFileTest, Failures) {
  ParseResult missing = ParseFile(dir_ + "/missing.json");
  EXPECT_EQ(missing.File, nullptr);
  ASSERT_EQ(missing.Diags.size(), 1U);
  EXPECT_EQ(missing.Diags[0]->Summary, "Failed to open file");
  EXPECT_EQ(missing.Diags[0]->Detail, text::Sprintf("The file %q could not be opened.", dir_ + "/missing.json"));
  EXPECT_FALSE(missing.Diags[0]->Subject.has_value());

  // A directory can be opened but not read, which reaches the second error without needing a
  // faulty disk.
  ParseResult directory = ParseFile(dir_);
  EXPECT_EQ(directory.File, nullptr);
  ASSERT_EQ(directory.Diags.size(), 1U);
  EXPECT_EQ(directory.Diags[0]->Summary, "Failed to read file");
  EXPECT_EQ(directory.Diags[0]->Detail,
            text::Sprintf("The file %q was opened, but an error occured while reading it.", dir_));
}

// Unlike an unreadable path, bad syntax still yields a File with the exact bytes, so the source
// text stays available alongside the diagnostics.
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
