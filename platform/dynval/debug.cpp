// Debug texts of values and types.
#include <cstdint>

#include "platform/dynval/internal.h"
#include "platform/dynval/value.h"
#include "platform/dynval/value_rep.h"
#include "platform/text/format.h"

namespace dynval {

using detail::RepOf;
using detail::State;

namespace {

// Gives the bare number for use as an argument, as in a range bound; wrapping it in NumberVal is
// left to unmarkedText. Infinities print as named constants.
std::string numberText(const Number& n) {
  if (n.IsInf()) return n.Sign() < 0 ? "dynval.NegativeInfinity" : "dynval.PositiveInfinity";
  return n.DebugString();
}

// Writes Refine() and NewValue() even when nothing stands between them, so the caller checks for
// empty refinements first.
void appendRefinements(std::string& out, const Refinements& r) {
  out += ".Refine()";
  if (r.NotNull) out += ".NotNull()";
  if (!r.StringPrefix.empty()) out += ".StringPrefix(" + text::Quote(r.StringPrefix) + ")";
  if (r.NumberLower) {
    out += ".NumberRangeLowerBound(" + numberText(r.NumberLower->Bound) + (r.NumberLower->Inclusive ? ", true)" : ", false)");
  }
  if (r.NumberUpper) {
    out += ".NumberRangeUpperBound(" + numberText(r.NumberUpper->Bound) + (r.NumberUpper->Inclusive ? ", true)" : ", false)");
  }
  // A lower bound of 0 says nothing about a length and is left out. The upper bound is optional,
  // so an upper bound of 0 does get printed.
  if (r.LengthLower > 0) out += ".CollectionLengthLowerBound(" + std::to_string(r.LengthLower) + ")";
  if (r.LengthUpper) out += ".CollectionLengthUpperBound(" + std::to_string(*r.LengthUpper) + ")";
  out += ".NewValue()";
}

// Goes back through Value::DebugString for each element, so nested values print their own marks.
std::string elementsText(const std::vector<Value>& elems) {
  std::string out;
  for (size_t i = 0; i < elems.size(); ++i) {
    if (i > 0) out += ", ";
    out += elems[i].DebugString();
  }
  return out;
}

std::string attrsText(const std::map<std::string, Value>& attrs) {
  std::string out = "{";
  bool first = true;
  // The map iterates in key order, so the text does not depend on the order of insertion.
  // CompareSetElements relies on this when it orders objects and maps by their text.
  for (const auto& [k, v] : attrs) {
    if (!first) out += ", ";
    first = false;
    out += text::Quote(k) + ": " + v.DebugString();
  }
  return out + "}";
}

std::string unmarkedText(const Value& v) {
  const auto& rep = RepOf(v);
  const Type& t = rep.type;
  // Null and unknown are dealt with before the switch, because each std::get below needs the
  // payload of a known value and throws if the variant holds another alternative.
  if (rep.state == State::Null) return "dynval.NullVal(" + t.DebugString() + ")";
  if (rep.state == State::Unknown) {
    if (t.IsDynamic()) return "dynval.DynamicVal";
    std::string out = "dynval.UnknownVal(" + t.DebugString() + ")";
    if (rep.refinements && !rep.refinements->Empty()) appendRefinements(out, *rep.refinements);
    return out;
  }
  const auto& p = rep.payload;
  switch (t.kind()) {
    case TypeKind::Bool:
      return std::get<bool>(p) ? "dynval.True" : "dynval.False";
    case TypeKind::Number: {
      const Number& n = std::get<Number>(p);
      // An infinity is printed by its own name and must not end up inside NumberVal(...).
      if (n.IsInf()) return numberText(n);
      return "dynval.NumberVal(" + n.DebugString() + ")";
    }
    case TypeKind::String:
      return "dynval.StringVal(" + text::Quote(std::get<std::string>(p)) + ")";
    case TypeKind::List: {
      const auto& e = std::get<std::vector<Value>>(p);
      // An empty list has no element to show its type, so the element type is printed instead;
      // sets and maps do the same.
      if (e.empty()) return "dynval.ListValEmpty(" + t.ElementType().DebugString() + ")";
      return "dynval.ListVal(" + elementsText(e) + ")";
    }
    case TypeKind::Set: {
      const auto& e = std::get<std::vector<Value>>(p);
      if (e.empty()) return "dynval.SetValEmpty(" + t.ElementType().DebugString() + ")";
      return "dynval.SetVal(" + elementsText(e) + ")";
    }
    case TypeKind::Tuple: {
      const auto& e = std::get<std::vector<Value>>(p);
      if (e.empty()) return "dynval.EmptyTupleVal";
      return "dynval.TupleVal(" + elementsText(e) + ")";
    }
    case TypeKind::Map: {
      const auto& e = std::get<std::map<std::string, Value>>(p);
      if (e.empty()) return "dynval.MapValEmpty(" + t.ElementType().DebugString() + ")";
      return "dynval.MapVal(" + attrsText(e) + ")";
    }
    case TypeKind::Object: {
      const auto& e = std::get<std::map<std::string, Value>>(p);
      if (e.empty()) return "dynval.EmptyObjectVal";
      return "dynval.ObjectVal(" + attrsText(e) + ")";
    }
    case TypeKind::Capsule: {
      const void* payload = std::get<std::shared_ptr<const void>>(p).get();
      const auto& ops = t.GetCapsuleOps();
      // A capsule type can supply its own text. Without one the address is printed, which can
      // differ from run to run.
      if (ops.DebugString) return ops.DebugString(payload);
      return text::Sprintf("dynval.CapsuleVal(%s, 0x%x)", t.DebugString(), reinterpret_cast<uintptr_t>(payload));
    }
    default:
      return "dynval.NilVal";
  }
}

}  // namespace

std::string Value::DebugString() const {
  if (IsNil()) return "dynval.NilVal";
  std::string out = unmarkedText(*this);
  // Marks follow the value's text, one call for each: a marked "1" prints as
  // dynval.StringVal("1").Mark("s").
  for (const auto& m : Marks()) out += ".Mark(" + text::Quote(m) + ")";
  return out;
}

// These overloads give the formatter the debug texts; the format spec is ignored here.
std::string FormatValue(const Value& v, const text::Spec&) { return v.DebugString(); }
std::string FormatValue(const Type& t, const text::Spec&) { return t.DebugString(); }
std::string FormatValue(const Number& n, const text::Spec&) { return n.DebugString(); }

}  // namespace dynval
