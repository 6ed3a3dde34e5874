// Literal values shared per text, the steps of variable references and the
// bare names of object keys, as the parser keeps them in its memory: every
// reader sees what a tree built by hand gives, and each of them keeps
// working once the rest of its tree (and its parse) is gone.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "lib/vexlsyntax/eval_test_util.h"
#include "lib/vexlsyntax/parser_dump.h"

namespace vexlsyntax {
namespace {

using testutil::Ctx;
using testutil::TreeBuilder;

// Each step as the dump writes it, the kind of step, and its range.
std::string stepsWithRanges(const vexl::Traversal& t) {
  std::string s;
  for (const auto& step : t) {
    const vexl::Traverser& st = *step;
    s += TraversalString(vexl::Traversal{step}) + " " + typeid(st).name() + " @" + st.SourceRange().String() + "; ";
  }
  return s;
}

const ObjectConsKeyExpr& firstKey(const ExprPtr& e) {
  return dynamic_cast<const ObjectConsKeyExpr&>(*dynamic_cast<const ObjectConsExpr&>(*e).Items.at(0).KeyExpr);
}

size_t childCount(const Node& n) {
  size_t count = 0;
  n.walkChildNodes([&](const Node&) { ++count; });
  return count;
}

TEST(CompactNodes, ParsedReferenceReadsAsOneBuiltByHand) {
  const std::string src = "v.list[1].name[\"k\"].0";
  testutil::Parsed parsed(src);
  const auto& got = dynamic_cast<const ScopeTraversalExpr&>(*parsed.E);
  auto want = parsed.B.Ref(0, static_cast<int64_t>(src.size()) - 2);  // the builder has no legacy index step

  EXPECT_EQ(got.StepCount(), 6u);
  EXPECT_EQ(got.RootName(), "v");
  vexl::Traversal steps = got.Traversal();
  EXPECT_EQ(TraversalString(steps), "v.list[1].name[\"k\"][0]");
  const std::type_info* kinds[] = {&typeid(vexl::TraverseRoot),  &typeid(vexl::TraverseAttr),
                                   &typeid(vexl::TraverseIndex), &typeid(vexl::TraverseAttr),
                                   &typeid(vexl::TraverseIndex), &typeid(vexl::TraverseIndex)};
  const char* ranges[] = {"1,1-2", "1,2-7", "1,7-10", "1,10-15", "1,15-20", "1,20-22"};
  ASSERT_EQ(steps.size(), 6u);
  for (size_t i = 0; i < steps.size(); ++i) {
    const vexl::Traverser& st = *steps[i];
    EXPECT_EQ(typeid(st), *kinds[i]) << i;
    EXPECT_EQ(st.SourceRange().String(), std::string("t.vexl:") + ranges[i]) << i;
  }
  steps.pop_back();
  EXPECT_EQ(stepsWithRanges(want->Traversal()), stepsWithRanges(steps));

  // Evaluated from its steps, as the traversal itself would be.
  auto ctx = Ctx({{"v", dynval::ObjectVal({{"list", dynval::TupleVal({dynval::StringVal("x"),
                                                                       dynval::ObjectVal({{"name", dynval::ObjectVal({{"k", dynval::TupleVal({testutil::num(5)})}})}})})}})}});
  auto [v, diags] = got.Value(ctx);
  auto [w, wdiags] = got.Traversal().TraverseAbs(ctx);
  EXPECT_FALSE(diags.HasErrors()) << diags.Error();
  EXPECT_TRUE(v.RawEquals(testutil::num(5)));
  EXPECT_TRUE(v.RawEquals(w));
  EXPECT_EQ(wdiags.size(), 0u);
}

TEST(CompactNodes, FailedReferenceReportsAsItsTraversal) {
  // Each one fails at a different step; the reports are those of the
  // traversal made from the steps, and the node is named in them.
  const struct {
    const char* src;
    const char* summary;
  } cases[] = {
      {"nope.a", "Unknown variable"},
      {"v.missing", "Unsupported attribute"},
      {"v.list[7]", "Invalid index"},
      {"v.list.x", "Unsupported attribute"},
  };
  auto ctx = Ctx({{"v", dynval::ObjectVal({{"list", dynval::TupleVal({testutil::num(1)})}})}});
  for (const auto& c : cases) {
    testutil::Parsed parsed(c.src);
    const auto& ref = dynamic_cast<const ScopeTraversalExpr&>(*parsed.E);
    auto [v, diags] = ref.Value(ctx);
    auto [w, wdiags] = ref.Traversal().TraverseAbs(ctx);
    EXPECT_FALSE(v.IsKnown()) << c.src;
    EXPECT_TRUE(v.RawEquals(w)) << c.src;
    ASSERT_EQ(diags.size(), 1u) << c.src;
    ASSERT_EQ(wdiags.size(), 1u) << c.src;
    EXPECT_EQ(diags[0]->Summary, c.summary) << c.src;
    EXPECT_EQ(diags[0]->Summary, wdiags[0]->Summary) << c.src;
    EXPECT_EQ(diags[0]->Detail, wdiags[0]->Detail) << c.src;
    EXPECT_EQ(diags[0]->Subject, wdiags[0]->Subject) << c.src;
    EXPECT_EQ(diags[0]->Expression.get(), parsed.E.get()) << c.src;
  }
}

TEST(CompactNodes, BareKeyReadsAsTheReferenceItStandsFor) {
  // A name, then "=" or ":" (a comment between them is no token).
  for (std::string src : {"{name = 1}", "{name: 1}", "{name /* c */ = 1}"}) {
    testutil::Parsed parsed(src);
    const ObjectConsKeyExpr& got = firstKey(parsed.E);
    auto want = parsed.B.Key(parsed.B.Ref("name"));

    EXPECT_EQ(got.Range(), want->Range()) << src;
    EXPECT_EQ(got.StartRange(), want->StartRange()) << src;
    EXPECT_EQ(childCount(got), childCount(*want)) << src;
    EXPECT_EQ(childCount(got), 0u) << src;
    auto [v, diags] = got.Value(nullptr);
    EXPECT_TRUE(v.RawEquals(dynval::StringVal("name"))) << src;
    EXPECT_TRUE(diags.empty()) << src;
    ASSERT_TRUE(got.AsTraversal().has_value()) << src;
    EXPECT_EQ(stepsWithRanges(*got.AsTraversal()), stepsWithRanges(*want->AsTraversal())) << src;

    ExprPtr inner = got.Wrapped();
    ASSERT_NE(dynamic_cast<const ScopeTraversalExpr*>(inner.get()), nullptr) << src;
    EXPECT_EQ(inner->Range(), want->Wrapped()->Range()) << src;
    EXPECT_EQ(ExprString(*parsed.E), "{key(name) = 1}") << src;
  }

  // What is no bare name keeps the expression it is.
  const struct {
    const char* src;
    const char* shape;
  } others[] = {
      {"{null = 1}", "{key(null) = 1}"},
      {"{a.b = 1}", "{key(a.b) = 1}"},
      {"{(a) = 1}", "{key!(paren(a)) = 1}"},
      {"{a[0] = 1}", "{key(a[0]) = 1}"},
      {"{f(x) = 1}", "{key(f(x)) = 1}"},
  };
  for (const auto& c : others) {
    auto res = ParseExpression(c.src, "t.vexl", vexl::Pos{1, 1, 0});
    EXPECT_EQ(ExprString(*res.Expr), c.shape) << c.src;
  }
}

TEST(CompactNodes, StepsAndBareKeysKeepRangesHeldWhole) {
  // Ranges on a line past what the compact form counts are held whole, out
  // of line: a reference's steps and a bare key keep them as they are, and
  // free them with the parse.
  constexpr int kLine = 1 << 22;
  auto res = ParseExpression("{k = v.a[\"x\"]}", "t.vexl", vexl::Pos{kLine, 1, 0});
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  const vexl::Range key{"t.vexl", {kLine, 2, 1}, {kLine, 3, 2}};
  EXPECT_EQ(firstKey(res.Expr).Range(), key);
  EXPECT_EQ(firstKey(res.Expr).Wrapped()->Range(), key);

  const auto& ref = dynamic_cast<const ScopeTraversalExpr&>(
      *dynamic_cast<const ObjectConsExpr&>(*res.Expr).Items.at(0).ValueExpr);
  const vexl::Range want[] = {{"t.vexl", {kLine, 6, 5}, {kLine, 7, 6}},
                              {"t.vexl", {kLine, 7, 6}, {kLine, 9, 8}},
                              {"t.vexl", {kLine, 9, 8}, {kLine, 14, 13}}};
  vexl::Traversal steps = ref.Traversal();
  ASSERT_EQ(steps.size(), std::size(want));
  for (size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i]->SourceRange(), want[i]) << i;

  auto [v, diags] = res.Expr->Value(Ctx({{"v", dynval::ObjectVal({{"a", dynval::ObjectVal({{"x", testutil::num(1)}})}})}}));
  EXPECT_FALSE(diags.HasErrors()) << diags.Error();
  EXPECT_TRUE(v.RawEquals(dynval::ObjectVal({{"k", testutil::num(1)}}))) << v.DebugString();
}

TEST(CompactNodes, PartsKeptAfterTheirTreeWorkOnAnotherThread) {
  // "zone" is written often enough for its literals to share one value.
  const std::string src = "[{name = \"zone\", (k) = \"zone\"}, \"zone\", v.zones[\"zone\"], \"zone\"]";
  auto res = ParseExpression(src, "t.vexl", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  std::vector<ExprPtr> kept;
  {
    const auto& tuple = dynamic_cast<const TupleConsExpr&>(*res.Expr);
    const auto& obj = dynamic_cast<const ObjectConsExpr&>(*tuple.Exprs.at(0));
    kept = {obj.Items.at(0).KeyExpr, obj.Items.at(1).ValueExpr, tuple.Exprs.at(2), tuple.Exprs.at(3)};
  }
  res.Expr.reset();

  std::vector<std::string> got;
  std::thread t([&] {
    auto ctx = Ctx({{"k", dynval::StringVal("key")},
                    {"v", dynval::ObjectVal({{"zones", dynval::ObjectVal({{"zone", dynval::StringVal("a")}})}})}});
    for (auto& e : kept) {
      auto [v, diags] = e->Value(ctx);
      got.push_back(diags.HasErrors() ? diags.Error() : v.DebugString());
      e.reset();  // the last of them frees the parse's memory here
    }
  });
  t.join();
  EXPECT_EQ(got, (std::vector<std::string>{"dynval.StringVal(\"name\")", "dynval.StringVal(\"zone\")",
                                           "dynval.StringVal(\"a\")", "dynval.StringVal(\"zone\")"}));
}

TEST(CompactNodes, ALiteralsValueIsMadeOnceWhateverTheThreadsThatAskFirst) {
  // The first readers of a literal race to make its value from its text:
  // every reader of that literal gets the one that won, equal to the value
  // of the text.
  const std::string text = "a string too long to sit inside its value, with \u00e9 and \u0301";
  const struct {
    std::string element;
    dynval::Value want;
  } cases[] = {
      {"\"" + text + "\"", dynval::StringVal(text)},
      {"12345678901234567890.125e-3", dynval::NumberVal(dynval::Number::Parse("12345678901234567890.125e-3").value())},
      // Short enough for the first of them to keep its text in itself.
      {"\"z\u00e9\"", dynval::StringVal("z\u00e9")},
      {"1234567", testutil::num(1234567)},
  };
  for (const auto& c : cases) {
    const std::string src = "[" + c.element + ", " + c.element + ", " + c.element + "]";
    auto res = ParseExpression(src, "t.vexl", vexl::Pos{1, 1, 0});
    ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
    const auto& tuple = dynamic_cast<const TupleConsExpr&>(*res.Expr);
    std::vector<const LiteralValueExpr*> lits;
    for (const auto& e : tuple.Exprs) {
      const Expression* lit = e.get();
      if (const auto* tmpl = dynamic_cast<const TemplateExpr*>(lit)) lit = tmpl->Parts.at(0).get();
      lits.push_back(&dynamic_cast<const LiteralValueExpr&>(*lit));
    }

    constexpr int kThreads = 8;
    std::vector<const dynval::Value*> got(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] { got[i] = &lits[static_cast<size_t>(i) % lits.size()]->Val(); });
    }
    for (auto& t : threads) t.join();

    for (int i = 0; i < kThreads; ++i) {
      EXPECT_EQ(got[i], got[static_cast<size_t>(i) % lits.size()]) << c.element << ", reader " << i;
      EXPECT_TRUE(got[i]->RawEquals(c.want)) << got[i]->DebugString();
    }
    auto [v, diags] = tuple.Value(nullptr);
    EXPECT_TRUE(diags.empty());
    EXPECT_TRUE(v.RawEquals(dynval::TupleVal({c.want, c.want, c.want}))) << v.DebugString();
  }
}

TEST(CompactNodes, LiteralsOfOneParseEachReadTheirOwnText) {
  // Texts of every length around the alignment of the parse's memory, with
  // a NUL byte and characters of several bytes, written once each and side
  // by side in one parse, strings and numbers interleaved: each literal
  // reads back exactly its own text.
  const struct {
    const char* element;
    dynval::Value want;
  } cases[] = {
      {"\"\"", dynval::StringVal("")},
      {"7", testutil::num(7)},
      {"\"a\"", dynval::StringVal("a")},
      {"1.5", dynval::NumberVal(dynval::Number::Parse("1.5").value())},
      {"\"a\\u0000b\"", dynval::StringVal(std::string("a\0b", 3))},
      {"\"abcdefg\"", dynval::StringVal("abcdefg")},
      {"\"\u00e9\u0301\"", dynval::StringVal("\u00e9\u0301")},
      {"1234567", testutil::num(1234567)},
      {"\"abcdefgh\"", dynval::StringVal("abcdefgh")},
      {"12345678", testutil::num(12345678)},
      {"\"abcdefghi\"", dynval::StringVal("abcdefghi")},
      {"\"\u00e9\u0301xyz\u00e9\u0301\"", dynval::StringVal("\u00e9\u0301xyz\u00e9\u0301")},
      {"\"./modules/network/123\"", dynval::StringVal("./modules/network/123")},
      {"12345678901234567", dynval::NumberVal(dynval::Number::Parse("12345678901234567").value())},
      {"\"a text of thirty-three bytes.....\"", dynval::StringVal("a text of thirty-three bytes.....")},
  };
  std::string src = "[";
  std::vector<dynval::Value> want;
  for (const auto& c : cases) {
    src += std::string(c.element) + ", ";
    want.push_back(c.want);
  }
  src += "]";
  auto res = ParseExpression(src, "t.vexl", vexl::Pos{1, 1, 0});
  ASSERT_FALSE(res.Diags.HasErrors()) << res.Diags.Error();
  auto [v, diags] = res.Expr->Value(nullptr);
  EXPECT_TRUE(diags.empty());
  EXPECT_TRUE(v.RawEquals(dynval::TupleVal(want))) << v.DebugString();
}

TEST(CompactNodes, NodesBuiltByHandHoldTheirOwn) {
  TreeBuilder b("t.vexl", "a.b[2] \"s\"");
  ExprPtr ref = b.Ref("a.b[2]");
  ExprPtr lit = b.Lit(dynval::StringVal("a string longer than the short form"), 7, 10);
  auto ctx = Ctx({{"a", dynval::ObjectVal({{"b", dynval::TupleVal({testutil::num(0), testutil::num(1),
                                                                    testutil::num(2)})}})}});
  EXPECT_TRUE(ref->Value(ctx).first.RawEquals(testutil::num(2)));
  EXPECT_EQ(dynamic_cast<const ScopeTraversalExpr&>(*ref).StepCount(), 3u);
  EXPECT_EQ(dynamic_cast<const LiteralValueExpr&>(*lit).Val().AsString(), "a string longer than the short form");
}

}  // namespace
}  // namespace vexlsyntax
