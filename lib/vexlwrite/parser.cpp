#include "lib/vexlwrite/parser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <compare>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <typeinfo>

#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parse_tokens.h"
#include "lib/vexlsyntax/scanner.h"
#include "lib/vexlwrite/parts_memory.h"
#include "platform/dynval/type.h"

namespace vexlwrite {

namespace {

using vexlsyntax::TokenType;

[[noreturn]] void internalError(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::abort();
}

const std::string_view bom = "\xEF\xBB\xBF";

// One writer token per native token; SpacesBefore is the number of bytes the
// scanner skipped before the token. A leading byte-order mark is not counted.
// The records of one list are made in one block, with the source text their
// bytes view (a copy of it, or the caller's own for records that do not
// outlive it): each pointer shares the block, which goes with the last of
// them.
class recordMaker {
  struct block {
    std::string src;
    std::vector<Token> records;
  };

 public:
  // With copy, the block holds a copy of src for the records to view;
  // without, they view src itself.
  recordMaker(std::string_view src, bool copy)
      : block_(std::make_shared<block>()), prevEnd_(src.starts_with(bom) ? static_cast<int>(bom.size()) : 0) {
    if (copy) block_->src = std::string(src);
    src_ = copy ? block_->src.data() : src.data();
  }

  void reserve(size_t n) { block_->records.reserve(n); }
  void add(const vexlsyntax::Token& t) {
    // The bytes are a view of the source text the block holds.
    Token& r = block_->records.emplace_back();
    r.Type = t.Type;
    // A token's bytes are the source's from its start offset on (the native
    // parse scans a copy of its own).
    const int start = t.Range.Start.Byte;
    r.Bytes = tokenBytes::borrowed({src_ + start, t.Bytes.size()});
    r.SpacesBefore = start - prevEnd_;
    prevEnd_ = t.Range.End.Byte;
  }
  // The records added so far; they stay in place once the last is added.
  Token* records() const { return block_->records.data(); }
  size_t size() const { return block_->records.size(); }
  // The text the records view, for a maker that copied it; shared with them.
  std::shared_ptr<const std::string> source() const { return {block_, &block_->src}; }
  // A shared pointer to one of the records.
  TokenPtr share(Token* t) const { return TokenPtr(block_, t); }
  // Hands out a shared pointer to each record of a stretch in turn, so that
  // a list of them is made in place.
  class sharing {
   public:
    // Random access, so that a list measures the stretch without stepping
    // through it.
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TokenPtr;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TokenPtr;
    sharing(const recordMaker& m, Token* at) : maker_(&m), at_(at) {}
    TokenPtr operator*() const { return maker_->share(at_); }
    TokenPtr operator[](difference_type i) const { return maker_->share(at_ + i); }
    sharing& operator++() {
      ++at_;
      return *this;
    }
    sharing operator++(int) {
      sharing old = *this;
      ++at_;
      return old;
    }
    sharing& operator--() {
      --at_;
      return *this;
    }
    sharing operator--(int) {
      sharing old = *this;
      --at_;
      return old;
    }
    sharing& operator+=(difference_type d) {
      at_ += d;
      return *this;
    }
    sharing& operator-=(difference_type d) {
      at_ -= d;
      return *this;
    }
    friend sharing operator+(sharing s, difference_type d) { return s += d; }
    friend sharing operator+(difference_type d, sharing s) { return s += d; }
    friend sharing operator-(sharing s, difference_type d) { return s -= d; }
    friend difference_type operator-(const sharing& a, const sharing& b) { return a.at_ - b.at_; }
    friend bool operator==(const sharing& a, const sharing& b) { return a.at_ == b.at_; }
    friend auto operator<=>(const sharing& a, const sharing& b) { return a.at_ <=> b.at_; }

   private:
    const recordMaker* maker_;
    Token* at_;
  };
  // The n records from first on as a list.
  Tokens share(Token* first, size_t n) const { return Tokens(sharing(*this, first), sharing(*this, first + n)); }
  // The records themselves, for a maker that shared none of them.
  std::vector<Token> take() { return std::move(block_->records); }

 private:
  std::shared_ptr<block> block_;
  const char* src_;  // the text the records view: the scanned one or the block's copy of it
  int prevEnd_;
};

// The scan goes a window of native tokens at a time, each made a record at
// once: the native tokens, which are larger than the records, are never
// all held together.
recordMaker scannedRecords(std::string_view src, bool copy) {
  recordMaker records(src, copy);
  // About one token per three bytes, as the scanner expects.
  records.reserve(src.size() / 3 + 16);
  vexlsyntax::tokenScanner scan(src, "", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
  std::array<vexlsyntax::Token, 256> window;
  while (size_t k = scan.Next(window.data(), window.size())) {
    for (size_t i = 0; i < k; ++i) records.add(window[i]);
  }
  return records;
}

// What cutting the tokens into tree parts reads of each one, kept beside
// the records at a quarter of their size so that the cuts stay in cache.
struct tokenMark {
  int start = 0;  // the byte offset of its first byte
  TokenType type = vexlsyntax::TokenNil;
  bool endsLine = false;     // a comment that ends with its newline
  bool literalName = false;  // a name that is a literal keyword: true, false, null
};

// Whether a name is one of the literal keywords true, false and null. Its
// bytes are compared as words of four, which needs no call as comparing
// strings of a length not known before does.
constexpr uint32_t wordOf(const char (&s)[5]) {
  return std::bit_cast<uint32_t>(std::array<char, 4>{s[0], s[1], s[2], s[3]});
}

bool isLiteralName(std::string_view b) {
  if (b.size() != 4 && b.size() != 5) return false;
  uint32_t w;
  std::memcpy(&w, b.data(), sizeof w);
  if (b.size() == 4) return w == wordOf("true") || w == wordOf("null");
  return w == wordOf("fals") && b[4] == 'e';
}

// The tokens of a whole-file parse, as the scan makes them: their writer
// records and their marks.
class tokensOfParse final : public vexlsyntax::tokenSink {
 public:
  explicit tokensOfParse(std::string_view src) : records(src, true) {
    // About one token per three bytes, as the scanner expects.
    marks.reserve(src.size() / 3 + 16);
    records.reserve(src.size() / 3 + 16);
  }
  void Take(const vexlsyntax::Token& t) override {
    const std::string_view b = t.Bytes;
    marks.push_back({t.Range.Start.Byte, t.Type, t.Type == vexlsyntax::TokenComment && !b.empty() && b.back() == '\n',
                     t.Type == vexlsyntax::TokenIdent && isLiteralName(b)});
    records.add(t);
  }

  std::vector<tokenMark> marks;
  recordMaker records;
};

// The byte offsets of a source range: all that cutting by it needs (a
// range's file name is a shared name that a copy would count).
struct span {
  int start = 0;
  int end = 0;
};

inline span spanOf(const vexl::Range& r) { return {r.Start.Byte, r.End.Byte}; }

// A stretch of the tokens: their marks and records.
struct three;
struct blockItem;

struct inputTokens {
  const tokenMark* marks = nullptr;
  Token* rec = nullptr;
  size_t n = 0;

  size_t Len() const { return n; }
  inputTokens Slice(size_t i, size_t j) const { return {marks + i, rec + i, j - i}; }

  // The first token from i on that starts at or after byte b (n when
  // none). The tokens' starts never decrease, so after a few near ones
  // (the usual distance) the search doubles its steps and then halves the
  // last one, instead of reading every token of a long stretch (a block's
  // end is looked for across all of its tokens).
  size_t firstAtOrAfter(size_t i, int b) const {
    constexpr size_t kNear = 8;
    for (const size_t near = std::min(n, i + kNear); i < near; ++i) {
      if (marks[i].start >= b) return i;
    }
    size_t hi = i;  // the tokens before i start before b
    for (size_t step = kNear; hi < n && marks[hi].start < b; step *= 2) {
      i = hi + 1;
      hi = std::min(n, i + step);
    }
    return static_cast<size_t>(
        std::partition_point(marks + i, marks + hi, [b](const tokenMark& m) { return m.start < b; }) - marks);
  }

  std::pair<size_t, size_t> partitionTokens(span r) const {
    const size_t start = firstAtOrAfter(0, r.start);
    return {start, firstAtOrAfter(start, r.end)};
  }

  size_t partitionLeadCommentTokens() const {
    size_t i = n;
    while (i > 0 && marks[i - 1].type == vexlsyntax::TokenComment) --i;
    return i;
  }

  std::pair<size_t, size_t> partitionLineEndTokens() const {
    for (size_t i = 0; i < n; ++i) {
      const tokenMark& t = marks[i];
      if (t.type == vexlsyntax::TokenComment) {
        if (t.endsLine) return {i + 1, i + 1};
        continue;
      }
      if (t.type == vexlsyntax::TokenNewline) return {i, i + 1};
      if (t.type == vexlsyntax::TokenEOF) return {i, i};
      internalError("malformed line trailers: expected only comments and newlines");
    }
    return {n, n};
  }

  three Partition(span r) const;
  three PartitionIncludingComments(span r) const;
  blockItem PartitionBlockItem(span r) const;
  // The first token of type t; aborts when there is none.
  three PartitionType(TokenType t) const;
  bool PartitionTypeOk(TokenType t, three& out) const;
  three PartitionTypeSingle(TokenType t) const;
};

struct three {
  inputTokens before, within, after;
};

struct blockItem {
  inputTokens before, leadComments, within, lineComments, newline, after;
};

three inputTokens::Partition(span r) const {
  auto [s, e] = partitionTokens(r);
  return {Slice(0, s), Slice(s, e), Slice(e, n)};
}

three inputTokens::PartitionIncludingComments(span r) const {
  auto [s, e] = partitionTokens(r);
  s = Slice(0, s).partitionLeadCommentTokens();
  e += Slice(e, n).partitionLineEndTokens().second;
  return {Slice(0, s), Slice(s, e), Slice(e, n)};
}

blockItem inputTokens::PartitionBlockItem(span r) const {
  auto [before0, within, after0] = Partition(r);
  size_t lc = before0.partitionLeadCommentTokens();
  auto [c, nl] = after0.partitionLineEndTokens();
  return {before0.Slice(0, lc), before0.Slice(lc, before0.n), within,
          after0.Slice(0, c),   after0.Slice(c, nl),          after0.Slice(nl, after0.n)};
}

three inputTokens::PartitionType(TokenType t) const {
  for (size_t i = 0; i < n; ++i) {
    if (marks[i].type == t) return {Slice(0, i), Slice(i, i + 1), Slice(i + 1, n)};
  }
  internalError("didn't find any token of type " + vexlsyntax::String(t));
}

bool inputTokens::PartitionTypeOk(TokenType t, three& out) const {
  for (size_t i = 0; i < n; ++i) {
    if (marks[i].type == t) {
      out = {Slice(0, i), Slice(i, i + 1), Slice(i + 1, n)};
      return true;
    }
  }
  out = {};
  return false;
}

three inputTokens::PartitionTypeSingle(TokenType t) const {
  auto p = PartitionType(t);
  if (p.within.n != 1) internalError("PartitionType found more than one token");
  return p;
}

// One item of a native body with the byte offsets it covers: an attribute
// or a block (the other one null).
struct nativeItem {
  span at;
  const vexlsyntax::Attribute* attr;
  const vexlsyntax::Block* block;
};

// Makes the parts of one writer tree from pieces of memory instead of one
// heap allocation each (later edits make their parts on the heap as usual),
// and shares the parse's token records into them. Each node is made before
// its content and the content before its children, so that the parts lie
// in memory in the order in which the walks over the tree (writing,
// freeing) reach them.
struct builder {
  explicit builder(const recordMaker& r) : records(r) {}

  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    return makePart<T>(std::forward<Args>(args)...);
  }
  // A new node holding a new T made from args; out is set to the T, which
  // the node owns. The parse makes two parts for every node of the tree:
  // the making of both and of the shared pointers is put in one body
  // instead of a call for each step.
  template <class T, class... Args>
  [[gnu::flatten]] NodePtr node(T*& out, Args&&... args) {
    NodePtr n = make<vexlwrite::node>(ContentPtr());
    std::shared_ptr<T> made = make<T>(std::forward<Args>(args)...);
    out = made.get();
    n->content = std::move(made);
    return n;
  }
  template <class T, class... Args>
  NodePtr leaf(Args&&... args) {
    T* made = nullptr;
    return node(made, std::forward<Args>(args)...);
  }
  // Appends n to list and returns it.
  NodePtr append(nodes& list, NodePtr n) {
    list.AppendNode(n);
    return n;
  }
  // The stretch's records as a list.
  Tokens list(const inputTokens& toks) const { return records.share(toks.rec, toks.n); }
  // The stretch's records as an unstructured part, made in place.
  NodePtr tokensOf(const inputTokens& toks) {
    return leaf<Tokens>(recordMaker::sharing(records, toks.rec), recordMaker::sharing(records, toks.rec + toks.n));
  }
  // The stretch's records as a leaf of kind T (comments or quoted), its
  // list made once the leaf is.
  template <class T>
  NodePtr listLeaf(const inputTokens& toks) {
    T* made = nullptr;
    NodePtr n = node(made);
    if (toks.n != 0) made->tokens = list(toks);
    return n;
  }
  TokenPtr one(const inputTokens& toks) const { return records.share(toks.rec); }

  const recordMaker& records;
  partsMaker parts;  // what make cuts from while the builder lives
  // The items of the bodies being cut, innermost last.
  std::vector<nativeItem> items;
};

// The stretch as one unstructured node (none when it is empty), made and
// linked in one body: it is the most common node of a tree.
[[gnu::flatten]] inline void appendUnstructured(builder& tb, inTree& tree, const inputTokens& toks) {
  if (toks.n != 0) tree.children.AppendNode(tb.tokensOf(toks));
}

// Links n (just made) at the end of the children of tree and adds it to set.
inline void appendMember(inTree& tree, nodeSet& set, NodePtr n) {
  set.addNew(n);
  tree.children.AppendNode(std::move(n));
}

struct partResult {
  inputTokens before;
  NodePtr node;
  inputTokens after;
};

// The step as kind T, or null. The kinds of steps are final, so comparing
// the exact type is enough (and cheaper than a cast that searches bases).
template <class T>
inline const T* stepAs(const vexl::Traverser& step) {
  return typeid(step) == typeid(T) ? static_cast<const T*>(&step) : nullptr;
}

// The name of a root or attribute step, or null.
const std::string* stepName(const vexl::Traverser& step) {
  if (auto* root = stepAs<vexl::TraverseRoot>(step)) return &root->Name;
  if (auto* attr = stepAs<vexl::TraverseAttr>(step)) return &attr->Name;
  return nullptr;
}

// The source range a step was read from.
const vexl::Range& stepRange(const vexl::Traverser& step) {
  if (auto* root = stepAs<vexl::TraverseRoot>(step)) return root->SrcRange;
  if (auto* attr = stepAs<vexl::TraverseAttr>(step)) return attr->SrcRange;
  if (auto* idx = stepAs<vexl::TraverseIndex>(step)) return idx->SrcRange;
  return dynamic_cast<const vexl::TraverseSplat&>(step).SrcRange;
}

partResult parseTraversalStep(builder& tb, const vexl::Traverser& step, inputTokens toks) {
  auto [before, within, after] = toks.Partition(spanOf(stepRange(step)));
  if (stepName(step)) {
    TraverseName* name = nullptr;
    NodePtr n = tb.node(name);
    auto [pre, nameTok, post] = within.PartitionTypeSingle(vexlsyntax::TokenIdent);
    appendUnstructured(tb, *name, pre);
    name->name = tb.append(name->children, tb.leaf<identifier>(tb.one(nameTok)));
    appendUnstructured(tb, *name, post);
    return {before, std::move(n), after};
  }
  if (auto* idx = stepAs<vexl::TraverseIndex>(step)) {
    TraverseIndex* index = nullptr;
    NodePtr n = tb.node(index);
    three dot;
    if (within.PartitionTypeOk(vexlsyntax::TokenDot, dot)) {
      appendUnstructured(tb, *index, dot.before);
      appendUnstructured(tb, *index, dot.within);
      auto [pre, num, post] = dot.after.PartitionTypeSingle(vexlsyntax::TokenNumberLit);
      appendUnstructured(tb, *index, pre);
      index->key = tb.append(index->children, tb.leaf<number>(tb.one(num)));
      appendUnstructured(tb, *index, post);
    } else {
      auto [pre, open, rest] = within.PartitionType(vexlsyntax::TokenOBrack);
      appendUnstructured(tb, *index, pre);
      appendUnstructured(tb, *index, open);
      auto [keyToks, close, post] = rest.PartitionType(vexlsyntax::TokenCBrack);
      const auto& keyType = idx->Key.type();
      if (keyType == dynval::StringType()) {
        index->key = tb.append(index->children, tb.listLeaf<quoted>(keyToks));
      } else if (keyType == dynval::NumberType()) {
        auto [sign, num, tail] = keyToks.PartitionTypeSingle(vexlsyntax::TokenNumberLit);
        appendUnstructured(tb, *index, sign);
        index->key = tb.append(index->children, tb.leaf<number>(tb.one(num)));
        appendUnstructured(tb, *index, tail);
      } else {
        appendUnstructured(tb, *index, keyToks);
      }
      appendUnstructured(tb, *index, close);
      appendUnstructured(tb, *index, post);
    }
    return {before, std::move(n), after};
  }
  internalError("unsupported traversal step type " + std::string(typeid(step).name()));
}

// Kept apart from the attributes whose making takes it in (below): few
// expressions refer to variables.
[[gnu::noinline]] partResult parseTraversal(builder& tb, const vexl::Traversal& trav, inputTokens toks) {
  // From the start of the first step to the end of the last.
  span at;
  if (!trav.empty()) at = {stepRange(*trav.front()).Start.Byte, stepRange(*trav.back()).End.Byte};
  auto [before, within, after] = toks.Partition(at);
  Traversal* t = nullptr;
  NodePtr n = tb.node(t);
  t->steps.reserve(trav.size());
  inputTokens rest = within;
  for (const auto& step : trav) {
    auto r = parseTraversalStep(tb, *step, rest);
    appendUnstructured(tb, *t, r.before);
    appendMember(*t, t->steps, std::move(r.node));
    rest = r.after;
  }
  appendUnstructured(tb, *t, rest);
  return {before, std::move(n), after};
}

// Whether the name at i is an object's key: written directly inside the
// object's braces at the start of an item (after the opening brace, a comma
// or a line break) and followed by an equals sign or a colon. Such a bare
// name is the key's text, not a reference.
bool objectKeyAt(const inputTokens& toks, size_t i) {
  if (i == 0 || i + 1 >= toks.n) return false;
  const TokenType prev = toks.marks[i - 1].type;
  const TokenType next = toks.marks[i + 1].type;
  return (prev == vexlsyntax::TokenOBrace || prev == vexlsyntax::TokenComma || prev == vexlsyntax::TokenNewline) &&
         (next == vexlsyntax::TokenEqual || next == vexlsyntax::TokenColon);
}

// Whether the stretch holds a name that could start a variable reference:
// one that is neither a literal keyword nor an object's key. Without one,
// the expression refers to no variable and need not be walked for its
// references.
bool mayReferToVariables(const inputTokens& toks) {
  // The open brackets, the innermost in the lowest bit, set for an
  // object's brace. Deeper nesting than that holds is taken to refer to
  // variables.
  uint64_t objects = 0;
  int depth = 0;
  for (size_t i = 0; i < toks.n; ++i) {
    switch (toks.marks[i].type) {
      case vexlsyntax::TokenOBrace:
      case vexlsyntax::TokenOParen:
      case vexlsyntax::TokenOBrack:
      case vexlsyntax::TokenTemplateInterp:
      case vexlsyntax::TokenTemplateControl:
        if (++depth > 64) return true;
        objects = objects << 1 | (toks.marks[i].type == vexlsyntax::TokenOBrace ? 1 : 0);
        break;
      case vexlsyntax::TokenCBrace:
      case vexlsyntax::TokenCParen:
      case vexlsyntax::TokenCBrack:
      case vexlsyntax::TokenTemplateSeqEnd:
        if (--depth < 0) return true;
        objects >>= 1;
        break;
      case vexlsyntax::TokenIdent:
        if (toks.marks[i].literalName) break;
        if (depth == 0 || (objects & 1) == 0 || !objectKeyAt(toks, i)) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

// expr is read only when the tokens may refer to variables.
NodePtr parseExpression(builder& tb, const vexlsyntax::ExprPtr& expr, inputTokens toks) {
  Expression* e = nullptr;
  NodePtr n = tb.node(e);
  inputTokens rest = toks;
  if (mayReferToVariables(toks)) {
    auto vars = expr->Variables();
    e->absTraversals.reserve(vars.size());
    for (const auto& trav : vars) {
      auto r = parseTraversal(tb, trav, rest);
      appendUnstructured(tb, *e, r.before);
      appendMember(*e, e->absTraversals, std::move(r.node));
      rest = r.after;
    }
  }
  appendUnstructured(tb, *e, rest);
  return n;
}

// The stretches of an attribute's definition: its name, its equals sign and
// its expression, with what lies before each and after the expression.
struct attributeCuts {
  inputTokens preName, name, preEq, eq, preExpr, expr, after;
};

// An attribute whose name, equals sign and expression follow each other
// with nothing between them (the usual case) is cut by its tokens alone: the
// definition starts with its name and ends with its expression. Any other
// is cut by the ranges the native parser gave its parts.
attributeCuts cutAttribute(const vexlsyntax::Attribute& attr, const inputTokens& within) {
  if (within.n >= 3 && within.marks[0].type == vexlsyntax::TokenIdent && within.marks[1].type == vexlsyntax::TokenEqual &&
      within.marks[2].type != vexlsyntax::TokenComment && within.marks[2].type != vexlsyntax::TokenNewline) {
    return {within.Slice(0, 0), within.Slice(0, 1), within.Slice(1, 1),           within.Slice(1, 2),
            within.Slice(2, 2), within.Slice(2, within.n), within.Slice(within.n, within.n)};
  }
  auto [preName, name, rest] = within.Partition(spanOf(attr.NameRange));
  auto [preEq, eq, rest2] = rest.Partition(spanOf(attr.EqualsRange()));
  auto [preExpr, expr, after] = rest2.Partition(spanOf(attr.Expr->Range()));
  return {preName, name, preEq, eq, preExpr, expr, after};
}

// Most items of a body are attributes, each a handful of nodes: their
// makings and links are put in one body, without a call for each.
[[gnu::flatten]] NodePtr parseAttribute(builder& tb, const vexlsyntax::Attribute& attr, inputTokens within,
                                        inputTokens lead, inputTokens line, inputTokens newline) {
  Attribute* a = nullptr;
  NodePtr n = tb.node(a);
  a->leadComments = tb.append(a->children, tb.listLeaf<comments>(lead));
  auto [preName, name, preEq, eq, preExpr, exprToks, rest3] = cutAttribute(attr, within);
  appendUnstructured(tb, *a, preName);
  if (name.n != 1) internalError("attribute name is not exactly one token");
  a->name = tb.append(a->children, tb.leaf<identifier>(tb.one(name)));
  appendUnstructured(tb, *a, preEq);
  appendUnstructured(tb, *a, eq);
  appendUnstructured(tb, *a, preExpr);
  a->expr = parseExpression(tb, attr.Expr, exprToks);
  a->children.AppendNode(a->expr);
  a->lineComments = tb.append(a->children, tb.listLeaf<comments>(line));
  appendUnstructured(tb, *a, newline);
  appendUnstructured(tb, *a, rest3);
  return n;
}

partResult parseBody(builder& tb, const vexlsyntax::Body& body, inputTokens toks);

NodePtr parseBlock(builder& tb, const vexlsyntax::Block& blk, inputTokens within, inputTokens lead, inputTokens line,
                   inputTokens newline) {
  Block* b = nullptr;
  NodePtr n = tb.node(b);
  b->leadComments = tb.append(b->children, tb.listLeaf<comments>(lead));
  auto [preType, typeToks, rest] = within.Partition(spanOf(blk.TypeRange));
  appendUnstructured(tb, *b, preType);
  if (typeToks.n != 1) internalError("block type name is not exactly one token");
  b->typeName = tb.append(b->children, tb.leaf<identifier>(tb.one(typeToks)));

  blockLabels* labels = nullptr;
  NodePtr labelsNode = tb.node(labels);
  auto labelRanges = blk.LabelRanges();
  labels->items.reserve(labelRanges.size());
  for (size_t i = 0; i < labelRanges.size(); ++i) {
    auto [pre, label, post] = rest.Partition(spanOf(labelRanges[i]));
    if (i == 0) {
      appendUnstructured(tb, *b, pre);
    } else {
      appendUnstructured(tb, *labels, pre);
    }
    NodePtr l = label.n == 1 && label.marks[0].type == vexlsyntax::TokenIdent ? tb.leaf<identifier>(tb.one(label))
                                                                              : tb.listLeaf<quoted>(label);
    appendMember(*labels, labels->items, std::move(l));
    rest = post;
  }
  b->labels = tb.append(b->children, std::move(labelsNode));

  auto [preOpen, open, rest2] = rest.Partition(spanOf(blk.OpenBraceRange));
  appendUnstructured(tb, *b, preOpen);
  b->open = tb.append(b->children, tb.tokensOf(open));
  auto [bodyToks, close, rest3] = rest2.Partition(spanOf(blk.CloseBraceRange));
  auto inner = parseBody(tb, *blk.Body, bodyToks);
  appendUnstructured(tb, *b, inner.before);
  b->body = std::move(inner.node);
  b->children.AppendNode(b->body);
  appendUnstructured(tb, *b, inner.after);
  b->close = tb.append(b->children, tb.tokensOf(close));
  appendUnstructured(tb, *b, rest3);
  appendUnstructured(tb, *b, line);
  appendUnstructured(tb, *b, newline);
  return n;
}

partResult parseBodyItem(builder& tb, const nativeItem& item, inputTokens toks) {
  auto p = toks.PartitionBlockItem(item.at);
  NodePtr n = item.attr ? parseAttribute(tb, *item.attr, p.within, p.leadComments, p.lineComments, p.newline)
                        : parseBlock(tb, *item.block, p.within, p.leadComments, p.lineComments, p.newline);
  return {p.before, std::move(n), p.after};
}

partResult parseBody(builder& tb, const vexlsyntax::Body& body, inputTokens toks) {
  auto [before, within, after] = toks.PartitionIncludingComments(spanOf(body.SrcRange));
  // The items in source order, which the map of attributes loses: blocks
  // are listed in it, and no two items start at the same byte.
  // The native tree is read once, after the whole parse made it, so its
  // nodes are no longer in the caches: asking for all the items of a body
  // at once lets those misses overlap.
  const size_t first = tb.items.size();
  for (const auto& [_, a] : *body.Attributes) {
    vexlsyntax::prefetchBytes(a.get(), sizeof(*a));
    tb.items.push_back({{}, a.get(), nullptr});
  }
  for (const auto& b : *body.Blocks) {
    vexlsyntax::prefetchBytes(b.get(), sizeof(*b));
    tb.items.push_back({{}, nullptr, b.get()});
  }
  for (size_t i = first; i < tb.items.size(); ++i) {
    nativeItem& item = tb.items[i];
    if (item.attr) {
      item.at = spanOf(item.attr->SrcRange());
    } else {
      item.at = {item.block->TypeRange.Start().Byte, item.block->CloseBraceRange.End().Byte};
      vexlsyntax::prefetchBytes(item.block->Body.get(), sizeof(vexlsyntax::Body));
    }
  }
  // No two start at the same byte, so a sort that needs no room of its own
  // (as a stable one does) gives the same order.
  std::sort(tb.items.begin() + static_cast<std::ptrdiff_t>(first), tb.items.end(),
            [](const nativeItem& x, const nativeItem& y) { return x.at.start < y.at.start; });
  const size_t count = tb.items.size() - first;
  Body* out = nullptr;
  NodePtr n = tb.node(out);
  out->items.reserve(count);
  inputTokens rest = within;
  size_t nextBlock = 0;  // the index in body.Blocks of the next block item
  for (size_t i = first; i < first + count; ++i) {
    // The cuts of a block read its attributes, their map and their
    // expressions, which the whole parse made long before: those of the next
    // block are asked for while this one is cut.
    if (tb.items[i].block) body.Blocks->fetchNodesOfNext(nextBlock++);
    // Nested bodies add their items after these and take them off again.
    auto r = parseBodyItem(tb, tb.items[i], rest);
    appendUnstructured(tb, *out, r.before);
    appendMember(*out, out->items, std::move(r.node));
    rest = r.after;
  }
  tb.items.resize(first);
  appendUnstructured(tb, *out, rest);
  return {before, std::move(n), after};
}

}  // namespace

Tokens lexConfig(std::string_view src) {
  recordMaker records = scannedRecords(src, true);
  return records.share(records.records(), records.size());
}

std::vector<Token> lexRecords(std::string_view src) { return scannedRecords(src, false).take(); }

ParseResult ParseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  // One scan gives the tree and every token.
  tokensOfParse toks(src);
  auto res = vexlsyntax::parseConfigTokens(src, filename, start, toks);
  const auto& parsed = res.Parsed;
  if (parsed.Diags.HasErrors()) return {nullptr, parsed.Diags};
  inputTokens all{toks.marks.data(), toks.records.records(), toks.records.size()};
  auto* body = dynamic_cast<const vexlsyntax::Body*>(parsed.File->Body.get());
  if (!body) internalError("unsupported native item type");
  builder tb(toks.records);
  auto r = parseBody(tb, *body, all);

  auto f = std::make_shared<File>();
  f->source = toks.records.source();
  f->srcBytes = *f->source;
  f->children.AppendNode(tb.tokensOf(r.before));
  f->body = std::move(r.node);
  f->children.AppendNode(f->body);
  f->children.AppendNode(tb.tokensOf(r.after));
  return {f, res.TokenDiags};
}

}  // namespace vexlwrite
