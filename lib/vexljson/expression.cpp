/*
 * Lets a JSON tree act as language expressions: it can be evaluated, searched for variable
 * references, or read statically as a traversal, call, list or map. Value picks a branch by the
 * kind of the node in src_, recurses through arrays, and leaves objects to objectValue. Strings
 * and property names share stringValue, so both are plain text without a context and templates
 * with one. Child expressions are made on demand from src_ and the child node. Static views
 * evaluate nothing and answer null or nullopt when the node has the wrong kind.
 */
#include <map>

#include "lib/vexl/static_analysis.h"
#include "lib/vexljson/body.h"
#include "lib/vexljson/native.h"
#include "platform/dynval/convert.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

// Where a template in a string starts: just past the opening quote.
vexl::Pos afterQuote(const vexl::Range& r) {
  // Column and byte both grow by one because the quote is a single ASCII character: a string at
  // column 7 has its template start at column 8.
  return vexl::Pos{r.Start.Line, r.Start.Column + 1, r.Start.Byte + 1};
}

// A string's value: its text without a context, its template's value in
// one.
std::pair<dynval::Value, vexl::Diagnostics> stringValue(const std::string& text, const vexl::Range& r,
                                                        const std::shared_ptr<const vexl::EvalContext>& ctx) {
  // Nothing is parsed here, so a malformed template raises no error until a context is given.
  if (!ctx) return {dynval::StringVal(text), {}};
  nativeExpr tmpl = parseTemplate(text, r.Filename, afterQuote(r));
  // A failed parse gives an unknown value instead of partial text; objectValue then sees an
  // unknown key.
  if (tmpl.Diags.HasErrors() || !tmpl.Expr) return {dynval::DynamicVal(), std::move(tmpl.Diags)};
  auto [val, diags] = tmpl.Expr->Value(ctx);
  tmpl.Diags.Extend(diags);
  return {std::move(val), std::move(tmpl.Diags)};
}

// Parse errors are dropped and such a string names no variables; Value reports the errors when it
// runs with a context.
std::vector<vexl::Traversal> stringVariables(const std::string& text, const vexl::Range& r) {
  nativeExpr tmpl = parseTemplate(text, r.Filename, afterQuote(r));
  if (tmpl.Diags.HasErrors() || !tmpl.Expr) return {};
  return tmpl.Expr->Variables();
}

// The subject is the place to point at, while the expression and context let a reader of the
// diagnostic look up values. They can differ: a bad key is the subject, its property's value the
// expression.
vexl::Diagnostic keyError(std::string summary, std::string detail, const vexl::Range& subject,
                          vexl::ExpressionPtr expr, const std::shared_ptr<const vexl::EvalContext>& ctx) {
  return vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = std::move(summary),
      .Detail = std::move(detail),
      .Subject = subject,
      .Expression = std::move(expr),
      .EvalContext = ctx,
  };
}

}  // namespace

std::pair<dynval::Value, vexl::Diagnostics> expression::Value(
    const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  const node* n = src_.get();
  if (const auto* s = as<stringVal>(n)) return stringValue(s->Value, s->SrcRange, ctx);
  if (const auto* num = as<numberVal>(n)) return {dynval::NumberVal(num->Value), {}};
  if (const auto* b = as<booleanVal>(n)) return {dynval::BoolVal(b->Value), {}};
  if (as<nullVal>(n) != nullptr) return {dynval::NullVal(dynval::DynamicPseudoType()), {}};
  if (const auto* arr = as<arrayVal>(n)) {
    std::vector<dynval::Value> elems;
    elems.reserve(arr->Values.size());
    vexl::Diagnostics diags;
    for (const auto& v : arr->Values) {
      // The child must be owned by a shared_ptr, since objectValue calls weak_from_this() to name
      // itself in duplicate errors; on a stack object that would yield null.
      auto [val, d] = std::make_shared<expression>(share(src_, v.get()))->Value(ctx);
      elems.push_back(std::move(val));
      diags.Extend(d);
    }
    return {dynval::TupleVal(std::move(elems)), std::move(diags)};
  }
  if (const auto* obj = as<objectVal>(n)) return objectValue(*obj, ctx);
  // Other nodes, such as a value that did not parse, are unknown and add no diagnostic here.
  return {dynval::DynamicVal(), {}};
}

// Walks the properties in source order and keeps the first of each name: {"a": 1, "b": 2, "a": 3}
// gives a = 1, b = 2 and one error on the second "a".
std::pair<dynval::Value, vexl::Diagnostics> expression::objectValue(
    const objectVal& obj, const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  std::map<std::string, dynval::Value> attrs;
  // Keyed by the evaluated name, so "x" and "${var.b}" collide when var.b is "x". The stored
  // property supplies the earlier position for the message.
  std::map<std::string, const objectAttr*> defined;
  dynval::MarkSet keyMarks;
  vexl::Diagnostics diags;
  bool unknownKey = false;
  for (const auto& a : obj.Attrs) {
    auto [key, keyDiags] = stringValue(a->Name, a->NameRange, ctx);
    auto valueExpr = std::make_shared<expression>(share(src_, a->Value.get()));
    // The value is evaluated before the key is checked, so its diagnostics appear even when the
    // property is then dropped.
    auto [val, valDiags] = valueExpr->Value(ctx);
    diags.Extend(keyDiags);
    diags.Extend(valDiags);

    auto converted = dynval::Convert(key, dynval::StringType());
    if (!converted.ok()) {
      diags.Append(keyError("Invalid object key expression",
                            text::Sprintf("Cannot use this expression as an object key: %s.", converted.error().Text()),
                            a->NameRange, valueExpr, ctx));
      continue;
    }
    // A marked key is read through its unmarked text; its marks go onto
    // the object, as the native object constructor does.
    auto [keyVal, marks] = converted.value().Unmark();
    // Marks are collected before the null and unknown checks, so a key that is skipped still marks
    // the result.
    keyMarks = keyMarks.Union(marks);
    if (keyVal.IsNull()) {
      diags.Append(keyError("Invalid object key expression", "Cannot use null value as an object key.",
                            a->NameRange, valueExpr, ctx));
      continue;
    }
    if (!keyVal.IsKnown()) {
      // An unknown key could turn out to be any name, so the object's attributes cannot be
      // settled. The loop goes on to collect the diagnostics of later properties.
      unknownKey = true;
      continue;
    }
    // The checks above leave a known, non-null string, which AsString needs.
    const std::string& name = keyVal.AsString();
    auto earlier = defined.find(name);
    if (earlier != defined.end()) {
      diags.Append(keyError("Duplicate object attribute",
                            text::Sprintf("An attribute named %q was already defined at %s.", name,
                                          earlier->second->NameRange.String()),
                            a->NameRange, weak_from_this().lock(), ctx));
      continue;
    }
    defined.emplace(name, a.get());
    attrs.emplace(name, std::move(val));
  }
  if (unknownKey) return {dynval::DynamicVal().WithMarks(keyMarks), std::move(diags)};
  return {dynval::ObjectVal(std::move(attrs)).WithMarks(keyMarks), std::move(diags)};
}

// Lists references in source order, a key's before its value's, and keeps repeats. Strings are
// read as templates with or without a context.
std::vector<vexl::Traversal> expression::Variables() const {
  const node* n = src_.get();
  if (const auto* s = as<stringVal>(n)) return stringVariables(s->Value, s->SrcRange);
  std::vector<vexl::Traversal> out;
  auto append = [&out](std::vector<vexl::Traversal> more) {
    out.insert(out.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
  };
  if (const auto* arr = as<arrayVal>(n)) {
    for (const auto& v : arr->Values) append(expression(share(src_, v.get())).Variables());
  } else if (const auto* obj = as<objectVal>(n)) {
    for (const auto& a : obj->Attrs) {
      append(stringVariables(a->Name, a->NameRange));
      append(expression(share(src_, a->Value.get())).Variables());
    }
  }
  return out;
}

// The whole string must be the reference, as in "var.a"; "${var.a}" gives none. Parse errors mean
// no traversal and are not passed on.
std::optional<vexl::Traversal> expression::AsTraversal() const {
  const auto* s = as<stringVal>(src_.get());
  if (s == nullptr) return std::nullopt;
  nativeTraversal t = parseTraversalAbs(s->Value, s->SrcRange.Filename, s->SrcRange.Start);
  if (t.Diags.HasErrors()) return std::nullopt;
  return std::move(t.Traversal);
}

// Parses the text as one expression and lets the core library decide whether it is a call. A null
// result covers both a failed parse and an expression of another form.
std::shared_ptr<const vexl::StaticCall> expression::ExprCall() const {
  const auto* s = as<stringVal>(src_.get());
  if (s == nullptr) return nullptr;
  nativeExpr e = parseExpression(s->Value, s->SrcRange.Filename, s->SrcRange.Start);
  if (e.Diags.HasErrors() || !e.Expr) return nullptr;
  auto [call, diags] = vexl::ExprCall(e.Expr);
  if (diags.HasErrors()) return nullptr;
  return call;
}

// An empty array gives an empty list, which differs from the nullopt for a node that is no array.
std::optional<std::vector<vexl::ExpressionPtr>> expression::ExprList() const {
  const auto* arr = as<arrayVal>(src_.get());
  if (arr == nullptr) return std::nullopt;
  std::vector<vexl::ExpressionPtr> out;
  out.reserve(arr->Values.size());
  for (const auto& v : arr->Values) out.push_back(std::make_shared<expression>(share(src_, v.get())));
  return out;
}

// Keeps repeated names, as no key is evaluated or compared here.
std::optional<std::vector<vexl::KeyValuePair>> expression::ExprMap() const {
  const auto* obj = as<objectVal>(src_.get());
  if (obj == nullptr) return std::nullopt;
  std::vector<vexl::KeyValuePair> out;
  out.reserve(obj->Attrs.size());
  for (const auto& a : obj->Attrs) {
    // A property name has no string node of its own, so one is built with the name's text and
    // range. The key then evaluates like other strings, as a template in a context.
    auto key = std::make_shared<stringVal>();
    key->Value = a->Name;
    key->SrcRange = a->NameRange;
    out.push_back(vexl::KeyValuePair{std::make_shared<expression>(std::move(key)),
                                     std::make_shared<expression>(share(src_, a->Value.get()))});
  }
  return out;
}

}  // namespace vexljson
