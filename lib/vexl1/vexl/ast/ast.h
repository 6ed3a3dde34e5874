// The syntax tree of the version-1 configuration syntax, shared by its
// native and its JSON form. A source is a list of object items; an item has
// keys and a value, which is a literal, a list or a nested object.
//
// Nodes are records shared by reference: the parsers make them and hand the
// whole tree to the caller. Only the seven kinds below are nodes. Readers
// find items through Filter, then Children (items that still have keys)
// and Elem (items without keys).
//
// Example:
//   auto root = std::static_pointer_cast<ast::ObjectList>(file->Node);
//   for (const auto& item : root->Filter({"resource"})->Children()->Items) {
//     ... item->Keys holds the labels, item->Val the block ...
//   }
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl1/vexl/token/token.h"

namespace vexl1::ast {

struct File;
struct ObjectList;
struct ObjectItem;
struct ObjectKey;
struct LiteralType;
struct ListType;
struct ObjectType;

// The seven kinds, for telling a node's kind without a dynamic_cast.
enum class NodeKind { File, ObjectList, ObjectItem, ObjectKey, LiteralType, ListType, ObjectType };

class Node {
 public:
  virtual ~Node() = default;
  virtual token::Pos Pos() const = 0;
  NodeKind kind() const { return kind_; }

 private:
  // Only the seven kinds are nodes.
  explicit Node(NodeKind kind) : kind_(kind) {}
  const NodeKind kind_;
  friend struct File;
  friend struct ObjectList;
  friend struct ObjectItem;
  friend struct ObjectKey;
  friend struct LiteralType;
  friend struct ListType;
  friend struct ObjectType;
};

using NodePtr = std::shared_ptr<Node>;

// n as a T (File, ObjectList, ...), or null when it is another kind or null.
template <class T>
T* as(Node* n) {
  return n != nullptr && n->kind() == T::kKind ? static_cast<T*>(n) : nullptr;
}
template <class T>
const T* as(const Node* n) {
  return n != nullptr && n->kind() == T::kKind ? static_cast<const T*>(n) : nullptr;
}

// One comment: a line comment after # or //, or a block comment, its
// markers included in Text.
struct Comment {
  token::Pos Start;
  std::string Text;
  token::Pos Pos() const { return Start; }
};

// Comments on consecutive lines. List is never empty.
struct CommentGroup {
  std::vector<Comment> List;
  token::Pos Pos() const { return List.empty() ? token::Pos{} : List.front().Start; }
};

using CommentGroupPtr = std::shared_ptr<CommentGroup>;  // null: no comment

struct File final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::File;
  File() : ast::Node(kKind) {}
  ast::NodePtr Node;  // the root, always an ObjectList
  // Every comment group of the source, attached or not, in source order;
  // empty for the JSON form.
  std::vector<CommentGroupPtr> Comments;
  token::Pos Pos() const override;
};

struct ObjectList final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::ObjectList;
  ObjectList() : ast::Node(kKind) {}
  std::vector<std::shared_ptr<ObjectItem>> Items;

  // The first item's position; the zero position without items.
  token::Pos Pos() const override;
  void Add(std::shared_ptr<ObjectItem> item) { Items.push_back(std::move(item)); }
  // The items whose first keys match the given keys, exactly or under
  // Unicode simple case folding, as new items without those keys that share
  // the value, Assign and comments. A key whose value fails matches
  // nothing. This list and its items are not changed.
  std::shared_ptr<ObjectList> Filter(std::span<const std::string_view> keys) const;
  std::shared_ptr<ObjectList> Filter(std::initializer_list<std::string_view> keys) const {
    return Filter(std::span<const std::string_view>(keys.begin(), keys.size()));
  }
  // The items with at least one key, and those with none; both share the
  // item records and keep their order.
  std::shared_ptr<ObjectList> Children() const;
  std::shared_ptr<ObjectList> Elem() const;
};

struct ObjectItem final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::ObjectItem;
  ObjectItem() : ast::Node(kKind) {}
  std::vector<std::shared_ptr<ObjectKey>> Keys;
  // The "=" of the native form or the ":" of the JSON form; the zero
  // position when the native value followed the keys directly.
  token::Pos Assign;
  ast::NodePtr Val;  // a LiteralType, ListType or ObjectType
  CommentGroupPtr LeadComment;
  CommentGroupPtr LineComment;

  // The first key's position; the zero position without keys.
  token::Pos Pos() const override;
};

struct ObjectKey final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::ObjectKey;
  token::Token Token;  // Ident or String
  explicit ObjectKey(token::Token t) : ast::Node(kKind), Token(std::move(t)) {}
  token::Pos Pos() const override { return Token.Pos; }
};

struct LiteralType final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::LiteralType;
  token::Token Token;  // Number, Float, Bool, String or Heredoc
  CommentGroupPtr LeadComment;
  CommentGroupPtr LineComment;
  explicit LiteralType(token::Token t) : ast::Node(kKind), Token(std::move(t)) {}
  token::Pos Pos() const override { return Token.Pos; }
};

struct ListType final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::ListType;
  ListType() : ast::Node(kKind) {}
  token::Pos Lbrack;
  token::Pos Rbrack;
  std::vector<ast::NodePtr> List;  // literals, lists and objects

  token::Pos Pos() const override { return Lbrack; }
  void Add(ast::NodePtr node) { List.push_back(std::move(node)); }
};

struct ObjectType final : ast::Node {
  static constexpr NodeKind kKind = NodeKind::ObjectType;
  ObjectType() : ast::Node(kKind) {}
  token::Pos Lbrace;
  token::Pos Rbrace;
  std::shared_ptr<ObjectList> List;  // never null in a parsed tree

  token::Pos Pos() const override { return Lbrace; }
};

// Called by Walk with each node, and with null after a node's children:
// gives the node to put in its place and whether to walk on into it.
using WalkFunc = std::function<std::pair<NodePtr, bool>(const NodePtr&)>;

// Calls fn with node; unless fn says stop, walks the children of node (not
// of its replacement) in order, putting each child's replacement in its
// place, then calls fn with null. Gives the replacement of node. A
// replacement must be of its place's kind: an ObjectItem for an item, an
// ObjectKey for a key, an ObjectList for an object's list.
NodePtr Walk(const NodePtr& node, const WalkFunc& fn);

// A text form of a tree for reviewers and tests: one node a line, indented
// by depth, with positions, token texts and comments.
std::string Dump(const Node& node);

}  // namespace vexl1::ast
