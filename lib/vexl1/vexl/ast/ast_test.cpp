/*
 * Checks Filter, Children, Elem and Walk on small trees built by hand, with no parser involved.
 * The helpers key and item make the nodes, and keyTexts turns a list into one string for each
 * item, so that order and remaining keys are compared together. Sharing is checked by comparing
 * pointers, and the walk by the names its callback records.
 */
#include "lib/vexl1/vexl/ast/ast.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vexl1::ast {
namespace {

using token::Type;

// The text is raw token text: a String key carries its quotes, while Filter is asked for the bare
// value.
std::shared_ptr<ObjectKey> key(Type type, std::string text) {
  return std::make_shared<ObjectKey>(token::Token{type, {}, std::move(text)});
}

// The value, Assign and lead comment are all set, so a copy that lost one of them would fail the
// comparisons in the Filter test.
std::shared_ptr<ObjectItem> item(std::vector<std::shared_ptr<ObjectKey>> keys) {
  auto i = std::make_shared<ObjectItem>();
  i->Keys = std::move(keys);
  i->Assign = token::Pos{"", 9, 2, 3};
  auto obj = std::make_shared<ObjectType>();
  obj->List = std::make_shared<ObjectList>();
  i->Val = obj;
  i->LeadComment = std::make_shared<CommentGroup>(CommentGroup{{Comment{{"", 0, 1, 1}, "# c"}}});
  return i;
}

// An item without keys gives an empty string, so it still counts in the comparison.
std::vector<std::string> keyTexts(const ObjectList& l) {
  std::vector<std::string> out;
  for (const auto& i : l.Items) {
    std::string s;
    for (const auto& k : i->Keys) s += (s.empty() ? "" : " ") + k->Token.Text;
    out.push_back(s);
  }
  return out;
}

TEST(Filter, MatchesStripsAndShares) {
  ObjectList l;
  l.Add(item({key(Type::Ident, "a"), key(Type::String, "\"x\"")}));
  l.Add(item({key(Type::Ident, "A"), key(Type::String, "\"y\"")}));
  l.Add(item({key(Type::Ident, "b")}));
  l.Add(item({key(Type::String, "\"\xE2\x84\xAA\""), key(Type::Ident, "z")}));  // KELVIN SIGN
  l.Add(item({key(Type::String, "\"\\q\"")}));  // a key whose value fails matches nothing
  l.Add(item({}));

  auto got = l.Filter({"a"});
  EXPECT_THAT(keyTexts(*got), ::testing::ElementsAre("\"x\"", "\"y\""));
  EXPECT_EQ(got->Items[0]->Val, l.Items[0]->Val);
  EXPECT_EQ(got->Items[0]->LeadComment, l.Items[0]->LeadComment);
  EXPECT_EQ(got->Items[0]->Assign, l.Items[0]->Assign);
  EXPECT_NE(got->Items[0], l.Items[0]);  // a new item

  got = l.Filter({"a", "x"});
  ASSERT_EQ(got->Items.size(), 1u);
  EXPECT_TRUE(got->Items[0]->Keys.empty());
  EXPECT_EQ(got->Items[0]->Pos(), token::Pos{});

  // The Kelvin sign folds to k only under Unicode folding; a comparison that folds ASCII alone
  // would miss it.
  EXPECT_THAT(keyTexts(*l.Filter({"k"})), ::testing::ElementsAre("z"));
  EXPECT_TRUE(l.Filter({"a", "x", "y"})->Items.empty());  // every item has fewer keys
  EXPECT_EQ(l.Filter({})->Items.size(), l.Items.size());
  // The filtered list is left as it was.
  EXPECT_THAT(keyTexts(l), ::testing::ElementsAre("a \"x\"", "A \"y\"", "b", "\"\xE2\x84\xAA\" z", "\"\\q\"", ""));
}

// After a is stripped, the first item still has x and goes to Children, while the second has no
// key left and goes to Elem.
TEST(Filter, ChildrenAndElem) {
  ObjectList l;
  l.Add(item({key(Type::Ident, "a"), key(Type::Ident, "x")}));
  l.Add(item({key(Type::Ident, "a")}));
  auto got = l.Filter({"a"});
  ASSERT_EQ(got->Children()->Items.size(), 1u);
  ASSERT_EQ(got->Elem()->Items.size(), 1u);
  EXPECT_EQ(got->Children()->Items[0], got->Items[0]);
  EXPECT_EQ(got->Elem()->Items[0], got->Items[1]);
}

TEST(Walk, VisitsInOrderAndReplaces) {
  auto lit = std::make_shared<LiteralType>(token::Token{Type::Number, {}, "1"});
  auto list = std::make_shared<ListType>();
  list->Add(lit);
  auto i = std::make_shared<ObjectItem>();
  i->Keys.push_back(key(Type::Ident, "a"));
  i->Val = list;
  auto root = std::make_shared<ObjectList>();
  root->Add(i);

  std::vector<std::string> seen;
  auto two = std::make_shared<LiteralType>(token::Token{Type::Number, {}, "2"});
  NodePtr got = Walk(root, [&](const NodePtr& n) -> std::pair<NodePtr, bool> {
    if (n == nullptr) {
      seen.push_back("end");
      return {n, true};
    }
    if (dynamic_cast<ObjectList*>(n.get())) seen.push_back("list");
    if (dynamic_cast<ObjectItem*>(n.get())) seen.push_back("item");
    if (dynamic_cast<ObjectKey*>(n.get())) seen.push_back("key");
    if (dynamic_cast<ListType*>(n.get())) seen.push_back("elems");
    if (auto* l = dynamic_cast<LiteralType*>(n.get())) {
      seen.push_back("lit");
      // The replacement 2 is not visited, so "lit" is recorded once.
      if (l->Token.Text == "1") return {two, true};
    }
    return {n, true};
  });
  EXPECT_EQ(got, root);
  // The first end closes the key. The last four close the literal, the list value, the item and
  // the root, from the inside out.
  EXPECT_THAT(seen, ::testing::ElementsAre("list", "item", "key", "end", "elems", "lit", "end", "end", "end", "end"));
  EXPECT_EQ(list->List[0], two);

  // Stopping skips the children and the end call.
  seen.clear();
  Walk(root, [&](const NodePtr& n) -> std::pair<NodePtr, bool> {
    seen.push_back(n ? "node" : "end");
    return {n, false};
  });
  EXPECT_THAT(seen, ::testing::ElementsAre("node"));
}

}  // namespace
}  // namespace vexl1::ast
