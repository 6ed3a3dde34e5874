// Bodies, arguments, blocks and the literal-only quoted strings of labels.
#include <memory>
#include <string>
#include <utility>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/strings.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

constexpr const char* kDefRequired = "Argument or block definition required";
constexpr const char* kDefRequiredShort = "An argument or block definition is required here.";
constexpr const char* kDefRequiredLong =
    "An argument or block definition is required here. To set an argument, use the equals sign \"=\" to introduce "
    "the argument value.";
constexpr const char* kUnclosedBlock = "Unclosed configuration block";
constexpr const char* kUnclosedBlockDetail =
    "There is no closing brace for this block before the end of the file. This may be caused by incorrect brace "
    "nesting elsewhere in this file.";
constexpr const char* kInvalidBlock = "Invalid block definition";
constexpr const char* kInvalidSingle = "Invalid single-argument block definition";

vexl::Range endOf(const vexl::Range& r) { return vexl::Range{r.Filename, r.End, r.End}; }

std::shared_ptr<const Body> emptyBody(nodeMaker& nodes, const vexl::Range& src, const vexl::Range& end) {
  return nodes.make<Body>(nodes.make<Attributes>(), nodes.make<Blocks>(), src, end);
}

std::string tokenText(const Token& t) { return std::string(t.Bytes); }

}  // namespace

std::pair<std::shared_ptr<const Body>, vexl::Diagnostics> parser::ParseBody(TokenType end) {
  vexl::Diagnostics diags;
  vexl::Range startRange = p_.PrevRange();
  nestGuard nest(*this);
  if (end == TokenCBrace && nest.tooDeep()) {
    tooDeep(diags);
    Token close = recover(TokenCBrace);
    return {emptyBody(nodes_, RangeBetween(startRange, close.Range), endOf(close.Range)), diags};
  }

  auto attrs = nodes_.make<Attributes>();
  auto blocks = nodes_.make<Blocks>();
  vexl::Range endRange;
  // Between the items of a file nothing refers to earlier tokens.
  bool fileLevel = end == TokenEOF && depth_ == 1;
  for (;;) {
    if (fileLevel) p_.Forget();
    const Token& next = p_.Peek();
    if (next.Type == end) {
      endRange = next.Range;
      p_.Read();
      break;
    }
    if (next.Type == TokenNewline) {
      p_.Read();
      continue;
    }
    if (next.Type == TokenIdent) {
      auto [item, itemDiags] = ParseBodyItem();
      diags.Extend(itemDiags);
      if (auto attr = std::dynamic_pointer_cast<const Attribute>(item)) {
        auto [it, fresh] = attrs->try_emplace(attr->Name, attr);
        if (!fresh) {
          diags.Append(parseError("Attribute redefined",
                               text::Sprintf("The argument %q was already set at %s. Each argument may be set only "
                                             "once.",
                                             attr->Name, it->second->NameRange.String()),
                               attr->NameRange));
        }
      } else if (auto block = std::dynamic_pointer_cast<const Block>(item)) {
        blocks->push_back(block);
      }
      continue;
    }

    const Token& bad = p_.Read();
    if (!recovery_) {
      if (bad.Type == TokenOQuote) {
        diags.Append(parseError("Invalid argument name", "Argument names must not be quoted.", bad.Range));
      } else if (bad.Type == TokenEOF) {
        diags.Append(parseError(kUnclosedBlock, kUnclosedBlockDetail, startRange));
      } else {
        diags.Append(parseError(kDefRequired, kDefRequiredShort, bad.Range));
      }
    }
    endRange = p_.PrevRange();
    recover(end);
    break;
  }
  return {nodes_.make<Body>(attrs, blocks, RangeBetween(startRange, endRange), endOf(endRange)), diags};
}

std::pair<std::shared_ptr<const Node>, vexl::Diagnostics> parser::ParseBodyItem() {
  const Token& ident = p_.Read();
  switch (p_.Peek().Type) {
    case TokenEqual: return finishParsingBodyAttribute(ident, false);
    case TokenOQuote:
    case TokenOBrace:
    case TokenIdent: return finishParsingBodyBlock(ident);
    default: {
      recoverAfterBodyItem();
      vexl::Diagnostics diags;
      diags.Append(parseError(kDefRequired, kDefRequiredLong, ident.Range));
      return {nullptr, std::move(diags)};
    }
  }
}

std::pair<std::shared_ptr<const Attribute>, vexl::Diagnostics> parser::finishParsingBodyAttribute(const Token& ident,
                                                                                                 bool singleLine) {
  const Token& eq = p_.Read();
  auto [expr, diags] = ParseExpression();
  vexl::Range endRange = p_.PrevRange();
  if (recovery_ && diags.HasErrors()) {
    recoverAfterBodyItem();
  } else if (!singleLine) {
    const Token& end = p_.Peek();
    if (end.Type == TokenNewline || end.Type == TokenEOF) {
      p_.Read();
    } else {
      if (!recovery_) {
        if (end.Type == TokenComma) {
          diags.Append(parseError("Unexpected comma after argument",
                               "Argument definitions must be separated by newlines, not commas. An argument "
                               "definition must end with a newline.",
                               end.Range, RangeBetween(ident.Range, end.Range)));
        } else {
          diags.Append(parseError("Missing newline after argument", "An argument definition must end with a newline.",
                               end.Range, RangeBetween(ident.Range, end.Range)));
        }
      }
      recoverAfterBodyItem();
    }
  }
  auto attr = nodes_.make<Attribute>(tokenText(ident), expr, RangeBetween(ident.Range, endRange), ident.Range,
                                     eq.Range);
  return {std::move(attr), std::move(diags)};
}

std::pair<std::shared_ptr<const Block>, vexl::Diagnostics> parser::finishParsingBodyBlock(const Token& ident) {
  vexl::Diagnostics diags;
  std::vector<std::string> labels;
  std::vector<vexl::Range> labelRanges;
  Token oBrace;
  for (bool header = true; header;) {
    const Token& tok = p_.Peek();
    switch (tok.Type) {
      case TokenOBrace:
        oBrace = p_.Read();
        header = false;
        break;
      case TokenOQuote: {
        QuotedStringResult label = parseQuotedStringLiteral();
        diags.Extend(label.Diags);
        labels.push_back(std::move(label.Text));
        labelRanges.push_back(label.Range);
        break;
      }
      case TokenIdent: {
        const Token& t = p_.Read();
        labels.push_back(tokenText(t));
        labelRanges.push_back(t.Range);
        break;
      }
      default: {
        vexl::Range context = RangeBetween(ident.Range, tok.Range);
        if (tok.Type == TokenEqual) {
          diags.Append(parseError(kInvalidBlock,
                               "The equals sign \"=\" indicates an argument definition, and must not be used when "
                               "defining a block.",
                               tok.Range, context));
        } else if (tok.Type == TokenNewline) {
          diags.Append(parseError(kInvalidBlock,
                               "A block definition must have block content delimited by \"{\" and \"}\", starting on "
                               "the same line as the block header.",
                               tok.Range, context));
        } else if (!recovery_) {
          diags.Append(parseError(kInvalidBlock,
                               "Either a quoted string block label or an opening brace (\"{\") is expected here.",
                               tok.Range, context));
        }
        recoverAfterBodyItem();
        auto block = nodes_.make<Block>(tokenText(ident), std::move(labels),
                                        emptyBody(nodes_, ident.Range, ident.Range), ident.Range,
                                        std::move(labelRanges), ident.Range, ident.Range);
        return {std::move(block), std::move(diags)};
      }
    }
  }

  std::shared_ptr<const Body> body;
  vexl::Diagnostics bodyDiags;
  TokenType first = p_.Peek().Type;
  if (first == TokenNewline || first == TokenEOF || first == TokenCBrace) {
    std::tie(body, bodyDiags) = ParseBody(TokenCBrace);
  } else {
    std::tie(body, bodyDiags) = parseSingleAttrBody();
    const Token& next = p_.Peek();
    switch (next.Type) {
      case TokenCBrace: p_.Read(); break;
      case TokenComma:
        diags.Append(parseError(kInvalidSingle,
                             "Single-line block syntax can include only one argument definition. To define multiple "
                             "arguments, use the multi-line block syntax with one argument definition per line.",
                             next.Range));
        recover(TokenCBrace);
        break;
      case TokenNewline:
        diags.Append(parseError(kInvalidSingle,
                             "An argument definition on the same line as its containing block creates a single-line "
                             "block definition, which must also be closed on the same line. Place the block's closing "
                             "brace immediately after the argument definition.",
                             next.Range));
        recover(TokenCBrace);
        break;
      default:
        if (!recovery_) {
          if (next.Type == TokenEOF) {
            diags.Append(parseError(kUnclosedBlock, kUnclosedBlockDetail, oBrace.Range,
                                 RangeBetween(ident.Range, oBrace.Range)));
          } else {
            diags.Append(parseError(kInvalidSingle,
                                 "A single-line block definition must end with a closing brace immediately after its "
                                 "single argument definition.",
                                 next.Range));
          }
        }
        recover(TokenCBrace);
        break;
    }
  }
  diags.Extend(bodyDiags);
  vexl::Range closeRange = p_.PrevRange();

  const Token& after = p_.Peek();
  if (after.Type == TokenNewline || after.Type == TokenEOF) {
    p_.Read();
  } else {
    if (!recovery_) {
      diags.Append(parseError("Missing newline after block definition", "A block definition must end with a newline.",
                           after.Range, RangeBetween(ident.Range, after.Range)));
    }
    recoverAfterBodyItem();
  }
  // A failed single-line form leaves no body; the placeholder spans the
  // braces.
  if (!body) body = emptyBody(nodes_, RangeBetween(oBrace.Range, closeRange), closeRange);

  auto block = nodes_.make<Block>(tokenText(ident), std::move(labels), body, ident.Range, std::move(labelRanges),
                                  oBrace.Range, closeRange);
  return {std::move(block), std::move(diags)};
}

std::pair<std::shared_ptr<const Body>, vexl::Diagnostics> parser::parseSingleAttrBody() {
  vexl::Diagnostics diags;
  const Token& name = p_.Read();
  if (name.Type != TokenIdent) {
    recoverAfterBodyItem();
    diags.Append(parseError(kDefRequired, kDefRequiredShort, name.Range));
    return {nullptr, std::move(diags)};
  }
  const Token& next = p_.Peek();
  switch (next.Type) {
    case TokenEqual: {
      auto [attr, attrDiags] = finishParsingBodyAttribute(name, true);
      auto attrs = nodes_.make<Attributes>();
      attrs->emplace(attr->Name, attr);
      auto body = nodes_.make<Body>(attrs, nodes_.make<Blocks>(), attr->SrcRange, endOf(attr->SrcRange));
      return {std::move(body), std::move(attrDiags)};
    }
    case TokenOQuote:
    case TokenOBrace:
    case TokenIdent: {
      vexl::Range subject = RangeBetween(name.Range, next.Range);
      recoverAfterBodyItem();
      diags.Append(parseError("Argument definition required",
                           text::Sprintf("A single-line block definition can contain only a single argument. If you "
                                         "meant to define argument %q, use an equals sign to assign it a value. To "
                                         "define a nested block, place it on a line of its own within its parent "
                                         "block.",
                                         name.Bytes),
                           subject));
      return {nullptr, std::move(diags)};
    }
    default:
      recoverAfterBodyItem();
      diags.Append(parseError(kDefRequired, kDefRequiredLong, name.Range));
      return {nullptr, std::move(diags)};
  }
}

QuotedStringResult parser::parseQuotedStringLiteral() {
  QuotedStringResult res;
  const Token& open = p_.Read();
  if (open.Type != TokenOQuote) {
    res.Range = open.Range;
    res.Diags.Append(parseError("Invalid string literal", "A quoted string is required here.", open.Range));
    return res;
  }
  vexl::Range closeRange;
  for (bool more = true; more;) {
    const Token& tok = p_.Read();
    switch (tok.Type) {
      case TokenCQuote:
        closeRange = tok.Range;
        more = false;
        break;
      case TokenQuotedLit: {
        StringLiteral lit = ParseStringLiteralToken(tok);
        res.Text += lit.Text;
        res.Diags.Extend(lit.Diags);
        break;
      }
      case TokenTemplateInterp:
      case TokenTemplateControl: {
        std::string ch(tok.Bytes.substr(0, 1));
        res.Diags.Append(parseError("Invalid string literal",
                                 text::Sprintf("Template sequences are not allowed in this string. To include a "
                                               "literal %q, double it (as \"%s%s\") to escape it.",
                                               ch, ch, ch),
                                 tok.Range, RangeBetween(open.Range, tok.Range)));
        res.Text += ch + "{ ... }";
        recover(TokenTemplateSeqEnd);
        break;
      }
      case TokenEOF:
        res.Diags.Append(parseError("Unterminated string literal",
                                 "Unable to find the closing quote mark before the end of the file.", tok.Range,
                                 RangeBetween(open.Range, tok.Range)));
        closeRange = tok.Range;
        more = false;
        break;
      default:
        res.Diags.Append(parseError("Invalid string literal", "This item is not valid in a string literal.", tok.Range,
                                 RangeBetween(open.Range, tok.Range)));
        closeRange = tok.Range;
        recover(TokenCQuote);
        more = false;
        break;
    }
  }
  res.Range = RangeBetween(open.Range, closeRange);
  return res;
}

}  // namespace vexlsyntax
