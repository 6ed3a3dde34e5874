// The recursive-descent parser of the native syntax: one parser state over
// one token cursor, shared by the body, expression, string and template
// grammar routines, with the recovery flag that keeps one fault to one
// message.
//
// Nesting limit: blocks inside blocks, parenthesised and bracketed
// expressions, calls and collections, conditional branches, operands of
// prefix operators, full splats, template interpolations and template
// directives all count toward one nesting depth. A
// parse that goes deeper than kMaxNesting levels reports "Nesting too deep"
// once (at the token where the limit was passed), skips the too-deep
// construct as a unit and goes on, so that no input can exhaust the stack.
// Chains are not nesting, however long: binary operators of any mix of
// precedence levels (one loop per level, left-associative) and postfix
// steps (attributes, indexes, attribute-only splats) are read in loops, and
// the deep trees they make are evaluated, walked and freed in loops too
// (chainLink in node.h). A full splat's following steps are nested inside
// it (its per-element expression), so each full splat counts one level.
// At -O1 a level takes 4 to 6 KB of stack, so the deepest parse needs up to
// about 1.5 MB: run parses on threads with at least 2 MB of stack.
#pragma once

#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlsyntax/arena.h"
#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/expr_collection.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "lib/vexlsyntax/node.h"
#include "lib/vexlsyntax/peeker.h"
#include "lib/vexlsyntax/token.h"
#include "platform/dynval/value.h"

namespace vexlsyntax {

// The deepest nesting the parser follows (see above).
inline constexpr int kMaxNesting = 256;

struct QuotedStringResult {
  std::string Text;
  vexl::Range Range;
};

struct TemplatePartsResult {
  exprList Parts;
  bool Unwrap = false;  // the template is exactly one interpolation
  vexl::Range Range;
};

// One token of a template between its first stage (reading the token
// stream) and its second (nesting the directives); parser_template.cpp.
enum class tmplKind { literal, interp, ifOpen, forOpen, endCtrl, end };
enum templateEndCtrlType { templateEndIf = 0, templateElse = 1, templateEndFor = 2 };
struct templateToken {
  tmplKind Kind = tmplKind::literal;
  vexl::Range SrcRange;
  std::string Val;     // literal: the text after unescaping and trimming
  ExprPtr Expr;        // interp: the expression; if: the condition; for: the collection
  std::string KeyVar;  // for: empty when only one name is written
  std::string ValVar;  // for
  templateEndCtrlType EndType = templateEndIf;  // endCtrl
};

// Stops the program for a broken internal invariant of the parser.
[[noreturn]] void parserFatal(const char* msg);

// An error diagnostic of the parser, with a subject and maybe a context.
vexl::Diagnostic parseError(std::string summary, std::string detail, const vexl::Range& subject,
                            std::optional<vexl::Range> context = std::nullopt);

// The partner of a bracket-like token type; TokenNil for other types.
TokenType oppositeBracket(TokenType t);

// The elements of the lists being parsed, innermost last: a list collects
// its elements here from its mark() and takes them at the end, so that its
// vector is allocated once, at its final size, instead of growing.
// The stack holds shared pointers to the nodes, each made an E of the
// list at the end.
template <class T, class E>
class listStack {
 public:
  size_t mark() const noexcept { return items_.size(); }
  void push(T item) { items_.push_back(std::move(item)); }
  // The elements pushed since mark, in order, in a list of nodes; they
  // leave the stack.
  nodeList<E> take(size_t mark, nodeMaker& nodes) {
    nodeList<E> out(std::make_move_iterator(items_.begin() + static_cast<ptrdiff_t>(mark)),
                    std::make_move_iterator(items_.end()), nodes.allocator<E>());
    items_.resize(mark);
    return out;
  }

 private:
  std::vector<T> items_;
};

// The routines return what they read; what they report goes to the one
// list of the parse, in the order found (every report is an error), so
// that a routine tells whether a part it read had errors by the reports
// made since it began (errorsSince).
class parser {
 public:
  // literalValues false: every string literal holds one empty string and
  // every number literal that parses holds zero, and a template term of one
  // literal is that literal, for a reader of the tree's ranges and variable
  // references that never reads a literal's value (only its type). The
  // reports stay the same.
  explicit parser(peeker& p, bool literalValues = true) : p_(p), literalValues_(literalValues) {}

  peeker& Peeker() { return p_; }
  bool recovery() const { return recovery_; }
  // Makes every node of this parse.
  nodeMaker& nodes() { return nodes_; }
  // Where the expression lists being parsed collect their elements.
  listStack<ExprPtr, exprChild>& exprLists() { return exprLists_; }

  // ---- reports ----
  void report(vexl::Diagnostic d) { diags_.push_back(std::make_shared<vexl::Diagnostic>(std::move(d))); }
  void report(vexl::Diagnostics ds) {
    for (const auto& d : ds) diags_.push_back(d);
  }
  // Where the reports made from now on begin.
  size_t diagMark() const { return diags_.size(); }
  bool errorsSince(size_t mark) const { return diags_.size() > mark; }
  // The reports made since mark, which stay.
  vexl::Diagnostics diagsSince(size_t mark) const;
  // Every report of the parse, which leave the parser.
  vexl::Diagnostics takeDiags();

  // ---- bodies ----
  // A body up to and including the end token (TokenEOF or TokenCBrace).
  std::shared_ptr<const Body> ParseBody(TokenType end);
  // An argument, a block or (after a reported error) neither; the cursor
  // stands before an identifier.
  struct bodyItem {
    std::shared_ptr<const Attribute> Attr;
    std::shared_ptr<const Block> Blk;
  };
  bodyItem ParseBodyItem();
  // The next token is "=".
  std::shared_ptr<const Attribute> finishParsingBodyAttribute(const Token& ident, bool singleLine);
  std::shared_ptr<const Block> finishParsingBodyBlock(const Token& ident);
  // After the "{" of a single-line block; no body after an error.
  std::shared_ptr<const Body> parseSingleAttrBody();
  // The definitions read since mark, in name order, as the body's
  // Attributes; a name defined again is reported where its later
  // definition was read.
  std::shared_ptr<const Attributes> takeAttributes(size_t mark);
  // A quoted string whose content must be literal text.
  QuotedStringResult parseQuotedStringLiteral();

  // ---- recovery ----
  // Skips to the end token that closes the current nesting level (or to the
  // end of input) and returns it, consumed.
  const Token& recover(TokenType end);
  // Skips one whole bracketed group beginning at or after the cursor.
  void recoverOver(TokenType start);
  // Skips to the end of the current line, bracketed groups as units.
  void recoverAfterBodyItem();
  void setRecovery() { recovery_ = true; }

  // ---- expressions ----
  ExprPtr ParseExpression();
  ExprPtr parseTernaryConditional();
  ExprPtr parseBinaryOps(size_t level);
  ExprPtr parseExpressionWithTraversals();
  ExprPtr parseExpressionTraversals(ExprPtr from);
  ExprPtr parseExpressionTerm();
  literalRef numberLitValue(const Token& tok);
  // The string value of a literal's text (after unescaping).
  literalRef stringLitValue(std::string_view text);
  // The key of a legacy index step ".N": the number, or unknown for a
  // chained "N.M" (reported at subject).
  literalRef legacyIndexKey(const Token& num, bool inSplat, const vexl::Range& subject);

  // ---- calls and collections (parser_collection.cpp) ----
  // The name token is read; the next token is "(" or "::".
  ExprPtr finishParsingFunctionCall(const Token& name);
  // The next token is "[".
  ExprPtr parseTupleCons();
  // The next token is "{".
  ExprPtr parseObjectCons();
  // The next item of an object starts with a bare name and its "=" or ":",
  // which the expression grammar would read as a reference of that one
  // name, without a report.
  bool bareKeyAhead() const;
  // The open token ("[" or "{") is read; the next token is "for".
  ExprPtr finishParsingForExpr(const Token& open);

  // ---- templates (parser_template.cpp) ----
  // The opening quote or heredoc marker is read; consumes the template up
  // to and including its end token. flushHeredoc removes the common
  // indentation of the lines (a "<<-" heredoc). The result's Range is set
  // only when withRange.
  TemplatePartsResult parseTemplateInner(TokenType end, bool flushHeredoc, bool withRange);
  // A whole template up to its end token: a TemplateWrapExpr when it is
  // exactly one interpolation, a TemplateExpr otherwise.
  ExprPtr parseTemplate(TokenType end, bool flushHeredoc);
  // The template tokens of the templates being read, innermost last: a
  // template's first stage appends its tokens from its mark, and the second
  // takes them off again.
  std::vector<templateToken>& templateTokens() { return tmplToks_; }

  // ---- static traversals (parser_traversal.cpp) ----
  // A root name and attribute and index steps up to the end of input, splats
  // refused; stops at the first error with the steps read so far.
  vexl::Traversal ParseTraversalAbs();

  // Counts one level of nesting for its lifetime; too deep when the count
  // passes kMaxNesting.
  class nestGuard {
   public:
    explicit nestGuard(parser& p) : p_(p) { ++p_.depth_; }
    ~nestGuard() { --p_.depth_; }
    nestGuard(const nestGuard&) = delete;
    nestGuard& operator=(const nestGuard&) = delete;
    bool tooDeep() const { return p_.depth_ > kMaxNesting; }

   private:
    parser& p_;
  };
  // Reports the nesting limit (once per parse) at the given range, or at
  // the next token, and sets the recovery flag.
  void tooDeep(std::optional<vexl::Range> at = std::nullopt);

 private:
  ExprPtr placeholderAtNext();
  // The term forms, each in a frame of its own.
  ExprPtr parseParens();
  ExprPtr parseUnary();
  ExprPtr parseTemplateTerm();
  ExprPtr parseIdentTerm();
  ExprPtr noTerm();

  ExprPtr parseIndexOrSplat(const ExprPtr& from, ExprPtr ret, const Token& open);
  ExprPtr parseAttrSplat(const ExprPtr& from, ExprPtr ret, const Token& dot);

  // Values never change, so equal literals of one parse share one value
  // instead of each holding its own (about 200 bytes), and the names and
  // labels of one text share one record. Only short texts are kept, the
  // ones written again and again (names, zones, sizes), and at most
  // kSharedLiterals of each kind. An open-addressed table of the texts'
  // hashes, the texts in one buffer: a look-up hashes the text once and
  // compares it with the one text of the same hash, with no heap
  // allocation per entry. The slots are 8 bytes (half of the hash and the
  // number of the entry), so that the probes of a look-up stay in a few
  // cache lines; the entries are kept in the order they came. A text is
  // kept from its second sighting on: most texts written only once (paths,
  // numbered names) then cost one bit of a filter of hashes instead of an
  // entry (and a short literal no record: its literal's handle holds it),
  // and the release of its value when the parse ends.
  template <class V>
  class textTable {
   public:
    static constexpr size_t kSharedLiteralBytes = 32;
    static constexpr size_t kSharedLiterals = 4096;
    // The hash of a text of at most kSharedLiteralBytes.
    static uint64_t hash(std::string_view text) noexcept;
    // The value kept for text (of hash h), or null.
    const V* find(std::string_view text, uint64_t h) const noexcept;
    // Whether a text of hash h, not kept yet, is to be kept: unless the
    // table is full or no text of hash h was offered before. Marks h as
    // offered.
    bool keeps(uint64_t h);
    // Keeps v for text (of hash h), which keeps(h) has just accepted.
    void add(std::string_view text, uint64_t h, const V& v);

   private:
    static constexpr size_t kSeenBits = size_t{1} << 15;
    // Marks h as seen; whether it was seen already (or shares its bit).
    bool seenBefore(uint64_t h);
    struct slot {
      uint32_t tag = 0;    // the high half of the hash
      uint32_t entry = 0;  // 1 + the entry's index; 0 for an empty slot
    };
    struct entry {
      uint32_t offset;  // of the text in keys_
      uint32_t size;
      V value;
    };
    void grow();
    std::vector<slot> slots_;  // a power of two of them, at most half used
    std::vector<entry> entries_;
    std::string keys_;
    std::vector<uint64_t> seen_;  // kSeenBits bits, by the hash's low bits
  };
  using literalTable = textTable<literalRef>;
  // The value shared for text in table, made by make(alone) on first use:
  // alone when the table is not to keep it for other texts.
  template <class V, class F>
  std::optional<V> sharedText(textTable<V>& table, std::string_view text, F make);
  // The record of an argument's name or a block's type, shared with the
  // earlier ones of that text.
  textRef nameText(std::string_view text);

  peeker& p_;
  bool literalValues_;
  nodeMaker nodes_;
  literalTable strings_, numbers_;
  // Argument names and block types. A label has a record of its own:
  // most are written once.
  textTable<const textRef::record*> names_;
  // The value of every number literal when literalValues_ is false, made
  // at first use (the string literals' is the empty string's constant).
  std::optional<literalRef> numberStandIn_;
  listStack<ExprPtr, exprChild> exprLists_;
  listStack<std::pair<ExprPtr, ExprPtr>, ObjectConsItem> itemLists_;
  listStack<blockLabel, blockLabel> labelLists_;
  // The argument definitions of the bodies being read, innermost last, in
  // source order, each with the count of reports made before it was read.
  struct pendingAttribute {
    std::shared_ptr<const Attribute> attr;
    size_t order;  // its place among its body's definitions
    size_t diagMark;
  };
  std::vector<pendingAttribute> attrsRead_;
  std::vector<std::shared_ptr<const Attribute>> attrsKept_;  // takeAttributes' room
  std::vector<templateToken> tmplToks_;
  std::vector<vexl::DiagnosticPtr> diags_;
  bool recovery_ = false;
  int depth_ = 0;
  bool depthReported_ = false;
};

// Appends a step, an attribute by name or (with a key) an index, to a
// traversal expression in place (it is the parser's own node, not yet
// shared), or wraps any other expression in a new relative traversal of
// that one step.
ExprPtr makeRelativeTraversal(nodeMaker& nodes, ExprPtr expr, std::string_view name, const literalRef* key,
                              const vexl::Range& rng);

}  // namespace vexlsyntax
