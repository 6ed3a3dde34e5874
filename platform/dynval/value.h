// Values of the dynamic value library.
//
// A Value is an immutable handle, cheap to copy. It has a type and is known,
// null (known to be absent) or unknown (a placeholder for a value not yet
// computed, possibly refined with facts about it). It carries a set of marks
// that operations pass on to their results. The default-constructed Value is
// the empty value: no value at all, distinct from every null value.
//
// Invariants kept by the constructors:
//   - every string, map key and object attribute name is in Unicode
//     normalisation form C;
//   - every element of a list, map or set has the collection's element type
//     (an element of the dynamic pseudo-type becomes an unknown or null of
//     the element type);
//   - sets hold no marks on their elements (they move to the set), keep
//     their elements in a fixed order (see SetVal) and hold each known
//     element once;
//   - only unknown values carry refinements; the wholly unknown value
//     (DynamicVal) carries none.
//
// Calling an operation on a value it does not apply to (AsString of a
// number, Index of a null list, ...) is a programming error: the program
// stops with a message naming the operation.
#pragma once

#include <cstdint>
#include <iterator>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/dynval/marks.h"
#include "platform/dynval/number.h"
#include "platform/dynval/type.h"
#include "platform/errors/errors.h"

namespace text {
struct Spec;
}

namespace dynval {

class RefinementBuilder;
class ValueRange;
class ElementRange;
struct Refinements;

namespace detail {
struct ValueRep;
struct Access;
}  // namespace detail

class Value {
 public:
  // The empty value.
  Value() = default;
  bool IsNil() const { return !rep_; }

  // The value's type; the invalid type for the empty value.
  const Type& type() const;
  // Known: not a placeholder. Null values are known.
  bool IsKnown() const;
  bool IsNull() const;
  // Known, and so is every element and attribute, all the way down.
  bool IsWhollyKnown() const;

  // ---- marks ----
  bool IsMarked() const { return !marks_.empty(); }
  bool HasMark(const dynval::Mark& m) const { return marks_.Has(m); }
  // The marks of the value itself (not of its elements).
  const MarkSet& Marks() const { return marks_; }
  // Whether the value or anything inside it is marked.
  bool ContainsMarked() const;
  // The value with one more mark, or with all of marks added.
  Value Mark(const dynval::Mark& m) const;
  Value WithMarks(const MarkSet& marks) const;
  // The value without its own marks, and those marks.
  std::pair<Value, MarkSet> Unmark() const;
  // The value without any marks anywhere inside it, and all those marks.
  std::pair<Value, MarkSet> UnmarkDeep() const;

  // ---- refinements (refine.h) ----
  // A builder of a refined copy of this value; marks stay as they are.
  RefinementBuilder Refine() const;
  Value RefineNotNull() const;
  // What is known about the value, known or unknown (marks disregarded).
  ValueRange Range() const;
  // The refinements of an unknown value; null when it has none.
  const Refinements* GetRefinements() const;

  // ---- collections ----
  // The number of elements of a list, map, set or tuple, as a number value
  // marked with the collection's own marks. A tuple's length is known from
  // its type; an unknown collection gives an unknown number bounded by what
  // is known of its length; so does a set holding unknown elements, which
  // may turn out equal to others. Of the dynamic pseudo-type: an unknown
  // number.
  Value Length() const;
  // The length of a known, non-null, unmarked list, map, set or tuple.
  int64_t LengthInt() const;
  // Whether the list, tuple or map has an element at key, as a bool value
  // marked with the marks of both. Unknown (refined as not null) when that
  // depends on something unknown; false for a key of the wrong type or a
  // number that is not a whole number in range.
  Value HasIndex(const Value& key) const;
  // The element of the list, tuple or map at key, with the collection's and
  // the key's marks added to its own. The key must have the collection's key
  // type (number or string) and, when both are known, identify an element.
  // Unknown collection or key: an unknown of the element type (of the
  // element's type for an unknown tuple and a known key, the wholly unknown
  // value for an unknown tuple key).
  Value Index(const Value& key) const;
  // The attribute of an object (which its type must have), with the object's
  // marks added; an unknown of the attribute's type for an unknown object;
  // the wholly unknown value for the dynamic pseudo-type.
  Value GetAttr(std::string_view name) const;
  // Whether values of this type have elements to iterate: lists, maps, sets,
  // tuples and objects.
  bool CanIterateElements() const;
  // (key, element) pairs of a known, non-null, unmarked list, map, set,
  // tuple or object: lists and tuples by index with number keys, maps and
  // objects by key in byte order with string keys, sets in the set's order
  // with each element as its own key.
  ElementRange Elements() const;
  // The elements of a known, non-null, unmarked list, set or tuple.
  const std::vector<Value>& AsValues() const;
  // The elements of a known, non-null, unmarked map or object.
  const std::map<std::string, Value>& AsValueMap() const;

  // ---- equality ----
  // Equality as the language sees it, as a bool value: null equals null of
  // any type; numbers compare by value; unknowns make the answer unknown
  // (refined as not null) unless the types alone decide it; marks anywhere in
  // either value mark the result.
  Value Equals(const Value& o) const;
  // Whether the two are the same value: same type, state, refinements and
  // marks, all the way down. Numbers still compare by value (1 and 1.0 are
  // one value).
  bool RawEquals(const Value& o) const;

  // ---- native access (known, non-null, unmarked values only) ----
  const std::string& AsString() const;
  const Number& AsNumber() const;
  bool True() const;
  bool False() const { return !True(); }
  // The object wrapped by a capsule value when it is a T; null otherwise.
  template <class T>
  const T* EncapsulatedValue() const {
    if (!type().IsCapsule() || type().CapsuleNativeType() != typeid(T)) return nullptr;
    return static_cast<const T*>(capsulePayload());
  }

  // Source-like notation for debugging texts: dynval.StringVal("a").
  std::string DebugString() const;

 private:
  friend struct detail::Access;
  Value(std::shared_ptr<const detail::ValueRep> rep, MarkSet marks) : rep_(std::move(rep)), marks_(std::move(marks)) {}
  const void* capsulePayload() const;
  size_t AsValuesOrMapSize() const;

  std::shared_ptr<const detail::ValueRep> rep_;
  MarkSet marks_;
};

// ---- constructors ----

// A string, normalised to form C (ASCII text as it is).
Value StringVal(std::string_view s);
Value NumberVal(Number n);
// The same, with the value's own record (not the text of a long string)
// taken from mem, which must outlive every copy of the value: for values
// made by the thousand together, such as the literals of a parse.
Value StringVal(std::string_view s, std::pmr::memory_resource* mem);
Value NumberVal(Number n, std::pmr::memory_resource* mem);
Value NumberIntVal(int64_t v);
Value NumberUintVal(uint64_t v);
Value NumberFloatVal(double v);
Value BoolVal(bool b);
Value True();
Value False();
Value Zero();
Value PositiveInfinity();
Value NegativeInfinity();
Value NullVal(const Type& t);
// An unknown value of t, without refinements.
Value UnknownVal(const Type& t);
// The wholly unknown value: unknown, of the dynamic pseudo-type.
Value DynamicVal();

// A list of the given elements, whose types must all be one type (elements
// of the dynamic pseudo-type excepted); its element type is that type. Fails
// on mixed types, on an empty value among the elements and on no elements
// (ListValEmpty makes an empty list). Elements keep their marks.
errors::Result<Value> ListVal(std::vector<Value> elements);
Value ListValEmpty(const Type& element);
// A map, with the rules of ListVal for the elements. Keys are normalised to
// form C; when two keys have one normalised form, the one later in byte
// order wins.
errors::Result<Value> MapVal(std::map<std::string, Value> elements);
Value MapValEmpty(const Type& element);
// A set, with the rules of ListVal for the elements. The marks of the
// elements (all the way down) move to the set. Known elements are kept once
// and in this order: false before true; numbers ascending; strings by their
// bytes; others by their debug texts (DebugString); nulls after all known
// non-null elements; then every element that is not wholly known, in the
// order given, none of them merged with another.
errors::Result<Value> SetVal(std::vector<Value> elements);
Value SetValEmpty(const Type& element);
Value TupleVal(std::vector<Value> elements);
Value EmptyTupleVal();
// An object; attribute names as for MapVal keys.
Value ObjectVal(std::map<std::string, Value> attributes);
Value EmptyObjectVal();

namespace detail {
Value CapsuleValRaw(const Type& t, std::shared_ptr<const void> payload, const std::type_info& native);
}
// A value of the capsule type t wrapping *payload; T must be the type's
// native type.
template <class T>
Value CapsuleVal(const Type& t, std::shared_ptr<const T> payload) {
  return detail::CapsuleValRaw(t, std::shared_ptr<const void>(std::move(payload)), typeid(T));
}

// ---- iteration ----

class ElementIterator {
 public:
  using value_type = std::pair<Value, Value>;
  using difference_type = std::ptrdiff_t;

  ElementIterator() = default;
  std::pair<Value, Value> operator*() const;
  ElementIterator& operator++() {
    if (vec_) ++index_;
    else ++it_;
    return *this;
  }
  ElementIterator operator++(int) {
    ElementIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const ElementIterator& o) const { return vec_ ? index_ == o.index_ : it_ == o.it_; }

 private:
  friend class ElementRange;
  const std::vector<Value>* vec_ = nullptr;  // lists, sets, tuples
  bool set_ = false;
  size_t index_ = 0;
  std::map<std::string, Value>::const_iterator it_;  // maps, objects
};

class ElementRange {
 public:
  explicit ElementRange(const Value& v);
  ElementIterator begin() const;
  ElementIterator end() const;
  size_t size() const;

 private:
  Value v_;  // keeps the elements alive
  const std::vector<Value>* vec_ = nullptr;
  const std::map<std::string, Value>* map_ = nullptr;
};

// Formatting with text::Sprintf: every verb gives the debug text.
std::string FormatValue(const Value& v, const text::Spec& spec);
std::string FormatValue(const Type& t, const text::Spec& spec);
std::string FormatValue(const Number& n, const text::Spec& spec);
inline std::string TypeNameOf(const Value&) { return "dynval.Value"; }
inline std::string TypeNameOf(const Type&) { return "dynval.Type"; }
inline std::string TypeNameOf(const Number&) { return "dynval.Number"; }

}  // namespace dynval

#include "platform/dynval/refine.h"
