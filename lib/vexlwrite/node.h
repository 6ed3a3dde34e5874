// The writer's node tree: doubly linked lists of nodes whose contents are
// tree parts (file, body, attribute, block, expression, traversal) or
// leaves holding tokens. Writing a part collects its tokens depth first.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/vexlwrite/parts_memory.h"
#include "lib/vexlwrite/tokens.h"

namespace dynval {
class Value;
}
namespace vexl {
class Traversal;
}

namespace vexlwrite {

class nodes;
using ContentPtr = std::shared_ptr<nodeContent>;
using NodePtr = std::shared_ptr<node>;

// One element of a child list. A node belongs to at most one list.
class node final {
 public:
  explicit node(ContentPtr c) : content(std::move(c)) {}
  node(const node&) = delete;
  node& operator=(const node&) = delete;

  void appendTokens(Tokens& to) const { content->appendTokens(to); }
  void appendRecords(TokenRecords& to) const { content->appendRecords(to); }
  Tokens BuildTokens(Tokens to) const { return content->BuildTokens(std::move(to)); }
  // Unlinks the node from its list; a node in no list is left alone.
  void Detach();
  // A new node holding c takes this node's place in its list; this node is
  // left unlinked. Aborts when this node is in no list.
  NodePtr ReplaceWith(ContentPtr c);
  // Deep equality of the two contents.
  bool Equal(const node& other) const;

  ContentPtr content;  // never null
  nodes* list = nullptr;
  node* before = nullptr;
  NodePtr after;

 private:
  friend class nodes;
};

// A doubly linked list of nodes; it owns its nodes through the forward
// links.
class nodes {
 public:
  nodes() = default;
  nodes(const nodes&) = delete;
  nodes& operator=(const nodes&) = delete;
  ~nodes() { Clear(); }

  void appendTokens(Tokens& to) const;
  void appendRecords(TokenRecords& to) const;
  Tokens BuildTokens(Tokens to) const {
    appendTokens(to);
    return to;
  }
  // Empties the list; the former nodes are unlinked.
  void Clear();
  NodePtr Append(ContentPtr c);
  void AppendNode(const NodePtr& n) { AppendNode(NodePtr(n)); }
  void AppendNode(NodePtr&& n) {
    node* added = n.get();
    added->list = this;
    added->before = last;
    added->after.reset();
    if (last) {
      last->after = std::move(n);
    } else {
      first = std::move(n);
    }
    last = added;
  }
  NodePtr Insert(node* pos, ContentPtr c);
  // Links n before pos (which must be in this list); with no pos the list
  // must be empty.
  void InsertNode(node* pos, const NodePtr& n);
  // None for an empty token list.
  NodePtr AppendUnstructuredTokens(const Tokens& tokens);
  NodePtr FindNodeWithContent(const nodeContent* c) const;

  NodePtr first;
  node* last = nullptr;
};

// A set of nodes by identity, meant to lie in one list. Most sets hold a
// few nodes (the steps of a reference, the labels of a block): those are
// kept in a short list in list room, larger ones in a hash set.
class nodeSet {
 public:
  bool Has(const NodePtr& n) const { return has(n.get()); }
  void Add(const NodePtr& n);
  // Add for a node that cannot be in the set yet (one just made), without
  // looking for it among the few.
  void addNew(const NodePtr& n) {
    if (many_ == nullptr && few_.size() < kFew) {
      few_.push_back(n);
    } else {
      Add(n);
    }
  }
  void Remove(const NodePtr& n);
  void Clear() {
    few_.clear();
    many_.reset();
  }
  bool Empty() const { return few_.empty() && (many_ == nullptr || manyEmpty()); }
  // Room for n members without growing, for a set filled at once: a set of
  // more than a few is made a hash set of that size at once.
  void reserve(size_t n);
  // The members in the order of the list of one of them.
  std::vector<NodePtr> List() const;
  NodePtr FindNodeWithContent(const nodeContent* c) const;

 private:
  static constexpr size_t kFew = 16;
  bool has(const node* n) const;

  // The members of a large set in a list, found by their address through
  // a table of their places (open addressing, at most half full): adding
  // one reads only the list and the table, not other members, which lie
  // far apart in memory. Defined with the
  // set's functions, which alone use it.
  class manyNodes;
  struct dropMany {
    void operator()(manyNodes* m) const noexcept;
  };
  bool manyEmpty() const;
  std::vector<NodePtr, listRoomAllocator<NodePtr>> few_;  // while there is no many_
  std::unique_ptr<manyNodes, dropMany> many_;             // once the set outgrew few_
};

// Leaves.
class leafNode : public nodeContent {
 public:
  void walkChildNodes(const std::function<void(node&)>&) override {}
};

class comments final : public leafNode {
 public:
  explicit comments(Tokens t = {}) : tokens(std::move(t)) {}
  void appendTokens(Tokens& to) const override;
  void appendRecords(TokenRecords& to) const override { tokens.appendRecords(to); }
  Tokens tokens;
};

class identifier final : public leafNode {
 public:
  explicit identifier(TokenPtr t) : token(std::move(t)) {}
  void appendTokens(Tokens& to) const override { to.push_back(token); }
  void appendRecords(TokenRecords& to) const override { to.push_back(token.get()); }
  TokenPtr token;
};

class number final : public leafNode {
 public:
  explicit number(TokenPtr t) : token(std::move(t)) {}
  void appendTokens(Tokens& to) const override { to.push_back(token); }
  void appendRecords(TokenRecords& to) const override { to.push_back(token.get()); }
  TokenPtr token;
};

class quoted final : public leafNode {
 public:
  explicit quoted(Tokens t = {}) : tokens(std::move(t)) {}
  void appendTokens(Tokens& to) const override;
  void appendRecords(TokenRecords& to) const override { tokens.appendRecords(to); }
  Tokens tokens;
};

// Tree parts: they own a child list and write their children's tokens.
class inTree : public nodeContent {
 public:
  void appendTokens(Tokens& to) const override { children.appendTokens(to); }
  void appendRecords(TokenRecords& to) const override { children.appendRecords(to); }
  void walkChildNodes(const std::function<void(node&)>& fn) override;

  node* parent = nullptr;  // declared; nothing sets it
  nodes children;
};

class Body;
class Block;
class Attribute;
class Expression;
class Traversal;

class File final : public inTree {
 public:
  // A file holding only a new, empty body; writing it gives no bytes.
  static std::shared_ptr<File> NewEmptyFile();
  std::shared_ptr<vexlwrite::Body> Body() const;
  // Lays the file's tokens out canonically and writes them.
  WriteResult WriteTo(io::Writer& w) const;
  std::string Bytes() const;

  // The text the file was read from (empty for a new file), which source
  // holds: the tokens read from it view the same text.
  std::string_view srcBytes;
  std::shared_ptr<const std::string> source;
  NodePtr body;
};

class Body final : public inTree {
 public:
  // Links n (which must be in no list) at the end and adds it to items.
  NodePtr appendItemNode(const NodePtr& n);

  // The editing interface.
  std::map<std::string, std::shared_ptr<Attribute>> Attributes() const;
  std::vector<std::shared_ptr<Block>> Blocks() const;
  std::shared_ptr<Attribute> GetAttribute(std::string_view name) const;
  std::shared_ptr<Block> FirstMatchingBlock(std::string_view typeName, const std::vector<std::string>& labels) const;
  std::shared_ptr<Attribute> SetAttributeRaw(std::string_view name, const Tokens& tokens);
  std::shared_ptr<Attribute> SetAttributeValue(std::string_view name, const dynval::Value& value);
  std::shared_ptr<Attribute> SetAttributeTraversal(std::string_view name, const vexl::Traversal& traversal);
  bool RenameAttribute(std::string_view oldName, std::string_view newName);
  std::shared_ptr<Attribute> RemoveAttribute(std::string_view name);
  bool RemoveBlock(const std::shared_ptr<Block>& block);
  std::shared_ptr<Block> AppendBlock(std::shared_ptr<Block> block);
  std::shared_ptr<Block> AppendNewBlock(std::string_view typeName, const std::vector<std::string>& labels);
  void AppendNewline();
  void AppendUnstructuredTokens(const Tokens& tokens);
  void Clear();

  nodeSet items;
};

class Attribute final : public inTree {
 public:
  std::shared_ptr<Expression> Expr() const;
  void setName(std::string_view name);

  NodePtr leadComments;
  NodePtr name;
  NodePtr expr;
  NodePtr lineComments;
};

class blockLabels final : public inTree {
 public:
  static std::shared_ptr<blockLabels> newBlockLabels(const std::vector<std::string>& labels);
  // Replaces every label by the given ones, each written as a quoted string.
  void Replace(const std::vector<std::string>& labels);
  // The labels' texts; labels that do not read back are left out.
  std::vector<std::string> Current() const;

  nodeSet items;
};

class Block final : public inTree {
 public:
  std::shared_ptr<vexlwrite::Body> Body() const;
  std::string Type() const;
  void SetType(std::string_view typeName);
  std::vector<std::string> Labels() const;
  void SetLabels(const std::vector<std::string>& labels);

  NodePtr leadComments;
  NodePtr typeName;
  NodePtr labels;
  NodePtr open;
  NodePtr body;
  NodePtr close;
};

class Expression final : public inTree {
 public:
  // New expressions: a copy of the token list (sharing its records), a
  // value's literal, an absolute reference.
  static std::shared_ptr<Expression> NewExpressionRaw(const Tokens& tokens);
  static std::shared_ptr<Expression> NewExpressionLiteral(const dynval::Value& value);
  static std::shared_ptr<Expression> NewExpressionAbsTraversal(const vexl::Traversal& traversal);
  std::vector<std::shared_ptr<Traversal>> Variables() const;
  void RenameVariablePrefix(const std::vector<std::string>& search, const std::vector<std::string>& replacement);

  nodeSet absTraversals;
};

class Traversal final : public inTree {
 public:
  nodeSet steps;
};

class TraverseName final : public inTree {
 public:
  NodePtr name;
};

class TraverseIndex final : public inTree {
 public:
  NodePtr key;
};

// The content of n as kind T, or null.
template <typename T>
std::shared_ptr<T> contentAs(const NodePtr& n) {
  return n ? std::dynamic_pointer_cast<T>(n->content) : nullptr;
}

}  // namespace vexlwrite
