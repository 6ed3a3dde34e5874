// Expressions: the conditional operator, the binary levels of the shared
// precedence table, postfix traversal steps and the terms.
#include <memory>
#include <string>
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
[[gnu::noinline]] ExprPtr makeBinary(nodeMaker& nodes, const ExprPtr& lhs, const Operation* op, const ExprPtr& rhs) {
  return nodes.make<BinaryOpExpr>(lhs, op, rhs, RangeBetween(lhs->Range(), rhs->Range()));
}

[[gnu::noinline]] ExprPtr makeConditional(nodeMaker& nodes, const ExprPtr& cond, const ExprPtr& t, const ExprPtr& f,
                                          const vexl::Range& start) {
  return nodes.make<ConditionalExpr>(cond, t, f, RangeBetween(start, f->Range()));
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

ExprPtr makeRelativeTraversal(nodeMaker& nodes, ExprPtr expr, vexl::TraverserPtr step, const vexl::Range& rng) {
  if (auto scope = std::dynamic_pointer_cast<const ScopeTraversalExpr>(expr)) {
    auto own = std::const_pointer_cast<ScopeTraversalExpr>(scope);
    own->Traversal.push_back(std::move(step));
    own->SrcRange = RangeBetween(own->SrcRange, rng);
    return expr;
  }
  if (auto rel = std::dynamic_pointer_cast<const RelativeTraversalExpr>(expr)) {
    auto own = std::const_pointer_cast<RelativeTraversalExpr>(rel);
    own->Traversal.push_back(std::move(step));
    own->SrcRange = RangeBetween(own->SrcRange, rng);
    return expr;
  }
  vexl::Range src = RangeBetween(expr->Range(), rng);
  return nodes.make<RelativeTraversalExpr>(std::move(expr), vexl::Traversal{std::move(step)}, src);
}

ExprResult parser::ParseExpression() {
  nestGuard nest(*this);
  if (nest.tooDeep()) {
    vexl::Diagnostics diags;
    tooDeep(diags);
    return placeholderAtNext(diags);
  }
  return parseTernaryConditional();
}

ExprResult parser::parseTernaryConditional() {
  vexl::Range startRange = p_.NextRange();
  auto [cond, diags] = parseBinaryOps(0);
  if ((recovery_ && diags.HasErrors()) || p_.Peek().Type != TokenQuestion) return {std::move(cond), std::move(diags)};
  p_.Read();

  auto [trueExpr, trueDiags] = ParseExpression();
  diags.Extend(trueDiags);
  if (recovery_ && trueDiags.HasErrors()) return {std::move(cond), std::move(diags)};

  const Token& colon = p_.Peek();
  if (colon.Type != TokenColon) {
    diags.Append(missingFalse(startRange, colon.Range));
    return {std::move(cond), std::move(diags)};
  }
  p_.Read();

  auto [falseExpr, falseDiags] = ParseExpression();
  diags.Extend(falseDiags);
  if (recovery_ && falseDiags.HasErrors()) return {std::move(cond), std::move(diags)};

  return {makeConditional(nodes_, cond, trueExpr, falseExpr, startRange), diags};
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

binaryOp binaryOpOf(TokenType t) {
  const binaryOpTable& table = binaryOps();
  if (t >= 0 && t < 128) return table.ascii[t];
  for (const auto& [type, op] : table.others) {
    if (type == t) return op;
  }
  return {};
}

// The binary levels from level down; first, when given, is the leftmost
// operand, read already.
ExprResult binaryLevels(parser& p, size_t level, ExprResult* first) {
  if (level >= BinaryOps().size()) return first != nullptr ? std::move(*first) : p.parseExpressionWithTraversals();
  peeker& pk = p.Peeker();

  auto [lhs, diags] = binaryLevels(p, level + 1, first);
  if (p.recovery() && diags.HasErrors()) return {std::move(lhs), std::move(diags)};

  // A chain of any length is built in this loop, left-associative; its
  // length is not nesting (evaluating and freeing it loop too).
  const Operation* pending = nullptr;
  ExprPtr rhs;
  for (;;) {
    binaryOp next = binaryOpOf(pk.Peek().Type);
    if (next.level != static_cast<int>(level)) break;
    if (pending) lhs = makeBinary(p.nodes(), lhs, pending, rhs);
    pending = next.op;
    pk.Read();
    vexl::Diagnostics rhsDiags;
    std::tie(rhs, rhsDiags) = binaryLevels(p, level + 1, nullptr);
    diags.Extend(rhsDiags);
    if (p.recovery() && rhsDiags.HasErrors()) return {std::move(lhs), std::move(diags)};
  }
  if (!pending) return {std::move(lhs), std::move(diags)};
  return {makeBinary(p.nodes(), lhs, pending, rhs), diags};
}

}  // namespace

ExprResult parser::parseBinaryOps(size_t level) {
  if (level > 0) return binaryLevels(*this, level, nullptr);
  // Most operands stand alone: with no operator after the first one, every
  // level would hand it up unchanged.
  ExprResult first = parseExpressionWithTraversals();
  if ((recovery_ && first.second.HasErrors()) || binaryOpOf(p_.Peek().Type).level < 0) return first;
  return binaryLevels(*this, 0, &first);
}

ExprResult parser::parseExpressionWithTraversals() {
  auto [term, diags] = parseExpressionTerm();
  auto [expr, stepDiags] = parseExpressionTraversals(term);
  diags.Extend(stepDiags);
  return {std::move(expr), std::move(diags)};
}

ExprResult parser::parseExpressionTraversals(ExprPtr from) {
  vexl::Diagnostics diags;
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
          ret = makeRelativeTraversal(nodes_, ret, nodes_.make<vexl::TraverseAttr>(std::string(name.Bytes), rng), rng);
          break;
        }
        case TokenNumberLit: {
          const Token& num = p_.Read();
          dynval::Value key = legacyIndexKey(num, false, num.Range, diags);
          vexl::Range rng = RangeBetween(dot.Range, num.Range);
          ret = makeRelativeTraversal(nodes_, ret, nodes_.make<vexl::TraverseIndex>(std::move(key), rng), rng);
          break;
        }
        case TokenStar: {
          ret = parseAttrSplat(from, ret, dot, diags);
          break;
        }
        default:
          // The bad token stays for the caller's recovery.
          diags.Append(parseError(kInvalidAttrName, kInvalidAttrNameDetail, after.Range));
          ret = nodes_.make<ExprSyntaxError>(dynval::DynamicVal(), diags, RangeBetween(from->Range(), dot.Range));
          setRecovery();
          break;
      }
      continue;
    }
    if (next.Type == TokenOBrack) {
      const Token& open = p_.Read();
      ret = parseIndexOrSplat(from, ret, open, diags);
      continue;
    }
    return {std::move(ret), std::move(diags)};
  }
}

// After ".": the attribute-only splat, its "*" next.
ExprPtr parser::parseAttrSplat(ExprPtr from, ExprPtr ret, const Token& dot, vexl::Diagnostics& diags) {
  const Token& marker = p_.Read();
  vexl::Traversal steps;
  vexl::Range firstRange = p_.NextRange();
  vexl::Range lastRange = marker.Range;
  while (p_.Peek().Type == TokenDot) {
    const Token& stepDot = p_.Read();
    const Token& after = p_.Peek();
    if (after.Type == TokenNumberLit) {
      const Token& num = p_.Read();
      dynval::Value key = legacyIndexKey(num, true, marker.Range, diags);
      steps.push_back(nodes_.make<vexl::TraverseIndex>(std::move(key), RangeBetween(stepDot.Range, num.Range)));
      lastRange = num.Range;
      continue;
    }
    if (after.Type != TokenIdent) {
      if (!recovery_) {
        if (after.Type == TokenStar) {
          diags.Append(parseError("Nested splat expression not allowed",
                               "A splat expression (*) cannot be used inside another attribute-only splat "
                               "expression.",
                               after.Range));
        } else {
          diags.Append(parseError(kInvalidAttrName, kInvalidAttrNameDetail, marker.Range));
        }
      }
      setRecovery();
      return ret;  // the splat is dropped
    }
    const Token& name = p_.Read();
    steps.push_back(nodes_.make<vexl::TraverseAttr>(std::string(name.Bytes), RangeBetween(stepDot.Range, name.Range)));
    lastRange = name.Range;
  }

  auto item = nodes_.make<AnonSymbolExpr>(RangeBetween(dot.Range, marker.Range));
  ExprPtr each = item;
  if (!steps.empty()) each = nodes_.make<RelativeTraversalExpr>(item, steps, RangeBetween(firstRange, lastRange));
  auto splat = nodes_.make<SplatExpr>(ret, each, item, RangeBetween(from->Range(), lastRange),
                                      RangeBetween(dot.Range, marker.Range));
  return splat;
}

// After "[": a full splat when "*" follows, an index otherwise.
ExprPtr parser::parseIndexOrSplat(ExprPtr from, ExprPtr ret, const Token& open, vexl::Diagnostics& diags) {
  if (p_.Peek().Type == TokenStar) {
    p_.Read();
    Token close = p_.Read();
    if (close.Type != TokenCBrack && !recovery_) {
      diags.Append(parseError("Missing close bracket on splat index",
                           "The star for a full splat operator must be immediately followed by a closing bracket "
                           "(\"]\").",
                           close.Range));
      close = recover(TokenCBrack);
    }
    auto item = nodes_.make<AnonSymbolExpr>(RangeBetween(open.Range, close.Range));
    ExprPtr each = item;
    {
      nestGuard nest(*this);
      if (nest.tooDeep()) {
        tooDeep(diags);
      } else {
        auto [e, eachDiags] = parseExpressionTraversals(item);
        each = e;
        diags.Extend(eachDiags);
      }
    }
    auto splat = nodes_.make<SplatExpr>(ret, each, item, RangeBetween(from->Range(), each->Range()),
                                        RangeBetween(open.Range, close.Range));
    return splat;
  }

  p_.PushIncludeNewlines(false);
  auto [key, keyDiags] = ParseExpression();
  diags.Extend(keyDiags);
  Token close;
  if (recovery_ && keyDiags.HasErrors()) {
    close = recover(TokenCBrack);
  } else {
    close = p_.Read();
    if (close.Type != TokenCBrack && !recovery_) {
      diags.Append(parseError("Missing close bracket on index", "The index operator must end with a closing bracket (\"]\").",
                           close.Range));
      close = recover(TokenCBrack);
    }
  }
  p_.PopIncludeNewlines();

  vexl::Range bracket = RangeBetween(open.Range, close.Range);
  if (auto lit = std::dynamic_pointer_cast<const LiteralValueExpr>(key)) {
    return makeRelativeTraversal(nodes_, ret, nodes_.make<vexl::TraverseIndex>(lit->Val, bracket), bracket);
  }
  if (auto tmpl = std::dynamic_pointer_cast<const TemplateExpr>(key); tmpl && tmpl->IsStringLiteral()) {
    // The value of a one-literal template is that literal's string.
    const auto& part = static_cast<const LiteralValueExpr&>(*tmpl->Parts.front());
    return makeRelativeTraversal(nodes_, ret, nodes_.make<vexl::TraverseIndex>(part.Val, bracket), bracket);
  }
  return nodes_.make<IndexExpr>(ret, key, RangeBetween(from->Range(), bracket), open.Range, bracket);
}

ExprResult parser::parseExpressionTerm() {
  switch (p_.Peek().Type) {
    case TokenOParen: return parseParens();
    case TokenMinus:
    case TokenBang: return parseUnary();
    case TokenOQuote:
    case TokenOHeredoc: return parseTemplateTerm();
    case TokenNumberLit: {
      const Token& tok = p_.Read();
      auto [val, diags] = numberLitValue(tok);
      return {nodes_.make<LiteralValueExpr>(std::move(val), tok.Range), diags};
    }
    case TokenIdent: return parseIdentTerm();
    case TokenOBrack: return parseTupleCons();
    case TokenOBrace: return parseObjectCons();
    default: return noTerm();
  }
}

ExprResult parser::parseParens() {
  const Token& open = p_.Read();
  p_.PushIncludeNewlines(false);
  auto [expr, diags] = ParseExpression();
  if (diags.HasErrors()) {
    recover(TokenCParen);
    p_.PopIncludeNewlines();
    return {std::move(expr), std::move(diags)};
  }
  const Token& close = p_.Peek();
  if (close.Type != TokenCParen) {
    diags.Append(unbalanced(open.Range, close.Range));
    setRecovery();
  }
  const Token& closed = p_.Read();
  p_.PopIncludeNewlines();
  return {nodes_.make<ParenthesesExpr>(expr, RangeBetween(open.Range, closed.Range)), diags};
}

ExprResult parser::parseUnary() {
  const Token& op = p_.Read();
  const Operation* operation = op.Type == TokenMinus ? OpNegate() : OpLogicalNot();
  nestGuard nest(*this);
  ExprPtr operand;
  vexl::Diagnostics diags;
  if (nest.tooDeep()) {
    tooDeep(diags);
    std::tie(operand, diags) = placeholderAtNext(diags);
  } else {
    std::tie(operand, diags) = parseExpressionWithTraversals();
  }
  vexl::Range src = RangeBetween(op.Range, operand->Range());
  return {nodes_.make<UnaryOpExpr>(operation, operand, src, op.Range), diags};
}

ExprResult parser::parseTemplateTerm() {
  const Token& open = p_.Read();
  bool flush = open.Type == TokenOHeredoc && open.Bytes.substr(0, 3) == "<<-";
  TemplatePartsResult tmpl = parseTemplateInner(oppositeBracket(open.Type), flush);
  vexl::Range src = RangeBetween(open.Range, p_.PrevRange());
  if (tmpl.Unwrap) return {nodes_.make<TemplateWrapExpr>(tmpl.Parts.front(), src), tmpl.Diags};
  return {nodes_.make<TemplateExpr>(std::move(tmpl.Parts), src), tmpl.Diags};
}

ExprResult parser::parseIdentTerm() {
  const Token& tok = p_.Read();
  TokenType next = p_.Peek().Type;
  if (next == TokenOParen || next == TokenDoubleColon) return finishParsingFunctionCall(tok);
  if (tok.Bytes == "null") {
    return {nodes_.make<LiteralValueExpr>(dynval::NullVal(dynval::DynamicPseudoType()), tok.Range), {}};
  }
  if (tok.Bytes == "true") return {nodes_.make<LiteralValueExpr>(dynval::True(), tok.Range), {}};
  if (tok.Bytes == "false") return {nodes_.make<LiteralValueExpr>(dynval::False(), tok.Range), {}};
  // Room for the attribute that most often follows (var.name).
  vexl::Traversal root;
  root.reserve(2);
  root.push_back(nodes_.make<vexl::TraverseRoot>(std::string(tok.Bytes), tok.Range));
  return {nodes_.make<ScopeTraversalExpr>(std::move(root), tok.Range), {}};
}

// No term can start at the cursor: a placeholder over the token, which
// stays for the caller's recovery.
ExprResult parser::noTerm() {
  const Token& start = p_.Peek();
  vexl::Diagnostics diags;
  if (!recovery_) {
    if (start.Type == TokenEOF) {
      diags.Append(parseError("Missing expression",
                           "Expected the start of an expression, but found the end of the file.", start.Range));
    } else {
      diags.Append(parseError("Invalid expression",
                           "Expected the start of an expression, but found an invalid expression token.",
                           start.Range));
    }
  }
  setRecovery();
  return {nodes_.make<LiteralValueExpr>(dynval::DynamicVal(), start.Range), diags};
}

dynval::Value parser::legacyIndexKey(const Token& num, bool inSplat, const vexl::Range& subject,
                                     vexl::Diagnostics& diags) {
  if (num.Bytes.find('.') != std::string_view::npos) {
    diags.Append(parseError("Invalid legacy index syntax", legacyDetail(num.Bytes, inSplat), subject));
    return dynval::DynamicVal();
  }
  auto [key, numDiags] = numberLitValue(num);
  diags.Extend(numDiags);
  return key;
}

template <class F>
dynval::Value parser::sharedLiteral(literalTable& table, std::string_view text, F make) {
  if (text.size() > kSharedLiteralBytes) return make();
  if (auto it = table.find(text); it != table.end()) return it->second;
  dynval::Value v = make();
  if (table.size() < kSharedLiterals && !v.IsNil()) table.emplace(std::string(text), v);
  return v;
}

dynval::Value parser::stringLitValue(std::string_view text) {
  return sharedLiteral(strings_, text, [&] { return dynval::StringVal(text); });
}

std::pair<dynval::Value, vexl::Diagnostics> parser::numberLitValue(const Token& tok) {
  // A number that does not parse is left out of the table (nil).
  dynval::Value v = sharedLiteral(numbers_, tok.Bytes, [&] {
    auto n = dynval::Number::Parse(tok.Bytes);
    return n.ok() ? dynval::NumberVal(std::move(n).value()) : dynval::Value();
  });
  if (!v.IsNil()) return {std::move(v), {}};
  vexl::Diagnostics diags;
  diags.Append(parseError("Invalid number literal", "Failed to recognize the value of this number literal.", tok.Range));
  return {dynval::UnknownVal(dynval::NumberType()), diags};
}

}  // namespace vexlsyntax
