#include "lib/vexl/traversal.h"

#include <gtest/gtest.h>

#include <cstring>

#include "lib/vexl/eval_context.h"
#include "lib/vexl/name_hint.h"

namespace {

using dynval::Value;
using vexl::EvalContext;
using vexl::Range;
using vexl::Traversal;

// Offsets count from 0 and columns from 1, so rng(0, 3) runs from column 1 to column 4, the end
// being exclusive.
Range rng(int from, int to) { return Range{"t.vexl", {1, from + 1, from}, {1, to + 1, to}}; }

vexl::TraverserPtr root(const char* name, int at = 0) {
  return std::make_shared<vexl::TraverseRoot>(name, rng(at, at + static_cast<int>(std::strlen(name))));
}
vexl::TraverserPtr attr(const char* name, int at) {
  // One byte more than the name, for the dot: attr("b", 1) covers bytes 1 to 3.
  return std::make_shared<vexl::TraverseAttr>(name, rng(at, at + 1 + static_cast<int>(std::strlen(name))));
}
// Three bytes fit a one-digit key in brackets, such as [0].
vexl::TraverserPtr index(Value key, int at) { return std::make_shared<vexl::TraverseIndex>(key, rng(at, at + 3)); }

std::shared_ptr<EvalContext> ctxWith(std::map<std::string, Value> vars) {
  auto ctx = std::make_shared<EvalContext>();
  ctx->Variables = std::move(vars);
  return ctx;
}

// Tells contexts with no variable map anywhere in the chain from those whose maps lack the name.
// An empty map belongs to the second group.
TEST(Traversal, RootNotFound) {
  Traversal foo{root("foo")};
  auto onlyFunctions = std::make_shared<EvalContext>();
  onlyFunctions->Functions.emplace();
  auto childOfFunctions = onlyFunctions->NewChild();

  struct Case {
    const char* name;
    std::shared_ptr<const EvalContext> ctx;
    std::string summary;
    std::string detail;
  };
  const Case cases[] = {
      {"no context", nullptr, "Variables not allowed", "Variables may not be used here."},
      {"only functions", onlyFunctions, "Variables not allowed", "Variables may not be used here."},
      {"child of a context without variables", childOfFunctions, "Variables not allowed",
       "Variables may not be used here."},
      {"close name", ctxWith({{"fob", dynval::True()}}), "Unknown variable",
       "There is no variable named \"foo\". Did you mean \"fob\"?"},
      {"distant name", ctxWith({{"bar", dynval::True()}}), "Unknown variable", "There is no variable named \"foo\"."},
      {"empty map", ctxWith({}), "Unknown variable", "There is no variable named \"foo\"."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [v, diags] = foo.TraverseAbs(c.ctx);
    EXPECT_TRUE(v.RawEquals(dynval::DynamicVal()));
    ASSERT_EQ(diags.size(), 1u);
    EXPECT_EQ(diags[0]->Severity, vexl::DiagError);
    EXPECT_EQ(diags[0]->Summary, c.summary);
    EXPECT_EQ(diags[0]->Detail, c.detail);
    EXPECT_EQ(diags[0]->Subject, rng(0, 3)) << "the root step";
    EXPECT_FALSE(diags[0]->Context);
  }
}

// Both fob and fox differ from foo by one letter. Names are gathered from the child before the
// parent, so fox heads the list and becomes the hint.
TEST(Traversal, HintsComeFromEveryScopeInnermostFirst) {
  auto parent = ctxWith({{"fob", dynval::True()}});
  auto child = parent->NewChild();
  child->Variables = std::map<std::string, Value>{{"fox", dynval::True()}};
  auto [v, diags] = Traversal{root("foo")}.TraverseAbs(child);
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Detail, "There is no variable named \"foo\". Did you mean \"fox\"?");

  auto grandchild = child->NewChild();  // no map of its own: skipped
  // The lookup passes over the grandchild, then the child, whose map lacks fob, and finds it in
  // the parent.
  auto [v2, diags2] = Traversal{root("fob")}.TraverseAbs(grandchild);
  EXPECT_TRUE(diags2.empty());
  EXPECT_TRUE(v2.RawEquals(dynval::True()));
}

TEST(Traversal, ChildShadowsParent) {
  auto parent = ctxWith({{"a", dynval::StringVal("outer")}, {"b", dynval::StringVal("parent only")}});
  auto child = parent->NewChild();
  EXPECT_EQ(child->Parent(), parent);
  EXPECT_FALSE(child->Variables);
  EXPECT_FALSE(child->Functions);
  // The child's map hides the parent's a without replacing the whole scope: b is missing here, so
  // its lookup goes on to the parent.
  child->Variables = std::map<std::string, Value>{{"a", dynval::StringVal("inner")}};
  EXPECT_EQ(Traversal{root("a")}.TraverseAbs(child).first.AsString(), "inner");
  EXPECT_EQ(Traversal{root("b")}.TraverseAbs(child).first.AsString(), "parent only");
  EXPECT_EQ(Traversal{root("a")}.TraverseAbs(parent).first.AsString(), "outer");
}

TEST(Traversal, StepsAfterTheRoot) {
  Value obj = dynval::ObjectVal({{"b", *dynval::ListVal({dynval::StringVal("x"), dynval::StringVal("y")})}});
  auto ctx = ctxWith({{"a", obj}});
  // Follows a.b[1]: b is the list of x and y, and index 1 picks y.
  auto [v, diags] = Traversal{root("a"), attr("b", 1), index(dynval::NumberIntVal(1), 3)}.TraverseAbs(ctx);
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(v.AsString(), "y");

  // A failing attribute step ends the traversal: the index after it is
  // never applied (it would fail too).
  auto [v2, diags2] = Traversal{root("a"), attr("c", 1), index(dynval::NumberIntVal(9), 3)}.TraverseAbs(ctx);
  EXPECT_TRUE(v2.RawEquals(dynval::DynamicVal()));
  ASSERT_EQ(diags2.size(), 1u);
  EXPECT_EQ(diags2[0]->Summary, "Unsupported attribute");
  // The report points at the failing attribute step, bytes 1 to 3, not at the whole reference.
  EXPECT_EQ(diags2[0]->Subject, rng(1, 3));
}

TEST(Traversal, RelativeAndSplit) {
  Value v = dynval::StringVal("v");
  auto [same, none] = Traversal{}.TraverseRel(v);
  EXPECT_TRUE(same.RawEquals(v));
  EXPECT_TRUE(none.empty());
  EXPECT_TRUE(Traversal{}.IsRelative());
  EXPECT_TRUE((Traversal{attr("a", 0)}.IsRelative()));
  EXPECT_FALSE(Traversal{root("a")}.IsRelative());

  Traversal t{root("a"), attr("b", 1), index(dynval::NumberIntVal(0), 3)};
  auto split = t.SimpleSplit();
  EXPECT_EQ(split.Abs.size(), 1u);
  EXPECT_EQ(split.Rel.size(), 2u);
  EXPECT_EQ(split.Rel[0], t[1]) << "the split shares the steps";
  EXPECT_EQ(split.RootName(), "a");
  // Equality here compares the step pointers, so it holds only because splitting and joining both
  // reuse the same step objects.
  EXPECT_EQ(split.Join(), t);

  // The context lacks a, so the lookup fails before either relative step runs.
  auto [unknown, diags] = split.Traverse(ctxWith({{"x", dynval::True()}}));
  ASSERT_EQ(diags.size(), 1u) << "the relative part is not applied";
  EXPECT_EQ(diags[0]->Summary, "Unknown variable");
  EXPECT_TRUE(unknown.RawEquals(dynval::DynamicVal()));

  Value obj = dynval::ObjectVal({{"b", dynval::TupleVal({dynval::True()})}});
  auto [found, ok] = split.Traverse(ctxWith({{"a", obj}}));
  EXPECT_TRUE(ok.empty());
  EXPECT_TRUE(found.RawEquals(dynval::True()));
}

TEST(Traversal, SourceRange) {
  EXPECT_EQ(Traversal{}.SourceRange(), Range{});
  EXPECT_EQ(Traversal{root("abc", 4)}.SourceRange(), rng(4, 7));
  // The steps cover bytes 0 to 1, 1 to 3 and 3 to 6, so the whole runs from 0 to 6.
  EXPECT_EQ((Traversal{root("a"), attr("b", 1), index(dynval::NumberIntVal(0), 3)}.SourceRange()), rng(0, 6));
}

// Each misuse aborts, so each runs in a death test's child process and is matched by its message,
// which leaves the test itself running.
TEST(TraversalDeathTest, ProgrammingErrorsStop) {
  Traversal abs{root("a")};
  Traversal rel{attr("b", 1)};
  EXPECT_DEATH((void)rel.TraverseAbs(nullptr), "can't use TraverseAbs on a relative traversal");
  EXPECT_DEATH((void)abs.TraverseRel(dynval::True()), "can't use TraverseRel on an absolute traversal");
  EXPECT_DEATH((void)rel.SimpleSplit(), "can't use SimpleSplit on a relative traversal");
  EXPECT_DEATH((void)rel.RootName(), "can't use RootName on a relative traversal");
  EXPECT_DEATH((void)vexl::TraversalJoin(rel, rel), "first argument to TraversalJoin must be absolute");
  EXPECT_DEATH((void)vexl::TraversalJoin(abs, abs), "second argument to TraversalJoin must be relative");
  // Called directly on the step, since TraverseAbs skips its root step and TraverseRel refuses a
  // traversal that begins with one.
  EXPECT_DEATH((void)abs[0]->TraversalStep(dynval::True()), "Cannot traverse an absolute traversal");
  vexl::TraverseSplat splat(std::make_shared<Traversal>(), rng(0, 3));
  EXPECT_DEATH((void)splat.TraversalStep(dynval::True()), "TraverseSplat not yet implemented");
  // A local object has no shared_ptr owner, and NewChild stops when asked for a child of it.
  EvalContext unshared;
  EXPECT_DEATH((void)unshared.NewChild(), "NewChild on an evaluation context that is not shared");
}

// The cases place the limit between distances 2 and 3, and the first candidate within it wins even
// when a later one is as close, as with fo before fob. The accented name is 2 changes from ete by
// code point but would be 4 by byte, past the limit.
TEST(NameSuggestion, FirstCloseCandidateInListOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> candidates;
    std::string want;
  };
  const Case cases[] = {
      {"nmae", {"name"}, "name"},
      {"foo", {"bar", "fob", "fo"}, "fob"},
      {"foo", {"fo", "fob"}, "fo"},
      {"foo", {"bar"}, ""},
      {"abc", {"xyz", "abcdef"}, ""},  // distance 3 is too far
      {"Name", {"name"}, "name"},      // case counts: distance 1
      {"ab", {""}, ""},                // an empty candidate is no hint
      {"x", {}, ""},
      {"\xC3\xA9t\xC3\xA9", {"ete"}, "ete"},  // counted in code points, not bytes
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vexl::NameSuggestion(c.name, c.candidates), c.want) << c.name;
  }
}

}  // namespace
