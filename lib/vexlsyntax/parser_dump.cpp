/*
 * Turns a parsed tree into text in two forms. ExprString writes one expression on one line by
 * calling itself on the operands, so its depth of recursion follows the depth of the tree.
 * DumpTree instead hands a dumper to Walk, which prints a line for each node it enters, using
 * describe for the node's own fields and rangeString for its position. Both forms share the
 * helpers for operators, values and traversal steps, and ExprString falls back on describe for an
 * expression it has no short form for. A new kind of node therefore needs a case in describe and,
 * if it is an expression, one in ExprString.
 */
#include "lib/vexlsyntax/parser_dump.h"

#include <algorithm>
#include <typeinfo>

#include "lib/vexlsyntax/body.h"
#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/operation.h"
#include "platform/text/format.h"

namespace vexlsyntax {

namespace {

// Operators are matched by address, so this relies on each Op function returning the same object
// at every call. Negation is written "neg" to keep it apart from subtraction: "(neg a)" against
// "(- a b)". A pointer not in the table, null included, gives "op?".
std::string opSymbol(const Operation* op) {
  struct Entry {
    const Operation* op;
    const char* sym;
  };
  const Entry table[] = {
      {OpLogicalOr(), "||"}, {OpLogicalAnd(), "&&"}, {OpLogicalNot(), "!"},  {OpEqual(), "=="},
      {OpNotEqual(), "!="},  {OpGreaterThan(), ">"}, {OpGreaterThanOrEqual(), ">="}, {OpLessThan(), "<"},
      {OpLessThanOrEqual(), "<="}, {OpAdd(), "+"},   {OpSubtract(), "-"},    {OpMultiply(), "*"},
      {OpDivide(), "/"},     {OpModulo(), "%"},      {OpNegate(), "neg"},
  };
  for (const Entry& e : table) {
    if (e.op == op) return e.sym;
  }
  return "op?";
}

// The order of the checks matters: nil, unknown and null values are dealt with before any content
// is read, since the As and True calls below need a real value. Strings are quoted, so the string
// "1" and the number 1 print differently.
std::string valueString(const dynval::Value& v) {
  if (v.IsNil()) return "nil";
  if (!v.IsKnown()) return v.type().IsDynamic() ? "?" : "?" + v.type().FriendlyName();
  if (v.IsNull()) return "null";
  const dynval::Type& t = v.type();
  if (t == dynval::StringType()) return text::Sprintf("%q", v.AsString());
  if (t == dynval::NumberType()) return v.AsNumber().DebugString();
  if (t == dynval::BoolType()) return v.True() ? "true" : "false";
  return v.DebugString();
}

std::string stepString(const vexl::Traverser& s) {
  if (auto r = dynamic_cast<const vexl::TraverseRoot*>(&s)) return r->Name;
  if (auto a = dynamic_cast<const vexl::TraverseAttr*>(&s)) return "." + a->Name;
  if (auto i = dynamic_cast<const vexl::TraverseIndex*>(&s)) return "[" + valueString(i->Key) + "]";
  // Any step that is not a root, attribute or index ends up here, so a new kind of step would
  // print as a splat until it gets its own case.
  return "[*]";
}

// Lines and columns come first, then byte offsets after the "@". Two ASCII characters at the start
// of the input give "1,1-1,3 @0-2".
std::string rangeString(const vexl::Range& r) {
  return text::Sprintf("%d,%d-%d,%d @%d-%d", r.Start.Line, r.Start.Column, r.End.Line, r.End.Column, r.Start.Byte,
                       r.End.Byte);
}

// The node's kind and its own fields (children are dumped separately).
std::string describe(const Node& n) {
  // The first cast that succeeds decides the text, so a class derived from another one tested here
  // must come before its base.
  if (auto b = dynamic_cast<const Body*>(&n)) return "Body end=" + rangeString(b->EndRange);
  if (dynamic_cast<const Attributes*>(&n)) return "Attributes";
  if (dynamic_cast<const Blocks*>(&n)) return "Blocks";
  if (auto a = dynamic_cast<const Attribute*>(&n)) {
    return text::Sprintf("Attribute %q name=%s equals=%s", a->Name(), rangeString(a->NameRange),
                         rangeString(a->EqualsRange()));
  }
  if (auto b = dynamic_cast<const Block*>(&n)) {
    std::string s = text::Sprintf("Block %q", b->Type());
    auto labels = b->Labels();
    auto ranges = b->LabelRanges();
    // Labels and their ranges are matched by index, so there must be at least one range for each
    // label.
    for (size_t i = 0; i < labels.size(); ++i) s += text::Sprintf(" %q(%s)", labels[i], rangeString(ranges[i]));
    return s + " open=" + rangeString(b->OpenBraceRange) + " close=" + rangeString(b->CloseBraceRange);
  }
  if (auto e = dynamic_cast<const LiteralValueExpr*>(&n)) return "LiteralValueExpr " + valueString(e->Val());
  if (auto e = dynamic_cast<const ScopeTraversalExpr*>(&n)) return "ScopeTraversalExpr " + TraversalString(e->Traversal());
  if (auto e = dynamic_cast<const RelativeTraversalExpr*>(&n)) {
    return "RelativeTraversalExpr " + TraversalString(e->Traversal);
  }
  if (auto e = dynamic_cast<const BinaryOpExpr*>(&n)) return "BinaryOpExpr " + opSymbol(e->Op);
  if (auto e = dynamic_cast<const UnaryOpExpr*>(&n)) {
    return "UnaryOpExpr " + opSymbol(e->Op) + " symbol=" + rangeString(e->SymbolRange);
  }
  if (dynamic_cast<const ConditionalExpr*>(&n)) return "ConditionalExpr";
  if (auto e = dynamic_cast<const IndexExpr*>(&n)) {
    return "IndexExpr open=" + rangeString(e->OpenRange()) + " bracket=" + rangeString(e->BracketRange);
  }
  if (auto e = dynamic_cast<const SplatExpr*>(&n)) return "SplatExpr marker=" + rangeString(e->MarkerRange);
  if (dynamic_cast<const AnonSymbolExpr*>(&n)) return "AnonSymbolExpr";
  if (dynamic_cast<const ParenthesesExpr*>(&n)) return "ParenthesesExpr";
  if (auto e = dynamic_cast<const ExprSyntaxError*>(&n)) {
    // Only the number of reports is shown, which keeps the node on one line.
    return text::Sprintf("ExprSyntaxError diags=%d", e->ParseDiags.size());
  }
  if (dynamic_cast<const TemplateExpr*>(&n)) return "TemplateExpr";
  if (dynamic_cast<const TemplateWrapExpr*>(&n)) return "TemplateWrapExpr";
  if (dynamic_cast<const TemplateJoinExpr*>(&n)) return "TemplateJoinExpr";
  if (auto e = dynamic_cast<const FunctionCallExpr*>(&n)) {
    return "FunctionCallExpr " + e->Name + (e->ExpandFinal ? " expand" : "") + " name=" + rangeString(e->NameRange) +
           " open=" + rangeString(e->OpenParenRange) + " close=" + rangeString(e->CloseParenRange);
  }
  if (dynamic_cast<const TupleConsExpr*>(&n)) return "TupleConsExpr";
  if (dynamic_cast<const ObjectConsExpr*>(&n)) return "ObjectConsExpr";
  if (auto e = dynamic_cast<const ObjectConsKeyExpr*>(&n)) {
    return std::string("ObjectConsKeyExpr") + (e->ForceNonLiteral ? " force" : "");
  }
  if (auto e = dynamic_cast<const ForExpr*>(&n)) {
    return text::Sprintf("ForExpr key=%q val=%q%s open=%s close=%s", e->KeyVar, e->ValVar, e->Group ? " group" : "",
                         rangeString(e->OpenRange), rangeString(e->CloseRange));
  }
  // A node without a case still gets a line. The name is that of its dynamic type, but its
  // spelling depends on the compiler, so expected output should not rely on it.
  return typeid(n).name();
}

// Indentation stops growing here; deeper lines give their depth instead, so
// that the dump of a long chain stays proportional to the tree.
constexpr size_t kMaxDumpIndent = 32;

// One line per node, indented by depth; the walk keeps its own stack, so a
// long chain of operators or steps dumps like any other tree.
class dumper final : public Walker {
 public:
  // The string is held by reference and must outlive the dumper.
  explicit dumper(std::string& out) : out_(out) {}
  vexl::Diagnostics Enter(const Node& n) override {
    // Each level adds two spaces up to 64. Depth 32 is still shown by indentation alone; depth 33
    // has the same 64 spaces followed by "[33] ".
    out_.append(std::min(depth_, kMaxDumpIndent) * 2, ' ');
    if (depth_ > kMaxDumpIndent) out_ += text::Sprintf("[%d] ", depth_);
    out_ += describe(n);
    out_ += " " + rangeString(n.Range()) + "\n";
    // Raised only after the line is written, so the root prints at depth 0 and its children at 1.
    // Exit takes it back, which needs the walk to pair each Enter with an Exit.
    ++depth_;
    return {};
  }
  vexl::Diagnostics Exit(const Node&) override {
    --depth_;
    return {};
  }

 private:
  std::string& out_;
  // The number of nodes entered and not yet left. It is unsigned, so an Exit without its Enter
  // would wrap it round.
  size_t depth_ = 0;
};

}  // namespace

namespace {

// Expressions written one after the other, separated by ", ".
std::string list(const exprList& exprs) {
  std::string s;
  // The separator goes before each entry but the first, so an empty list gives an empty string and
  // callers print "f()" or "[]". The pointers must not be null.
  for (size_t i = 0; i < exprs.size(); ++i) s += (i ? ", " : "") + ExprString(*exprs[i]);
  return s;
}

}  // namespace

std::string TraversalString(const vexl::Traversal& t) {
  std::string s;
  // Each step brings its own punctuation, so plain joining is enough: "a", ".b" and "[0]" make
  // "a.b[0]".
  for (const auto& step : t) s += stepString(*step);
  return s;
}

// Child pointers are dereferenced unchecked, except the optional key and condition of a
// for-expression. Recovery must therefore leave a placeholder node, not a null, wherever an
// operand is missing.
std::string ExprString(const Expression& e) {
  if (auto x = dynamic_cast<const LiteralValueExpr*>(&e)) return valueString(x->Val());
  if (auto x = dynamic_cast<const ScopeTraversalExpr*>(&e)) return TraversalString(x->Traversal());
  if (auto x = dynamic_cast<const RelativeTraversalExpr*>(&e)) {
    return "rel(" + ExprString(*x->Source) + ")" + TraversalString(x->Traversal);
  }
  if (auto x = dynamic_cast<const BinaryOpExpr*>(&e)) {
    return "(" + opSymbol(x->Op) + " " + ExprString(*x->LHS) + " " + ExprString(*x->RHS) + ")";
  }
  if (auto x = dynamic_cast<const UnaryOpExpr*>(&e)) return "(" + opSymbol(x->Op) + " " + ExprString(*x->Val) + ")";
  if (auto x = dynamic_cast<const ConditionalExpr*>(&e)) {
    return "(? " + ExprString(*x->Condition) + " " + ExprString(*x->TrueResult) + " " + ExprString(*x->FalseResult) +
           ")";
  }
  if (auto x = dynamic_cast<const IndexExpr*>(&e)) {
    return "index(" + ExprString(*x->Collection) + ", " + ExprString(*x->Key) + ")";
  }
  if (auto x = dynamic_cast<const SplatExpr*>(&e)) {
    return "splat(" + ExprString(*x->Source) + ", " + ExprString(*x->Each) + ")";
  }
  if (dynamic_cast<const AnonSymbolExpr*>(&e)) return "@";
  if (auto x = dynamic_cast<const ParenthesesExpr*>(&e)) return "paren(" + ExprString(*x->Expression) + ")";
  if (dynamic_cast<const ExprSyntaxError*>(&e)) return "error";
  if (auto x = dynamic_cast<const TemplateExpr*>(&e)) return "template(" + list(x->Parts) + ")";
  if (auto x = dynamic_cast<const TemplateWrapExpr*>(&e)) return "wrap(" + ExprString(*x->Wrapped) + ")";
  if (auto x = dynamic_cast<const TemplateJoinExpr*>(&e)) return "join(" + ExprString(*x->Tuple) + ")";
  if (auto x = dynamic_cast<const FunctionCallExpr*>(&e)) {
    // The flag concerns the last argument, so the dots follow the whole list: a and xs with the
    // flag set give "f(a, xs...)".
    return x->Name + "(" + list(x->Args) + (x->ExpandFinal ? "...)" : ")");
  }
  if (auto x = dynamic_cast<const TupleConsExpr*>(&e)) return "[" + list(x->Exprs) + "]";
  if (auto x = dynamic_cast<const ObjectConsExpr*>(&e)) {
    std::string s = "{";
    for (size_t i = 0; i < x->Items.size(); ++i) {
      s += (i ? ", " : "") + ExprString(*x->Items[i].KeyExpr) + " = " + ExprString(*x->Items[i].ValueExpr);
    }
    return s + "}";
  }
  if (auto x = dynamic_cast<const ObjectConsKeyExpr*>(&e)) {
    // The parentheses of a forced key are printed as well, because they are a node of their own:
    // "(a)" becomes "key!(paren(a))".
    return (x->ForceNonLiteral ? "key!(" : "key(") + ExprString(*x->Wrapped()) + ")";
  }
  if (auto x = dynamic_cast<const ForExpr*>(&e)) {
    // An empty KeyVar means the loop declares one name only, and then neither the name nor its
    // comma is written.
    std::string s = "for(" + (x->KeyVar.empty() ? "" : x->KeyVar + ", ") + x->ValVar + " in " +
                    ExprString(*x->CollExpr) + ": ";
    // The parts are printed as they are present, not by the kind of bracket, so a tuple loop
    // wrongly given a key still shows it as "x => x".
    if (x->KeyExpr) s += ExprString(*x->KeyExpr) + " => ";
    s += ExprString(*x->ValExpr);
    if (x->Group) s += "...";
    if (x->CondExpr) s += " if " + ExprString(*x->CondExpr);
    return s + ")";
  }
  return describe(e);
}

std::string DumpTree(const Node& n) {
  std::string out;
  // Walk's result is dropped because Enter and Exit return no diagnostics.
  dumper d(out);
  (void)Walk(n, d);
  return out;
}

}  // namespace vexlsyntax
