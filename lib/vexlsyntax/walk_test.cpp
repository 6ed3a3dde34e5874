/*
 * Checks which references an expression reports as free, and the order in which a walk enters and
 * leaves the nodes of a tree. The trees are put together node by node with a TreeBuilder, which
 * holds the source text that the offsets given to it refer to. The Variables tests turn the
 * resulting traversals into short texts with refs and compare them as lists, so order and repeats
 * count. The Walk tests pass a Recorder, whose event list and returned diagnostics show the same
 * walk from two sides.
 */
#include <gtest/gtest.h>

#include <map>
#include <typeindex>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/testtree_test_util.h"

namespace {

using dynval::Value;
using vexlsyntax::ExprPtr;
using vexlsyntax::testutil::TreeBuilder;

// Looks up the exact dynamic type, so a class derived from a listed one is not found under its
// base's name. A type without an entry gives "?", which then shows up in the compared event lists.
std::string kind(const vexlsyntax::Node& n) {
  static const std::map<std::type_index, std::string> names = {
      {typeid(vexlsyntax::Body), "Body"},
      {typeid(vexlsyntax::Attributes), "Attributes"},
      {typeid(vexlsyntax::Attribute), "Attribute"},
      {typeid(vexlsyntax::Blocks), "Blocks"},
      {typeid(vexlsyntax::Block), "Block"},
      {typeid(vexlsyntax::ChildScope), "ChildScope"},
      {typeid(vexlsyntax::LiteralValueExpr), "Literal"},
      {typeid(vexlsyntax::ScopeTraversalExpr), "Ref"},
      {typeid(vexlsyntax::RelativeTraversalExpr), "Rel"},
      {typeid(vexlsyntax::IndexExpr), "Index"},
      {typeid(vexlsyntax::ParenthesesExpr), "Paren"},
      {typeid(vexlsyntax::FunctionCallExpr), "Call"},
      {typeid(vexlsyntax::ConditionalExpr), "Cond"},
      {typeid(vexlsyntax::TupleConsExpr), "Tuple"},
      {typeid(vexlsyntax::ObjectConsExpr), "Object"},
      {typeid(vexlsyntax::ObjectConsKeyExpr), "Key"},
      {typeid(vexlsyntax::ForExpr), "For"},
      {typeid(vexlsyntax::SplatExpr), "Splat"},
      {typeid(vexlsyntax::AnonSymbolExpr), "Anon"},
      {typeid(vexlsyntax::ExprSyntaxError), "SyntaxError"},
      {typeid(vexlsyntax::BinaryOpExpr), "Binary"},
      {typeid(vexlsyntax::UnaryOpExpr), "Unary"},
      {typeid(vexlsyntax::TemplateExpr), "Template"},
      {typeid(vexlsyntax::TemplateJoinExpr), "Join"},
      {typeid(vexlsyntax::TemplateWrapExpr), "Wrap"},
  };
  auto it = names.find(typeid(n));
  return it == names.end() ? "?" : it->second;
}

// The references as texts: root, then .attr and [key] steps.
std::vector<std::string> refs(const std::vector<vexl::Traversal>& vars) {
  std::vector<std::string> out;
  for (const auto& t : vars) {
    std::string s;
    for (const auto& step : t) {
      // A root adds its bare name and an attribute puts the dot in front of itself, so a, .b and
      // [0] join to "a.b[0]" without a separator. A step of another kind adds nothing.
      if (auto r = dynamic_cast<const vexl::TraverseRoot*>(step.get())) s += r->Name;
      if (auto a = dynamic_cast<const vexl::TraverseAttr*>(step.get())) s += "." + a->Name;
      // The key has to be a whole number here, as it is read as an integer; string keys have no
      // form in these texts.
      if (auto i = dynamic_cast<const vexl::TraverseIndex*>(step.get())) s += "[" + std::to_string(*i->Key.AsNumber().Int64()) + "]";
    }
    out.push_back(s);
  }
  return out;
}

using Strings = std::vector<std::string>;

TEST(Variables, LeavesAndReferences) {
  TreeBuilder b("t.vexl", "1 a.b[0] (a + a)");
  EXPECT_TRUE(b.Lit(dynval::NumberIntVal(1), 0, 1)->Variables().empty());
  EXPECT_TRUE(b.Anon(0)->Variables().empty());
  EXPECT_TRUE(b.SyntaxError(dynval::DynamicVal(), {}, 0, 1)->Variables().empty());

  auto ref = b.Ref("a.b[0]");
  auto vars = ref->Variables();
  ASSERT_EQ(vars.size(), 1u);
  // The three steps are the root a, the attribute b and the index 0.
  EXPECT_EQ(vars[0].size(), 3u) << "the whole reference, not the root alone";
  EXPECT_EQ(refs(vars), Strings{"a.b[0]"});

  auto sum = b.Binary(b.Ref("a", 1), vexlsyntax::OpAdd(), b.Ref("a", 2));
  // Both uses of a are listed: repeats are kept, in source order.
  EXPECT_EQ(refs(sum->Variables()), (Strings{"a", "a"}));
  EXPECT_EQ(refs(b.Paren(sum)->Variables()), (Strings{"a", "a"})) << "parentheses give the inner list";
}

TEST(Variables, ForExpressionsBindTheirNames) {
  {
    TreeBuilder b("t.vexl", "[for x in xs: x + y]");
    auto body = b.Binary(b.Ref("x", 1), vexlsyntax::OpAdd(), b.Ref("y"));
    auto f = b.For({.KeyVar = "", .ValVar = "x", .Coll = b.Ref("xs"), .Key = nullptr, .Val = body, .Cond = nullptr}, 0,
                   b.Find("]"));
    // The x of the body is bound by the loop's scope and drops out, while xs is a different name
    // and stays.
    EXPECT_EQ(refs(f->Variables()), (Strings{"xs", "y"}));
    // Called on the body alone, the walk passes through no ChildScope, so nothing binds x and it
    // counts as free.
    EXPECT_EQ(refs(body->Variables()), (Strings{"x", "y"})) << "relative to the expression it is called on";
  }
  {
    TreeBuilder b("t.vexl", "{for k, v in v: k => v if k}");
    auto f = b.For({.KeyVar = "k",
                    .ValVar = "v",
                    .Coll = b.Ref("v", 1),
                    .Key = b.Ref("k", 1),
                    .Val = b.Ref("v", 2),
                    .Cond = b.Ref("k", 2)},
                   0, b.Find("}"));
    // The collection is walked outside the scopes that bind k and v, so its v refers to something
    // outside the loop even though the loop variable has the same name.
    EXPECT_EQ(refs(f->Variables()), Strings{"v"}) << "only the collection's v is free";
  }
  {
    TreeBuilder b("t.vexl", "[for x in xs: [for y in x: x + y + z]]");
    auto innerBody = b.Binary(b.Binary(b.Ref("x", 3), vexlsyntax::OpAdd(), b.Ref("y", 1)), vexlsyntax::OpAdd(), b.Ref("z"));
    auto inner = b.For({.ValVar = "y", .Coll = b.Ref("x", 2), .Val = innerBody}, b.Find("[for y"), b.Find("]"));
    // The first "]" closes the inner loop; adding 1 to the offset of "]]" gives the one that
    // closes the outer loop.
    auto outer = b.For({.ValVar = "x", .Coll = b.Ref("xs"), .Val = inner}, 0, b.Find("]]") + 1);
    // Inside the inner loop's scope two scopes are open at once, the outer one with x and the
    // inner one with y, and a name found in either is dropped. The inner collection x is dropped
    // by the outer scope alone.
    EXPECT_EQ(refs(outer->Variables()), (Strings{"xs", "z"}));
    // Without the outer loop x is free in both places: once as the collection and once in the
    // body.
    EXPECT_EQ(refs(inner->Variables()), (Strings{"x", "x", "z"}));
  }
}

TEST(Variables, SplatsObjectKeysAndTemplates) {
  {
    TreeBuilder b("t.vexl", "a[*].b");
    auto item = b.Anon(3);
    // The .b step hangs on the anonymous symbol that stands for the current item. Neither that
    // symbol nor the relative traversal is a ScopeTraversalExpr, so the splat reports just its
    // source, a.
    auto each = b.Rel(item, 4, 6);
    auto splat = b.Splat(b.Ref("a"), each, item, 1, 4);
    EXPECT_EQ(refs(splat->Variables()), Strings{"a"});
  }
  {
    TreeBuilder b("t.vexl", "{foo = bar}");
    auto obj = b.Object({{b.Ref("foo"), b.Ref("bar")}}, 0, b.Find("}"));
    EXPECT_EQ(refs(obj->Variables()), Strings{"bar"}) << "a bare key is a name, not a reference";
  }
  {
    TreeBuilder b("t.vexl", "{(foo) = bar}");
    auto key = b.Key(b.Paren(b.Ref("foo")), true);
    auto obj = b.Object({{key, b.Ref("bar")}}, 0, b.Find("}"));
    // In parentheses the key is an expression of its own, so foo is a reference, and it comes
    // before bar because the key is walked before the value.
    EXPECT_EQ(refs(obj->Variables()), (Strings{"foo", "bar"}));
  }
  {
    TreeBuilder b("t.vexl", "{true = x}");
    auto obj = b.Object({{b.Lit(dynval::True(), 1, 5), b.Ref("x")}}, 0, b.Find("}"));
    EXPECT_EQ(refs(obj->Variables()), Strings{"x"});
  }
  {
    TreeBuilder b("t.vexl", "\"${a}-${b}\"");
    // The text is 11 bytes long with the dash at offset 5, hence 5 to 6 for the literal and 0 to
    // 11 for the whole template.
    auto tmpl = b.Template({b.Ref("a"), b.Lit(dynval::StringVal("-"), 5, 6), b.Ref("b")}, 0, 11);
    EXPECT_EQ(refs(tmpl->Variables()), (Strings{"a", "b"}));
    // Three parts, two of them references, do not make a plain string; the single literal part in
    // the next check does.
    EXPECT_FALSE(tmpl->IsStringLiteral());
    EXPECT_TRUE(b.Template({b.Lit(dynval::StringVal("x"), 1, 2)}, 0, 3)->IsStringLiteral());
    EXPECT_EQ(refs(b.Wrap(b.Ref("a"), 0, 6)->Variables()), Strings{"a"});
  }
  {
    TreeBuilder b("t.vexl", "f(a, !b) ? c[d] : -e");
    auto call = b.Call("f", 0, {b.Ref("a"), b.Unary(vexlsyntax::OpLogicalNot(), 5, b.Ref("b"))}, 1, 7);
    auto cond = b.Cond(call, b.Index(b.Ref("c"), b.Ref("d"), 12, 14), b.Unary(vexlsyntax::OpNegate(), 18, b.Ref("e")));
    // The order is condition, true result, false result, and within the index the collection
    // before its key. The function name f is not a reference and is missing from the list.
    EXPECT_EQ(refs(cond->Variables()), (Strings{"a", "b", "c", "d", "e"}));
  }
}

// Enters each node with one diagnostic naming it, and records the order.
class Recorder final : public vexlsyntax::Walker {
 public:
  vexl::Diagnostics Enter(const vexlsyntax::Node& n) override {
    events.push_back("+" + kind(n));
    vexl::Diagnostics d;
    // The range goes along as the subject, so a test can check a node's extent through the
    // diagnostics that Walk returns.
    d.Append(vexl::Diagnostic{.Severity = vexl::DiagWarning, .Summary = kind(n), .Subject = n.Range()});
    return d;
  }
  // Returns no diagnostics, so Walk's result holds one for each node entered and their order is
  // the order of entering.
  vexl::Diagnostics Exit(const vexlsyntax::Node& n) override {
    events.push_back("-" + kind(n));
    return {};
  }
  // One entry a call, "+" for entering and "-" for leaving, followed by the kind.
  Strings events;
};

TEST(Walk, BodyOrderOneDiagnosticPerNode) {
  TreeBuilder b("t.vexl", "a = [x]\nsvc {\n  y = 1\n}\n");
  int64_t open = b.Find("{");
  int64_t close = b.Find("}");
  // The literal's end is exclusive: "1" stands at offset 20, so its range is 20 to 21.
  auto inner = b.InnerBody({b.Attr("y", b.Find("y"), b.Lit(dynval::NumberIntVal(1), b.Find("1"), b.Find("1") + 1))}, {},
                           open, close);
  auto root = b.BodyOf({b.Attr("a", 0, b.Tuple({b.Ref("x")}, 4, 6))}, {b.BlockAt("svc", b.Find("svc"), {}, open, close, inner)},
                       0, static_cast<int64_t>(b.Source().size()));
  Recorder rec;
  auto diags = vexlsyntax::Walk(*root, rec);
  // Attributes come before blocks in each body, and both lists are nodes themselves. The inner
  // body has no blocks, yet its Blocks node is still entered and left. That makes 12 nodes and 24
  // events.
  EXPECT_EQ(rec.events, (Strings{"+Body",   "+Attributes", "+Attribute", "+Tuple",      "+Ref",      "-Ref",
                                 "-Tuple",  "-Attribute",  "-Attributes", "+Blocks",    "+Block",    "+Body",
                                 "+Attributes", "+Attribute", "+Literal", "-Literal", "-Attribute", "-Attributes",
                                 "+Blocks", "-Blocks",     "-Body",      "-Block",      "-Blocks",   "-Body"}));
  Strings entered;
  for (const auto& d : diags) entered.push_back(d->Summary);
  EXPECT_EQ(entered, (Strings{"Body", "Attributes", "Attribute", "Tuple", "Ref", "Blocks", "Block", "Body", "Attributes",
                              "Attribute", "Literal", "Blocks"}));
  // Index 6 is the Block in the list above. "svc" starts at 8 and the closing brace is at 22, so
  // the range ends at 23, just past the brace.
  EXPECT_EQ(diags[6]->Subject, b.R(b.Find("svc"), close + 1)) << "a block runs to its closing brace";
}

TEST(Walk, ForScopesAndChildOrder) {
  TreeBuilder b("t.vexl", "{for k, v in m: k => v... if c}");
  auto f = b.For({.KeyVar = "k",
                  .ValVar = "v",
                  .Coll = b.Ref("m"),
                  .Key = b.Ref("k", 1),
                  .Val = b.Ref("v", 1),
                  .Cond = b.Ref("c"),
                  .Group = true},
                 0, b.Find("}"));
  Recorder rec;
  (void)vexlsyntax::Walk(*f, rec);
  // The collection is a direct child of the loop, whereas key, value and condition each get a
  // ChildScope of their own, in that order. Grouping with "..." adds no node.
  EXPECT_EQ(rec.events, (Strings{"+For", "+Ref", "-Ref", "+ChildScope", "+Ref", "-Ref", "-ChildScope", "+ChildScope",
                                 "+Ref", "-Ref", "-ChildScope", "+ChildScope", "+Ref", "-Ref", "-ChildScope", "-For"}));

  TreeBuilder j("t.vexl", "\"%{for s in l}${s}%{endfor}\"");
  // 27 is the offset of the brace that ends %{endfor}, one before the closing quote.
  auto join = j.Join(j.For({.ValVar = "s", .Coll = j.Ref("l"), .Val = j.Ref("s", 1)}, 0, 27));
  Recorder rec2;
  (void)vexlsyntax::Walk(*join, rec2);
  // With neither key nor condition there is a single ChildScope, the one around the value.
  EXPECT_EQ(rec2.events, (Strings{"+Join", "+For", "+Ref", "-Ref", "+ChildScope", "+Ref", "-Ref", "-ChildScope", "-For",
                                  "-Join"}));
}

}  // namespace
