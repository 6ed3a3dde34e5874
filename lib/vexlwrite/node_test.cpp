/*
 * Exercises the node lists, node sets and tree parts by building them by hand, without parsing any
 * text. Most tests fill a list with one-token leaves and compare the text the list writes with the
 * expected order, so one short string such as "zabc" checks a whole chain of links. The set tests
 * add nodes that already lie in a list, because a set takes its order from that list. The last
 * tests put the pieces together as attributes, files and bodies, and check that a misplaced node
 * raises Misuse.
 */
#include "lib/vexlwrite/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/vexlwrite/dump.h"
#include "lib/vexlwrite/misuse.h"

namespace vexlwrite {
namespace {

using namespace vexlsyntax;

ContentPtr ident(const std::string& name) { return std::make_shared<identifier>(NewToken(TokenIdent, name)); }

// Follows the owning forward links. Edits are checked with this and namesBackwards together, since
// a change that mends only one direction of links still reads correctly in the other.
std::string names(const nodes& l) {
  std::string out;
  for (const node* n = l.first.get(); n; n = n->after.get()) out += n->BuildTokens({}).Bytes();
  return out;
}

// The list read backwards through the back links.
std::string namesBackwards(const nodes& l) {
  std::string out;
  for (const node* n = l.last; n; n = n->before) out += n->BuildTokens({}).Bytes();
  return out;
}

TEST(Nodes, AppendInsertDetach) {
  nodes l;
  auto a = l.Append(ident("a"));
  auto c = l.Append(ident("c"));
  auto b = l.Insert(c.get(), ident("b"));
  // Inserting before the head has to move the list's first pointer as well as the neighbours'
  // links.
  auto z = l.Insert(a.get(), ident("z"));
  EXPECT_EQ(names(l), "zabc");
  EXPECT_EQ(namesBackwards(l), "cbaz");
  EXPECT_EQ(b->list, &l);

  // The list owned z only through a forward link; the local pointer keeps the node alive so that
  // its cleared fields can be read afterwards.
  z->Detach();
  EXPECT_EQ(names(l), "abc");
  EXPECT_EQ(l.first, a);
  EXPECT_EQ(z->list, nullptr);
  EXPECT_EQ(z->before, nullptr);
  EXPECT_EQ(z->after, nullptr);
  z->Detach();  // in no list: nothing happens
  EXPECT_EQ(names(l), "abc");

  // Removing the tail must move last back to b. It is a plain pointer, so a stale one would not
  // keep the old node alive.
  c->Detach();
  EXPECT_EQ(l.last, b.get());
  b->Detach();
  a->Detach();
  EXPECT_EQ(l.first, nullptr);
  EXPECT_EQ(l.last, nullptr);

  l.InsertNode(nullptr, c);  // an empty list takes the node as its only one
  EXPECT_EQ(names(l), "c");
}

TEST(Nodes, ReplaceWithTakesThePlace) {
  nodes l;
  l.Append(ident("a"));
  auto b = l.Append(ident("b"));
  l.Append(ident("c"));
  auto x = b->ReplaceWith(ident("x"));
  EXPECT_EQ(names(l), "axc");
  EXPECT_EQ(namesBackwards(l), "cxa");
  EXPECT_EQ(b->list, nullptr);
  EXPECT_EQ(x->list, &l);
  // The replaced node is now the tail, then the head, where the list's own last and first must
  // follow the new node.
  auto y = l.last->ReplaceWith(ident("y"));
  EXPECT_EQ(l.last, y.get());
  auto w = l.first->ReplaceWith(ident("w"));
  EXPECT_EQ(l.first, w);
  EXPECT_EQ(names(l), "wxy");
}

TEST(Nodes, ReplaceOutsideAListIsMisuse) {
  auto n = std::make_shared<node>(ident("a"));
  try {
    n->ReplaceWith(ident("b"));
    ADD_FAILURE() << "no misuse raised";
  } catch (const Misuse& e) {
    EXPECT_STREQ(e.what(), "can't replace node that is not in a list");
  }
}

TEST(Nodes, UnstructuredTokensAndFind) {
  nodes l;
  // An empty token list makes no node at all, so the list stays empty.
  EXPECT_EQ(l.AppendUnstructuredTokens({}), nullptr);
  EXPECT_EQ(l.first, nullptr);
  auto n = l.AppendUnstructuredTokens({NewToken(TokenNewline, "\n")});
  ASSERT_NE(n, nullptr);
  EXPECT_NE(contentAs<Tokens>(n), nullptr);
  EXPECT_EQ(l.FindNodeWithContent(n->content.get()), n);
  EXPECT_EQ(l.FindNodeWithContent(ident("q").get()), nullptr);
}

// Each node owns the next one, so plain destruction would nest one call per node and could exhaust
// the stack at this length. Clearing has to unlink the nodes one by one.
TEST(Nodes, LongListsAreFreedWithoutRecursion) {
  auto l = std::make_unique<nodes>();
  for (int i = 0; i < 500000; ++i) l->Append(ident("a"));
  // Outlives the list, to show that a surviving node keeps no pointer to the destroyed list.
  auto kept = l->first;
  l.reset();
  EXPECT_EQ(kept->list, nullptr);
  EXPECT_EQ(kept->after, nullptr);
}

TEST(NodeSet, ListFollowsListOrder) {
  nodes l;
  nodeSet s;
  EXPECT_TRUE(s.List().empty());
  auto a = l.Append(ident("a"));
  auto b = l.Append(ident("b"));
  auto c = l.Append(ident("c"));
  // Added in the order c, a but listed as a, c: the order comes from the links, not from the adds.
  s.Add(c);
  s.Add(a);
  EXPECT_EQ(s.List(), (std::vector<NodePtr>{a, c}));
  EXPECT_TRUE(s.Has(a));
  EXPECT_FALSE(s.Has(b));
  EXPECT_EQ(s.FindNodeWithContent(c->content.get()), c);
  s.Remove(a);
  EXPECT_EQ(s.List(), (std::vector<NodePtr>{c}));
  // A member in no list is not returned.
  auto loose = std::make_shared<node>(ident("z"));
  s.Add(loose);
  EXPECT_EQ(s.List(), (std::vector<NodePtr>{c}));
  s.Clear();
  EXPECT_TRUE(s.List().empty());
}

// A set made ready for many members holds none until they are added, and
// is empty again once they are all removed.
TEST(NodeSet, ReservedForManyBehavesAsAnySet) {
  nodes l;
  nodeSet s;
  // More than the 16 members the short list holds, so the set takes its hash form while still
  // empty, and Empty must look inside it.
  s.reserve(40);
  EXPECT_TRUE(s.Empty());
  EXPECT_TRUE(s.List().empty());
  std::vector<NodePtr> members;
  for (int i = 0; i < 40; ++i) {
    members.push_back(l.Append(ident("m")));
    // addNew requires a node that is not yet a member, which holds here because each one was just
    // made.
    s.addNew(members.back());
  }
  auto outside = l.Append(ident("o"));
  EXPECT_FALSE(s.Empty());
  EXPECT_FALSE(s.Has(outside));
  EXPECT_EQ(s.List(), members);
  EXPECT_EQ(s.FindNodeWithContent(members[7]->content.get()), members[7]);
  for (const auto& m : members) s.Remove(m);
  EXPECT_TRUE(s.Empty());
  s.Add(outside);
  EXPECT_EQ(s.List(), (std::vector<NodePtr>{outside}));
}

// A large set keeps finding its members while it grows past the room it
// was made with and while others are removed from among them, whatever
// the order of the removals.
TEST(NodeSet, ManyMembersSurviveGrowthAndRemovals) {
  struct removal {
    const char* name;
    bool (*removed)(int i);
  };
  // With open addressing, a removal in the middle of a run of occupied places must not hide the
  // members behind it. The patterns leave different gaps: "runs of three" removes 0, 1, 2 and
  // keeps 3, 4 of every five.
  const removal cases[] = {
      {"every other", [](int i) { return i % 2 == 1; }},
      {"runs of three", [](int i) { return i % 5 < 3; }},
      {"the first half", [](int i) { return i < 150; }},
      {"all but one", [](int i) { return i != 123; }},
  };
  for (const auto& c : cases) {
    nodes l;
    nodeSet s;
    // Above 16, so the set starts in its hash form, and the 300 members then make it outgrow that
    // room.
    s.reserve(20);
    std::vector<NodePtr> members;
    for (int i = 0; i < 300; ++i) {
      members.push_back(l.Append(ident("m")));
      s.Add(members.back());
      s.Add(members.back());  // a second add changes nothing
    }
    std::vector<NodePtr> kept;
    for (int i = 0; i < 300; ++i) {
      if (c.removed(i)) {
        s.Remove(members[i]);
      } else {
        kept.push_back(members[i]);
      }
    }
    for (int i = 0; i < 300; ++i) EXPECT_EQ(s.Has(members[i]), !c.removed(i)) << c.name << " " << i;
    EXPECT_EQ(s.List(), kept) << c.name;
    for (const auto& m : kept) s.Remove(m);
    EXPECT_TRUE(s.Empty()) << c.name;
  }
}

TEST(Tree, BuildTokensIsDepthFirstInListOrder) {
  // The children list alone decides what is written and in which order; leadComments, name, expr
  // and lineComments only point at nodes in it. The pieces "# c\n", "a", " =", " 1", an empty
  // comment list and "\n" give the expected text, the spaces coming from the tokens' third
  // argument.
  auto attr = std::make_shared<Attribute>();
  attr->leadComments = attr->children.Append(std::make_shared<comments>(Tokens{NewToken(TokenComment, "# c\n")}));
  attr->name = attr->children.Append(ident("a"));
  attr->children.AppendUnstructuredTokens({NewToken(TokenEqual, "=", 1)});
  auto expr = std::make_shared<Expression>();
  expr->children.AppendUnstructuredTokens({NewToken(TokenNumberLit, "1", 1)});
  attr->expr = attr->children.Append(expr);
  attr->lineComments = attr->children.Append(std::make_shared<comments>());
  attr->children.AppendUnstructuredTokens({NewToken(TokenNewline, "\n")});
  EXPECT_EQ(attr->BuildTokens({}).Bytes(), "# c\na = 1\n");
}

TEST(Tree, EqualComparesContentsDeeply) {
  auto make = [](const std::string& name) {
    auto t = std::make_shared<TraverseName>();
    t->name = t->children.Append(ident(name));
    return std::make_shared<node>(t);
  };
  EXPECT_TRUE(make("a")->Equal(*make("a")));
  EXPECT_FALSE(make("a")->Equal(*make("b")));
  // Both sides write "a", but one is a TraverseName around the identifier and the other the bare
  // identifier, so the kind of content counts too.
  EXPECT_FALSE(make("a")->Equal(node(ident("a"))));
}

TEST(File, NewEmptyFileWritesNothing) {
  auto f = File::NewEmptyFile();
  ASSERT_NE(f->Body(), nullptr);
  EXPECT_EQ(f->children.first, f->body);
  EXPECT_EQ(f->children.last, f->body.get());
  EXPECT_TRUE(f->Body()->items.Empty());
  EXPECT_EQ(f->Bytes(), "");
  EXPECT_TRUE(f->srcBytes.empty());
}

TEST(Body, AppendItemNode) {
  Body b;
  auto n = std::make_shared<node>(std::make_shared<Attribute>());
  EXPECT_EQ(b.appendItemNode(n), n);
  EXPECT_TRUE(b.items.Has(n));
  EXPECT_EQ(b.children.last, n.get());
  try {
    // The first call linked n, so a second must be refused. The message shows empty tokens because
    // the attribute has no children, and list:true because n is already linked.
    b.appendItemNode(n);
    ADD_FAILURE() << "no misuse raised";
  } catch (const Misuse& e) {
    EXPECT_EQ(std::string(e.what()),
              "attempt to attach already-attached node &vexlwrite.node{content:(*vexlwrite.Attribute), tokens:\"\", "
              "list:true}");
  }
}

}  // namespace
}  // namespace vexlwrite
