// Bodies, arguments, blocks and the literal-only quoted strings of labels.
#include <algorithm>
#include <iterator>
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

// Builds Body, Attribute and Block nodes from the token cursor. ParseBody loops over items and
// passes those that start with an identifier to ParseBodyItem, which picks argument or block by
// the token after it. A block reads its labels, then calls ParseBody again or, for content on the
// brace's own line, parseSingleAttrBody. The routines share the cursor, the report list, the
// recovery flag and the stacks of labels and arguments, where each nested construct takes off its
// own entries before the outer one goes on. Checks that run late insert their reports at an
// earlier place in the list.
constexpr const char* kDefRequired = "Argument or block definition required";
constexpr const char* kDefRequiredShort = "An argument or block definition is required here.";
// The long form is for places where an identifier was read but nothing usable follows it, so the
// hint about "=" applies; the short form is for a token that cannot start a definition.
constexpr const char* kDefRequiredLong =
    "An argument or block definition is required here. To set an argument, use the equals sign \"=\" to introduce "
    "the argument value.";
constexpr const char* kUnclosedBlock = "Unclosed configuration block";
constexpr const char* kUnclosedBlockDetail =
    "There is no closing brace for this block before the end of the file. This may be caused by incorrect brace "
    "nesting elsewhere in this file.";
constexpr const char* kInvalidBlock = "Invalid block definition";
constexpr const char* kInvalidSingle = "Invalid single-argument block definition";

// An empty range at the end of r, used as the end position of a body.
vexl::Range endOf(const vexl::Range& r) { return vexl::Range{r.Filename, r.End, r.End}; }

// The placeholder for a body that was skipped or could not be read, so that a Block still has a
// body with empty lists instead of null.
std::shared_ptr<const Body> emptyBody(nodeMaker& nodes, const vexl::Range& src, const vexl::Range& end) {
  return nodes.make<Body>(nodes.make<Attributes>(), nodes.make<Blocks>(), src, end);
}

}  // namespace

// Leaves the end token consumed. A token that can start no item ends the body: the rest is skipped
// up to its end token, and the items read so far are kept.
std::shared_ptr<const Body> parser::ParseBody(TokenType end) {
  // For a block this is the "{" that finishParsingBodyBlock has just read, which is why an
  // unclosed block is reported at its brace.
  vexl::Range startRange = p_.PrevRange();
  nestGuard nest(*this);
  // The limit is checked for blocks alone. The cursor must still pass the matching brace, or the
  // enclosing body would take the skipped content for its own items.
  if (end == TokenCBrace && nest.tooDeep()) {
    tooDeep();
    const Token& close = recover(TokenCBrace);
    return emptyBody(nodes_, RangeBetween(startRange, close.Range), endOf(close.Range));
  }

  // Nested bodies push onto the same stack but take their entries off before they return, so
  // everything from this mark on belongs to this body.
  const size_t attrMark = attrsRead_.size();
  std::vector<std::shared_ptr<const Block>> blocks;
  vexl::Range endRange;
  // Between the items of a file nothing refers to earlier tokens.
  bool fileLevel = end == TokenEOF && depth_ == 1;
  for (;;) {
    // Nested bodies must not do this: finishParsingBodyBlock holds references to its name and "{"
    // tokens while the inner ParseBody runs.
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
      bodyItem item = ParseBodyItem();
      if (item.Attr) {
        // The report count is taken after the item was read, so a redefinition report later lands
        // behind the reports from the argument's own value. The order counts from the body's mark:
        // 0 for its first argument.
        attrsRead_.push_back({std::move(item.Attr), attrsRead_.size() - attrMark, diagMark()});
      } else if (item.Blk) {
        blocks.push_back(std::move(item.Blk));
      }
      continue;
    }

    // Neither the end token, a newline nor an identifier. TokenEOF gets here only inside a block,
    // since for a file it is the end token.
    const Token& bad = p_.Read();
    if (!recovery_) {
      if (bad.Type == TokenOQuote) {
        report(parseError("Invalid argument name", "Argument names must not be quoted.", bad.Range));
      } else if (bad.Type == TokenEOF) {
        report(parseError(kUnclosedBlock, kUnclosedBlockDetail, startRange));
      } else {
        report(parseError(kDefRequired, kDefRequiredShort, bad.Range));
      }
    }
    // Taken before the recovery, so the body's range stops at the offending token and leaves out
    // the skipped text.
    endRange = p_.PrevRange();
    recover(end);
    break;
  }
  vexl::Range src = RangeBetween(startRange, endRange);
  // The list of blocks is made after them, so that it goes before them.
  return nodes_.make<Body>(takeAttributes(attrMark),
                           nodes_.make<Blocks>(std::make_move_iterator(blocks.begin()), std::make_move_iterator(blocks.end())),
                           std::move(src), endOf(endRange));
}

// Sorts the entries by name, moves the first definition of each name to the front, inserts the
// redefinition reports, then empties the stack down to mark.
std::shared_ptr<const Attributes> parser::takeAttributes(size_t mark) {
  auto first = attrsRead_.begin() + static_cast<ptrdiff_t>(mark);
  // The sort must be stable: equal names stay in source order, and the loop below relies on that
  // to keep the earliest one.
  std::stable_sort(first, attrsRead_.end(), [](const pendingAttribute& a, const pendingAttribute& b) {
    return a.attr->Name() < b.attr->Name();
  });
  // A name defined again: the first definition stays.
  struct redefinition {
    const Attribute* again;
    size_t order, diagMark;
    const Attribute* kept;
  };
  std::vector<redefinition> again;
  auto kept = first;  // the definitions that stay go to the front
  for (auto it = first; it != attrsRead_.end(); ++it) {
    // Equal names are neighbours now, so comparing with the last kept entry is enough. A name set
    // three times gives two reports, both citing the first definition.
    if (kept != first && std::prev(kept)->attr->Name() == it->attr->Name()) {
      again.push_back({it->attr.get(), it->order, it->diagMark, std::prev(kept)->attr.get()});
    } else {
      // Swapping rather than overwriting keeps the duplicates alive behind kept, because the
      // pointers in again are still read for the reports. Sorted a1, a2, b1 becomes a1, b1, a2,
      // with kept at a2.
      if (kept != it) std::swap(*kept, *it);
      ++kept;
    }
  }
  // Each report goes where it would have been made as the definition was
  // read: after the reports made before it, the earlier ones among these
  // included.
  std::sort(again.begin(), again.end(),
            [](const redefinition& a, const redefinition& b) { return a.order < b.order; });
  for (size_t i = 0; i < again.size(); ++i) {
    const Attribute& a = *again[i].again;
    vexl::Diagnostic d =
        parseError("Attribute redefined",
                   text::Sprintf("The argument %q was already set at %s. Each argument may be set only once.", a.Name(),
                                 again[i].kept->NameRange.range().String()),
                   a.NameRange);
    // Each earlier insertion moved the later places up by one, hence the + i. Two redefinitions
    // with mark 1 go in at 1 and 2, in source order. This needs again sorted by order, as marks do
    // not fall from one definition to the next.
    diags_.insert(diags_.begin() + static_cast<ptrdiff_t>(again[i].diagMark + i),
                  std::make_shared<vexl::Diagnostic>(std::move(d)));
  }
  // Reuses the room of earlier calls. Sharing it between nested bodies works because nothing is
  // parsed while this routine runs.
  attrsKept_.clear();
  for (auto it = first; it != kept; ++it) attrsKept_.push_back(std::move(it->attr));
  Attributes::list sorted(std::make_move_iterator(attrsKept_.begin()), std::make_move_iterator(attrsKept_.end()),
                          nodes_.allocator<childPtr<const Attribute>>());
  attrsRead_.erase(first, attrsRead_.end());
  return nodes_.make<Attributes>(std::move(sorted));
}

// The token after the identifier decides: "=" makes an argument; a quote, a brace or another
// identifier makes a block. On anything else the line is skipped and both members stay null, which
// ParseBody passes over.
parser::bodyItem parser::ParseBodyItem() {
  const Token& ident = p_.Read();
  switch (p_.Peek().Type) {
    case TokenEqual: return {finishParsingBodyAttribute(ident, false), nullptr};
    case TokenOQuote:
    case TokenOBrace:
    case TokenIdent: return {nullptr, finishParsingBodyBlock(ident)};
    default:
      recoverAfterBodyItem();
      report(parseError(kDefRequired, kDefRequiredLong, ident.Range));
      return {};
  }
}

// With singleLine the token after the value is left for the caller, which expects the closing
// brace there. Otherwise the newline or end of input is consumed too. An Attribute is returned
// even after errors.
std::shared_ptr<const Attribute> parser::finishParsingBodyAttribute(const Token& ident, bool singleLine) {
  const Token& eq = p_.Read();
  size_t mark = diagMark();
  ExprPtr expr = ParseExpression();
  // Read before the newline is consumed, so that the argument's range does not take it in.
  vexl::Range endRange = p_.PrevRange();
  // Both tests are needed: the flag may still be set from an earlier fault, and a report alone
  // does not mean that the expression lost its place.
  if (recovery_ && errorsSince(mark)) {
    recoverAfterBodyItem();
  } else if (!singleLine) {
    const Token& end = p_.Peek();
    if (end.Type == TokenNewline || end.Type == TokenEOF) {
      p_.Read();
    } else {
      if (!recovery_) {
        if (end.Type == TokenComma) {
          report(parseError("Unexpected comma after argument",
                            "Argument definitions must be separated by newlines, not commas. An argument "
                            "definition must end with a newline.",
                            end.Range, RangeBetween(ident.Range, end.Range)));
        } else {
          report(parseError("Missing newline after argument", "An argument definition must end with a newline.",
                            end.Range, RangeBetween(ident.Range, end.Range)));
        }
      }
      recoverAfterBodyItem();
    }
  }
  return nodes_.make<Attribute>(nameText(ident.Bytes), std::move(expr), ident.Range, endRange.End, eq.Range);
}

// Reads labels until "{", then the body, then the newline that must follow. Each path returns a
// Block, so a faulty one still appears in the tree with its name and the labels read.
std::shared_ptr<const Block> parser::finishParsingBodyBlock(const Token& ident) {
  const size_t labelMark = labelLists_.mark();
  const Token* oBrace = nullptr;
  while (oBrace == nullptr) {
    const Token& tok = p_.Peek();
    switch (tok.Type) {
      case TokenOBrace:
        oBrace = &p_.Read();
        break;
      case TokenOQuote: {
        QuotedStringResult label = parseQuotedStringLiteral();
        // A label whose text had errors is pushed as well, so the labels after it keep their
        // positions.
        labelLists_.push({textRef(textRef::InParse(label.Text, nodes_)), label.Range});
        break;
      }
      case TokenIdent: {
        const Token& t = p_.Read();
        labelLists_.push({textRef(textRef::InParse(t.Bytes, nodes_)), t.Range});
        break;
      }
      default: {
        vexl::Range context = RangeBetween(ident.Range, tok.Range);
        // A "=" or a newline is reported even during recovery; other tokens stay quiet then, as
        // they may just follow from the earlier fault.
        if (tok.Type == TokenEqual) {
          report(parseError(kInvalidBlock,
                            "The equals sign \"=\" indicates an argument definition, and must not be used when "
                            "defining a block.",
                            tok.Range, context));
        } else if (tok.Type == TokenNewline) {
          report(parseError(kInvalidBlock,
                            "A block definition must have block content delimited by \"{\" and \"}\", starting on "
                            "the same line as the block header.",
                            tok.Range, context));
        } else if (!recovery_) {
          report(parseError(kInvalidBlock,
                            "Either a quoted string block label or an opening brace (\"{\") is expected here.",
                            tok.Range, context));
        }
        recoverAfterBodyItem();
        // This early return must also take the labels off the stack, or they would be left there
        // for an enclosing construct.
        Block::labelList labels = labelLists_.take(labelMark, nodes_);
        return nodes_.make<Block>(nameText(ident.Bytes), std::move(labels), emptyBody(nodes_, ident.Range, ident.Range),
                                  ident.Range, ident.Range, ident.Range);
      }
    }
  }

  // The labels leave the stack before the body's blocks push theirs.
  Block::labelList labels = labelLists_.take(labelMark, nodes_);
  std::shared_ptr<const Body> body;
  TokenType first = p_.Peek().Type;
  // An empty "b {}" takes the ParseBody path too, which reads the "}" at once. Only content right
  // after the brace, as in "b { x = 1 }", is the single-line form. An end of input goes to
  // ParseBody for its unclosed-block report.
  if (first == TokenNewline || first == TokenEOF || first == TokenCBrace) {
    body = ParseBody(TokenCBrace);
  } else {
    // Noted before the body is read, as closing inserts at this place.
    size_t mark = diagMark();
    body = parseSingleAttrBody();
    // The closing check reports before the body's own reports.
    auto closing = [&](vexl::Diagnostic d) {
      diags_.insert(diags_.begin() + static_cast<ptrdiff_t>(mark), std::make_shared<vexl::Diagnostic>(std::move(d)));
    };
    const Token& next = p_.Peek();
    switch (next.Type) {
      case TokenCBrace: p_.Read(); break;
      case TokenComma:
        closing(parseError(kInvalidSingle,
                           "Single-line block syntax can include only one argument definition. To define multiple "
                           "arguments, use the multi-line block syntax with one argument definition per line.",
                           next.Range));
        // The remaining content is skipped as a unit, so that the check for a newline below starts
        // behind the block's brace.
        recover(TokenCBrace);
        break;
      case TokenNewline:
        closing(parseError(kInvalidSingle,
                           "An argument definition on the same line as its containing block creates a single-line "
                           "block definition, which must also be closed on the same line. Place the block's closing "
                           "brace immediately after the argument definition.",
                           next.Range));
        recover(TokenCBrace);
        break;
      default:
        if (!recovery_) {
          if (next.Type == TokenEOF) {
            closing(parseError(kUnclosedBlock, kUnclosedBlockDetail, oBrace->Range,
                               RangeBetween(ident.Range, oBrace->Range)));
          } else {
            closing(parseError(kInvalidSingle,
                               "A single-line block definition must end with a closing brace immediately after its "
                               "single argument definition.",
                               next.Range));
          }
        }
        recover(TokenCBrace);
        break;
    }
  }
  // The last token consumed on either path: the "}", or the token where a recovery stopped.
  vexl::Range closeRange = p_.PrevRange();

  const Token& after = p_.Peek();
  if (after.Type == TokenNewline || after.Type == TokenEOF) {
    p_.Read();
  } else {
    if (!recovery_) {
      report(parseError("Missing newline after block definition", "A block definition must end with a newline.",
                        after.Range, RangeBetween(ident.Range, after.Range)));
    }
    recoverAfterBodyItem();
  }
  // A failed single-line form leaves no body; the placeholder spans the
  // braces.
  if (!body) body = emptyBody(nodes_, RangeBetween(oBrace->Range, closeRange), closeRange);

  return nodes_.make<Block>(nameText(ident.Bytes), std::move(labels), std::move(body), ident.Range, oBrace->Range,
                            std::move(closeRange));
}

// Reads the one argument and leaves the "}" to finishParsingBodyBlock. Null means that no argument
// was found, while a bad value still gives a body.
std::shared_ptr<const Body> parser::parseSingleAttrBody() {
  const Token& name = p_.Read();
  if (name.Type != TokenIdent) {
    recoverAfterBodyItem();
    report(parseError(kDefRequired, kDefRequiredShort, name.Range));
    return nullptr;
  }
  const Token& next = p_.Peek();
  switch (next.Type) {
    case TokenEqual: {
      auto attr = finishParsingBodyAttribute(name, true);
      // A list of one needs neither sorting nor a redefinition check, so it bypasses
      // takeAttributes and its stack.
      Attributes::list one(&attr, &attr + 1, nodes_.allocator<childPtr<const Attribute>>());
      vexl::Range src = attr->SrcRange();
      return nodes_.make<Body>(nodes_.make<Attributes>(std::move(one)), nodes_.make<Blocks>(), src, endOf(src));
    }
    // These tokens would start a nested block, as in "b { c { } }", which the single-line form
    // does not accept.
    case TokenOQuote:
    case TokenOBrace:
    case TokenIdent: {
      vexl::Range subject = RangeBetween(name.Range, next.Range);
      recoverAfterBodyItem();
      report(parseError("Argument definition required",
                        text::Sprintf("A single-line block definition can contain only a single argument. If you "
                                      "meant to define argument %q, use an equals sign to assign it a value. To "
                                      "define a nested block, place it on a line of its own within its parent "
                                      "block.",
                                      name.Bytes),
                        subject));
      return nullptr;
    }
    default:
      recoverAfterBodyItem();
      report(parseError(kDefRequired, kDefRequiredLong, name.Range));
      return nullptr;
  }
}

// Joins the literal pieces up to the closing quote. Faults are reported whatever the recovery flag
// says, and the text read so far is returned with them.
QuotedStringResult parser::parseQuotedStringLiteral() {
  QuotedStringResult res;
  const Token& open = p_.Read();
  if (open.Type != TokenOQuote) {
    // The token has been consumed even though it is not a quote; the result is empty text over its
    // range.
    res.Range = open.Range;
    report(parseError("Invalid string literal", "A quoted string is required here.", open.Range));
    return res;
  }
  const vexl::Range* closeRange = nullptr;
  while (closeRange == nullptr) {
    const Token& tok = p_.Read();
    switch (tok.Type) {
      case TokenCQuote:
        closeRange = &tok.Range;
        break;
      case TokenQuotedLit: {
        StringLiteral lit = ParseStringLiteralToken(tok);
        res.Text += lit.Text;
        report(std::move(lit.Diags));
        break;
      }
      case TokenTemplateInterp:
      case TokenTemplateControl: {
        std::string ch(tok.Bytes.substr(0, 1));
        report(parseError("Invalid string literal",
                          text::Sprintf("Template sequences are not allowed in this string. To include a "
                                        "literal %q, double it (as \"%s%s\") to escape it.",
                                        ch, ch, ch),
                          tok.Range, RangeBetween(open.Range, tok.Range)));
        // A marker stands in for the sequence and reading goes on behind it: "a${x}b" gives the
        // text a${ ... }b, so the label keeps its literal parts.
        res.Text += ch + "{ ... }";
        recover(TokenTemplateSeqEnd);
        break;
      }
      case TokenEOF:
        report(parseError("Unterminated string literal",
                          "Unable to find the closing quote mark before the end of the file.", tok.Range,
                          RangeBetween(open.Range, tok.Range)));
        closeRange = &tok.Range;
        break;
      default:
        report(parseError("Invalid string literal", "This item is not valid in a string literal.", tok.Range,
                          RangeBetween(open.Range, tok.Range)));
        // Set before the skip, so the range ends at the bad item; the recovery then consumes the
        // rest of the string, so that the caller does not read it as more of the header.
        closeRange = &tok.Range;
        recover(TokenCQuote);
        break;
    }
  }
  res.Range = RangeBetween(open.Range, *closeRange);
  return res;
}

}  // namespace vexlsyntax
