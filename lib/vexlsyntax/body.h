// Native bodies, arguments and blocks: the structure the parser builds for
// a file and for the inside of every block, and how it decodes against a
// schema.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "lib/vexl/body.h"
#include "lib/vexlsyntax/arena.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

class Body;

// A name or a label of a node: its bytes, with their count before them in
// one record. The parser keeps the record in the memory of its parse,
// where the argument names and block types of one text share one; a node
// built by hand owns a record of its own on the heap and frees it. Not copied: a node of a
// parse does not outlive its arena by a copy of its texts.
class textRef {
 public:
  // The count of a text's bytes; the bytes follow it.
  struct record {
    explicit record(std::string_view text);
    // The room of a record of text.
    static size_t bytesFor(std::string_view text);
    std::string_view view() const noexcept { return {reinterpret_cast<const char*>(this + 1), size}; }

    uint32_t size;
  };
  // The empty text.
  textRef() noexcept = default;
  // A copy of text on the heap, owned.
  explicit textRef(std::string_view text);
  // The record of a parse, which the holder does not own.
  explicit textRef(const record* inParse) noexcept : at_(reinterpret_cast<uintptr_t>(inParse)) {}
  // A record of text in the memory of the parse of nodes.
  static const record* InParse(std::string_view text, nodeMaker& nodes);
  textRef(textRef&& o) noexcept : at_(std::exchange(o.at_, 0)) {}
  textRef& operator=(textRef&& o) noexcept {
    std::swap(at_, o.at_);
    return *this;
  }
  textRef(const textRef&) = delete;
  textRef& operator=(const textRef&) = delete;
  ~textRef() {
    // A record of a parse goes with the parse's memory.
    if ((at_ & kOwned) != 0) release();
  }

  std::string_view view() const noexcept { return at_ == 0 ? std::string_view() : held()->view(); }

 private:
  static constexpr uintptr_t kOwned = 1;
  void release() noexcept;
  const record* held() const noexcept { return reinterpret_cast<const record*>(at_ & ~kOwned); }
  uintptr_t at_ = 0;  // the record, with kOwned when it is the holder's; 0 for the empty text
};

// One argument definition. The whole definition starts where the name
// does, in the name's file; its end and its "=" are held as offsets from
// there.
class Attribute final : public Node {
 public:
  // Built by hand: the name is copied into a record of the argument's own;
  // srcEnd is where the whole definition ends, equals the range of its "=".
  Attribute(std::string_view name, ExprPtr expr, const vexl::Range& nameRange, vexl::Pos srcEnd,
            const vexl::Range& equals)
      : Attribute(textRef(name), std::move(expr), nameRange, srcEnd, equals) {}
  // The parser's: the name as it holds it.
  Attribute(textRef name, ExprPtr expr, const vexl::Range& nameRange, vexl::Pos srcEnd, const vexl::Range& equals)
      : Expr(std::move(expr)), NameRange(nameRange), name_(std::move(name)), tail_(nameRange.Start, srcEnd, equals) {}

  vexl::Range Range() const override { return SrcRange(); }
  void walkChildNodes(const WalkFunc& fn) const override { fn(*Expr); }
  std::string_view Name() const noexcept { return name_.view(); }
  // The whole definition.
  vexl::Range SrcRange() const;
  vexl::Range EqualsRange() const;

  exprChild Expr;
  srcRange NameRange;

 private:
  textRef name_;
  // The three positions after the name's start, in 16 bytes as offsets
  // from it, or whole on the heap when they do not fit.
  class positions {
   public:
    positions(const vexl::Pos& from, const vexl::Pos& srcEnd, const vexl::Range& equals);
    positions(const positions& other);
    positions& operator=(const positions&) = delete;
    ~positions();
    vexl::Pos srcEnd(const vexl::Pos& from) const;
    vexl::Pos equalsStart(const vexl::Pos& from) const;
    vexl::Pos equalsEnd(const vexl::Pos& from) const;

   private:
    struct whole {
      vexl::Pos srcEnd, equalsStart, equalsEnd;
    };
    bool outOfLine() const { return (w0_ & 1) != 0; }
    const whole* held() const { return reinterpret_cast<const whole*>(w1_); }
    uint64_t w0_ = 0;
    uint64_t w1_ = 0;
  };
  positions tail_;
};

// A forward iterator over a list of E that reads each element as part of
// it: a value made from it (which -> reads through a proxy) or a reference
// into it.
template <class E, class R, R (*part)(const E&)>
class partIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = std::remove_cvref_t<R>;
  using difference_type = std::ptrdiff_t;
  using reference = R;
  struct pointer {
    R got;
    const value_type* operator->() const { return &got; }
  };
  partIterator() = default;
  explicit partIterator(const E* at) : at_(at) {}
  R operator*() const { return part(*at_); }
  pointer operator->() const { return pointer{**this}; }
  partIterator& operator++() {
    ++at_;
    return *this;
  }
  partIterator operator++(int) {
    partIterator was = *this;
    ++at_;
    return was;
  }
  friend bool operator==(const partIterator&, const partIterator&) = default;

 private:
  const E* at_ = nullptr;
};

// Every argument definition of a body, in name order, no name twice: a
// list the parser takes from the memory of the parse, read as a map from
// the names to the definitions.
class Attributes final : public Node {
 public:
  using list = nodeList<childPtr<const Attribute>>;
  // One definition as the map shows it: its name and itself.
  struct entry {
    std::string_view first;
    const childPtr<const Attribute>& second;
  };
  static entry entryOf(const childPtr<const Attribute>& a) { return entry{a->Name(), a}; }
  using const_iterator = partIterator<childPtr<const Attribute>, entry, &Attributes::entryOf>;
  using iterator = const_iterator;

  Attributes() = default;
  // sorted: in name order, no name twice.
  explicit Attributes(list sorted) : list_(std::move(sorted)) {}
  // The definitions of a body built by hand, in any order; of two with one
  // name the later stays.
  static std::shared_ptr<const Attributes> Of(std::vector<std::shared_ptr<const Attribute>> attrs);

  const_iterator begin() const { return const_iterator(list_.data()); }
  const_iterator end() const { return const_iterator(list_.data() + list_.size()); }
  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const_iterator find(std::string_view name) const;
  size_t count(std::string_view name) const { return find(name) == end() ? 0 : 1; }
  // The definition of name, which must be there.
  const childPtr<const Attribute>& at(std::string_view name) const;

  // The range of the first argument; a range of "<unknown>" when there is none.
  vexl::Range Range() const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& a : list_) fn(*a);
  }

 private:
  list list_;
};

// One label of a block: its text (the quoted string's content, or the
// bare name) and its range (a quoted one's with its quotes).
struct blockLabel {
  textRef text;
  srcRange range;
};

// The labels of a block in order, read as one part of each: their texts,
// or their ranges.
template <class T, T (*part)(const blockLabel&)>
class labelParts {
 public:
  using iterator = partIterator<blockLabel, T, part>;

  explicit labelParts(const nodeList<blockLabel>& labels) : labels_(labels) {}
  iterator begin() const { return iterator(labels_.begin()); }
  iterator end() const { return iterator(labels_.end()); }
  size_t size() const { return labels_.size(); }
  bool empty() const { return labels_.empty(); }
  T operator[](size_t i) const { return part(labels_[i]); }
  T back() const { return part(labels_.back()); }

 private:
  const nodeList<blockLabel>& labels_;
};

inline std::string_view labelText(const blockLabel& l) { return l.text.view(); }
inline const srcRange& labelRange(const blockLabel& l) { return l.range; }

// One block.
class Block final : public Node {
 public:
  using labelList = nodeList<blockLabel>;
  // Built by hand: the type and labels are copied into records of the
  // block's own; labelRanges is parallel to labels.
  Block(std::string_view type, const std::vector<std::string>& labels, std::shared_ptr<const vexlsyntax::Body> body,
        vexl::Range typeRange, std::vector<srcRange> labelRanges, vexl::Range openBrace, vexl::Range closeBrace);
  // The parser's: the type and labels as it holds them.
  Block(textRef type, labelList labels, std::shared_ptr<const vexlsyntax::Body> body, vexl::Range typeRange,
        vexl::Range openBrace, vexl::Range closeBrace)
      : Body(std::move(body)),
        TypeRange(std::move(typeRange)),
        OpenBraceRange(std::move(openBrace)),
        CloseBraceRange(std::move(closeBrace)),
        type_(std::move(type)),
        labels_(std::move(labels)) {}

  // From the type name to the closing brace.
  vexl::Range Range() const override;
  // From the type name to the end of the last label (of the type name
  // without labels).
  vexl::Range DefRange() const;
  void walkChildNodes(const WalkFunc& fn) const override;

  std::string_view Type() const noexcept { return type_.view(); }
  labelParts<std::string_view, labelText> Labels() const { return labelParts<std::string_view, labelText>(labels_); }
  // Parallel to Labels.
  labelParts<const srcRange&, labelRange> LabelRanges() const {
    return labelParts<const srcRange&, labelRange>(labels_);
  }

  childPtr<const vexlsyntax::Body> Body;
  srcRange TypeRange;
  srcRange OpenBraceRange;
  srcRange CloseBraceRange;

 private:
  textRef type_;
  labelList labels_;
};

// Every nested block of a body, in source order.
class Blocks final : public Node, public std::vector<childPtr<const Block>> {
 public:
  using std::vector<childPtr<const Block>>::vector;
  Blocks(const Blocks&) = default;
  Blocks(Blocks&&) = default;
  Blocks& operator=(const Blocks&) = default;
  Blocks& operator=(Blocks&&) = default;
  // Frees the blocks in order, each while the memory of the next is being
  // fetched.
  ~Blocks() override;
  // Asks the caches for the nodes of the block after the one at i, for a
  // walk that is about to read them (none after the last). The parser makes
  // a block's nodes one after the other and the block itself last, so they
  // lie between the two blocks in memory; kilobytes at a time, they are
  // fetched into the second-level cache (asked into the first, they arrive
  // no sooner than without the hints). When blocks lie elsewhere this only
  // costs the hints.
  void fetchNodesOfNext(size_t i) const;
  // The range of the first block; a range of "<unknown>" when there is none.
  vexl::Range Range() const override;
  void walkChildNodes(const WalkFunc& fn) const override {
    for (const auto& b : *this) fn(*b);
  }
};

// The contents of a file or of one block. A body is never changed: a
// partial decoding hands back a new body that shares the definitions and
// hides what was consumed.
class Body final : public vexl::Body,
                   public Node,
                   public vexl::BlocksAtPosFinder,
                   public vexl::OutermostBlockAtPosFinder,
                   public vexl::InnermostBlockAtPosFinder,
                   public vexl::OutermostExprAtPosFinder,
                   public vexl::AttributeAtPosFinder {
 public:
  Body(std::shared_ptr<const vexlsyntax::Attributes> attrs, std::shared_ptr<const vexlsyntax::Blocks> blocks,
       vexl::Range src, vexl::Range end)
      : Attributes(std::move(attrs)), Blocks(std::move(blocks)), SrcRange(std::move(src)), EndRange(std::move(end)) {}

  vexl::ContentResult Content(const vexl::BodySchema& schema) const override;
  vexl::AttributesResult JustAttributes() const override;
  // A zero-length range at the start of the body.
  vexl::Range MissingItemRange() const override;
  vexl::PartialContentResult PartialContent(const vexl::BodySchema& schema) const override;

  vexl::Range Range() const override { return SrcRange; }
  void walkChildNodes(const WalkFunc& fn) const override {
    fn(*Attributes);
    fn(*Blocks);
  }

  // Every block holding the position, nested one in the other, outermost
  // first.
  std::vector<std::shared_ptr<const vexl::Block>> BlocksAtPos(const vexl::Pos& pos) const override;
  std::shared_ptr<const vexl::Block> OutermostBlockAtPos(const vexl::Pos& pos) const override;
  std::shared_ptr<const vexl::Block> InnermostBlockAtPos(const vexl::Pos& pos) const override;
  // The expression of the argument holding the position, when it holds the
  // position too.
  vexl::ExpressionPtr OutermostExprAtPos(const vexl::Pos& pos) const override;
  // The argument holding the position, in the innermost block holding it.
  std::shared_ptr<const vexl::Attribute> AttributeAtPos(const vexl::Pos& pos) const override;

  childPtr<const vexlsyntax::Attributes> Attributes;
  childPtr<const vexlsyntax::Blocks> Blocks;
  srcRange SrcRange;
  srcRange EndRange;  // zero-length, where the body ends

 private:
  std::vector<const Block*> blockWalk(int64_t offset) const;
  const Attribute* attributeAt(int64_t offset) const;

  // What earlier partial decodings consumed; held apart, as only the
  // bodies those decodings hand back have any.
  struct hiddenNames {
    std::set<std::string, std::less<>> attrs;
    std::set<std::string, std::less<>> blockTypes;
  };
  bool attrHidden(std::string_view name) const { return hidden_ != nullptr && hidden_->attrs.count(name) != 0; }
  bool blockHidden(std::string_view type) const { return hidden_ != nullptr && hidden_->blockTypes.count(type) != 0; }

  std::unique_ptr<const hiddenNames> hidden_;  // null when nothing is hidden
};

// The core records of a native argument and block; null for null.
std::shared_ptr<const vexl::Attribute> AsVEXLAttribute(const Attribute* a);
std::shared_ptr<const vexl::Block> AsVEXLBlock(const Block* b);

// The navigation object of a file the native parser read.
class Navigation final : public vexl::Navigation, public vexl::ContextStringer, public vexl::ContextDefRanger {
 public:
  explicit Navigation(std::shared_ptr<const Body> root) : root_(std::move(root)) {}
  // The type and quoted labels of the top-level block holding the offset;
  // empty when none does.
  std::string ContextString(int64_t offset) const override;
  // The header range of that block; the zero range when none.
  vexl::Range ContextDefRange(int64_t offset) const override;

 private:
  const Block* topBlockAt(int64_t offset) const;
  std::shared_ptr<const Body> root_;
};

}  // namespace vexlsyntax
