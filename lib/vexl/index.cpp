#include "lib/vexl/index.h"

#include "platform/dynval/convert.h"
#include "platform/text/format.h"
#include "platform/unicode/nfc.h"

namespace vexl {

namespace {

using dynval::Value;

std::pair<Value, Diagnostics> fail(const std::optional<Range>& rng, std::string summary, std::string detail) {
  Diagnostics diags;
  diags.Append(Diagnostic{.Severity = DiagError, .Summary = std::move(summary), .Detail = std::move(detail),
                          .Subject = rng});
  return {dynval::DynamicVal(), diags};
}

constexpr const char* kNoElement = "The given key does not identify an element in this collection value";

std::pair<Value, Diagnostics> indexSequenceOrMap(const Value& c, const Value& k, const std::optional<Range>& rng) {
  const auto& t = c.type();
  auto conv = dynval::Convert(k, t.IsMap() ? dynval::StringType() : dynval::NumberType());
  if (!conv.ok()) return fail(rng, "Invalid index", text::Sprintf("%s: %s.", kNoElement, conv.error().Text()));
  const Value& key = *conv;
  Value has = c.HasIndex(key).Unmark().first;
  if (!has.IsKnown()) {
    if (t.IsTuple()) return {dynval::DynamicVal().WithMarks(c.Marks()), {}};
    return {dynval::UnknownVal(t.ElementType()).WithMarks(c.Marks()), {}};
  }
  if (has.True()) return {c.Index(key), {}};
  if ((t.IsList() || t.IsTuple()) && key.IsKnown() && !key.IsNull()) {
    const dynval::Number& n = key.Unmark().first.AsNumber();
    if (!n.IsInteger()) {
      return fail(rng, "Invalid index",
                  text::Sprintf("%s: indexing a sequence requires a whole number, but the given index has a "
                                "fractional part.",
                                kNoElement));
    }
    if (n.Sign() < 0) {
      return fail(rng, "Invalid index",
                  text::Sprintf("%s: a negative number is not a valid index for a sequence.", kNoElement));
    }
    // Compared as numbers: a key far beyond any machine integer is still
    // just too large.
    Value len = c.Length();
    if (len.IsKnown() && !len.IsMarked() && n >= len.AsNumber()) {
      if (len.AsNumber().IsZero()) {
        return fail(rng, "Invalid index", text::Sprintf("%s: the collection has no elements.", kNoElement));
      }
      return fail(rng, "Invalid index",
                  text::Sprintf("%s: the given index is greater than or equal to the length of the collection.",
                                kNoElement));
    }
  }
  return fail(rng, "Invalid index", text::Sprintf("%s.", kNoElement));
}

std::pair<Value, Diagnostics> indexObject(const Value& c, const Value& k, const std::optional<Range>& rng) {
  bool numberKey = k.type().Equals(dynval::NumberType());
  auto conv = dynval::Convert(k, dynval::StringType());
  if (!conv.ok()) return fail(rng, "Invalid index", text::Sprintf("%s: %s.", kNoElement, conv.error().Text()));
  if (!conv->IsKnown()) return {dynval::DynamicVal().WithMarks(c.Marks()), {}};
  const std::string& name = conv->Unmark().first.AsString();
  const auto& attrs = c.type().AttributeTypes();
  auto it = attrs.find(name);
  if (it != attrs.end()) {
    if (c.IsKnown()) return {c.GetAttr(name), {}};
    return {dynval::UnknownVal(it->second).WithMarks(c.Marks()), {}};
  }
  return fail(rng, "Invalid index",
              text::Sprintf("%s.%s", kNoElement,
                            numberKey ? " An object only supports looking up attributes by name, not by numeric index."
                                      : ""));
}

}  // namespace

std::pair<Value, Diagnostics> Index(const Value& collection, const Value& key, const std::optional<Range>& srcRange) {
  const Value& c = collection;
  if (c.IsNull()) return fail(srcRange, "Attempt to index null value", "This value is null, so it does not have any indices.");
  if (key.IsNull()) return fail(srcRange, "Invalid index", "Can't use a null value as an indexing key.");
  const auto& t = c.type();
  if (key.type().IsDynamic() || t.IsDynamic()) return {dynval::DynamicVal().WithMarks(c.Marks()), {}};
  if (t.IsList() || t.IsTuple() || t.IsMap()) return indexSequenceOrMap(c, key, srcRange);
  if (t.IsObject()) return indexObject(c, key, srcRange);
  if (t.IsSet()) {
    return fail(srcRange, "Invalid index",
                "Elements of a set are identified only by their value and don't have any separate index or key to "
                "select with, so it's only possible to perform operations across all elements of the set.");
  }
  return fail(srcRange, "Invalid index", "This value does not have any indices.");
}

std::pair<Value, Diagnostics> GetAttr(const Value& v, std::string_view name, const std::optional<Range>& srcRange) {
  if (v.IsNull()) {
    return fail(srcRange, "Attempt to get attribute from null value",
                "This value is null, so it does not have any attributes.");
  }
  const auto& t = v.type();
  if (t.IsObject()) {
    const auto& attrs = t.AttributeTypes();
    auto it = attrs.find(std::string(name));  // the name as written: no normalisation
    if (it == attrs.end()) {
      return fail(srcRange, "Unsupported attribute",
                  text::Sprintf("This object does not have an attribute named %q.", name));
    }
    if (v.IsKnown()) return {v.GetAttr(name), {}};
    return {dynval::UnknownVal(it->second).WithMarks(v.Marks()), {}};
  }
  if (t.IsMap()) {
    if (!v.IsKnown()) return {dynval::UnknownVal(t.ElementType()).WithMarks(v.Marks()), {}};
    Value key = dynval::StringVal(unicode::NFC(name));
    if (v.HasIndex(key).Unmark().first.True()) return {v.Index(key), {}};
    return fail(srcRange, "Missing map element",
                text::Sprintf("This map does not have an element with the key %q.", name));
  }
  if (t.IsDynamic()) return {dynval::DynamicVal().WithMarks(v.Marks()), {}};
  std::string detail = "This value does not have any attributes.";
  if (t.IsList() && t.ElementType().IsObject()) {
    if (t.ElementType().AttributeTypes().count(std::string(name))) {
      detail = text::Sprintf(
          "Can't access attributes on a list of objects. Did you mean to access attribute %q for a specific "
          "element of the list, or across all elements of the list?",
          name);
    } else {
      detail =
          "Can't access attributes on a list of objects. Did you mean to access an attribute for a specific "
          "element of the list, or across all elements of the list?";
    }
  } else if (t.IsSet() && t.ElementType().IsObject()) {
    detail =
        "Can't access attributes on a set of objects. Did you mean to access an attribute across all elements of "
        "the set?";
  } else if (t.IsPrimitive()) {
    detail = text::Sprintf("Can't access attributes on a primitive-typed value (%s).", t.FriendlyName());
  }
  return fail(srcRange, "Unsupported attribute", detail);
}

}  // namespace vexl
