// Evaluation of tuple and object constructors and of object keys.
#include <gtest/gtest.h>

#include <functional>

#include "lib/vexl/static_analysis.h"
#include "lib/vexlsyntax/eval_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::testutil::Ctx;
using vexlsyntax::testutil::ExpectDiag;
using vexlsyntax::testutil::Same;

using vexlsyntax::testutil::num;
using vexlsyntax::testutil::str;

// Each variable drives a different outcome when used as a key: a plain string, an unknown, a wrong
// type, a null and a marked string. The variable called "true" is a trap: if the bare key true
// were looked up as a variable, the attribute would come out as "shadow".
std::shared_ptr<const vexl::EvalContext> vars() {
  return Ctx({{"a", str("fromvar")},
              {"u", dynval::UnknownVal(dynval::StringType())},
              {"l", *dynval::ListVal({str("x")})},
              {"n", dynval::NullVal(dynval::StringType())},
              {"m", str("k").Mark("secret")},
              {"true", str("shadow")}});
}

using vexlsyntax::ExprPtr;
using vexlsyntax::testutil::TreeBuilder;

// Finds the text in the source so that the node's range matches what a reader sees; n selects
// among repeated occurrences. In {a = 1} the text "1" is found at 5 and the literal spans 5 to 6.
ExprPtr lit(const TreeBuilder& b, Value v, std::string_view text, int n = 0) {
  int64_t at = b.Find(text, n);
  return b.Lit(std::move(v), at, at + static_cast<int64_t>(text.size()));
}
// A quoted literal key as the parser builds it: a template of one part.
ExprPtr quoted(const TreeBuilder& b, const char* text, int n = 0) {
  // The template covers the quotes and the inner literal does not. In {"a.b" = 1} the template
  // spans 1 to 6 and the literal 2 to 5. The text is used as it stands, so it should contain
  // nothing that needs escaping.
  std::string q = std::string("\"") + text + "\"";
  int64_t at = b.Find(q, n);
  return b.Template({b.Lit(str(text), at + 1, at + static_cast<int64_t>(q.size()) - 1)}, at,
                    at + static_cast<int64_t>(q.size()));
}
// The flag belongs with the parentheses: it makes the key an expression to evaluate. So (a)
// becomes the variable's value "fromvar", while a bare a is simply the name "a".
ExprPtr parenKey(const TreeBuilder& b, std::string_view name) { return b.Key(b.Paren(b.Ref(name)), true); }
// An object over the whole source, its braces first and last.
std::shared_ptr<const vexlsyntax::ObjectConsExpr> object(const TreeBuilder& b,
                                                         std::vector<std::pair<ExprPtr, ExprPtr>> items) {
  // Size minus one is the offset of the closing brace, so the source must consist of the object
  // alone. For {a = 1}, seven characters long, the braces are at 0 and 6.
  return b.Object(std::move(items), 0, static_cast<int64_t>(b.Source().size()) - 1);
}

// Successful keys, built by hand so that the evaluator is tested apart from the parser.
TEST(EvalCollection, ObjectKeys) {
  struct Case {
    const char* src;
    std::function<ExprPtr(const TreeBuilder&)> build;
    Value want;
  };
  // An unknown key makes the whole object dynamic, since its attribute names cannot be told. A
  // marked key moves its mark to the whole object, because an attribute name cannot carry one,
  // whereas a marked value keeps the mark on its own attribute.
  const Case cases[] = {
      {"{}", [](const TreeBuilder& b) { return object(b, {}); }, dynval::EmptyObjectVal()},
      {"[]", [](const TreeBuilder& b) { return b.Tuple({}, 0, 1); }, dynval::EmptyTupleVal()},
      {"{a = 1}", [](const TreeBuilder& b) { return object(b, {{b.Ref("a"), lit(b, num(1), "1")}}); },
       dynval::ObjectVal({{"a", num(1)}})},
      {"{(a) = 1}", [](const TreeBuilder& b) { return object(b, {{parenKey(b, "a"), lit(b, num(1), "1")}}); },
       dynval::ObjectVal({{"fromvar", num(1)}})},
      {"{true = 1, false = 2, null = 3}",
       [](const TreeBuilder& b) {
         // Unparenthesised keywords become names, even null, which would be an error as an
         // evaluated key.
         return object(b, {{lit(b, dynval::True(), "true"), lit(b, num(1), "1")},
                           {lit(b, dynval::False(), "false"), lit(b, num(2), "2")},
                           {lit(b, dynval::NullVal(dynval::DynamicPseudoType()), "null"), lit(b, num(3), "3")}});
       },
       dynval::ObjectVal({{"true", num(1)}, {"false", num(2)}, {"null", num(3)}})},
      {"{\"a.b\" = 1}", [](const TreeBuilder& b) { return object(b, {{quoted(b, "a.b"), lit(b, num(1), "1")}}); },
       dynval::ObjectVal({{"a.b", num(1)}})},
      {"{1 = \"x\", \"1\" = \"y\"}",
       [](const TreeBuilder& b) {
         // The number 1 converts to the string "1", so both items name the same attribute. The
         // later one wins without a diagnostic, leaving "y".
         return object(b, {{lit(b, num(1), "1"), quoted(b, "x")}, {quoted(b, "1"), quoted(b, "y")}});
       },
       dynval::ObjectVal({{"1", str("y")}})},
      {"{(u) = 1}", [](const TreeBuilder& b) { return object(b, {{parenKey(b, "u"), lit(b, num(1), "1")}}); },
       dynval::DynamicVal()},
      {"{(m) = 1}", [](const TreeBuilder& b) { return object(b, {{parenKey(b, "m"), lit(b, num(1), "1")}}); },
       dynval::ObjectVal({{"k", num(1)}}).Mark("secret")},
      {"{a = m}", [](const TreeBuilder& b) { return object(b, {{b.Ref("a"), b.Ref("m")}}); },
       dynval::ObjectVal({{"a", str("k").Mark("secret")}})},
  };
  auto ctx = vars();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    // The builder has to hold the same source as the case, because the build functions search it
    // for their positions.
    TreeBuilder b("t.vexl", c.src);
    auto [v, diags] = c.build(b)->Value(ctx);
    EXPECT_TRUE(diags.empty()) << diags.Error();
    EXPECT_TRUE(Same(v, c.want));
  }
}

// A key error makes the whole object dynamic, and its subject is the key's own text, parentheses
// included.
TEST(EvalCollection, KeyErrors) {
  const std::string ambiguous =
      "If this expression is intended to be a reference, wrap it in parentheses. If it's instead intended as a "
      "literal name containing periods, wrap it in quotes to create a string literal.";
  struct Case {
    const char* src;
    const char* key;  // the key's text in src
    const char* summary;
    std::string detail;
  };
  const Case cases[] = {
      {"{a.b = 1}", "a.b", "Ambiguous attribute key", ambiguous},
      {"{(l) = 1}", "(l)", "Incorrect key type", "Can't use this value as a key: string required."},
      {"{(n) = 1}", "(n)", "Null value as key", "Can't use a null value as a key."},
  };
  auto ctx = vars();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    TreeBuilder b("t.vexl", c.src);
    // Dropping the parentheses takes exactly one character, so a parenthesised key in this table
    // must have a one-letter name.
    ExprPtr key = c.key[0] == '(' ? parenKey(b, std::string_view(c.key).substr(1, 1)) : b.Key(b.Ref(c.key));
    auto obj = object(b, {{key, lit(b, num(1), "1")}});
    auto [v, diags] = obj->Value(ctx);
    EXPECT_TRUE(Same(v, dynval::DynamicVal()));
    ASSERT_EQ(diags.size(), 1u);
    ExpectDiag(diags[0], {.Summary = c.summary, .Detail = c.detail, .Subject = b.RangeOf(c.key)});
  }

  // Every item is still evaluated after a bad key.
  TreeBuilder b("t.vexl", "{a.b = 1, (n) = nope, c = 2}");
  // The first item has only a bad key, the second fails in both its value and its key, and the
  // third is sound. That makes three diagnostics, in item order.
  auto obj = object(b, {{b.Ref("a.b"), lit(b, num(1), "1")},
                        {parenKey(b, "n"), b.Ref("nope")},
                        {b.Ref("c"), lit(b, num(2), "2")}});
  auto [v, diags] = obj->Value(ctx);
  EXPECT_TRUE(Same(v, dynval::DynamicVal()));
  ASSERT_EQ(diags.size(), 3u);
  EXPECT_EQ(diags[0]->Summary, "Ambiguous attribute key");
  // The ambiguous key is rejected for how it is written, so no expression is attached. The null
  // key below was evaluated, and it carries both its expression and the context.
  EXPECT_EQ(diags[0]->Expression, nullptr);
  EXPECT_EQ(diags[1]->Summary, "Unknown variable") << "the value's own error comes before the key's";
  EXPECT_EQ(diags[2]->Summary, "Null value as key");
  EXPECT_EQ(diags[2]->Expression, obj->Items[1].KeyExpr);
  EXPECT_EQ(diags[2]->EvalContext, ctx);
}

// A tuple's length does not depend on its elements, so a failed one only becomes dynamic in its
// place and the others survive. A bad object key, by contrast, costs the whole object.
TEST(EvalCollection, TupleKeepsFailedElements) {
  TreeBuilder b("t.vexl", "[1, nope, a]");
  auto tuple = b.Tuple({lit(b, num(1), "1"), b.Ref("nope"), b.Ref("a")}, 0, 11);
  auto [v, diags] = tuple->Value(vars());
  EXPECT_TRUE(Same(v, dynval::TupleVal({num(1), dynval::DynamicVal(), str("fromvar")})));
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Subject, b.RangeOf("nope"));
}

TEST(EvalCollection, StaticViewsAndWalks) {
  TreeBuilder b("t.vexl", "{a = 1, (b) = c} [x, 2] []");
  // One source holds three constructors, so the delimiters are given by offset; this object's
  // braces are at 0 and 15.
  auto obj = b.Object({{b.Ref("a"), lit(b, num(1), "1")}, {parenKey(b, "b"), b.Ref("c")}}, 0, 15);
  auto [items, diags] = vexl::ExprMap(obj);
  EXPECT_TRUE(diags.empty());
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(vexl::ExprAsKeyword(items[0].Key), "a");
  EXPECT_EQ(vexl::ExprAsKeyword(items[1].Key), "") << "a parenthesised key is no keyword";
  std::vector<std::string> roots;
  // The literal 1 contributes no reference, which leaves the parenthesised key b and the value c,
  // in source order.
  for (const auto& t : obj->Variables()) roots.push_back(t.RootName());
  EXPECT_EQ(roots, (std::vector<std::string>{"b", "c"})) << "a bare-name key is no reference";

  int64_t open = b.Find("[x");
  // The text [x, 2] has six characters, so its closing bracket is five past the opening one.
  auto [elems, tdiags] = vexl::ExprList(b.Tuple({b.Ref("x"), lit(b, num(2), "2")}, open, open + 5));
  EXPECT_TRUE(tdiags.empty());
  EXPECT_EQ(elems.size(), 2u);
  auto [none, ndiags] = vexl::ExprList(b.Tuple({}, b.Find("[]"), b.Find("[]") + 1));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(ndiags.empty());
}

}  // namespace

namespace {

// The same rules over keys as the parser builds them.
TEST(EvalCollection, ParsedConstructors) {
  struct Case {
    const char* src;
    Value want;
    const char* err;  // the one error's summary, or null
  };
  // The first case mixes five ways to write a key in one object: bare name, parenthesised
  // variable, keyword, quoted text with a period, and number. The others repeat results already
  // pinned on hand-built trees, so a difference here points to the parser.
  const Case cases[] = {
      {"{a = 1, (a) = 2, true = 3, \"q.r\" = 4, 5 = 6}",
       dynval::ObjectVal({{"a", num(1)}, {"fromvar", num(2)}, {"true", num(3)}, {"q.r", num(4)}, {"5", num(6)}}),
       nullptr},
      {"{1 = \"x\", \"1\" = \"y\"}", dynval::ObjectVal({{"1", str("y")}}), nullptr},
      {"{a.b = 1}", dynval::DynamicVal(), "Ambiguous attribute key"},
      {"{(l) = 1}", dynval::DynamicVal(), "Incorrect key type"},
      {"{(n) = 1}", dynval::DynamicVal(), "Null value as key"},
      {"[]", dynval::EmptyTupleVal(), nullptr},
      {"{}", dynval::EmptyObjectVal(), nullptr},
  };
  auto ctx = vars();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    auto [v, diags] = vexlsyntax::testutil::Parsed(c.src).Eval(ctx);
    EXPECT_TRUE(Same(v, c.want));
    // A null err stands for success and demands no diagnostics at all, warnings included.
    if (!c.err) {
      EXPECT_TRUE(diags.empty()) << diags.Error();
    } else {
      ASSERT_EQ(diags.size(), 1u) << diags.Error();
      EXPECT_EQ(diags[0]->Summary, c.err);
    }
  }
}

}  // namespace
