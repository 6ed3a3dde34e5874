// Literals, variable references, relative traversals, index expressions and
// parentheses.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>

#include "lib/vexl/expression.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"
#include "platform/dynval/value.h"

namespace vexlsyntax {

// size bytes for a record of type T and what follows it, in the memory of
// the parse of nodes, given back only with the whole of it: for the records
// that the parse's nodes alone hold (and destroy).
template <class T>
void* inParseMemory(nodeMaker& nodes, size_t size = sizeof(T)) {
  return nodes.allocator<T>().arena()->allocateWithin(size, alignof(T));
}

// The value of one or more literals: the literals of a parse that share a
// text share one record in the parse's memory; a literal built by hand has
// one of its own on the heap; the few constants of the language (null,
// true, false, the unknown placeholder, the empty string) have one each for
// the program's run. A handle counts its holders as a shared pointer does,
// in half the room. A string or a number of a parse is kept as its text,
// and its value is made the first time a reader asks for it (most trees
// are only read for their shape and texts, and a value takes several
// times its text's room). The short text of a literal that shares it with
// none is kept in the handle itself, until a reader asks for its value:
// the handle then holds the value's record of its own.
class literalRef {
 public:
  // No value: the key of a step that has none.
  literalRef() noexcept : word_(0) {}
  // A record of its own for v on the heap.
  explicit literalRef(dynval::Value v);
  // A record for v in the memory of the parse of nodes.
  literalRef(dynval::Value v, nodeMaker& nodes);
  // The string text, kept in the memory of the parse of nodes, or in the
  // handle when it is short and alone (no other literal is to hold the
  // handle's value); its value is dynval::StringVal(text), made when first
  // asked for.
  static literalRef String(std::string_view text, bool alone, nodeMaker& nodes);
  // The number text, which must parse (dynval::Number::Parse), kept as
  // String keeps a string's.
  static literalRef Number(std::string_view text, bool alone, nodeMaker& nodes);
  literalRef(const literalRef& o) noexcept : word_(o.word_.load(std::memory_order_acquire)) { hold(); }
  // Plain loads and stores: a handle is copied or moved only by the thread
  // that holds it, and a locked exchange would cost the parse.
  literalRef(literalRef&& o) noexcept : word_(o.word_.load(std::memory_order_relaxed)) {
    o.word_.store(0, std::memory_order_relaxed);
  }
  literalRef& operator=(literalRef o) noexcept {
    uintptr_t mine = word_.load(std::memory_order_relaxed);
    word_.store(o.word_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    o.word_.store(mine, std::memory_order_relaxed);
    return *this;
  }
  ~literalRef() { drop(); }

  // The records of the constants.
  static literalRef Null();
  static literalRef Bool(bool b);
  static literalRef Dynamic();
  static literalRef EmptyString();

  // Only of a handle that has a value. Any thread may ask.
  const dynval::Value& value() const;
  explicit operator bool() const noexcept { return word_.load(std::memory_order_relaxed) != 0; }

 private:
  struct record;
  struct valueRecord;
  struct lazyRecord;
  explicit literalRef(record* r) noexcept : word_(reinterpret_cast<uintptr_t>(r)) { hold(); }
  static literalRef fromText(std::string_view text, bool number, bool alone, nodeMaker& nodes);
  // A record that is never freed (reachable from a static).
  static record* forProgram(dynval::Value v);
  // The low bit of a word that holds a text (a record's address is even).
  static constexpr uintptr_t kTextInHandle = 1;
  static bool textInHandle(uintptr_t word) noexcept { return (word & kTextInHandle) != 0; }
  // The record held, or null for none or a text held in the handle.
  record* held() const noexcept {
    uintptr_t word = word_.load(std::memory_order_acquire);
    return textInHandle(word) ? nullptr : reinterpret_cast<record*>(word);
  }
  void hold() const noexcept;
  void drop() noexcept;

  // The record's address (null for none and once moved from), or a text
  // in the handle: its low byte has the low bit set, whether the text is a
  // number and its size, and the text's bytes follow from the next byte
  // up. The first reader of a text in the handle puts the address of the
  // value's record in its place.
  mutable std::atomic<uintptr_t> word_;
};

// A constant.
class LiteralValueExpr final : public Expression {
 public:
  // Built by hand: the value in a record of its own.
  LiteralValueExpr(dynval::Value val, vexl::Range src) : val_(std::move(val)), SrcRange(std::move(src)) {}
  LiteralValueExpr(literalRef val, vexl::Range src) : val_(std::move(val)), SrcRange(std::move(src)) {}
  // A parse's records are held by its nodes alone: a literal is not copied.
  LiteralValueExpr(const LiteralValueExpr&) = delete;
  LiteralValueExpr& operator=(const LiteralValueExpr&) = delete;

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc&) const override {}
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // The keywords null, true and false as root names; none otherwise.
  std::optional<vexl::Traversal> AsTraversal() const override;

  const dynval::Value& Val() const { return val_.value(); }
  // The value's record, for the parser's steps that take it as a key.
  const literalRef& ValRef() const noexcept { return val_; }

 private:
  literalRef val_;

 public:
  srcRange SrcRange;
};

// A variable reference: a root step, then attribute and index steps. The
// steps are a chain of small records with their names, in the parse's
// memory (or the heap's for a reference built by hand); the traversal of
// the core interface is made from them when asked for.
class ScopeTraversalExpr final : public Expression, public selfReferring<ScopeTraversalExpr> {
 public:
  // Built by hand: the steps of t, a root step then attribute and index
  // steps only.
  ScopeTraversalExpr(const vexl::Traversal& t, vexl::Range src);
  // The parser's: the root name alone, in the memory of nodes.
  ScopeTraversalExpr(std::string_view root, const vexl::Range& rootRange, nodeMaker& nodes, vexl::Range src);
  ~ScopeTraversalExpr() override;
  ScopeTraversalExpr(const ScopeTraversalExpr&) = delete;
  ScopeTraversalExpr& operator=(const ScopeTraversalExpr&) = delete;

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  // The steps taken from the variable's value in ctx, without making the
  // traversal.
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override;
  void walkChildNodes(const WalkFunc&) const override {}
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  std::optional<vexl::Traversal> AsTraversal() const override { return Traversal(); }

  // The steps as a traversal, made anew.
  vexl::Traversal Traversal() const;
  // The number of steps, the root's included.
  size_t StepCount() const noexcept;
  std::string_view RootName() const noexcept;

  // The parser's, while the node is its own: one more step, an attribute
  // by name or (with a key) an index, in the memory of nodes.
  void appendStep(std::string_view name, const literalRef* key, const vexl::Range& range, nodeMaker& nodes);

 private:
  struct step;
  step* newStep(std::string_view name, const literalRef* key, const vexl::Range& range, nodeMaker* nodes);
  void link(step* s) noexcept;

  step* first_ = nullptr;  // the root
  step* last_ = nullptr;

 public:
  srcRange SrcRange;
};

// Attribute and index steps applied to the result of another expression.
class RelativeTraversalExpr final : public Expression,
                                    public chainLink,
                                    public selfReferring<RelativeTraversalExpr> {
 public:
  RelativeTraversalExpr(ExprPtr source, vexl::Traversal t, vexl::Range src)
      : Source(std::move(source)), Traversal(std::move(t)), SrcRange(std::move(src)) {}
  ~RelativeTraversalExpr() override { releaseChain(Source); }

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return SrcRange; }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Source); }
  unsigned Probes() const override { return vexl::ProbeTraversal; }
  // The source's traversal followed by these steps; none when the source
  // does not read as a traversal.
  std::optional<vexl::Traversal> AsTraversal() const override;

  exprChild Source;
  vexl::Traversal Traversal;
  srcRange SrcRange;

  const exprChild& chainHead() const override { return Source; }
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> source) const override;
};

// A collection indexed by a key expression.
class IndexExpr final : public Expression, public chainLink, public selfReferring<IndexExpr> {
 public:
  IndexExpr(ExprPtr collection, ExprPtr key, vexl::Range src, vexl::Range bracket)
      : Collection(std::move(collection)), Key(std::move(key)), SrcRange(std::move(src)), BracketRange(std::move(bracket)) {}
  ~IndexExpr() override { releaseChain(Collection); }

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return OpenRange(); }
  // The opening bracket.
  vexl::Range OpenRange() const { return firstByte(BracketRange); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return evalChain(*this, ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*Collection);
    fn(*Key);
  }

  exprChild Collection;
  exprChild Key;
  srcRange SrcRange;      // from the collection to the closing bracket
  srcRange BracketRange;  // from the opening to the closing bracket

  const exprChild& chainHead() const override { return Collection; }
  std::pair<dynval::Value, vexl::Diagnostics> applyLink(const std::shared_ptr<const vexl::EvalContext>& ctx,
                                                        std::pair<dynval::Value, vexl::Diagnostics> coll) const override;
};

// An expression in parentheses; only the range of the parentheses is its
// own. It is not read as a static traversal.
class ParenthesesExpr final : public Expression {
 public:
  ParenthesesExpr(ExprPtr expr, vexl::Range src) : Expression(std::move(expr)), SrcRange(std::move(src)) {}

  vexl::Range Range() const override { return SrcRange; }
  vexl::Range StartRange() const override { return Expression->StartRange(); }
  std::pair<dynval::Value, vexl::Diagnostics> Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const override {
    return Expression->Value(ctx);
  }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Expression); }

  exprChild Expression;
  srcRange SrcRange;  // parentheses included
};

}  // namespace vexlsyntax
