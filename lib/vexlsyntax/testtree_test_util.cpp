/*
 * Builds expression and body trees by hand for tests, giving the nodes ranges in a source text.
 * Callers pass byte offsets into src_, or text that Find looks up there; PosAt turns an offset
 * into a line and column, R turns two offsets into a range, and several builders derive a node's
 * range from its children's. Children therefore have to be built first, and from the same text.
 * Apart from traversal steps, flat bodies and an attribute's equals sign, offsets are taken as
 * given and not compared with the text.
 */
#include "lib/vexlsyntax/testtree_test_util.h"

#include <cctype>

#include "lib/vexl/stop.h"

namespace vexlsyntax::testutil {

vexl::Pos TreeBuilder::PosAt(int64_t offset) const {
  if (offset < 0 || offset > static_cast<int64_t>(src_.size())) vexl::Stop("TreeBuilder: offset outside the source");
  vexl::Pos p{1, 1, 0};
  for (int64_t i = 0; i < offset; ++i) {
    if (src_[static_cast<size_t>(i)] == '\n') {
      ++p.Line;
      p.Column = 1;
    } else {
      ++p.Column;
    }
  }
  p.Byte = offset;
  return p;
}

// The byte at to is not included: R(3, 9) covers bytes 3 to 8.
vexl::Range TreeBuilder::R(int64_t from, int64_t to) const { return vexl::Range{filename_, PosAt(from), PosAt(to)}; }

// n counts from 0, and each search starts one byte after the last match, so matches may overlap.
// In "a.b[0] (a.b)", n = 1 finds the second "a.b" at offset 8. Text that is not found stops the
// program, so callers need not check the result.
int64_t TreeBuilder::Find(std::string_view text, int n) const {
  size_t at = src_.find(text);
  for (int i = 0; i < n && at != std::string::npos; ++i) at = src_.find(text, at + 1);
  if (at == std::string::npos) vexl::Stop("TreeBuilder: text not in the source");
  return static_cast<int64_t>(at);
}

vexl::Range TreeBuilder::RangeOf(std::string_view text, int n) const {
  int64_t at = Find(text, n);
  return R(at, at + static_cast<int64_t>(text.size()));
}

// Reads the steps written between from and to. With absolute set the text begins with a root name,
// otherwise with "." or "[". "a.b[0]" at offset 0 gives the root a over [0, 1), the attribute b
// over [1, 3) and the index 0 over [3, 6). The ranges thus include the dot and the brackets.
vexl::Traversal TreeBuilder::steps(int64_t from, int64_t to, bool absolute) const {
  vexl::Traversal out;
  auto at = [&](int64_t i) { return src_[static_cast<size_t>(i)]; };
  // A dash is part of a name, so "a-b" is read as one identifier. The scan never passes to.
  auto identEnd = [&](int64_t i) {
    while (i < to && (std::isalnum(static_cast<unsigned char>(at(i))) || at(i) == '_' || at(i) == '-')) ++i;
    return i;
  };
  int64_t i = from;
  if (absolute) {
    int64_t end = identEnd(i);
    out.push_back(std::make_shared<vexl::TraverseRoot>(src_.substr(static_cast<size_t>(i), static_cast<size_t>(end - i)),
                                                       R(i, end)));
    i = end;
  }
  while (i < to) {
    if (at(i) == '.') {
      int64_t end = identEnd(i + 1);
      out.push_back(std::make_shared<vexl::TraverseAttr>(
          src_.substr(static_cast<size_t>(i + 1), static_cast<size_t>(end - i - 1)), R(i, end)));
      i = end;
    } else if (at(i) == '[') {
      // The first "]" ends the index, so a quoted key must not contain one.
      int64_t close = static_cast<int64_t>(src_.find(']', static_cast<size_t>(i)));
      std::string key = src_.substr(static_cast<size_t>(i + 1), static_cast<size_t>(close - i - 1));
      dynval::Value k;
      // A quoted key is used as written between its quotes, with no escapes undone; any other key
      // must parse as a number.
      if (!key.empty() && key.front() == '"') {
        k = dynval::StringVal(key.substr(1, key.size() - 2));
      } else {
        auto n = dynval::Number::Parse(key);
        if (!n.ok()) vexl::Stop("TreeBuilder: bad index key");
        k = dynval::NumberVal(*n);
      }
      out.push_back(std::make_shared<vexl::TraverseIndex>(k, R(i, close + 1)));
      i = close + 1;
    } else {
      vexl::Stop("TreeBuilder: bad traversal text");
    }
  }
  return out;
}

std::shared_ptr<const LiteralValueExpr> TreeBuilder::Lit(dynval::Value v, int64_t from, int64_t to) const {
  return std::make_shared<const LiteralValueExpr>(std::move(v), R(from, to));
}

std::shared_ptr<const ScopeTraversalExpr> TreeBuilder::Ref(int64_t from, int64_t to) const {
  return std::make_shared<const ScopeTraversalExpr>(steps(from, to, true), R(from, to));
}

std::shared_ptr<const ScopeTraversalExpr> TreeBuilder::Ref(std::string_view text, int n) const {
  int64_t at = Find(text, n);
  return Ref(at, at + static_cast<int64_t>(text.size()));
}

std::shared_ptr<const RelativeTraversalExpr> TreeBuilder::Rel(ExprPtr source, int64_t from, int64_t to) const {
  // Worked out in a statement of its own because arguments are evaluated in no fixed order, and
  // source could already be moved from when its range is read. The other builders that move a
  // child follow the same order.
  vexl::Range src = vexl::RangeBetween(source->Range(), R(from, to));
  return std::make_shared<const RelativeTraversalExpr>(std::move(source), steps(from, to, false), src);
}

std::shared_ptr<const IndexExpr> TreeBuilder::Index(ExprPtr coll, ExprPtr key, int64_t open, int64_t close) const {
  // The whole runs from the collection to just past the closing bracket, while the second range,
  // R(open, close + 1), covers the brackets and the key alone.
  vexl::Range src = vexl::RangeBetween(coll->Range(), R(close, close + 1));
  return std::make_shared<const IndexExpr>(std::move(coll), std::move(key), src, R(open, close + 1));
}

// Adds one byte on each side, so the parentheses must touch the inner expression: [8, 11) becomes
// [7, 12).
std::shared_ptr<const ParenthesesExpr> TreeBuilder::Paren(ExprPtr inner) const {
  vexl::Range r = inner->Range();
  return std::make_shared<const ParenthesesExpr>(std::move(inner), R(r.Start.Byte - 1, r.End.Byte + 1));
}

// open and close are the offsets of the parentheses themselves, each given a range of one byte.
// For "f(x)" at 10 they are 11 and 13. The name must stand in the source exactly as passed, since
// its length sets its range.
std::shared_ptr<const FunctionCallExpr> TreeBuilder::Call(std::string name, int64_t nameFrom, std::vector<ExprPtr> args,
                                                          int64_t open, int64_t close, bool expandFinal) const {
  vexl::Range nameRange = R(nameFrom, nameFrom + static_cast<int64_t>(name.size()));
  return std::make_shared<const FunctionCallExpr>(std::move(name), toNodeList<exprChild>(std::move(args)), expandFinal, nameRange,
                                                  R(open, open + 1), R(close, close + 1));
}

std::shared_ptr<const ConditionalExpr> TreeBuilder::Cond(ExprPtr c, ExprPtr t, ExprPtr f) const {
  vexl::Range src = vexl::RangeBetween(c->Range(), f->Range());
  return std::make_shared<const ConditionalExpr>(std::move(c), std::move(t), std::move(f), src);
}

// close is the offset of the bracket itself, so the range ends one past it: "[x]" at 0 takes 0 and
// 2.
std::shared_ptr<const TupleConsExpr> TreeBuilder::Tuple(std::vector<ExprPtr> elems, int64_t open, int64_t close) const {
  return std::make_shared<const TupleConsExpr>(toNodeList<exprChild>(std::move(elems)), R(open, close + 1));
}

std::shared_ptr<const ObjectConsKeyExpr> TreeBuilder::Key(ExprPtr wrapped, bool forceNonLiteral) const {
  return std::make_shared<const ObjectConsKeyExpr>(std::move(wrapped), forceNonLiteral);
}

std::shared_ptr<const ObjectConsExpr> TreeBuilder::Object(std::vector<std::pair<ExprPtr, ExprPtr>> items, int64_t open,
                                                          int64_t close) const {
  std::vector<ObjectConsItem> out;
  for (auto& [k, v] : items) {
    ExprPtr key = k;
    // A key that is already wrapped stays as it is and keeps the flag it was made with; other keys
    // are wrapped here.
    if (!dynamic_cast<const ObjectConsKeyExpr*>(key.get())) key = Key(key);
    out.push_back({key, v});
  }
  return std::make_shared<const ObjectConsExpr>(toNodeList<ObjectConsItem>(std::move(out)), R(open, close + 1));
}

std::shared_ptr<const ForExpr> TreeBuilder::For(ForParts parts, int64_t open, int64_t close) const {
  return std::make_shared<ForExpr>(ForExpr::parts{
      .KeyVar = std::move(parts.KeyVar),
      .ValVar = std::move(parts.ValVar),
      .CollExpr = std::move(parts.Coll),
      .KeyExpr = std::move(parts.Key),
      .ValExpr = std::move(parts.Val),
      .CondExpr = std::move(parts.Cond),
      .Group = parts.Group,
      .SrcRange = R(open, close + 1),
      .OpenRange = R(open, open + 1),
      .CloseRange = R(close, close + 1),
  });
}

// The symbol stands for no text of its own, so its range is empty and only marks a place.
std::shared_ptr<const AnonSymbolExpr> TreeBuilder::Anon(int64_t at) const {
  return std::make_shared<const AnonSymbolExpr>(R(at, at));
}

std::shared_ptr<const SplatExpr> TreeBuilder::Splat(ExprPtr source, ExprPtr each, std::shared_ptr<const AnonSymbolExpr> item,
                                                    int64_t markerFrom, int64_t markerTo) const {
  vexl::Range src = vexl::RangeOver(source->Range(), each->Range());
  // Widened a second time because the marker may reach past the end of each, for instance when
  // each is just the empty range of an anonymous symbol.
  src = vexl::RangeOver(src, R(markerFrom, markerTo));
  return std::make_shared<const SplatExpr>(std::move(source), std::move(each), std::move(item), src,
                                           R(markerFrom, markerTo));
}

std::shared_ptr<const BinaryOpExpr> TreeBuilder::Binary(ExprPtr lhs, const Operation* op, ExprPtr rhs) const {
  vexl::Range src = vexl::RangeBetween(lhs->Range(), rhs->Range());
  return std::make_shared<const BinaryOpExpr>(std::move(lhs), op, std::move(rhs), src);
}

// The operator is taken to be one byte long.
std::shared_ptr<const UnaryOpExpr> TreeBuilder::Unary(const Operation* op, int64_t symbolAt, ExprPtr val) const {
  vexl::Range src = vexl::RangeBetween(R(symbolAt, symbolAt + 1), val->Range());
  return std::make_shared<const UnaryOpExpr>(op, std::move(val), src, R(symbolAt, symbolAt + 1));
}

std::shared_ptr<const TemplateExpr> TreeBuilder::Template(std::vector<ExprPtr> parts, int64_t from, int64_t to) const {
  return std::make_shared<const TemplateExpr>(toNodeList<exprChild>(std::move(parts)), R(from, to));
}

std::shared_ptr<const TemplateWrapExpr> TreeBuilder::Wrap(ExprPtr inner, int64_t from, int64_t to) const {
  return std::make_shared<const TemplateWrapExpr>(std::move(inner), R(from, to));
}

std::shared_ptr<const TemplateJoinExpr> TreeBuilder::Join(ExprPtr tuple) const {
  return std::make_shared<const TemplateJoinExpr>(std::move(tuple));
}

std::shared_ptr<const ExprSyntaxError> TreeBuilder::SyntaxError(dynval::Value placeholder, vexl::Diagnostics diags,
                                                                int64_t from, int64_t to) const {
  return std::make_shared<const ExprSyntaxError>(std::move(placeholder), std::move(diags), R(from, to));
}

std::shared_ptr<const Attribute> TreeBuilder::Attr(std::string name, int64_t nameFrom, ExprPtr expr) const {
  int64_t nameTo = nameFrom + static_cast<int64_t>(name.size());
  // Takes the first "=" after the name, whatever stands between them.
  int64_t eq = static_cast<int64_t>(src_.find('=', static_cast<size_t>(nameTo)));
  // Read before expr is moved into the attribute below.
  vexl::Pos end = expr->Range().End;
  return std::make_shared<const Attribute>(name, std::move(expr), R(nameFrom, nameTo), end, R(eq, eq + 1));
}

std::shared_ptr<const Block> TreeBuilder::BlockAt(std::string type, int64_t typeFrom, std::vector<Label> labels,
                                                  int64_t open, int64_t close, std::shared_ptr<const Body> body) const {
  std::vector<std::string> texts;
  std::vector<srcRange> ranges;
  for (const auto& l : labels) {
    texts.push_back(l.Text);
    // The 2 counts the quotes: From is the offset of the opening quote, and a label ab at 5 covers
    // [5, 9). The label's text must be written in the source without escapes.
    ranges.push_back(R(l.From, l.From + static_cast<int64_t>(l.Text.size()) + 2));
  }
  vexl::Range typeRange = R(typeFrom, typeFrom + static_cast<int64_t>(type.size()));
  return std::make_shared<const Block>(std::move(type), std::move(texts), std::move(body), typeRange, std::move(ranges),
                                       R(open, open + 1), R(close, close + 1));
}

std::shared_ptr<const Body> TreeBuilder::BodyOf(std::vector<std::shared_ptr<const Attribute>> attrs,
                                                std::vector<std::shared_ptr<const Block>> blocks, int64_t from,
                                                int64_t to) const {
  auto as = Attributes::Of(std::move(attrs));
  auto bs = std::make_shared<Blocks>(blocks.begin(), blocks.end());
  // The last range is empty and marks the end of the body.
  return std::make_shared<const Body>(as, bs, R(from, to), R(to, to));
}

// Builds a body from names alone: attributes must be written as "name = 1" with a single digit and
// blocks as "type {}", spaces included. Find gives the first match, so a name must not end an
// earlier one: "a = " also matches inside "ba = ".
std::shared_ptr<const Body> TreeBuilder::FlatBody(const std::vector<std::string>& attrs,
                                                  const std::vector<std::string>& blocks) const {
  std::vector<std::shared_ptr<const Attribute>> as;
  for (const auto& name : attrs) {
    int64_t at = Find(name + " = ");
    // Skips the name and the three bytes of " = ".
    int64_t v = at + static_cast<int64_t>(name.size()) + 3;
    int digit = src_[static_cast<size_t>(v)] - '0';
    // If the source ends right after "= ", the byte read is the string's terminating null, so
    // digit is negative and the program stops here.
    if (digit < 0 || digit > 9) vexl::Stop("TreeBuilder: a flat body's value is one digit");
    as.push_back(Attr(name, at, Lit(dynval::NumberIntVal(digit), v, v + 1)));
  }
  std::vector<std::shared_ptr<const Block>> bs;
  for (const auto& type : blocks) {
    int64_t at = Find(type + " {}");
    int64_t open = at + static_cast<int64_t>(type.size()) + 1;
    // The braces are adjacent: for "b {}" at 0, open is 2 and the closing brace is 3.
    bs.push_back(BlockAt(type, at, {}, open, open + 1, InnerBody({}, {}, open, open + 1)));
  }
  return BodyOf(as, bs, 0, static_cast<int64_t>(src_.size()));
}

// The file and its navigation share the same root body.
vexl::File TreeBuilder::FileOf(std::shared_ptr<const Body> root) const {
  return vexl::File{root, src_, std::make_shared<const Navigation>(root)};
}

}  // namespace vexlsyntax::testutil
