// Function calls, tuple and object constructors, and the for-expressions
// that open inside their brackets.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"

namespace vexlsyntax {

namespace {

using vexl::RangeBetween;

// The words "for", "in" and "if" arrive as ordinary identifiers, so they are recognised by their
// text, and only at the places where the grammar asks for them.
bool isKeyword(const Token& t, std::string_view kw) { return t.Type == TokenIdent && t.Bytes == kw; }

constexpr const char* kInvalidFor = "Invalid 'for' expression";

// The context runs from the function's name to the faulty token. The function is kept out of line,
// so building a report adds nothing to the stack frames of the parse functions, which call each
// other for each level of nesting.
[[gnu::noinline]] vexl::Diagnostic callError(const char* summary, const char* detail, const vexl::Range& subject,
                                             const vexl::Range& name) {
  return parseError(summary, detail, subject, RangeBetween(name, subject));
}

[[gnu::noinline]] vexl::Diagnostic unterminated(const char* what, const char* closer, const vexl::Range& open) {
  return parseError(std::string("Unterminated ") + what + " constructor expression",
                    std::string("There is no corresponding closing ") + closer +
                        " before the end of the file. This may be caused by incorrect " + closer +
                        " nesting elsewhere in this file.",
                    open);
}

// The report for the token found after an object key in place of "=" or
// ":".
[[gnu::noinline]] vexl::Diagnostic missingKeyValueSeparator(const Token& k, const vexl::Range& open) {
  const char* summary = "Missing key/value separator";
  const char* detail = "Expected an equals sign (\"=\") to mark the beginning of the attribute value.";
  // At the end of input the fault is the open brace, not the key, so the report moves there. A
  // comma or newline, as after a in "{a, b = 1}", is treated below as a value left out.
  if (k.Type == TokenEOF) return unterminated("object", "brace", open);
  if (k.Type == TokenIdent) {
    detail =
        "Expected an equals sign (\"=\") to mark the beginning of the attribute value. If you intended to given an "
        "attribute name containing periods or spaces, write the name in quotes to create a string literal.";
  } else if (k.Type == TokenNewline || k.Type == TokenComma) {
    summary = "Missing attribute value";
    detail = "Expected an attribute value, introduced by an equals sign (\"=\").";
  }
  return parseError(summary, detail, k.Range, RangeBetween(open, k.Range));
}

[[gnu::noinline]] ExprPtr makeCall(nodeMaker& nodes, std::string name, exprList args, bool expand,
                                   vexl::Range nameRange, vexl::Range open, vexl::Range close) {
  return nodes.make<FunctionCallExpr>(std::move(name), std::move(args), expand, std::move(nameRange),
                                     std::move(open), std::move(close));
}

}  // namespace

// Parses the rest of a call whose name the caller has already read; the next token must be "(" or
// "::". Returns a FunctionCallExpr even when the arguments fail, and an ExprSyntaxError only when
// the name itself cannot be completed.
ExprPtr parser::finishParsingFunctionCall(const Token& name) {
  // Kept as a pointer because the loop over "::" moves it on. After that loop it stays on the
  // opening parenthesis, whose range is needed when the node is built.
  const Token* t = &p_.Read();
  if (t->Type != TokenOParen && t->Type != TokenDoubleColon) {
    parserFatal("finishParsingFunctionCall called with unsupported next token");
  }
  std::string fname(name.Bytes);
  vexl::Pos nameEnd = name.Range.End;
  size_t mark = diagMark();

  // A name that cannot be completed skips the parenthesised group after it;
  // when the offending token is that group's "(" (as in "a::(1)"), the
  // group it opens.
  auto badName = [&](const char* summary, const char* detail, const Token& at) -> ExprPtr {
    report(callError(summary, detail, at.Range, name.Range));
    // Worked out before recovery moves on, so the placeholder covers the name and the offending
    // token but not the group that is skipped.
    vexl::Range src = RangeBetween(name.Range, at.Range);
    if (at.Type == TokenOParen) {
      recover(TokenCParen);
    } else {
      recoverOver(TokenOParen);
    }
    return nodes_.make<ExprSyntaxError>(dynval::DynamicVal(), diagsSince(mark), std::move(src));
  };
  // For "a::b(" the first turn reads b, makes fname "a::b", moves nameEnd to the end of b and
  // leaves t on the "(", which ends the loop.
  while (t->Type == TokenDoubleColon) {
    const Token& seg = p_.Read();
    if (seg.Type != TokenIdent) {
      return badName("Missing function name",
                     "Function scope resolution symbol :: must be followed by a function name in this scope.", seg);
    }
    fname += "::";
    fname += seg.Bytes;
    nameEnd = seg.Range.End;
    t = &p_.Read();
  }
  if (t->Type != TokenOParen) {
    return badName("Missing open parenthesis",
                   "Function selector must be followed by an open parenthesis to begin the function call.", *t);
  }
  vexl::Range nameRange{name.Range.Filename, name.Range.Start, nameEnd};

  // Newlines mean nothing between the parentheses. The returns through badName all come before
  // this push, and from here on the code leaves only past the matching pop.
  p_.PushIncludeNewlines(false);
  // Calls and tuples collect their items in the same exprLists_, so each remembers where its own
  // begin. In "f(a, [b, c])" the tuple marks its start after a and takes b and c away before it is
  // pushed itself as the second argument.
  size_t args = exprLists_.mark();
  bool expandFinal = false;
  const Token* close = nullptr;  // none until a token ends the call
  if (p_.Peek().Type == TokenCParen) {
    close = &p_.Read();
  } else {
    for (;;) {
      size_t argMark = diagMark();
      exprLists_.push(ParseExpression());
      // The flag alone may stem from an error earlier in the source, so the mark is needed to tell
      // whether this argument failed. The failed argument has already been pushed and stays in the
      // call.
      if (recovery_ && errorsSince(argMark)) {
        // The call ends at the ")" where recovery stopped; when it ran to
        // the end of the input instead, at the end-of-file token, so that
        // the call's range still ends after its start.
        close = &recover(TokenCParen);
        break;
      }
      const Token* sep = &p_.Read();
      if (sep->Type == TokenCParen) {
        close = sep;
        break;
      }
      if (sep->Type == TokenEllipsis) {
        // Set before the closing parenthesis is checked, so the call counts as expanded even when
        // that parenthesis is missing.
        expandFinal = true;
        if (p_.Peek().Type == TokenCParen) {
          close = &p_.Read();
        } else {
          if (!recovery_) {
            report(callError("Missing closing parenthesis",
                             "An expanded function argument (with ...) must be immediately followed by closing "
                             "parentheses.",
                             sep->Range, name.Range));
          }
          close = &recover(TokenCParen);
        }
        break;
      }
      if (sep->Type == TokenComma) {
        // A trailing comma is allowed: "f(a,)" is a call with one argument.
        if (p_.Peek().Type == TokenCParen) {
          close = &p_.Read();
          break;
        }
        // The input ends where the next argument should start: the call
        // is unterminated, not an argument missing.
        if (p_.Peek().Type != TokenEOF) continue;
        sep = &p_.Read();
      }
      // These two reports do not depend on recovery_, unlike the one for a missing parenthesis
      // after "...". An unterminated call is marked from its name to the opening parenthesis,
      // where the reader has to look, not at the end of the input.
      if (sep->Type == TokenEOF) {
        report(parseError("Unterminated function call",
                          "There is no closing parenthesis for this function call before the end of the file. "
                          "This may be caused by incorrect parenthesis nesting elsewhere in this file.",
                          RangeBetween(name.Range, t->Range)));
      } else {
        report(callError("Missing argument separator",
                         "A comma is required to separate each function argument from the next.", sep->Range,
                         name.Range));
      }
      close = &recover(TokenCParen);
      break;
    }
  }
  p_.PopIncludeNewlines();
  return makeCall(nodes_, std::move(fname), exprLists_.take(args, nodes_), expandFinal, std::move(nameRange), t->Range,
                  close != nullptr ? close->Range : vexl::Range{});
}

ExprPtr parser::parseTupleCons() {
  const Token& open = p_.Read();
  if (open.Type != TokenOBrack) parserFatal("parseTupleCons called without peeker pointing to open bracket");
  p_.PushIncludeNewlines(false);
  // The first token decides: after "[" the word for starts a for-expression, so a tuple's first
  // item cannot be a plain reference to a variable of that name.
  if (isKeyword(p_.Peek(), "for")) {
    ExprPtr res = finishParsingForExpr(open);
    // finishParsingForExpr pushes and pops a newline mode of its own, so this pop belongs to the
    // push made here.
    p_.PopIncludeNewlines();
    return res;
  }

  size_t exprs = exprLists_.mark();
  const Token* close;
  for (;;) {
    // Checked at the top of the loop, which covers both the empty tuple and a comma before the
    // closing bracket.
    if (p_.Peek().Type == TokenCBrack) {
      close = &p_.Read();
      break;
    }
    size_t mark = diagMark();
    exprLists_.push(ParseExpression());
    if (recovery_ && errorsSince(mark)) {
      close = &recover(TokenCBrack);
      break;
    }
    // Only peeked at, so that when it is neither a comma nor a bracket, recovery starts from this
    // token instead of after it.
    const Token& next = p_.Peek();
    if (next.Type == TokenCBrack) {
      close = &p_.Read();
      break;
    }
    if (next.Type == TokenComma) {
      p_.Read();
      continue;
    }
    if (!recovery_) {
      if (next.Type == TokenEOF) {
        report(unterminated("tuple", "bracket", open.Range));
      } else {
        report(parseError("Missing item separator", "Expected a comma to mark the beginning of the next item.",
                          next.Range, RangeBetween(open.Range, next.Range)));
      }
    }
    close = &recover(TokenCBrack);
    break;
  }
  p_.PopIncludeNewlines();
  // The opening bracket is one byte: the node gives it back from its range.
  return nodes_.make<TupleConsExpr>(exprLists_.take(exprs, nodes_), RangeBetween(open.Range, close->Range));
}

// Recognises a key that is a lone name by looking two tokens ahead without reading them. "a = 1"
// qualifies, "a.b = 1" does not because a dot follows the name, and null, true and false are left
// to ParseExpression because they are literals there.
bool parser::bareKeyAhead() const {
  const Token& name = p_.Peek();
  if (name.Type != TokenIdent || name.Bytes == "null" || name.Bytes == "true" || name.Bytes == "false") return false;
  // One level more would be too deep for the expression to be read.
  if (depth_ + 1 > kMaxNesting) return false;
  TokenType next = p_.PeekSecond().Type;
  return next == TokenEqual || next == TokenColon;
}

ExprPtr parser::parseObjectCons() {
  const Token& open = p_.Read();
  if (open.Type != TokenOBrace) parserFatal("parseObjectCons called without peeker pointing to open brace");
  // The "for" may stand on a line of its own.
  p_.PushIncludeNewlines(false);
  bool isFor = isKeyword(p_.Peek(), "for");
  p_.PopIncludeNewlines();
  if (isFor) return finishParsingForExpr(open);

  // From here newlines count again, because in an object they separate items just as commas do.
  p_.PushIncludeNewlines(true);
  size_t items = itemLists_.mark();
  const Token* close;
  for (;;) {
    const Token& first = p_.Peek();
    // Skips blank lines, and also the line end after a comma: in "a = 1,\n b = 2" the comma is
    // read at the end of the item and the newline here.
    if (first.Type == TokenNewline) {
      p_.Read();
      continue;
    }
    if (first.Type == TokenCBrace) {
      close = &p_.Read();
      break;
    }
    ExprPtr keyExpr;
    size_t mark = diagMark();
    if (bareKeyAhead()) {
      // What the expression would be: a reference to the name, which as a
      // key reads as the name itself.
      const Token& name = p_.Read();
      keyExpr = nodes_.make<ObjectConsKeyExpr>(name.Bytes, name.Range, nodes_);
    } else {
      // A key in parentheses, as in "(a) = 1", is marked so that it is not taken as the literal
      // name a.
      bool forceNonLiteral = first.Type == TokenOParen;
      ExprPtr key = ParseExpression();
      if (recovery_ && errorsSince(mark)) {
        close = &recover(TokenCBrace);
        break;
      }
      keyExpr = nodes_.make<ObjectConsKeyExpr>(std::move(key), forceNonLiteral);
    }

    // The token is left unread until it proves to be a separator. In "{a}" it is the closing brace
    // itself, and recovery has to find it still ahead.
    const Token& sep = p_.Peek();
    if (sep.Type != TokenEqual && sep.Type != TokenColon) {
      if (!recovery_) report(missingKeyValueSeparator(sep, open.Range));
      close = &recover(TokenCBrace);
      break;
    }
    p_.Read();

    mark = diagMark();
    ExprPtr value = ParseExpression();
    if (recovery_ && errorsSince(mark)) {
      // An item whose value failed is kept only if the value is an ExprSyntaxError. With another
      // kind of result the key is dropped along with the value, and the object keeps the items
      // before it.
      if (dynamic_cast<const ExprSyntaxError*>(value.get())) itemLists_.push({std::move(keyExpr), std::move(value)});
      close = &recover(TokenCBrace);
      break;
    }
    itemLists_.push({std::move(keyExpr), std::move(value)});

    const Token& next = p_.Peek();
    if (next.Type == TokenNewline || next.Type == TokenComma) {
      p_.Read();
      continue;
    }
    if (next.Type == TokenCBrace) {
      close = &p_.Read();
      break;
    }
    if (!recovery_) {
      if (next.Type == TokenEOF) {
        report(unterminated("object", "brace", open.Range));
      } else {
        report(parseError("Missing attribute separator",
                          "Expected a newline or comma to mark the beginning of the next attribute.", next.Range,
                          RangeBetween(open.Range, next.Range)));
      }
    }
    close = &recover(TokenCBrace);
    break;
  }
  p_.PopIncludeNewlines();
  return nodes_.make<ObjectConsExpr>(itemLists_.take(items, nodes_), RangeBetween(open.Range, close->Range));
}

// Serves both kinds of bracket: open fixes the closing token to look for and, at the end, whether
// a key is required or forbidden. It pushes its own newline mode, and each return pops it, either
// in giveUp or at the end.
ExprPtr parser::finishParsingForExpr(const Token& open) {
  p_.PushIncludeNewlines(false);
  const Token& intro = p_.Read();
  if (!isKeyword(intro, "for")) parserFatal("finishParsingForExpr called without peeker pointing to 'for' identifier");
  TokenType closeType;
  if (open.Type == TokenOBrack) {
    closeType = TokenCBrack;
  } else if (open.Type == TokenOBrace) {
    closeType = TokenCBrace;
  } else {
    parserFatal("finishParsingForExpr called with invalid open token");
  }

  // An incomplete for-expression: skipped to its closing bracket and left
  // as a placeholder.
  auto giveUp = [&]() -> ExprPtr {
    // Recovery runs before the pop, so it still reads with newlines ignored.
    const Token& stop = recover(closeType);
    p_.PopIncludeNewlines();
    // This placeholder is a literal with a dynamic value, not an ExprSyntaxError. In "{a = [for
    // x]}" parseObjectCons therefore drops the item a after the error.
    return nodes_.make<LiteralValueExpr>(literalRef::Dynamic(), RangeBetween(open.Range, stop.Range));
  };
  // Looks at the offending token without reading it, so that recovery can still stop there if it
  // is the closing bracket. Only the report depends on recovery_; the expression is given up in
  // either case.
  auto fault = [&](const char* detail) -> ExprPtr {
    const Token& at = p_.Peek();
    if (!recovery_) report(parseError(kInvalidFor, detail, at.Range, RangeBetween(open.Range, at.Range)));
    return giveUp();
  };

  ForExpr::parts loop;
  if (p_.Peek().Type != TokenIdent) return fault("For expression requires variable name after 'for'.");
  loop.ValVar = std::string(p_.Read().Bytes);
  if (p_.Peek().Type == TokenComma) {
    p_.Read();
    if (p_.Peek().Type != TokenIdent) return fault("For expression requires value variable name after comma.");
    // The first name was stored as the value variable, and the comma shows that it was the key.
    // For "for k, v in m" KeyVar takes over "k" and ValVar becomes "v".
    loop.KeyVar = std::move(loop.ValVar);
    loop.ValVar = std::string(p_.Read().Bytes);
  }
  if (!isKeyword(p_.Peek(), "in")) return fault("For expression requires the 'in' keyword after its name declarations.");
  p_.Read();

  size_t mark = diagMark();
  loop.CollExpr = ParseExpression();
  if (recovery_ && errorsSince(mark)) return giveUp();

  if (p_.Peek().Type != TokenColon) return fault("For expression requires a colon after the collection expression.");
  p_.Read();

  mark = diagMark();
  // Whether this is the key or the value is known only once the token after it is seen: "=>" makes
  // it the key.
  ExprPtr first = ParseExpression();
  if (p_.Peek().Type == TokenFatArrow) {
    p_.Read();
    loop.KeyExpr = std::move(first);
    loop.ValExpr = ParseExpression();
  } else {
    loop.ValExpr = std::move(first);
  }
  // One check covers both expressions, because the mark was taken before the first of them.
  if (recovery_ && errorsSince(mark)) return giveUp();

  // Set together with loop.Group, so the grouping report further down may dereference it. The
  // order is fixed: "..." comes after the value and before "if".
  const Token* ellipsis = nullptr;
  if (p_.Peek().Type == TokenEllipsis) {
    ellipsis = &p_.Read();
    loop.Group = true;
  }
  if (isKeyword(p_.Peek(), "if")) {
    p_.Read();
    mark = diagMark();
    loop.CondExpr = ParseExpression();
    if (recovery_ && errorsSince(mark)) return giveUp();
  }

  const Token* close;
  if (p_.Peek().Type == closeType) {
    close = &p_.Read();
  } else {
    const Token& extra = p_.Peek();
    if (!recovery_) {
      report(parseError(kInvalidFor, "Extra characters after the end of the 'for' expression.", extra.Range,
                        RangeBetween(open.Range, extra.Range)));
    }
    close = &recover(closeType);
  }
  // The reports below use this range as their context, so the closing bracket has to be found
  // before they are made.
  vexl::Range whole = RangeBetween(open.Range, close->Range);

  // These faults concern the meaning, not the syntax: the brackets matched, so nothing is skipped,
  // the reports do not depend on recovery_, and the ForExpr is still built with all its parts.
  if (open.Type == TokenOBrack) {
    if (loop.KeyExpr) {
      report(parseError(kInvalidFor, "Key expression is not valid when building a tuple.", loop.KeyExpr->Range(),
                        whole));
    }
    if (loop.Group) {
      report(parseError(kInvalidFor, "Grouping ellipsis (...) cannot be used when building a tuple.", ellipsis->Range,
                        whole));
    }
  } else if (!loop.KeyExpr) {
    report(parseError(kInvalidFor, "Key expression is required when building an object.", loop.ValExpr->Range(),
                      whole));
  }

  // Moved only now, after the last report that needs whole.
  loop.SrcRange = std::move(whole);
  loop.OpenRange = open.Range;
  loop.CloseRange = close->Range;
  p_.PopIncludeNewlines();
  return nodes_.make<ForExpr>(std::move(loop));
}

}  // namespace vexlsyntax
