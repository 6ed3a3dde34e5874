// Length, indexing, attributes and element iteration.
#include <algorithm>

#include "platform/dynval/internal.h"
#include "platform/dynval/value.h"
#include "platform/dynval/value_rep.h"
#include "platform/text/format.h"

namespace dynval {

using detail::Fail;
using detail::RepOf;

namespace {

// Ends in Fail when there is no container to work on. The empty value is tested before null so
// that the message tells the two apart; op only supplies the operation's name for that message.
void requireValue(const Value& v, const char* op) {
  if (v.IsNil()) Fail(std::string("dynval: ") + op + " of the empty value");
  if (v.IsNull()) Fail(std::string("dynval: ") + op + " of a null value");
}

// The element index a known, non-null number key stands for, when it is a
// whole number within int64 range.
std::optional<int64_t> indexOf(const Value& key) {
  auto i = key.AsNumber().Int64();
  // Negative numbers give no index either, so callers only have to test the upper end. For example
  // 2 gives 2, while -1 and 2.5 give nullopt.
  if (!i || *i < 0) return std::nullopt;
  return i;
}

// HasIndex answers true or false but not null, so even its undecided answer is refined to say that
// it cannot be null.
Value unknownNotNullBool() { return UnknownVal(BoolType()).RefineNotNull(); }

}  // namespace

// Each result carries the marks of the value measured, so a marked collection gives a marked
// number. The empty value and nulls end in Fail, even for a tuple whose type would give the count.
Value Value::Length() const {
  requireValue(*this, "Length");
  const Type& t = type();
  // A tuple's type fixes its number of elements, so an unknown tuple still gets an exact, known
  // length.
  if (t.IsTuple()) return NumberIntVal(static_cast<int64_t>(t.TupleElementTypes().size())).WithMarks(Marks());
  if (t.IsDynamic()) return UnknownVal(NumberType()).WithMarks(Marks());
  if (!t.IsCollection()) Fail("dynval: Length of a value of type " + t.FriendlyName());
  // A set with unknown elements is treated like an unknown collection: two of its elements may
  // turn out equal and merge, so the stored count is not yet the final length.
  if (!IsKnown() || (t.IsSet() && !IsWhollyKnown())) {
    ValueRange r = Range();
    RefinementBuilder b = UnknownVal(NumberType()).Refine();
    // The result is an unknown number narrowed to the range that is known. With length bounds of 2
    // and 5 it is a non-null number from 2 to 5 inclusive; with no upper bound only the lower
    // limit is set.
    b.NotNull().NumberRangeLowerBound(Number::FromInt64(r.LengthLowerBound()), true);
    if (r.LengthUpperBound()) b.NumberRangeUpperBound(Number::FromInt64(*r.LengthUpperBound()), true);
    return b.NewValue().WithMarks(Marks());
  }
  return NumberIntVal(static_cast<int64_t>(Unmark().first.AsValuesOrMapSize())).WithMarks(Marks());
}

// The plain integer form of Length. An int64_t can carry neither marks nor an unknown result, so
// both are refused here. A known set gives its stored count even when some of its elements are
// unknown, where Length would give a range.
int64_t Value::LengthInt() const {
  if (IsMarked()) Fail("dynval: LengthInt of a marked value; unmark it first");
  requireValue(*this, "LengthInt");
  const Type& t = type();
  // This comes before the IsKnown test because the type alone gives the answer, so an unknown
  // tuple is accepted.
  if (t.IsTuple()) return static_cast<int64_t>(t.TupleElementTypes().size());
  if (!t.IsCollection()) Fail("dynval: LengthInt of a value of type " + t.FriendlyName());
  if (!IsKnown()) Fail("dynval: LengthInt of an unknown value");
  return static_cast<int64_t>(AsValuesOrMapSize());
}

// Reads the payload without checks of its own. The value must be known, non-null, unmarked and
// hold either a vector or a map, since std::get throws for any other payload. Both callers settle
// that first.
size_t Value::AsValuesOrMapSize() const {
  const auto& p = rep_->payload;
  if (auto* vec = std::get_if<std::vector<Value>>(&p)) return vec->size();
  return std::get<std::map<std::string, Value>>(p).size();
}

// A key that cannot match, through being null, of the wrong type, fractional or out of range,
// answers False here, where Index would end in Fail. The marks of the container and of the key are
// both put on every answer, because either one could influence it.
Value Value::HasIndex(const Value& key) const {
  MarkSet marks = Marks().Union(key.Marks());
  Value c = Unmark().first;
  Value k = key.Unmark().first;
  requireValue(c, "HasIndex");
  if (k.IsNil()) Fail("dynval: HasIndex with the empty value as key");
  const Type& t = c.type();
  // Tested before the null key, so a null of the dynamic type gives an unknown answer and not
  // False.
  if (k.type().IsDynamic() || t.IsDynamic()) return unknownNotNullBool().WithMarks(marks);
  if (k.IsNull()) return dynval::False().WithMarks(marks);
  if (t.IsList() || t.IsTuple()) {
    if (!k.type().Equals(NumberType())) return dynval::False().WithMarks(marks);
    if (!k.IsKnown()) return unknownNotNullBool().WithMarks(marks);
    auto i = indexOf(k);
    if (t.IsTuple()) {
      // The type holds the element count, so the answer is known even for an unknown tuple. With 3
      // elements, keys 0 to 2 give true and 3 gives false.
      return BoolVal(i && *i < static_cast<int64_t>(t.TupleElementTypes().size())).WithMarks(marks);
    }
    // A negative or fractional key is in no list, so this can be settled before asking whether the
    // list itself is known.
    if (!i) return dynval::False().WithMarks(marks);
    if (!c.IsKnown()) return unknownNotNullBool().WithMarks(marks);
    return BoolVal(*i < static_cast<int64_t>(c.AsValues().size())).WithMarks(marks);
  }
  if (t.IsMap()) {
    if (!k.type().Equals(StringType())) return dynval::False().WithMarks(marks);
    if (!k.IsKnown() || !c.IsKnown()) return unknownNotNullBool().WithMarks(marks);
    const auto& m = c.AsValueMap();
    return BoolVal(m.find(k.AsString()) != m.end()).WithMarks(marks);
  }
  Fail("dynval: HasIndex of a value of type " + t.FriendlyName());
}

// Follows the same order of cases as HasIndex, but a key that cannot be used ends in Fail.
// Container and key are unmarked first, since AsValues and AsValueMap refuse marked values, and
// the marks of both go on the result.
Value Value::Index(const Value& key) const {
  MarkSet marks = Marks().Union(key.Marks());
  Value c = Unmark().first;
  Value k = key.Unmark().first;
  requireValue(c, "Index");
  if (k.IsNil() || k.IsNull()) Fail("dynval: Index with a null key");
  const Type& t = c.type();
  if (t.IsDynamic() || k.type().IsDynamic()) return DynamicVal().WithMarks(marks);
  if (t.IsList() || t.IsTuple()) {
    if (!k.type().Equals(NumberType())) Fail("dynval: Index of a " + t.FriendlyName() + " with a key of type " + k.type().FriendlyName());
    // The elements of a tuple can differ in type, so without a known key not even the result's
    // type is settled. A list has a single element type, which the next case keeps.
    if (t.IsTuple() && !k.IsKnown()) return DynamicVal().WithMarks(marks);
    if (!k.IsKnown()) return UnknownVal(t.ElementType()).WithMarks(marks);
    auto i = indexOf(k);
    if (t.IsTuple()) {
      const auto& etys = t.TupleElementTypes();
      // The bound comes from the type, so a bad key is refused even when the tuple is unknown.
      // After this test the index is known to be within etys, which both returns below rely on.
      if (!i || *i >= static_cast<int64_t>(etys.size())) Fail("dynval: Index of a tuple beyond its elements");
      if (!c.IsKnown()) return UnknownVal(etys[static_cast<size_t>(*i)]).WithMarks(marks);
      return c.AsValues()[static_cast<size_t>(*i)].WithMarks(marks);
    }
    // An unknown list has no elements to compare the key with, so the range test has to wait until
    // after this return.
    if (!c.IsKnown()) return UnknownVal(t.ElementType()).WithMarks(marks);
    const auto& elems = c.AsValues();
    if (!i || *i >= static_cast<int64_t>(elems.size())) Fail("dynval: Index of a list beyond its elements");
    return elems[static_cast<size_t>(*i)].WithMarks(marks);
  }
  if (t.IsMap()) {
    if (!k.type().Equals(StringType())) Fail("dynval: Index of a map with a key of type " + k.type().FriendlyName());
    if (!k.IsKnown() || !c.IsKnown()) return UnknownVal(t.ElementType()).WithMarks(marks);
    const auto& m = c.AsValueMap();
    auto it = m.find(k.AsString());
    if (it == m.end()) Fail(text::Sprintf("dynval: Index of a map without the key %q", k.AsString()));
    return it->second.WithMarks(marks);
  }
  Fail("dynval: Index of a value of type " + t.FriendlyName());
}

// Works on marked values without unmarking them: it reads the payload directly, not through
// AsValueMap, and copies the marks to the result.
Value Value::GetAttr(std::string_view name) const {
  requireValue(*this, "GetAttr");
  const Type& t = type();
  if (t.IsDynamic()) return DynamicVal().WithMarks(Marks());
  if (!t.IsObject()) Fail("dynval: GetAttr of a value of type " + t.FriendlyName());
  if (!t.HasAttribute(name)) Fail(text::Sprintf("dynval: GetAttr of the attribute %q, which the object does not have", name));
  // The object's type still gives the attribute's type when the value is unknown, so the result is
  // typed and not dynamic.
  if (!IsKnown()) return UnknownVal(t.AttributeType(name)).WithMarks(Marks());
  const auto& attrs = std::get<std::map<std::string, Value>>(rep_->payload);
  // The result of find is used without a test. This relies on the HasAttribute check above and on
  // the payload having an entry, under its NFCKey form, for each attribute of the type.
  return attrs.find(detail::NFCKey(name))->second.WithMarks(Marks());
}

// Looks at the type alone. Unknown, null or marked values of these types pass here and are refused
// later, when Elements reads their payload.
bool Value::CanIterateElements() const {
  const Type& t = type();
  return t.IsCollection() || t.IsTuple() || t.IsObject();
}

// Gives the stored vector itself, not a copy, so the reference must not outlive the value's
// payload. It serves lists, sets and tuples; a map or object ends in Fail at the get_if test.
const std::vector<Value>& Value::AsValues() const {
  const char* op = "AsValues";
  if (IsNil()) Fail(std::string("dynval: ") + op + " of the empty value");
  if (IsMarked()) Fail(std::string("dynval: ") + op + " of a marked value; unmark it first");
  if (!IsKnown()) Fail(std::string("dynval: ") + op + " of an unknown value");
  if (IsNull()) Fail(std::string("dynval: ") + op + " of a null value");
  auto* vec = std::get_if<std::vector<Value>>(&rep_->payload);
  if (!vec) Fail(std::string("dynval: ") + op + " of a value of type " + type().FriendlyName());
  return *vec;
}

// The counterpart of AsValues for maps and objects, whose payload is a map sorted by key. The
// loops in convert.cpp depend on that order.
const std::map<std::string, Value>& Value::AsValueMap() const {
  const char* op = "AsValueMap";
  if (IsNil()) Fail(std::string("dynval: ") + op + " of the empty value");
  if (IsMarked()) Fail(std::string("dynval: ") + op + " of a marked value; unmark it first");
  if (!IsKnown()) Fail(std::string("dynval: ") + op + " of an unknown value");
  if (IsNull()) Fail(std::string("dynval: ") + op + " of a null value");
  auto* map = std::get_if<std::map<std::string, Value>>(&rep_->payload);
  if (!map) Fail(std::string("dynval: ") + op + " of a value of type " + type().FriendlyName());
  return *map;
}

ElementRange Value::Elements() const { return ElementRange(*this); }

// Exactly one of map_ and vec_ gets set, and the other methods choose their branch by vec_.
// AsValueMap and AsValues also do the remaining checks, so ranging over an unknown, null or marked
// value ends in Fail here, before the loop starts.
ElementRange::ElementRange(const Value& v) : v_(v) {
  if (!v.CanIterateElements()) Fail("dynval: Elements of a value of type " + v.type().FriendlyName());
  const Type& t = v.type();
  if (t.IsMap() || t.IsObject()) map_ = &v_.AsValueMap();
  else vec_ = &v_.AsValues();
}

ElementIterator ElementRange::begin() const {
  ElementIterator it;
  if (vec_) {
    it.vec_ = vec_;
    it.set_ = v_.type().IsSet();
  } else {
    it.it_ = map_->begin();
  }
  return it;
}

ElementIterator ElementRange::end() const {
  // Starting from begin keeps the container fields of both iterators the same, leaving only the
  // position to differ.
  ElementIterator it = begin();
  if (vec_) it.index_ = vec_->size();
  else it.it_ = map_->end();
  return it;
}

size_t ElementRange::size() const { return vec_ ? vec_->size() : map_->size(); }

// Gives a key and element pair as Index would take it: the position for lists and tuples, the
// string key for maps and objects. A set has no positions, so the element stands as its own key.
std::pair<Value, Value> ElementIterator::operator*() const {
  if (vec_) {
    const Value& e = (*vec_)[index_];
    if (set_) return {e, e};
    return {NumberIntVal(static_cast<int64_t>(index_)), e};
  }
  return {StringVal(it_->first), it_->second};
}

}  // namespace dynval
