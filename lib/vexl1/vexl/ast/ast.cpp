/*
 * Searches, rewrites and prints syntax trees. Filter strips matched leading keys into new items;
 * Children and Elem then split such a list by whether keys are left. These three leave their list
 * as it is, but their results share nodes with it, so a later change inside a shared value shows
 * in both. Walk changes the tree in place with what its callback returns, and ends the process
 * when an item, a key or an object's list is replaced by another kind. Dump only reads.
 */
#include "lib/vexl1/vexl/ast/ast.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

#include "platform/text/format.h"
#include "platform/unicode/fold.h"

namespace vexl1::ast {

namespace {

[[noreturn]] void fatal(const char* msg) {
  std::fprintf(stderr, "%s\n", msg);
  std::abort();
}

// Whether a key's value is the given key, exactly or under case folding.
bool keyMatches(const ObjectKey& key, std::string_view want) {
  // The comparison is on the token's value, not its raw text, so the key "x" written with quotes
  // matches a plain x. A value that is not a string matches nothing.
  auto v = key.Token.Value();
  if (!v.ok()) return false;
  const auto* s = std::get_if<std::string>(&*v);
  return s != nullptr && (*s == want || unicode::EqualFold(*s, want));
}

// The kind is checked before the cast because static_pointer_cast checks nothing. A null
// replacement also fails the check and ends the process with the message in what.
template <class T>
std::shared_ptr<T> replaced(NodePtr n, const char* what) {
  if (as<T>(n.get()) == nullptr) fatal(what);
  return std::static_pointer_cast<T>(std::move(n));
}

}  // namespace

token::Pos File::Pos() const { return Node ? Node->Pos() : token::Pos{}; }

token::Pos ObjectList::Pos() const { return Items.empty() ? token::Pos{} : Items.front()->Pos(); }

token::Pos ObjectItem::Pos() const { return Keys.empty() ? token::Pos{} : Keys.front()->Pos(); }

std::shared_ptr<ObjectList> ObjectList::Filter(std::span<const std::string_view> keys) const {
  auto out = std::make_shared<ObjectList>();
  for (const auto& item : Items) {
    // This also keeps the index into Keys below in range. With no keys asked for, each item passes
    // and is copied whole.
    if (item->Keys.size() < keys.size()) continue;
    bool match = true;
    for (size_t i = 0; match && i < keys.size(); ++i) match = keyMatches(*item->Keys[i], keys[i]);
    if (!match) continue;
    auto copy = std::make_shared<ObjectItem>();
    // Only the keys after the matched ones are kept: for the item a "x", filtering by a leaves
    // "x", and filtering by a and x leaves none, which Elem then picks up.
    copy->Keys.assign(item->Keys.begin() + static_cast<std::ptrdiff_t>(keys.size()), item->Keys.end());
    copy->Assign = item->Assign;
    copy->Val = item->Val;
    copy->LeadComment = item->LeadComment;
    copy->LineComment = item->LineComment;
    out->Add(std::move(copy));
  }
  return out;
}

std::shared_ptr<ObjectList> ObjectList::Children() const {
  auto out = std::make_shared<ObjectList>();
  for (const auto& item : Items) {
    if (!item->Keys.empty()) out->Add(item);
  }
  return out;
}

std::shared_ptr<ObjectList> ObjectList::Elem() const {
  auto out = std::make_shared<ObjectList>();
  for (const auto& item : Items) {
    if (item->Keys.empty()) out->Add(item);
  }
  return out;
}

NodePtr Walk(const NodePtr& node, const WalkFunc& fn) {
  // The children walked below are those of node, even when fn gave something else to put in its
  // place, so a replacement is not itself visited.
  auto [rewritten, goOn] = fn(node);
  if (!goOn) return rewritten;
  if (auto* f = as<File>(node.get())) {
    f->Node = Walk(f->Node, fn);
  } else if (auto* l = as<ObjectList>(node.get())) {
    for (auto& item : l->Items) {
      item = replaced<ObjectItem>(Walk(item, fn), "Walk: an object item was replaced by another kind of node");
    }
  } else if (auto* i = as<ObjectItem>(node.get())) {
    for (auto& key : i->Keys) {
      key = replaced<ObjectKey>(Walk(key, fn), "Walk: an object key was replaced by another kind of node");
    }
    // Without the test, fn would get null for a missing value and could not tell it from the call
    // that ends a node.
    if (i->Val) i->Val = Walk(i->Val, fn);
  } else if (auto* lt = as<ListType>(node.get())) {
    for (auto& elem : lt->List) elem = Walk(elem, fn);
  } else if (auto* o = as<ObjectType>(node.get())) {
    o->List = replaced<ObjectList>(Walk(o->List, fn), "Walk: an object's list was replaced by another kind of node");
  }
  // The result of this call is ignored. A node without children gets it too, so each node walked
  // into has one matching end.
  fn(nullptr);
  return rewritten;
}

namespace {

// A null group prints nothing. Comments stand two spaces deeper than pad, level with the node's
// children.
void dumpComments(std::string& out, const std::string& pad, const char* what, const CommentGroupPtr& g) {
  if (g == nullptr) return;
  for (const auto& c : g->List) out += text::Sprintf("%s  %s %s %q\n", pad, what, c.Start.String(), c.Text);
}

void dump(std::string& out, const Node* n, int depth) {
  const std::string pad(static_cast<size_t>(depth) * 2, ' ');
  if (n == nullptr) {
    out += pad + "<none>\n";
  } else if (const auto* f = as<File>(n)) {
    out += pad + "File\n";
    dump(out, f->Node.get(), depth + 1);
    for (const auto& g : f->Comments) {
      out += text::Sprintf("%s  CommentGroup %s\n", pad, g->Pos().String());
      dumpComments(out, pad + "  ", "Comment", g);
    }
  } else if (const auto* l = as<ObjectList>(n)) {
    out += text::Sprintf("%sObjectList %s\n", pad, l->Pos().String());
    for (const auto& item : l->Items) dump(out, item.get(), depth + 1);
  } else if (const auto* i = as<ObjectItem>(n)) {
    out += text::Sprintf("%sObjectItem %s assign %s\n", pad, i->Pos().String(), i->Assign.String());
    dumpComments(out, pad, "lead", i->LeadComment);
    dumpComments(out, pad, "line", i->LineComment);
    for (const auto& key : i->Keys) dump(out, key.get(), depth + 1);
    dump(out, i->Val.get(), depth + 1);
  } else if (const auto* k = as<ObjectKey>(n)) {
    out += text::Sprintf("%sObjectKey %s %s %q\n", pad, k->Token.Pos.String(), token::String(k->Token.Type),
                         k->Token.Text);
  } else if (const auto* lit = as<LiteralType>(n)) {
    out += text::Sprintf("%sLiteralType %s %s %q\n", pad, lit->Token.Pos.String(), token::String(lit->Token.Type),
                         lit->Token.Text);
    dumpComments(out, pad, "lead", lit->LeadComment);
    dumpComments(out, pad, "line", lit->LineComment);
  } else if (const auto* lt = as<ListType>(n)) {
    out += text::Sprintf("%sListType %s %s\n", pad, lt->Lbrack.String(), lt->Rbrack.String());
    for (const auto& e : lt->List) dump(out, e.get(), depth + 1);
  } else if (const auto* o = as<ObjectType>(n)) {
    out += text::Sprintf("%sObjectType %s %s\n", pad, o->Lbrace.String(), o->Rbrace.String());
    dump(out, o->List.get(), depth + 1);
  }
}

}  // namespace

std::string Dump(const Node& node) {
  std::string out;
  dump(out, &node, 0);
  return out;
}

}  // namespace vexl1::ast
