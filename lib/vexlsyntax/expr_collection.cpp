/*
 * Evaluates tuple and object constructors and settles whether an object key is a literal name or
 * an expression. ObjectConsExpr evaluates each item's key through its KeyExpr, normally an
 * ObjectConsKeyExpr, which answers with its own name or with the value of what it wraps. That key
 * has two forms sharing one union, told apart by isBare_: a name kept in the parse's memory, or a
 * wrapped expression. Value and walkChildNodes must agree on which keys are names.
 */
#include "lib/vexlsyntax/expr_collection.h"

#include <cstring>
#include <map>
#include <string>
#include <typeinfo>

#include "lib/vexl/static_analysis.h"
#include "lib/vexlsyntax/expr_traversal.h"
#include "platform/dynval/convert.h"
#include "platform/text/format.h"

namespace vexlsyntax {

// An element with errors does not stop the rest: its value still takes its place, so positions
// match Exprs and all diagnostics are gathered.
std::pair<dynval::Value, vexl::Diagnostics> TupleConsExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  std::vector<dynval::Value> elems;
  elems.reserve(Exprs.size());
  vexl::Diagnostics diags;
  for (const auto& e : Exprs) {
    auto [v, elemDiags] = e->Value(ctx);
    diags.Extend(elemDiags);
    elems.push_back(std::move(v));
  }
  return {dynval::TupleVal(std::move(elems)), diags};
}

// One key that can't be determined makes the whole result dynamic, since the attribute names are
// part of an object's type. The remaining items are still evaluated for their diagnostics.
std::pair<dynval::Value, vexl::Diagnostics> ObjectConsExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  std::map<std::string, dynval::Value> attrs;
  bool known = true;
  dynval::MarkSet marks;
  vexl::Diagnostics diags;
  for (const auto& item : Items) {
    auto [key, keyDiags] = item.KeyExpr->Value(ctx);
    // Evaluated before the key is checked, so that problems in the value are reported even when
    // the key is bad.
    auto [val, valDiags] = item.ValueExpr->Value(ctx);
    diags.Extend(keyDiags);
    diags.Extend(valDiags);
    auto keyError = [&](std::string summary, std::string detail) {
      diags.Append(vexl::Diagnostic{.Severity = vexl::DiagError,
                                    .Summary = std::move(summary),
                                    .Detail = std::move(detail),
                                    .Subject = item.KeyExpr->Range(),
                                    .Expression = item.KeyExpr,
                                    .EvalContext = ctx});
    };
    // The key's own errors are already in diags; checking its value as well would report the same
    // item twice.
    if (keyDiags.HasErrors()) {
      known = false;
      continue;
    }
    if (key.IsNull()) {
      keyError("Null value as key", "Can't use a null value as a key.");
      known = false;
      continue;
    }
    auto [rawKey, keyMarks] = key.Unmark();
    // An attribute name can't carry marks, so those of the keys go onto the finished object.
    marks = marks.Union(keyMarks);
    auto str = dynval::Convert(rawKey, dynval::StringType());
    if (!str.ok()) {
      keyError("Incorrect key type", text::Sprintf("Can't use this value as a key: %s.", str.error().Text()));
      known = false;
      continue;
    }
    // An unknown key is no error and adds no diagnostic.
    if (!str->IsKnown()) {
      known = false;
      continue;
    }
    // A repeated key replaces the earlier value: {a = 1, a = 2} gives a = 2.
    attrs[str->AsString()] = std::move(val);
  }
  if (!known) return {dynval::DynamicVal(), diags};
  return {dynval::ObjectVal(std::move(attrs)).WithMarks(marks), diags};
}

// Items keep their source order and repeated keys stay, as nothing is evaluated here.
std::optional<std::vector<vexl::KeyValuePair>> ObjectConsExpr::ExprMap() const {
  std::vector<vexl::KeyValuePair> out;
  out.reserve(Items.size());
  for (const auto& item : Items) out.push_back({item.KeyExpr, item.ValueExpr});
  return out;
}

// A bare name and its range; the name's bytes follow the record.
struct ObjectConsKeyExpr::bareName {
  bareName(std::string_view n, const vexl::Range& r) : range(r), size(static_cast<uint32_t>(n.size())) {
    // Writes past the end of the record, so the allocation must be sizeof(bareName) plus the
    // length of the name: 3 more bytes for "key". No terminator is written, which is why size is
    // kept.
    std::memcpy(reinterpret_cast<char*>(this) + sizeof(bareName), n.data(), n.size());
  }
  std::string_view name() const noexcept { return {reinterpret_cast<const char*>(this) + sizeof(bareName), size}; }

  // The reference to the name that the key stands for.
  vexl::Traversal traversal() const {
    return vexl::Traversal{std::make_shared<vexl::TraverseRoot>(std::string(name()), range)};
  }

  srcRange range;
  uint32_t size;
};

// Makes bare_ the active member of the union, and isBare_ must say so; the other constructor
// leaves it false.
ObjectConsKeyExpr::ObjectConsKeyExpr(std::string_view name, const vexl::Range& range, nodeMaker& nodes)
    : bare_(new (inParseMemory<bareName>(nodes, sizeof(bareName) + name.size())) bareName(name, range)),
      ForceNonLiteral(false),
      isBare_(true) {}

ObjectConsKeyExpr::~ObjectConsKeyExpr() {
  // A bare name is memory of the parse's arena and goes with it.
  if (isBare_) {
    // Only the destructor is run, without a delete. The union destroys neither member by itself,
    // so isBare_ has to pick the one that was constructed.
    bare_->~bareName();
  } else {
    wrapped_.~childPtr();
  }
}

vexl::Range ObjectConsKeyExpr::Range() const { return isBare_ ? bare_->range.range() : wrapped_->Range(); }

vexl::Range ObjectConsKeyExpr::StartRange() const { return isBare_ ? bare_->range.range() : wrapped_->StartRange(); }

ExprPtr ObjectConsKeyExpr::Wrapped() const {
  if (!isBare_) return wrapped_;
  return std::make_shared<ScopeTraversalExpr>(bare_->traversal(), bare_->range);
}

// In {foo = 1} the key is "foo", in {(foo) = 1} it is the value of foo, and {foo.bar = 1} is an
// error.
std::pair<dynval::Value, vexl::Diagnostics> ObjectConsKeyExpr::Value(const std::shared_ptr<const vexl::EvalContext>& ctx) const {
  // A bare name is never empty: it is an identifier.
  if (isBare_) return {dynval::StringVal(bare_->name()), {}};
  if (!ForceNonLiteral) {
    const Expression& wrapped = *wrapped_;
    // The typeid test matches this exact class, which is what allows the static_cast.
    const auto* ref =
        typeid(wrapped) == typeid(ScopeTraversalExpr) ? static_cast<const ScopeTraversalExpr*>(&wrapped) : nullptr;
    if (ref && ref->StepCount() > 1) {
      vexl::Diagnostics diags;
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Ambiguous attribute key",
          .Detail = "If this expression is intended to be a reference, wrap it in parentheses. If it's instead "
                    "intended as a literal name containing periods, wrap it in quotes to create a string literal.",
          .Subject = wrapped_->Range(),
      });
      return {dynval::DynamicVal(), diags};
    }
    // A reference of one step reads as its root name, which the general
    // keyword test would find by making its traversal.
    if (ref && !ref->RootName().empty()) return {dynval::StringVal(ref->RootName()), {}};
    // Reached by a reference only if its root name is empty, and then it is evaluated below. For
    // other expressions the keyword test catches keys such as true or null.
    auto name = ref ? std::string() : vexl::ExprAsKeyword(wrapped_);
    if (!name.empty()) return {dynval::StringVal(name), {}};
  }
  return wrapped_->Value(ctx);
}

void ObjectConsKeyExpr::walkChildNodes(const WalkFunc& fn) const {
  if (isBare_) return;
  // The usual key, a bare name, is told apart without copying its traversal
  // (what the general keyword test does).
  const Expression& wrapped = *wrapped_;
  if (typeid(wrapped) == typeid(ScopeTraversalExpr)) {
    const auto& ref = static_cast<const ScopeTraversalExpr&>(wrapped);
    // The same condition under which Value takes the name literally. Passing the expression on
    // would let a walk take the foo of {foo = 1} for a variable.
    if (ref.StepCount() == 1 && !ref.RootName().empty()) return;
    fn(*wrapped_);
    return;
  }
  if (!vexl::ExprAsKeyword(wrapped_).empty()) return;
  fn(*wrapped_);
}

std::optional<vexl::Traversal> ObjectConsKeyExpr::AsTraversal() const {
  if (ForceNonLiteral) return std::nullopt;
  if (isBare_) return bare_->traversal();
  // The diagnostics only tell that the expression is no static reference, so they are dropped and
  // the caller gets nullopt.
  auto [trav, diags] = vexl::AbsTraversalForExpr(wrapped_);
  if (diags.HasErrors()) return std::nullopt;
  return trav;
}

}  // namespace vexlsyntax
