// Templates: the contents of quoted strings, heredocs and whole template
// texts. The first stage reads the token stream into a flat list of
// template tokens (literal text, interpolations, directive openers and
// closers), applying the "~" strip markers; after the heredoc indentation
// removal and the joining of adjacent literals, the second stage nests the
// "if" and "for" directives into conditional and for expressions.
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parser.h"
#include "lib/vexlsyntax/strings.h"
#include "platform/text/format.h"
#include "platform/unicode/grapheme.h"
#include "platform/unicode/levenshtein.h"
#include "platform/unicode/utf8.h"

namespace vexlsyntax {

const char* templateEndCtrlName(templateEndCtrlType t) {
  switch (t) {
    case templateEndIf: return "endif";
    case templateElse: return "else";
    case templateEndFor: return "endfor";
  }
  parserFatal("invalid templateEndCtrlType");
}

namespace {

using vexl::RangeBetween;

vexl::Range startOf(const vexl::Range& r) { return vexl::Range{r.Filename, r.Start, r.Start}; }
vexl::Range templateEndOf(const vexl::Range& r) { return vexl::Range{r.Filename, r.End, r.End}; }

// Appends a literal token of text at r.
void pushLiteral(std::vector<templateToken>& toks, std::string text, const vexl::Range& r) {
  templateToken& t = toks.emplace_back();
  t.SrcRange = r;
  t.Val = std::move(text);
}

bool isSpaceRune(unicode::Rune r) { return unicode::IsSpace(r); }

void trimLeadingSpace(std::string& s) {
  size_t i = 0;
  while (i < s.size()) {
    auto d = unicode::DecodeRune(std::string_view(s).substr(i));
    if (d.size == 0 || !isSpaceRune(d.rune)) break;
    i += d.size;
  }
  s.erase(0, i);
}

void trimTrailingSpace(std::string& s) {
  while (!s.empty()) {
    auto d = unicode::DecodeLastRune(s);
    if (d.size == 0 || !isSpaceRune(d.rune)) break;
    s.resize(s.size() - d.size);
  }
}

// The leading white space of s: its count in grapheme clusters and its
// length in bytes.
std::pair<size_t, size_t> leadingSpace(std::string_view s) {
  size_t count = 0, bytes = 0;
  while (bytes < s.size()) {
    std::string_view rest = s.substr(bytes);
    size_t n = unicode::FirstGraphemeCluster(rest);
    if (n == 0 || !isSpaceRune(unicode::DecodeRune(rest).rune)) break;
    bytes += n;
    ++count;
  }
  return {count, bytes};
}

// The byte length of the first n grapheme clusters of s.
size_t clusterBytes(std::string_view s, size_t n) {
  size_t bytes = 0;
  for (size_t i = 0; i < n && bytes < s.size(); ++i) {
    size_t len = unicode::FirstGraphemeCluster(s.substr(bytes));
    if (len == 0) break;
    bytes += len;
  }
  return bytes;
}

bool isBlankLine(const std::string& s) {
  if (s.empty() || s.back() != '\n') return false;
  return leadingSpace(s).second == s.size();
}

// The first directive keyword whose edit distance to kw is below 3.
std::string keywordSuggestion(std::string_view kw) {
  for (const char* cand : {"if", "for", "else", "endif", "endfor"}) {
    if (unicode::Levenshtein(kw, cand) < 3) return text::Sprintf(" Did you mean %q?", cand);
  }
  return "";
}

// The report for the token found where an interpolation should close.
[[gnu::noinline]] vexl::Diagnostic interpCloserError(const Token& closer, TokenType end, const vexl::Range& startRange) {
  if (closer.Type == TokenEOF) {
    return parseError("Unclosed template interpolation sequence",
                      "There is no closing brace for this interpolation sequence before the end of the file. This "
                      "might be caused by incorrect nesting inside the given expression.",
                      startRange);
  }
  if ((closer.Type == TokenOQuote || closer.Type == TokenCQuote) && end == TokenCQuote) {
    return parseError("Unclosed template interpolation sequence",
                      "There is no closing brace for this interpolation sequence before the end of the quoted "
                      "template. This might be caused by incorrect nesting inside the given expression.",
                      startRange);
  }
  if (closer.Type == TokenColon) {
    return parseError("Extra characters after interpolation expression",
                      "Template interpolation doesn't expect a colon at this location. Did you intend this to be a "
                      "literal sequence to be processed as part of another language? If so, you can escape it by "
                      "starting with \"$${\" instead of just \"${\".",
                      closer.Range, RangeBetween(startRange, closer.Range));
  }
  return parseError("Extra characters after interpolation expression",
                    "Expected a closing brace to end the interpolation expression, but found extra characters.\n\n"
                    "This can happen when you include interpolation syntax for another language, such as shell "
                    "scripting, but forget to escape the interpolation start token. If this is an embedded sequence "
                    "for another language, escape it by starting with \"$${\" instead of just \"${\".",
                    closer.Range, RangeBetween(startRange, closer.Range));
}

[[gnu::noinline]] vexl::Diagnostic badForDirective(const char* detail, const vexl::Range& at) {
  return parseError("Invalid 'for' directive", detail, at);
}

[[gnu::noinline]] vexl::Diagnostic badKeyword(const Token& kw, const vexl::Range& ctrl) {
  return parseError("Invalid template control keyword",
                    text::Sprintf("%q is not a valid template control keyword.%s", kw.Bytes,
                                  keywordSuggestion(kw.Bytes)),
                    kw.Range, RangeBetween(ctrl, kw.Range));
}

// The directive's range as written in messages.
std::string at(const vexl::Range& r) { return r.String(); }

ExprPtr placeholder(nodeMaker& nodes, const vexl::Range& r) {
  return nodes.make<LiteralValueExpr>(literalRef::Dynamic(), r);
}

ExprPtr emptyLiteral(nodeMaker& nodes, const vexl::Range& r) {
  return nodes.make<LiteralValueExpr>(literalRef::EmptyString(), r);
}

// The parts of a directive's branch as one template.
ExprPtr branchTemplate(nodeMaker& nodes, std::vector<ExprPtr> parts) {
  vexl::Range src = RangeBetween(parts.front()->Range(), parts.back()->Range());
  return nodes.make<TemplateExpr>(toNodeList(std::move(parts), nodes.allocator<exprChild>()), src);
}

// Removes the smallest indentation of the lines from every line of a "<<-"
// heredoc. A line starting with an interpolation or directive counts as not
// indented; blank lines are not looked at and keep their white space.
void flushHeredocTemplateParts(templateToken* toks, size_t n) {
  size_t minIndent = SIZE_MAX;
  std::vector<size_t> lineStarts;
  for (size_t i = 0; i < n; ++i) {
    bool lineStart = i == 0 || (toks[i - 1].Kind == tmplKind::literal && !toks[i - 1].Val.empty() &&
                                toks[i - 1].Val.back() == '\n');
    if (!lineStart) continue;
    const templateToken& t = toks[i];
    if (t.Kind == tmplKind::end) break;
    if (t.Kind != tmplKind::literal) {
      minIndent = 0;
      continue;
    }
    if (isBlankLine(t.Val)) continue;
    minIndent = std::min(minIndent, leadingSpace(t.Val).first);
    lineStarts.push_back(i);
  }
  if (minIndent == SIZE_MAX || minIndent == 0) return;
  for (size_t i : lineStarts) {
    templateToken& t = toks[i];
    size_t bytes = clusterBytes(t.Val, minIndent);
    t.Val.erase(0, bytes);
    t.SrcRange.Start.Column += static_cast<int64_t>(minIndent);
    t.SrcRange.Start.Byte += static_cast<int64_t>(bytes);
  }
}

// Joins every run of adjacent literals of toks (from first on) into the
// first of them, in place.
void meldConsecutiveStringLiterals(std::vector<templateToken>& toks, size_t first) {
  size_t out = first;
  for (size_t i = first; i < toks.size(); ++i) {
    templateToken& t = toks[i];
    if (t.Kind == tmplKind::literal && out > first && toks[out - 1].Kind == tmplKind::literal) {
      toks[out - 1].Val += t.Val;
      toks[out - 1].SrcRange.End = t.SrcRange.End;
      continue;
    }
    if (out != i) toks[out] = std::move(t);
    ++out;
  }
  toks.resize(out);
}

// The second stage: a cursor over the template tokens that nests the
// directives. Directives inside directives count toward the parser's
// nesting limit.
class templateParser {
 public:
  // toks: a template's tokens, which end with the end token.
  templateParser(parser& p, const templateToken* toks) : p_(p), toks_(toks) {}

  exprList parseRoot() {
    listStack<ExprPtr, exprChild>& exprs = p_.exprLists();
    size_t first = exprs.mark();
    while (peek().Kind != tmplKind::end) exprs.push(parseExpr());
    return exprs.take(first, p_.nodes());
  }

 private:
  const templateToken& peek() const { return toks_[pos_]; }
  // Never moves past the end token.
  const templateToken& read() {
    const templateToken& t = toks_[pos_];
    if (t.Kind != tmplKind::end) ++pos_;
    return t;
  }

  ExprPtr parseExpr() {
    const templateToken& t = peek();
    switch (t.Kind) {
      case tmplKind::interp: read(); return t.Expr;
      case tmplKind::literal:
        read();
        return p_.nodes().make<LiteralValueExpr>(p_.stringLitValue(t.Val), t.SrcRange);
      case tmplKind::ifOpen: return nested(&templateParser::parseIf);
      case tmplKind::forOpen: return nested(&templateParser::parseFor);
      case tmplKind::endCtrl: {
        read();
        p_.report(parseError(text::Sprintf("Unexpected %s directive", templateEndCtrlName(t.EndType)),
                             "The control directives within this template are unbalanced.", t.SrcRange));
        return placeholder(p_.nodes(), t.SrcRange);
      }
      case tmplKind::end: break;
    }
    return placeholder(p_.nodes(), t.SrcRange);
  }

  // Runs a directive's routine one nesting level deeper; too deep, the
  // directive is skipped up to its balancing end.
  ExprPtr nested(ExprPtr (templateParser::*fn)()) {
    parser::nestGuard nest(p_);
    if (!nest.tooDeep()) return (this->*fn)();
    const templateToken& open = read();
    p_.tooDeep(open.SrcRange);
    const vexl::Range* last = &open.SrcRange;
    int depth = 1;
    while (depth > 0 && peek().Kind != tmplKind::end) {
      const templateToken& t = read();
      last = &t.SrcRange;
      if (t.Kind == tmplKind::ifOpen || t.Kind == tmplKind::forOpen) ++depth;
      if (t.Kind == tmplKind::endCtrl && t.EndType != templateElse) --depth;
    }
    return placeholder(p_.nodes(), RangeBetween(open.SrcRange, *last));
  }

  ExprPtr parseIf() {
    const templateToken& open = read();
    std::vector<ExprPtr> trueParts, falseParts;
    bool inElse = false;
    for (;;) {
      const templateToken& next = peek();
      if (next.Kind == tmplKind::end) {
        p_.report(parseError("Unexpected end of template",
                             text::Sprintf("The if directive at %s is missing its corresponding endif directive.",
                                           at(open.SrcRange)),
                             next.SrcRange));
        return placeholder(p_.nodes(), next.SrcRange);
      }
      if (next.Kind == tmplKind::endCtrl) {
        const templateToken& end = read();
        if (end.EndType == templateEndIf) return finishIf(open, end, std::move(trueParts), std::move(falseParts));
        if (end.EndType == templateElse && !inElse) {
          inElse = true;
          continue;
        }
        if (end.EndType == templateElse) {
          p_.report(parseError("Unexpected else directive",
                               text::Sprintf("Already in the else clause for the if started at %s.",
                                             at(open.SrcRange)),
                               end.SrcRange));
        } else {
          p_.report(parseError("Unexpected endfor directive",
                               text::Sprintf("Expecting an endif directive for the if started at %s.",
                                             at(open.SrcRange)),
                               end.SrcRange));
        }
        return placeholder(p_.nodes(), end.SrcRange);
      }
      ExprPtr e = parseExpr();
      (inElse ? falseParts : trueParts).push_back(std::move(e));
    }
  }

  ExprPtr finishIf(const templateToken& open, const templateToken& end, std::vector<ExprPtr> trueParts,
                   std::vector<ExprPtr> falseParts) {
    if (trueParts.empty()) trueParts.push_back(emptyLiteral(p_.nodes(), templateEndOf(open.SrcRange)));
    if (falseParts.empty()) falseParts.push_back(emptyLiteral(p_.nodes(), startOf(end.SrcRange)));
    return p_.nodes().make<ConditionalExpr>(open.Expr, branchTemplate(p_.nodes(), std::move(trueParts)),
                                            branchTemplate(p_.nodes(), std::move(falseParts)),
                                            RangeBetween(open.SrcRange, end.SrcRange));
  }

  ExprPtr parseFor() {
    const templateToken& open = read();
    std::vector<ExprPtr> body;
    for (;;) {
      const templateToken& next = peek();
      if (next.Kind == tmplKind::end) {
        p_.report(parseError("Unexpected end of template",
                             text::Sprintf("The for directive at %s is missing its corresponding endfor directive.",
                                           at(open.SrcRange)),
                             next.SrcRange));
        return placeholder(p_.nodes(), next.SrcRange);
      }
      if (next.Kind == tmplKind::endCtrl) {
        const templateToken& end = read();
        if (end.EndType == templateEndFor) return finishFor(open, end, std::move(body));
        if (end.EndType == templateElse) {
          p_.report(parseError("Unexpected else directive", "An else clause is not expected for a for directive.",
                               end.SrcRange));
        } else {
          p_.report(parseError("Unexpected endif directive",
                               text::Sprintf("Expecting an endfor directive corresponding to the for directive at "
                                             "%s.",
                                             at(open.SrcRange)),
                               end.SrcRange));
        }
        return placeholder(p_.nodes(), end.SrcRange);
      }
      body.push_back(parseExpr());
    }
  }

  ExprPtr finishFor(const templateToken& open, const templateToken& end, std::vector<ExprPtr> body) {
    if (body.empty()) body.push_back(emptyLiteral(p_.nodes(), templateEndOf(open.SrcRange)));
    ForExpr::parts loop;
    loop.KeyVar = open.KeyVar;
    loop.ValVar = open.ValVar;
    loop.CollExpr = open.Expr;
    loop.ValExpr = branchTemplate(p_.nodes(), std::move(body));
    loop.SrcRange = RangeBetween(open.SrcRange, end.SrcRange);
    loop.OpenRange = open.SrcRange;
    loop.CloseRange = end.SrcRange;
    return p_.nodes().make<TemplateJoinExpr>(p_.nodes().make<ForExpr>(std::move(loop)));
  }

  parser& p_;
  const templateToken* toks_;
  size_t pos_ = 0;
};

}  // namespace

ExprPtr parser::parseTemplate(TokenType end, bool flushHeredoc) {
  TemplatePartsResult tmpl = parseTemplateInner(end, flushHeredoc, true);
  if (tmpl.Unwrap) return nodes_.make<TemplateWrapExpr>(std::move(tmpl.Parts.front()), std::move(tmpl.Range));
  return nodes_.make<TemplateExpr>(std::move(tmpl.Parts), std::move(tmpl.Range));
}

namespace {

// The first stage's state over one template. Each kind of sequence is read
// in a step of its own, so that the frames on the way into a nested
// expression stay small.
class partsReader {
 public:
  // The template's tokens go to the end of the parser's list; start: the
  // range of the template's first token. Token ranges stay valid while a
  // template is read (the cursor forgets tokens between body items only).
  partsReader(parser& p, TokenType end, const vexl::Range& start)
      : p_(p), pk_(p.Peeker()), end_(end), toks_(p.templateTokens()), first_(toks_.size()), startRange_(start) {}

  // Where the template's tokens start in the parser's list.
  size_t first() const { return first_; }
  const vexl::Range& startRange() const { return startRange_; }

  // Reads one token of the template; false (with the end range set) when
  // the template has ended.
  bool step(const vexl::Range*& endRange) { return take(pk_.Read(), endRange); }

  // The same with the token already read.
  [[gnu::noinline]] bool take(const Token& tok, const vexl::Range*& endRange) {
    if (tok.Type == end_) {
      endRange = &tok.Range;
      return false;
    }
    bool trimLeft = trimNext_, canTrim = canTrimPrev_;
    trimNext_ = canTrimPrev_ = false;
    bool stripPrev = canTrim && tok.Bytes.size() == 3 && tok.Bytes[2] == '~' && toks_.size() > first_ &&
                     toks_.back().Kind == tmplKind::literal;
    switch (tok.Type) {
      case TokenQuotedLit:
      case TokenStringLit: literal(tok, trimLeft); return true;
      case TokenTemplateInterp:
        if (stripPrev) trimTrailingSpace(toks_.back().Val);
        interp(tok);
        return true;
      case TokenTemplateControl:
        if (stripPrev) trimTrailingSpace(toks_.back().Val);
        control(tok);
        return true;
      default: unexpected(tok, endRange); return false;
    }
  }

 private:
  [[gnu::noinline]] void literal(const Token& tok, bool trimLeft) {
    StringLiteral lit = ParseStringLiteralToken(tok);
    p_.report(std::move(lit.Diags));
    if (trimLeft) trimLeadingSpace(lit.Text);
    pushLiteral(toks_, std::move(lit.Text), tok.Range);
    canTrimPrev_ = true;
  }

  [[gnu::noinline]] void interp(const Token& open) {
    pk_.PushIncludeNewlines(false);
    ExprPtr expr = p_.ParseExpression();
    const Token& closer = closeSequence(nullptr);
    pk_.PopIncludeNewlines();
    pushToken(tmplKind::interp, RangeBetween(open.Range, closer.Range), std::move(expr));
  }

  [[gnu::noinline]] void pushToken(tmplKind kind, vexl::Range rng, ExprPtr expr) {
    templateToken& t = toks_.emplace_back();
    t.Kind = kind;
    t.SrcRange = std::move(rng);
    t.Expr = std::move(expr);
  }

  // After a sequence's content: reads its closer when it is one, and
  // otherwise reports (unless recovering) and skips to the end of the
  // sequence. A directive's keyword names it in the report; an
  // interpolation has none. Returns the closer found.
  const Token& closeSequence(const std::string* keyword) {
    const Token& closer = pk_.Peek();
    if (closer.Type == TokenTemplateSeqEnd) {
      pk_.Read();
      trimNext_ = closer.Bytes == "~}";
      return closer;
    }
    if (!p_.recovery()) p_.report(keyword ? extraInMarker(*keyword, closer) : interpCloserError(closer, end_, startRange_));
    p_.recover(TokenTemplateSeqEnd);
    return closer;
  }

  [[gnu::noinline]] vexl::Diagnostic extraInMarker(const std::string& keyword, const Token& c) const {
    return parseError(text::Sprintf("Extra characters in %s marker", keyword),
                      "Expected a closing brace to end the sequence, but found extra characters.", c.Range,
                      RangeBetween(startRange_, c.Range));
  }

  // Skips a faulty directive; a report already made (or suppressed).
  void skipDirective() {
    p_.recover(TokenTemplateSeqEnd);
    pk_.PopIncludeNewlines();
  }

  [[gnu::noinline]] void control(const Token& open) {
    pk_.PushIncludeNewlines(false);
    const Token& kw = pk_.Peek();
    if (kw.Type != TokenIdent) {
      if (!p_.recovery()) {
        p_.report(parseError("Invalid template directive",
                                 "A template directive keyword (\"if\", \"for\", etc) is expected at the beginning of "
                                 "a %{ sequence.",
                                 kw.Range, RangeBetween(open.Range, kw.Range)));
      }
      skipDirective();
      return;
    }
    pk_.Read();
    templateToken t;
    if (kw.Bytes == "if") {
      t.Kind = tmplKind::ifOpen;
      t.Expr = p_.ParseExpression();
    } else if (kw.Bytes == "else" || kw.Bytes == "endif" || kw.Bytes == "endfor") {
      t.Kind = tmplKind::endCtrl;
      t.EndType = kw.Bytes == "else" ? templateElse : kw.Bytes == "endif" ? templateEndIf : templateEndFor;
    } else if (kw.Bytes == "for") {
      if (!forHeader(t)) {
        skipDirective();
        return;
      }
      t.Kind = tmplKind::forOpen;
      t.Expr = p_.ParseExpression();
    } else {
      if (!p_.recovery()) p_.report(badKeyword(kw, open.Range));
      skipDirective();
      return;
    }
    t.SrcRange = RangeBetween(open.Range, pk_.NextRange());
    std::string name(kw.Bytes);
    closeSequence(&name);
    pk_.PopIncludeNewlines();
    toks_.push_back(std::move(t));
  }

  // The names and the "in" of a for directive, read into t; false after a
  // fault (reported unless recovering).
  bool forHeader(templateToken& t) {
    const char* fault = nullptr;
    const Token* bad = &pk_.Peek();
    if (bad->Type != TokenIdent) {
      fault = "For directive requires variable name after 'for'.";
    } else {
      t.ValVar = std::string(pk_.Read().Bytes);
      if (pk_.Peek().Type == TokenComma) {
        pk_.Read();
        bad = &pk_.Peek();
        if (bad->Type != TokenIdent) {
          fault = "For directive requires value variable name after comma.";
        } else {
          t.KeyVar = std::move(t.ValVar);
          t.ValVar = std::string(pk_.Read().Bytes);
        }
      }
      if (!fault) {
        bad = &pk_.Peek();
        if (bad->Type != TokenIdent || bad->Bytes != "in") fault = "For directive requires 'in' keyword after names.";
      }
    }
    if (fault) {
      if (!p_.recovery()) p_.report(badForDirective(fault, bad->Range));
      return false;
    }
    pk_.Read();
    return true;
  }

  // Anything else ends the template.
  [[gnu::noinline]] void unexpected(const Token& tok, const vexl::Range*& endRange) {
    if (!p_.recovery()) {
      p_.report(parseError("Unterminated template string", "No closing marker was found for the string.", tok.Range,
                           RangeBetween(startRange_, tok.Range)));
    }
    endRange = &p_.recover(end_).Range;
  }

  parser& p_;
  peeker& pk_;
  TokenType end_;
  std::vector<templateToken>& toks_;
  size_t first_;
  const vexl::Range& startRange_;
  bool trimNext_ = false;     // set by a "~}" closer
  bool canTrimPrev_ = false;  // set right after a literal
};

}  // namespace

namespace {

// Everything after the first stage, out of the frame that the first stage's
// nested expressions stack on: closes the template's token list (the empty
// literal of an empty template, and the end token) and runs the second
// stage, which takes the tokens off the list. Gives the template's range
// when withRange.
[[gnu::noinline]] TemplatePartsResult finishTemplate(parser& p, const partsReader& reader, const vexl::Range& endRange,
                                                     bool flushHeredoc, bool withRange) {
  std::vector<templateToken>& toks = p.templateTokens();
  size_t first = reader.first();
  if (toks.size() == first) pushLiteral(toks, "", templateEndOf(reader.startRange()));
  templateToken& last = toks.emplace_back();
  last.Kind = tmplKind::end;
  last.SrcRange = endRange;
  TemplatePartsResult res;
  if (withRange) res.Range = RangeBetween(reader.startRange(), endRange);
  if (flushHeredoc) flushHeredocTemplateParts(toks.data() + first, toks.size() - first);
  meldConsecutiveStringLiterals(toks, first);
  res.Unwrap = toks.size() - first == 2 && toks[first].Kind == tmplKind::interp;
  templateParser tp(p, toks.data() + first);
  res.Parts = tp.parseRoot();
  toks.resize(first);
  if (res.Unwrap && res.Parts.size() != 1) parserFatal("passthru set with len(exprs) != 1");
  return res;
}

// Both stages of the template whose first token, tok, is read already
// (null: none is read yet).
TemplatePartsResult readTemplate(parser& p, TokenType end, const Token* tok, bool flushHeredoc, bool withRange) {
  partsReader reader(p, end, tok != nullptr ? tok->Range : p.Peeker().NextRange());
  const vexl::Range* endRange = nullptr;
  if (tok == nullptr || reader.take(*tok, endRange)) {
    while (reader.step(endRange)) {
    }
  }
  return finishTemplate(p, reader, *endRange, flushHeredoc, withRange);
}

}  // namespace

namespace {

// Whether a literal token stands for its own bytes: no escapes, no doubled
// introducers.
// Eight bytes at a time: a word has a byte equal to c when the word with c
// in every byte subtracted from it has a lane that borrowed.
bool plainLiteral(const Token& tok) {
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  auto has = [](uint64_t w, unsigned char c) {
    uint64_t x = w ^ (kOnes * c);
    return ((x - kOnes) & ~x & kHighs) != 0;
  };
  const char* s = tok.Bytes.data();
  size_t n = tok.Bytes.size(), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, s + i, 8);
    if (has(w, '\\') || has(w, '$') || has(w, '%')) return false;
  }
  for (; i < n; ++i) {
    if (s[i] == '\\' || s[i] == '$' || s[i] == '%') return false;
  }
  return true;
}

}  // namespace

namespace {

// A template that starts with a plain literal: when the literal is all of
// it, the result is made directly, as the two stages would make it.
[[gnu::noinline]] TemplatePartsResult plainStart(parser& p, TokenType end, bool flushHeredoc, bool withRange) {
  peeker& pk = p.Peeker();
  const Token& lit = pk.Read();
  if (pk.Peek().Type != end) return readTemplate(p, end, &lit, flushHeredoc, withRange);
  const Token& close = pk.Read();
  TemplatePartsResult res;
  if (withRange) res.Range = RangeBetween(lit.Range, close.Range);
  ExprPtr part = p.nodes().make<LiteralValueExpr>(p.stringLitValue(lit.Bytes), lit.Range);
  res.Parts = exprList(std::make_move_iterator(&part), std::make_move_iterator(&part + 1), p.nodes().allocator<ExprPtr>());
  return res;
}

}  // namespace

TemplatePartsResult parser::parseTemplateInner(TokenType end, bool flushHeredoc, bool withRange) {
  // The most common template, one plain literal between quotes.
  if (end == TokenCQuote) {
    const Token& first = p_.Peek();
    if (first.Type == TokenQuotedLit && plainLiteral(first)) return plainStart(*this, end, flushHeredoc, withRange);
  }
  return readTemplate(*this, end, nullptr, flushHeredoc, withRange);
}

}  // namespace vexlsyntax
