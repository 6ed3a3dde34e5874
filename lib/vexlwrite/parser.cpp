#include "lib/vexlwrite/parser.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/arena.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/parse_tokens.h"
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
// The records of one list are made in one block: each pointer shares the
// block, which goes with the last of them.
class recordMaker {
 public:
  explicit recordMaker(std::string_view src)
      : block_(std::make_shared<std::vector<Token>>()),
        prevEnd_(src.substr(0, bom.size()) == bom ? static_cast<int64_t>(bom.size()) : 0) {}

  void reserve(size_t n) { block_->reserve(n); }
  void add(const vexlsyntax::Token& t) {
    block_->push_back(Token{t.Type, std::string(t.Bytes), static_cast<int>(t.Range.Start.Byte - prevEnd_)});
    prevEnd_ = t.Range.End.Byte;
  }
  // The list of every record added; call once, after the last add.
  Tokens finish() {
    Tokens out;
    out.reserve(block_->size());
    for (Token& t : *block_) out.emplace_back(block_, &t);
    return out;
  }

 private:
  std::shared_ptr<std::vector<Token>> block_;
  int64_t prevEnd_;
};

Tokens writerTokens(const vexlsyntax::Tokens& native, std::string_view src) {
  recordMaker records(src);
  records.reserve(native.size());
  for (const auto& t : native) records.add(t);
  return records.finish();
}

// What cutting the tokens into tree parts needs of a native token.
struct nativeToken {
  TokenType Type;
  std::string_view Bytes;
  int64_t Start;  // the byte offset of its first byte
};

// The tokens of a whole-file parse, as the scan makes them: the native
// tokens' essentials and their writer records.
class tokensOfParse final : public vexlsyntax::tokenSink {
 public:
  explicit tokensOfParse(std::string_view src) : records(src) {
    // About one token per three bytes, as the scanner expects.
    native.reserve(src.size() / 3 + 16);
    records.reserve(src.size() / 3 + 16);
  }
  void Take(const vexlsyntax::Token& t) override {
    native.push_back(nativeToken{t.Type, t.Bytes, t.Range.Start.Byte});
    records.add(t);
  }

  std::vector<nativeToken> native;
  recordMaker records;
};

// A stretch of the native tokens and, at the same positions, their writer
// tokens.
struct three;
struct blockItem;

struct inputTokens {
  const nativeToken* nat = nullptr;
  const TokenPtr* wr = nullptr;
  size_t n = 0;

  size_t Len() const { return n; }
  inputTokens Slice(size_t i, size_t j) const { return {nat + i, wr + i, j - i}; }
  Tokens Writer() const { return Tokens(wr, wr + n); }

  std::pair<size_t, size_t> partitionTokens(const vexl::Range& r) const {
    size_t start = n;
    for (size_t i = 0; i < n; ++i) {
      if (nat[i].Start >= r.Start.Byte) {
        start = i;
        break;
      }
    }
    size_t end = n;
    for (size_t i = start; i < n; ++i) {
      if (nat[i].Start >= r.End.Byte) {
        end = i;
        break;
      }
    }
    return {start, end};
  }

  size_t partitionLeadCommentTokens() const {
    size_t i = n;
    while (i > 0 && nat[i - 1].Type == vexlsyntax::TokenComment) --i;
    return i;
  }

  std::pair<size_t, size_t> partitionLineEndTokens() const {
    for (size_t i = 0; i < n; ++i) {
      const auto& t = nat[i];
      if (t.Type == vexlsyntax::TokenComment) {
        if (!t.Bytes.empty() && t.Bytes.back() == '\n') return {i + 1, i + 1};
        continue;
      }
      if (t.Type == vexlsyntax::TokenNewline) return {i, i + 1};
      if (t.Type == vexlsyntax::TokenEOF) return {i, i};
      internalError("malformed line trailers: expected only comments and newlines");
    }
    return {n, n};
  }

  three Partition(const vexl::Range& r) const;
  three PartitionIncludingComments(const vexl::Range& r) const;
  blockItem PartitionBlockItem(const vexl::Range& r) const;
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

three inputTokens::Partition(const vexl::Range& r) const {
  auto [s, e] = partitionTokens(r);
  return {Slice(0, s), Slice(s, e), Slice(e, n)};
}

three inputTokens::PartitionIncludingComments(const vexl::Range& r) const {
  auto [s, e] = partitionTokens(r);
  s = Slice(0, s).partitionLeadCommentTokens();
  e += Slice(e, n).partitionLineEndTokens().second;
  return {Slice(0, s), Slice(s, e), Slice(e, n)};
}

blockItem inputTokens::PartitionBlockItem(const vexl::Range& r) const {
  auto [before0, within, after0] = Partition(r);
  size_t lc = before0.partitionLeadCommentTokens();
  auto [c, nl] = after0.partitionLineEndTokens();
  return {before0.Slice(0, lc), before0.Slice(lc, before0.n), within,
          after0.Slice(0, c),   after0.Slice(c, nl),          after0.Slice(nl, after0.n)};
}

three inputTokens::PartitionType(TokenType t) const {
  for (size_t i = 0; i < n; ++i) {
    if (nat[i].Type == t) return {Slice(0, i), Slice(i, i + 1), Slice(i + 1, n)};
  }
  internalError("didn't find any token of type " + vexlsyntax::String(t));
}

bool inputTokens::PartitionTypeOk(TokenType t, three& out) const {
  for (size_t i = 0; i < n; ++i) {
    if (nat[i].Type == t) {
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


// Makes the parts of one writer tree in one arena instead of one heap
// allocation each; later edits make their parts on the heap as usual.
struct builder {
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    return mk.make<T>(std::forward<Args>(args)...);
  }
  NodePtr append(nodes& list, ContentPtr c) {
    NodePtr n = mk.make<node>(std::move(c));
    list.AppendNode(n);
    return n;
  }
  vexlsyntax::nodeMaker mk;
};

// The stretch as one unstructured node (none when it is empty), its list
// made once in place.
void appendUnstructured(builder& tb, inTree& tree, const inputTokens& toks) {
  if (toks.n != 0) tb.append(tree.children, tb.make<Tokens>(toks.wr, toks.wr + toks.n));
}

struct partResult {
  inputTokens before;
  NodePtr node;
  inputTokens after;
};

NodePtr parseExpression(builder& tb, const vexlsyntax::Expression& expr, inputTokens toks);

partResult parseTraversalStep(builder& tb, const vexl::Traverser& step, inputTokens toks) {
  auto [before, within, after] = toks.Partition(step.SourceRange());
  if (dynamic_cast<const vexl::TraverseRoot*>(&step) || dynamic_cast<const vexl::TraverseAttr*>(&step)) {
    auto name = tb.make<TraverseName>();
    auto [pre, nameTok, post] = within.PartitionTypeSingle(vexlsyntax::TokenIdent);
    appendUnstructured(tb, *name, pre);
    name->name = tb.append(name->children, tb.make<identifier>(nameTok.wr[0]));
    appendUnstructured(tb, *name, post);
    return {before, tb.make<node>(name), after};
  }
  if (auto* idx = dynamic_cast<const vexl::TraverseIndex*>(&step)) {
    auto index = tb.make<TraverseIndex>();
    three dot;
    if (within.PartitionTypeOk(vexlsyntax::TokenDot, dot)) {
      appendUnstructured(tb, *index, dot.before);
      appendUnstructured(tb, *index, dot.within);
      auto [pre, num, post] = dot.after.PartitionTypeSingle(vexlsyntax::TokenNumberLit);
      appendUnstructured(tb, *index, pre);
      index->key = tb.append(index->children, tb.make<number>(num.wr[0]));
      appendUnstructured(tb, *index, post);
    } else {
      auto [pre, open, rest] = within.PartitionType(vexlsyntax::TokenOBrack);
      appendUnstructured(tb, *index, pre);
      appendUnstructured(tb, *index, open);
      auto [keyToks, close, post] = rest.PartitionType(vexlsyntax::TokenCBrack);
      const auto& keyType = idx->Key.type();
      if (keyType == dynval::StringType()) {
        index->key = tb.append(index->children, tb.make<quoted>(keyToks.Writer()));
      } else if (keyType == dynval::NumberType()) {
        auto [sign, num, tail] = keyToks.PartitionTypeSingle(vexlsyntax::TokenNumberLit);
        appendUnstructured(tb, *index, sign);
        index->key = tb.append(index->children, tb.make<number>(num.wr[0]));
        appendUnstructured(tb, *index, tail);
      } else {
        appendUnstructured(tb, *index, keyToks);
      }
      appendUnstructured(tb, *index, close);
      appendUnstructured(tb, *index, post);
    }
    return {before, tb.make<node>(index), after};
  }
  internalError("unsupported traversal step type " + std::string(typeid(step).name()));
}

partResult parseTraversal(builder& tb, const vexl::Traversal& trav, inputTokens toks) {
  auto [before, within, after] = toks.Partition(trav.SourceRange());
  auto t = tb.make<Traversal>();
  inputTokens rest = within;
  for (const auto& step : trav) {
    auto r = parseTraversalStep(tb, *step, rest);
    appendUnstructured(tb, *t, r.before);
    t->children.AppendNode(r.node);
    t->steps.Add(r.node);
    rest = r.after;
  }
  appendUnstructured(tb, *t, rest);
  return {before, tb.make<node>(t), after};
}

NodePtr parseExpression(builder& tb, const vexlsyntax::Expression& expr, inputTokens toks) {
  auto e = tb.make<Expression>();
  inputTokens rest = toks;
  for (const auto& trav : expr.Variables()) {
    auto r = parseTraversal(tb, trav, rest);
    appendUnstructured(tb, *e, r.before);
    e->children.AppendNode(r.node);
    e->absTraversals.Add(r.node);
    rest = r.after;
  }
  appendUnstructured(tb, *e, rest);
  return tb.make<node>(e);
}

NodePtr parseAttribute(builder& tb, const vexlsyntax::Attribute& attr, inputTokens within, inputTokens lead, inputTokens line,
                       inputTokens newline) {
  auto a = tb.make<Attribute>();
  a->leadComments = tb.append(a->children, tb.make<comments>(lead.Writer()));
  auto [preName, name, rest] = within.Partition(attr.NameRange);
  appendUnstructured(tb, *a, preName);
  if (name.n != 1) internalError("attribute name is not exactly one token");
  a->name = tb.append(a->children, tb.make<identifier>(name.wr[0]));
  auto [preEq, eq, rest2] = rest.Partition(attr.EqualsRange);
  appendUnstructured(tb, *a, preEq);
  appendUnstructured(tb, *a, eq);
  auto [preExpr, exprToks, rest3] = rest2.Partition(attr.Expr->Range());
  appendUnstructured(tb, *a, preExpr);
  a->expr = parseExpression(tb, *attr.Expr, exprToks);
  a->children.AppendNode(a->expr);
  a->lineComments = tb.append(a->children, tb.make<comments>(line.Writer()));
  appendUnstructured(tb, *a, newline);
  appendUnstructured(tb, *a, rest3);
  return tb.make<node>(a);
}

partResult parseBody(builder& tb, const vexlsyntax::Body& body, inputTokens toks);

NodePtr parseBlock(builder& tb, const vexlsyntax::Block& blk, inputTokens within, inputTokens lead, inputTokens line,
                   inputTokens newline) {
  auto b = tb.make<Block>();
  b->leadComments = tb.append(b->children, tb.make<comments>(lead.Writer()));
  auto [preType, typeToks, rest] = within.Partition(blk.TypeRange);
  appendUnstructured(tb, *b, preType);
  if (typeToks.n != 1) internalError("block type name is not exactly one token");
  b->typeName = tb.append(b->children, tb.make<identifier>(typeToks.wr[0]));

  auto labels = tb.make<blockLabels>();
  for (size_t i = 0; i < blk.LabelRanges.size(); ++i) {
    auto [pre, label, post] = rest.Partition(blk.LabelRanges[i]);
    if (i == 0) {
      appendUnstructured(tb, *b, pre);
    } else {
      appendUnstructured(tb, *labels, pre);
    }
    ContentPtr c;
    if (label.n == 1 && label.nat[0].Type == vexlsyntax::TokenIdent) {
      c = tb.make<identifier>(label.wr[0]);
    } else {
      c = tb.make<quoted>(label.Writer());
    }
    labels->items.Add(tb.append(labels->children, std::move(c)));
    rest = post;
  }
  b->labels = tb.append(b->children, labels);

  auto [preOpen, open, rest2] = rest.Partition(blk.OpenBraceRange);
  appendUnstructured(tb, *b, preOpen);
  b->open = tb.append(b->children, tb.make<Tokens>(open.Writer()));
  auto [bodyToks, close, rest3] = rest2.Partition(blk.CloseBraceRange);
  auto inner = parseBody(tb, *blk.Body, bodyToks);
  appendUnstructured(tb, *b, inner.before);
  b->body = inner.node;
  b->children.AppendNode(b->body);
  appendUnstructured(tb, *b, inner.after);
  b->close = tb.append(b->children, tb.make<Tokens>(close.Writer()));
  appendUnstructured(tb, *b, rest3);
  appendUnstructured(tb, *b, line);
  appendUnstructured(tb, *b, newline);
  return tb.make<node>(b);
}

partResult parseBodyItem(builder& tb, const vexlsyntax::Node& item, inputTokens toks) {
  auto p = toks.PartitionBlockItem(item.Range());
  NodePtr n;
  if (auto* a = dynamic_cast<const vexlsyntax::Attribute*>(&item)) {
    n = parseAttribute(tb, *a, p.within, p.leadComments, p.lineComments, p.newline);
  } else if (auto* b = dynamic_cast<const vexlsyntax::Block*>(&item)) {
    n = parseBlock(tb, *b, p.within, p.leadComments, p.lineComments, p.newline);
  } else {
    internalError("unsupported native item type");
  }
  return {p.before, n, p.after};
}

partResult parseBody(builder& tb, const vexlsyntax::Body& body, inputTokens toks) {
  auto [before, within, after] = toks.PartitionIncludingComments(body.SrcRange);
  std::vector<const vexlsyntax::Node*> native;
  for (const auto& [_, a] : *body.Attributes) native.push_back(a.get());
  for (const auto& b : *body.Blocks) native.push_back(b.get());
  std::stable_sort(native.begin(), native.end(), [](const vexlsyntax::Node* x, const vexlsyntax::Node* y) {
    return x->Range().Start.Byte < y->Range().Start.Byte;
  });
  auto out = tb.make<Body>();
  inputTokens rest = within;
  for (const auto* item : native) {
    auto r = parseBodyItem(tb, *item, rest);
    appendUnstructured(tb, *out, r.before);
    out->appendItemNode(r.node);
    rest = r.after;
  }
  appendUnstructured(tb, *out, rest);
  return {before, tb.make<node>(out), after};
}

}  // namespace

Tokens lexConfig(std::string_view src) {
  auto lexed = vexlsyntax::LexConfig(src, "", vexl::Pos{1, 1, 0});
  return writerTokens(lexed.Toks, src);
}

ParseResult ParseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start) {
  // One scan gives the tree and every token.
  tokensOfParse toks(src);
  auto res = vexlsyntax::parseConfigTokens(src, filename, start, toks);
  const auto& parsed = res.Parsed;
  if (parsed.Diags.HasErrors()) return {nullptr, parsed.Diags};
  Tokens writer = toks.records.finish();
  inputTokens all{toks.native.data(), writer.data(), writer.size()};
  auto* body = dynamic_cast<const vexlsyntax::Body*>(parsed.File->Body.get());
  if (!body) internalError("unsupported native item type");
  builder tb;
  auto r = parseBody(tb, *body, all);

  auto f = std::make_shared<File>();
  f->srcBytes = std::string(src);
  tb.append(f->children, tb.make<Tokens>(r.before.Writer()));
  f->body = r.node;
  f->children.AppendNode(f->body);
  tb.append(f->children, tb.make<Tokens>(r.after.Writer()));
  return {f, res.TokenDiags};
}

}  // namespace vexlwrite
