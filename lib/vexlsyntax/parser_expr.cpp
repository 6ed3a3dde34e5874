// Expressions: the conditional operator, the binary levels of the shared
// precedence table, postfix traversal steps and the terms.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/operation.h"
#include "lib/vexlsyntax/parser.h"
#include "platform/dynval/number.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

constexpr const char* kInvalidAttrName = "Invalid attribute name";
constexpr const char* kInvalidAttrNameDetail = "An attribute name is required after a dot.";

// The legacy index detail's two placeholders: the number's bytes before and
// after its first ".".
std::string legacyDetail(std::string_view num, bool splat) {
  size_t dot = num.find('.');
  std::string_view before = num.substr(0, dot), after = num.substr(dot + 1);
  return text::Sprintf(splat ? "When using the legacy index syntax, chaining two indexes together is not permitted. "
                               "Use the proper index syntax with a full splat expression [*] instead, like [%s][%s]."
                             : "When using the legacy index syntax, chaining two indexes together is not permitted. "
                               "Use the proper index syntax instead, like [%s][%s].",
                       before, after);
}

// Node building kept out of the recursive routines, whose frames stack up
// once per nesting level.
[[gnu::noinline]] ExprPtr makeBinary(nodeMaker& nodes, ExprPtr lhs, const Operation* op, ExprPtr rhs) {
  vexl::Range src = RangeBetween(lhs->Range(), rhs->Range());
  return nodes.make<BinaryOpExpr>(std::move(lhs), op, std::move(rhs), std::move(src));
}

[[gnu::noinline]] ExprPtr makeConditional(nodeMaker& nodes, ExprPtr cond, ExprPtr t, ExprPtr f,
                                          const vexl::Range& start) {
  vexl::Range src = RangeBetween(start, f->Range());
  return nodes.make<ConditionalExpr>(std::move(cond), std::move(t), std::move(f), std::move(src));
}

[[gnu::noinline]] vexl::Diagnostic missingFalse(const vexl::Range& start, const vexl::Range& at) {
  return parseError("Missing false expression in conditional",
                    "The conditional operator (...?...:...) requires a false expression, delimited by a colon.", at,
                    RangeBetween(start, at));
}

[[gnu::noinline]] vexl::Diagnostic unbalanced(const vexl::Range& open, const vexl::Range& at) {
  return parseError("Unbalanced parentheses", "Expected a closing parenthesis to terminate the expression.", at,
                    RangeBetween(open, at));
}

}  // namespace

ExprPtr makeRelativeTraversal(nodeMaker& nodes, ExprPtr expr, std::string_view name, const literalRef* key,
                              const vexl::Range& rng) {
  // Both kinds are final, so comparing the exact type finds them without
  // the walk over the class hierarchy that a cast makes.
  static_assert(std::is_final_v<ScopeTraversalExpr> && std::is_final_v<RelativeTraversalExpr>);
  const Expression& node = *expr;
  const std::type_info& kind = typeid(node);
  if (kind == typeid(ScopeTraversalExpr)) {
    auto own = const_cast<ScopeTraversalExpr*>(static_cast<const ScopeTraversalExpr*>(expr.get()));
    own->appendStep(name, key, rng, nodes);
    own->SrcRange = vexl::RangeBetween(own->SrcRange, rng);
    return expr;
  }
  vexl::TraverserPtr step;
  if (key != nullptr) {
    step = std::make_shared<vexl::TraverseIndex>(key->value(), rng);
  } else {
    step = std::make_shared<vexl::TraverseAttr>(std::string(name), rng);
  }
  if (kind == typeid(RelativeTraversalExpr)) {
    auto own = const_cast<RelativeTraversalExpr*>(static_cast<const RelativeTraversalExpr*>(expr.get()));
    own->Traversal.push_back(std::move(step));
    own->SrcRange = vexl::RangeBetween(own->SrcRange, rng);
    return expr;
  }
  vexl::Range src = RangeBetween(expr->Range(), rng);
  return nodes.make<RelativeTraversalExpr>(std::move(expr), vexl::Traversal{std::move(step)}, src);
}

ExprPtr parser::ParseExpression() {
  nestGuard nest(*this);
  if (nest.tooDeep()) {
    tooDeep();
    return placeholderAtNext();
  }
  return parseTernaryConditional();
}

ExprPtr parser::parseTernaryConditional() {
  // The cursor keeps the tokens of an expression while it is read.
  const vexl::Range& startRange = p_.NextRange();
  size_t mark = diagMark();
  ExprPtr cond = parseBinaryOps(0);
  if ((recovery_ && errorsSince(mark)) || p_.Peek().Type != TokenQuestion) return cond;
  p_.Read();

  mark = diagMark();
  ExprPtr trueExpr = ParseExpression();
  if (recovery_ && errorsSince(mark)) return cond;

  const Token& colon = p_.Peek();
  if (colon.Type != TokenColon) {
    report(missingFalse(startRange, colon.Range));
    return cond;
  }
  p_.Read();

  mark = diagMark();
  ExprPtr falseExpr = ParseExpression();
  if (recovery_ && errorsSince(mark)) return cond;

  return makeConditional(nodes_, std::move(cond), std::move(trueExpr), std::move(falseExpr), startRange);
}

namespace {

// A binary operator: its level in BinaryOps() (-1 for a token that is none)
// and its operation.
struct binaryOp {
  int level = -1;
  const Operation* op = nullptr;
};

// The operators of the precedence table by token type: token types below
// 128 (one-character operators) index a table directly, the others are
// looked up in a short list.
struct binaryOpTable {
  binaryOp ascii[128];
  std::vector<std::pair<TokenType, binaryOp>> others;
};

const binaryOpTable& binaryOps() {
  static const binaryOpTable table = [] {
    binaryOpTable out;
    const auto& levels = BinaryOps();
    for (size_t level = 0; level < levels.size(); ++level) {
      for (const auto& [type, op] : levels[level]) {
        binaryOp entry{static_cast<int>(level), op};
        if (type >= 0 && type < 128) {
          out.ascii[type] = entry;
        } else {
          out.others.push_back({type, entry});
        }
      }
    }
    return out;
  }();
  return table;
}

// Asked after every operand: inlined, so that the usual answer (no
// operator) costs a few instructions.
[[gnu::always_inline]] inline binaryOp binaryOpOf(TokenType t) {
  const binaryOpTable& table = binaryOps();
  if (t >= 0 && t < 128) return table.ascii[t];
  for (const auto& [type, op] : table.others) {
    if (type == t) return op;
  }
  return {};
}

// The binary levels from level down; first, when given, is the leftmost
// operand, read already.
ExprPtr binaryLevels(parser& p, size_t level, ExprPtr* first) {
  if (level >= BinaryOps().size()) return first != nullptr ? std::move(*first) : p.parseExpressionWithTraversals();
  peeker& pk = p.Peeker();

  size_t mark = p.diagMark();
  ExprPtr lhs = binaryLevels(p, level + 1, first);
  if (p.recovery() && p.errorsSince(mark)) return lhs;

  // A chain of any length is built in this loop, left-associative; its
  // length is not nesting (evaluating and freeing it loop too).
  const Operation* pending = nullptr;
  ExprPtr rhs;
  for (;;) {
    binaryOp next = binaryOpOf(pk.Peek().Type);
    if (next.level != static_cast<int>(level)) break;
    if (pending) lhs = makeBinary(p.nodes(), std::move(lhs), pending, std::move(rhs));
    pending = next.op;
    pk.Read();
    mark = p.diagMark();
    rhs = binaryLevels(p, level + 1, nullptr);
    if (p.recovery() && p.errorsSince(mark)) return lhs;
  }
  if (!pending) return lhs;
  return makeBinary(p.nodes(), std::move(lhs), pending, std::move(rhs));
}

}  // namespace

ExprPtr parser::parseBinaryOps(size_t level) {
  if (level > 0) return binaryLevels(*this, level, nullptr);
  // Most operands stand alone: with no operator after the first one, every
  // level would hand it up unchanged.
  size_t mark = diagMark();
  ExprPtr first = parseExpressionWithTraversals();
  if ((recovery_ && errorsSince(mark)) || binaryOpOf(p_.Peek().Type).level < 0) return first;
  return binaryLevels(*this, 0, &first);
}

ExprPtr parser::parseExpressionWithTraversals() { return parseExpressionTraversals(parseExpressionTerm()); }

ExprPtr parser::parseExpressionTraversals(ExprPtr from) {
  TokenType first = p_.Peek().Type;
  if (first != TokenDot && first != TokenOBrack) return from;
  size_t mark = diagMark();
  ExprPtr ret = from;
  // Steps of any number are read in this loop: each one appends to a
  // traversal or wraps what came before in a link of a chain (an index, a
  // splat, a traversal over a non-traversal), never nesting.
  for (;;) {
    const Token& next = p_.Peek();
    if (next.Type == TokenDot) {
      const Token& dot = p_.Read();
      const Token& after = p_.Peek();
      switch (after.Type) {
        case TokenIdent: {
          const Token& name = p_.Read();
          vexl::Range rng = RangeBetween(dot.Range, name.Range);
          ret = makeRelativeTraversal(nodes_, std::move(ret), name.Bytes, nullptr, rng);
          break;
        }
        case TokenNumberLit: {
          const Token& num = p_.Read();
          literalRef key = legacyIndexKey(num, false, num.Range);
          vexl::Range rng = RangeBetween(dot.Range, num.Range);
          ret = makeRelativeTraversal(nodes_, std::move(ret), {}, &key, rng);
          break;
        }
        case TokenStar: {
          ret = parseAttrSplat(from, std::move(ret), dot);
          break;
        }
        default:
          // The bad token stays for the caller's recovery.
          report(parseError(kInvalidAttrName, kInvalidAttrNameDetail, after.Range));
          ret = nodes_.make<ExprSyntaxError>(dynval::DynamicVal(), diagsSince(mark), RangeBetween(from->Range(), dot.Range));
          setRecovery();
          break;
      }
      continue;
    }
    if (next.Type == TokenOBrack) {
      const Token& open = p_.Read();
      ret = parseIndexOrSplat(from, std::move(ret), open);
      continue;
    }
    return ret;
  }
}

// After ".": the attribute-only splat, its "*" next.
ExprPtr parser::parseAttrSplat(const ExprPtr& from, ExprPtr ret, const Token& dot) {
  const Token& marker = p_.Read();
  vexl::Traversal steps;
  vexl::Range firstRange = p_.NextRange();
  const vexl::Range* lastRange = &marker.Range;
  while (p_.Peek().Type == TokenDot) {
    const Token& stepDot = p_.Read();
    const Token& after = p_.Peek();
    if (after.Type == TokenNumberLit) {
      const Token& num = p_.Read();
      literalRef key = legacyIndexKey(num, true, marker.Range);
      steps.push_back(std::make_shared<vexl::TraverseIndex>(key.value(), RangeBetween(stepDot.Range, num.Range)));
      lastRange = &num.Range;
      continue;
    }
    if (after.Type != TokenIdent) {
      if (!recovery_) {
        if (after.Type == TokenStar) {
          report(parseError("Nested splat expression not allowed",
                            "A splat expression (*) cannot be used inside another attribute-only splat "
                            "expression.",
                            after.Range));
        } else {
          report(parseError(kInvalidAttrName, kInvalidAttrNameDetail, marker.Range));
        }
      }
      setRecovery();
      return ret;  // the splat is dropped
    }
    const Token& name = p_.Read();
    steps.push_back(std::make_shared<vexl::TraverseAttr>(std::string(name.Bytes), RangeBetween(stepDot.Range, name.Range)));
    lastRange = &name.Range;
  }

  auto item = nodes_.make<AnonSymbolExpr>(RangeBetween(dot.Range, marker.Range));
  ExprPtr each = item;
  if (!steps.empty()) {
    each = nodes_.make<RelativeTraversalExpr>(item, std::move(steps), RangeBetween(firstRange, *lastRange));
  }
  vexl::Range src = RangeBetween(from->Range(), *lastRange);
  return nodes_.make<SplatExpr>(std::move(ret), std::move(each), std::move(item), std::move(src),
                                RangeBetween(dot.Range, marker.Range));
}

// After "[": a full splat when "*" follows, an index otherwise.
ExprPtr parser::parseIndexOrSplat(const ExprPtr& from, ExprPtr ret, const Token& open) {
  if (p_.Peek().Type == TokenStar) {
    p_.Read();
    const Token* close = &p_.Read();
    if (close->Type != TokenCBrack && !recovery_) {
      report(parseError("Missing close bracket on splat index",
                        "The star for a full splat operator must be immediately followed by a closing bracket "
                        "(\"]\").",
                        close->Range));
      close = &recover(TokenCBrack);
    }
    auto item = nodes_.make<AnonSymbolExpr>(RangeBetween(open.Range, close->Range));
    ExprPtr each = item;
    {
      nestGuard nest(*this);
      if (nest.tooDeep()) {
        tooDeep();
      } else {
        each = parseExpressionTraversals(item);
      }
    }
    vexl::Range src = RangeBetween(from->Range(), each->Range());
    return nodes_.make<SplatExpr>(std::move(ret), std::move(each), std::move(item), std::move(src),
                                  RangeBetween(open.Range, close->Range));
  }

  p_.PushIncludeNewlines(false);
  size_t keyMark = diagMark();
  ExprPtr key = ParseExpression();
  const Token* close;
  if (recovery_ && errorsSince(keyMark)) {
    close = &recover(TokenCBrack);
  } else {
    close = &p_.Read();
    if (close->Type != TokenCBrack && !recovery_) {
      report(parseError("Missing close bracket on index", "The index operator must end with a closing bracket (\"]\").",
                        close->Range));
      close = &recover(TokenCBrack);
    }
  }
  p_.PopIncludeNewlines();

  vexl::Range bracket = RangeBetween(open.Range, close->Range);
  if (auto lit = dynamic_cast<const LiteralValueExpr*>(key.get())) {
    return makeRelativeTraversal(nodes_, std::move(ret), {}, &lit->ValRef(), bracket);
  }
  if (auto tmpl = dynamic_cast<const TemplateExpr*>(key.get()); tmpl && tmpl->IsStringLiteral()) {
    // The value of a one-literal template is that literal's string.
    const auto& part = static_cast<const LiteralValueExpr&>(*tmpl->Parts.front());
    return makeRelativeTraversal(nodes_, std::move(ret), {}, &part.ValRef(), bracket);
  }
  vexl::Range src = RangeBetween(from->Range(), bracket);
  // The opening bracket is one byte: the node gives it back from the brackets' range.
  return nodes_.make<IndexExpr>(std::move(ret), std::move(key), std::move(src), std::move(bracket));
}

ExprPtr parser::parseExpressionTerm() {
  switch (p_.Peek().Type) {
    case TokenOParen: return parseParens();
    case TokenMinus:
    case TokenBang: return parseUnary();
    case TokenOQuote:
    case TokenOHeredoc: return parseTemplateTerm();
    case TokenNumberLit: {
      const Token& tok = p_.Read();
      return nodes_.make<LiteralValueExpr>(numberLitValue(tok), tok.Range);
    }
    case TokenIdent: return parseIdentTerm();
    case TokenOBrack: return parseTupleCons();
    case TokenOBrace: return parseObjectCons();
    default: return noTerm();
  }
}

ExprPtr parser::parseParens() {
  const Token& open = p_.Read();
  p_.PushIncludeNewlines(false);
  size_t mark = diagMark();
  ExprPtr expr = ParseExpression();
  if (errorsSince(mark)) {
    recover(TokenCParen);
    p_.PopIncludeNewlines();
    return expr;
  }
  const Token& close = p_.Peek();
  if (close.Type != TokenCParen) {
    report(unbalanced(open.Range, close.Range));
    setRecovery();
  }
  const Token& closed = p_.Read();
  p_.PopIncludeNewlines();
  return nodes_.make<ParenthesesExpr>(std::move(expr), RangeBetween(open.Range, closed.Range));
}

ExprPtr parser::parseUnary() {
  const Token& op = p_.Read();
  const Operation* operation = op.Type == TokenMinus ? OpNegate() : OpLogicalNot();
  nestGuard nest(*this);
  ExprPtr operand;
  if (nest.tooDeep()) {
    tooDeep();
    operand = placeholderAtNext();
  } else {
    operand = parseExpressionWithTraversals();
  }
  vexl::Range src = RangeBetween(op.Range, operand->Range());
  return nodes_.make<UnaryOpExpr>(operation, std::move(operand), std::move(src), op.Range);
}

ExprPtr parser::parseTemplateTerm() {
  const Token& open = p_.Read();
  bool flush = open.Type == TokenOHeredoc && open.Bytes.substr(0, 3) == "<<-";
  TemplatePartsResult tmpl = parseTemplateInner(oppositeBracket(open.Type), flush, false);
  vexl::Range src = RangeBetween(open.Range, p_.PrevRange());
  if (tmpl.Unwrap) return nodes_.make<TemplateWrapExpr>(std::move(tmpl.Parts.front()), std::move(src));
  if (const Expression* only = tmpl.Parts.size() == 1 ? tmpl.Parts.front().get() : nullptr;
      !literalValues_ && only != nullptr && typeid(*only) == typeid(LiteralValueExpr)) {
    // Without values, a template of one literal is that literal over the
    // template's range: it refers to nothing either way, and an index key
    // takes the literal's value in both forms. The literal is the parser's
    // own node, not yet shared.
    auto* lit = const_cast<LiteralValueExpr*>(static_cast<const LiteralValueExpr*>(only));
    lit->SrcRange = std::move(src);
    return std::move(tmpl.Parts.front());
  }
  return nodes_.make<TemplateExpr>(std::move(tmpl.Parts), std::move(src));
}

ExprPtr parser::parseIdentTerm() {
  const Token& tok = p_.Read();
  TokenType next = p_.Peek().Type;
  if (next == TokenOParen || next == TokenDoubleColon) return finishParsingFunctionCall(tok);
  if (tok.Bytes == "null") return nodes_.make<LiteralValueExpr>(literalRef::Null(), tok.Range);
  if (tok.Bytes == "true") return nodes_.make<LiteralValueExpr>(literalRef::Bool(true), tok.Range);
  if (tok.Bytes == "false") return nodes_.make<LiteralValueExpr>(literalRef::Bool(false), tok.Range);
  return nodes_.make<ScopeTraversalExpr>(tok.Bytes, tok.Range, nodes_, tok.Range);
}

// No term can start at the cursor: a placeholder over the token, which
// stays for the caller's recovery.
ExprPtr parser::noTerm() {
  const Token& start = p_.Peek();
  if (!recovery_) {
    if (start.Type == TokenEOF) {
      report(parseError("Missing expression", "Expected the start of an expression, but found the end of the file.",
                        start.Range));
    } else {
      report(parseError("Invalid expression",
                        "Expected the start of an expression, but found an invalid expression token.", start.Range));
    }
  }
  setRecovery();
  return nodes_.make<LiteralValueExpr>(literalRef::Dynamic(), start.Range);
}

literalRef parser::legacyIndexKey(const Token& num, bool inSplat, const vexl::Range& subject) {
  if (num.Bytes.find('.') != std::string_view::npos) {
    report(parseError("Invalid legacy index syntax", legacyDetail(num.Bytes, inSplat), subject));
    return literalRef::Dynamic();
  }
  return numberLitValue(num);
}

template <class V>
uint64_t parser::textTable<V>::hash(std::string_view text) noexcept {
  // Words of the text (the last one overlapping the one before), mixed by
  // multiplication; a text under 8 bytes is read as two overlapping 4-byte
  // words or as three of its bytes.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
  const char* s = text.data();
  size_t n = text.size();
  auto word = [s](size_t i) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    return w;
  };
  auto half = [s](size_t i) {
    uint32_t w;
    std::memcpy(&w, s + i, 4);
    return uint64_t{w};
  };
  uint64_t h = n * kMul;
  auto mix = [&h](uint64_t w) {
    h = (h ^ w) * kMul;
    h ^= h >> 29;
  };
  if (n >= 8) {
    for (size_t i = 0; i + 8 < n; i += 8) mix(word(i));
    mix(word(n - 8));
  } else if (n >= 4) {
    mix(half(0) << 32 | half(n - 4));
  } else if (n > 0) {
    mix(uint64_t{static_cast<unsigned char>(s[0])} << 16 | uint64_t{static_cast<unsigned char>(s[n / 2])} << 8 |
        static_cast<unsigned char>(s[n - 1]));
  }
  // The table takes the low bits: mix the high ones into them.
  h ^= h >> 32;
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 32);
}

template <class V>
const V* parser::textTable<V>::find(std::string_view text, uint64_t h) const noexcept {
  if (slots_.empty()) return nullptr;
  size_t mask = slots_.size() - 1;
  auto tag = static_cast<uint32_t>(h >> 32);
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    slot s = slots_[i];
    if (s.entry == 0) return nullptr;
    if (s.tag != tag) continue;
    const entry& e = entries_[s.entry - 1];
    if (e.size == text.size() && std::memcmp(keys_.data() + e.offset, text.data(), e.size) == 0) return &e.value;
  }
}

template <class V>
bool parser::textTable<V>::seenBefore(uint64_t h) {
  if (seen_.empty()) seen_.assign(kSeenBits / 64, 0);
  size_t bit = h & (kSeenBits - 1);
  uint64_t& w = seen_[bit / 64];
  uint64_t m = uint64_t{1} << (bit % 64);
  bool seen = (w & m) != 0;
  w |= m;
  return seen;
}

template <class V>
bool parser::textTable<V>::keeps(uint64_t h) {
  return entries_.size() < kSharedLiterals && seenBefore(h);
}

template <class V>
void parser::textTable<V>::add(std::string_view text, uint64_t h, const V& v) {
  if (2 * (entries_.size() + 1) > slots_.size()) grow();
  size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].entry != 0) i = (i + 1) & mask;
  entries_.push_back({static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(text.size()), v});
  slots_[i] = {static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(entries_.size())};
  keys_.append(text);
}

template <class V>
void parser::textTable<V>::grow() {
  // Each entry goes back to the slot its hash gives; the hash is made again
  // from the entry's text.
  slots_.assign(slots_.empty() ? 256 : 2 * slots_.size(), slot{});
  size_t mask = slots_.size() - 1;
  for (size_t k = 0; k < entries_.size(); ++k) {
    const entry& e = entries_[k];
    uint64_t h = hash(std::string_view(keys_).substr(e.offset, e.size));
    size_t i = h & mask;
    while (slots_[i].entry != 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<uint32_t>(h >> 32), static_cast<uint32_t>(k + 1)};
  }
}

template class parser::textTable<literalRef>;
template class parser::textTable<const textRef::record*>;

template <class V, class F>
std::optional<V> parser::sharedText(textTable<V>& table, std::string_view text, F make) {
  if (text.size() > textTable<V>::kSharedLiteralBytes) return make(true);
  uint64_t h = textTable<V>::hash(text);
  if (const V* v = table.find(text, h)) return *v;
  const bool keep = table.keeps(h);
  std::optional<V> v = make(!keep);
  if (v && keep) table.add(text, h, *v);
  return v;
}

textRef parser::nameText(std::string_view text) {
  return textRef(*sharedText(names_, text, [&](bool) { return std::optional(textRef::InParse(text, nodes_)); }));
}

namespace {

// Whether a number literal's text surely parses: digits, a fraction and an
// exponent of at most six digits, short enough that the value lies far
// inside the range of a number. Any other text is left to the parse itself.
bool surelyParses(std::string_view s) {
  if (s.size() > 64) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t i = 0, n = s.size();
  auto digits = [&] {
    size_t from = i;
    while (i < n && digit(s[i])) ++i;
    return i - from;
  };
  if (digits() == 0) return false;
  if (i < n && s[i] == '.') {
    ++i;
    if (digits() == 0) return false;
  }
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    size_t e = digits();
    if (e == 0 || e > 6) return false;
  }
  return i == n;
}

}  // namespace

literalRef parser::stringLitValue(std::string_view text) {
  if (!literalValues_) return literalRef::EmptyString();
  return *sharedText(strings_, text, [&](bool alone) {
    return std::optional<literalRef>(literalRef::String(text, alone, nodes_));
  });
}

literalRef parser::numberLitValue(const Token& tok) {
  auto parses = [&] { return surelyParses(tok.Bytes) || dynval::Number::Parse(tok.Bytes).ok(); };
  if (!literalValues_ && parses()) {
    if (!numberStandIn_) numberStandIn_.emplace(dynval::Zero(), nodes_);
    return *numberStandIn_;
  }
  // A number that does not parse is left out of the table.
  std::optional<literalRef> v = sharedText(numbers_, tok.Bytes, [&](bool alone) -> std::optional<literalRef> {
    if (!parses()) return std::nullopt;
    return literalRef::Number(tok.Bytes, alone, nodes_);
  });
  if (v) return *std::move(v);
  report(parseError("Invalid number literal", "Failed to recognize the value of this number literal.", tok.Range));
  return literalRef(dynval::UnknownVal(dynval::NumberType()), nodes_);
}

}  // namespace vexlsyntax
