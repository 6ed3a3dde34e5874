/*
 * Builds and reads immutable values, each a small handle made of a shared record and a set of
 * marks. The constructors check and adjust their input, bringing strings and keys to one normal
 * form and collection elements to one type, then fill a fresh record and hand it over as const.
 * Flags worked out from the elements at that moment let later queries answer for the whole depth
 * without walking it. Marking and unmarking make new handles over the same record; UnmarkDeep
 * copies a record when something inside it is marked.
 */
#include "platform/dynval/value.h"

#include <algorithm>

#include "platform/dynval/internal.h"
#include "platform/dynval/value_rep.h"
#include "platform/text/format.h"
#include "platform/unicode/nfc.h"

namespace dynval {

using detail::Access;
using detail::Fail;
using detail::RepOf;
using detail::State;
using detail::ValueRep;

namespace {

// Allocated once and never destroyed, so the reference that type() hands out for the empty value
// stays valid even while other statics are torn down.
const Type& invalidType() {
  static const Type* t = new Type();
  return *t;
}

// Returns the record still writable, so that callers can fill flags and payload before
// Access::Make takes it as const; the payload stays empty for nulls and unknowns.
std::shared_ptr<ValueRep> newRep(Type t, State s) {
  auto rep = std::make_shared<ValueRep>();
  rep->type = std::move(t);
  rep->state = s;
  return rep;
}

// Sets the flags of a collection rep from its elements.
void noteElements(ValueRep& rep, const Value& e) {
  // One level is enough: an element made earlier already carries flags for its own depth.
  if (!e.IsWhollyKnown()) rep.deepUnknown = true;
  if (e.ContainsMarked()) rep.deepMarked = true;
}

Value makeSeq(Type t, std::vector<Value> elems) {
  auto rep = newRep(std::move(t), State::Known);
  for (const auto& e : elems) noteElements(*rep, e);
  rep->payload = std::move(elems);
  return Access::Make(std::move(rep));
}

Value makeMap(Type t, std::map<std::string, Value> elems) {
  auto rep = newRep(std::move(t), State::Known);
  for (const auto& [k, e] : elems) noteElements(*rep, e);
  rep->payload = std::move(elems);
  return Access::Make(std::move(rep));
}

std::map<std::string, Value> normaliseKeys(std::map<std::string, Value> m) {
  if (detail::AllKeysASCII(m)) return m;
  std::map<std::string, Value> out;
  // Runs in byte order and overwrites, so the later of two keys with one form wins: e plus U+0301
  // (bytes 65 CC 81) comes before U+00E9 (C3 A9), both become C3 A9, and the second value stays.
  for (auto& [k, v] : m) out[unicode::NFC(k)] = std::move(v);
  return out;
}

// An element of the dynamic pseudo-type (necessarily unknown or null) as
// the same of the element type, keeping its marks.
Value retype(const Value& e, const Type& elementType) {
  if (!e.type().IsDynamic() || elementType.IsDynamic()) return e;
  // A new null or unknown is made because records are immutable; marks sit on the handle and have
  // to be carried over separately.
  Value v = e.IsNull() ? NullVal(elementType) : UnknownVal(elementType);
  return v.WithMarks(e.Marks());
}

// The common element type of a collection's elements, or an error.
errors::Result<Type> elementType(const char* kind, const std::vector<const Value*>& elems) {
  // The dynamic pseudo-type stands for not yet decided. Types dynamic, number, dynamic give
  // number; number, string is an error; nothing but dynamic elements leaves the result dynamic.
  Type ety = DynamicPseudoType();
  for (const Value* e : elems) {
    if (e->IsNil()) return errors::New(text::Sprintf("the empty value cannot be a %s element", kind));
    if (ety.IsDynamic()) {
      ety = e->type();
    } else if (!e->type().IsDynamic() && !ety.Equals(e->type())) {
      return errors::New(text::Sprintf("inconsistent %s element types (%s then %s)", kind, ety.DebugString(),
                                       e->type().DebugString()));
    }
  }
  return ety;
}

// Guards the typed reads of the payload. The order picks the message when several apply: a marked
// null is reported as marked, a null of the wrong type as null.
void requireNative(const Value& v, TypeKind kind, const char* op) {
  if (v.IsNil()) Fail(std::string("dynval: ") + op + " of the empty value");
  if (v.IsMarked()) Fail(std::string("dynval: ") + op + " of a marked value; unmark it first");
  if (!v.IsKnown()) Fail(std::string("dynval: ") + op + " of an unknown value");
  if (v.IsNull()) Fail(std::string("dynval: ") + op + " of a null value");
  if (v.type().kind() != kind) Fail(std::string("dynval: ") + op + " of a value of type " + v.type().FriendlyName());
}

}  // namespace

// ---- constructors ----

Value StringVal(std::string_view s) { return StringVal(s, nullptr); }
Value NumberVal(Number n) { return NumberVal(std::move(n), nullptr); }
Value StringVal(std::string_view s, std::pmr::memory_resource* mem) {
  return detail::MakeKnown(StringType(), unicode::NFC(s), mem);
}
Value NumberVal(Number n, std::pmr::memory_resource* mem) {
  return detail::MakeKnown(NumberType(), std::move(n), mem);
}
Value NumberIntVal(int64_t v) { return NumberVal(Number::FromInt64(v)); }
Value NumberUintVal(uint64_t v) { return NumberVal(Number::FromUint64(v)); }
Value NumberFloatVal(double v) { return NumberVal(Number::FromDouble(v)); }

// One shared record serves all calls, as values never change; it is never freed, so it can still
// be used during program exit.
Value True() {
  static const Value* v = new Value(detail::MakeKnown(BoolType(), true));
  return *v;
}
Value False() {
  static const Value* v = new Value(detail::MakeKnown(BoolType(), false));
  return *v;
}
Value BoolVal(bool b) { return b ? True() : False(); }
Value Zero() {
  static const Value* v = new Value(NumberVal(Number()));
  return *v;
}
Value PositiveInfinity() { return NumberVal(Number::Infinity(false)); }
Value NegativeInfinity() { return NumberVal(Number::Infinity(true)); }

Value NullVal(const Type& t) { return Access::Make(newRep(t, State::Null)); }
Value UnknownVal(const Type& t) { return Access::Make(newRep(t, State::Unknown)); }
Value DynamicVal() {
  static const Value* v = new Value(UnknownVal(DynamicPseudoType()));
  return *v;
}

// Checks first, then adjusts: the type may be settled by a later element, so a dynamic unknown
// followed by a number can be retyped only once elementType has seen both.
errors::Result<Value> ListVal(std::vector<Value> elements) {
  if (elements.empty()) return errors::New("a list needs at least one element to tell its type; use ListValEmpty");
  std::vector<const Value*> ptrs;
  ptrs.reserve(elements.size());
  for (const auto& e : elements) ptrs.push_back(&e);
  auto ety = elementType("list", ptrs);
  if (!ety.ok()) return ety.error();
  for (auto& e : elements) e = retype(e, *ety);
  return makeSeq(ListType(*ety), std::move(elements));
}

Value ListValEmpty(const Type& element) { return makeSeq(ListType(element), {}); }

errors::Result<Value> MapVal(std::map<std::string, Value> elements) {
  if (elements.empty()) return errors::New("a map needs at least one element to tell its type; use MapValEmpty");
  std::vector<const Value*> ptrs;
  ptrs.reserve(elements.size());
  for (const auto& [k, e] : elements) ptrs.push_back(&e);
  auto ety = elementType("map", ptrs);
  if (!ety.ok()) return ety.error();
  for (auto& [k, e] : elements) e = retype(e, *ety);
  // Keys are normalised after the type check, so an element whose key loses to another one still
  // has to have the common type.
  return makeMap(MapType(*ety), normaliseKeys(std::move(elements)));
}

Value MapValEmpty(const Type& element) { return makeMap(MapType(element), {}); }

errors::Result<Value> SetVal(std::vector<Value> elements) {
  if (elements.empty()) return errors::New("a set needs at least one element to tell its type; use SetValEmpty");
  std::vector<const Value*> ptrs;
  ptrs.reserve(elements.size());
  for (const auto& e : elements) ptrs.push_back(&e);
  auto ety = elementType("set", ptrs);
  if (!ety.ok()) return ety.error();
  MarkSet marks;
  std::vector<Value> ordered;
  std::vector<Value> unknowns;
  for (auto& e : elements) {
    // Marks come off before sorting, as the comparison takes unmarked elements, and are gathered
    // from duplicates too, which are dropped later.
    auto [plain, m] = retype(e, *ety).UnmarkDeep();
    marks = marks.Union(m);
    // An element with an unknown part might equal another one or not, so it is set aside from
    // sorting and merging.
    if (plain.IsWhollyKnown()) ordered.push_back(std::move(plain));
    else unknowns.push_back(std::move(plain));
  }
  // std::unique drops only adjacent equals, so sorting has to come first; the stable sort makes
  // the first given of several equals the one kept.
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const Value& a, const Value& b) { return detail::CompareSetElements(a, b) < 0; });
  ordered.erase(std::unique(ordered.begin(), ordered.end(),
                            [](const Value& a, const Value& b) { return detail::CompareSetElements(a, b) == 0; }),
                ordered.end());
  for (auto& u : unknowns) ordered.push_back(std::move(u));
  return makeSeq(SetType(*ety), std::move(ordered)).WithMarks(marks);
}

Value SetValEmpty(const Type& element) { return makeSeq(SetType(element), {}); }

Value TupleVal(std::vector<Value> elements) {
  std::vector<Type> types;
  types.reserve(elements.size());
  for (const auto& e : elements) {
    if (e.IsNil()) Fail("dynval: the empty value cannot be a tuple element");
    types.push_back(e.type());
  }
  return makeSeq(TupleType(std::move(types)), std::move(elements));
}

Value EmptyTupleVal() {
  static const Value* v = new Value(TupleVal({}));
  return *v;
}

Value ObjectVal(std::map<std::string, Value> attributes) {
  // Normalised before the types are collected, so that the attribute names in the type and the
  // keys of the payload agree.
  attributes = normaliseKeys(std::move(attributes));
  std::map<std::string, Type> types;
  for (const auto& [k, e] : attributes) {
    if (e.IsNil()) Fail(text::Sprintf("dynval: the empty value cannot be the attribute %q", k));
    types.emplace_hint(types.end(), k, e.type());
  }
  return makeMap(ObjectType(std::move(types)), std::move(attributes));
}

Value EmptyObjectVal() {
  static const Value* v = new Value(ObjectVal({}));
  return *v;
}

Value detail::CapsuleValRaw(const Type& t, std::shared_ptr<const void> payload, const std::type_info& native) {
  if (!t.IsCapsule()) Fail("dynval: CapsuleVal of " + t.FriendlyName() + ", which is not a capsule type");
  // EncapsulatedValue compares the type's native type with T and then casts the untyped pointer,
  // so the payload has to match the type from the start.
  if (t.CapsuleNativeType() != native) Fail("dynval: CapsuleVal with an object of the wrong type for " + t.CapsuleName());
  if (!payload) Fail("dynval: CapsuleVal without an object");
  return detail::MakeKnown(t, std::move(payload));
}

// ---- queries ----

const Type& Value::type() const { return rep_ ? rep_->type : invalidType(); }
bool Value::IsKnown() const { return rep_ && rep_->state != State::Unknown; }
bool Value::IsNull() const { return rep_ && rep_->state == State::Null; }
bool Value::IsWhollyKnown() const { return IsKnown() && !rep_->deepUnknown; }

const Refinements* Value::GetRefinements() const { return rep_ ? rep_->refinements.get() : nullptr; }

const void* Value::capsulePayload() const {
  requireNative(*this, TypeKind::Capsule, "EncapsulatedValue");
  return std::get<std::shared_ptr<const void>>(rep_->payload).get();
}

// ---- marks ----

bool Value::ContainsMarked() const { return IsMarked() || (rep_ && rep_->deepMarked); }

Value Value::Mark(const dynval::Mark& m) const {
  if (!rep_) Fail("dynval: the empty value cannot be marked");
  return Value(rep_, marks_.With(m));
}

Value Value::WithMarks(const MarkSet& marks) const {
  if (marks.empty()) return *this;
  if (!rep_) Fail("dynval: the empty value cannot be marked");
  return Value(rep_, marks_.Union(marks));
}

std::pair<Value, MarkSet> Value::Unmark() const { return {Value(rep_, {}), marks_}; }

std::pair<Value, MarkSet> Value::UnmarkDeep() const {
  if (!rep_ || !rep_->deepMarked) return {Value(rep_, {}), marks_};
  MarkSet marks = marks_;
  // The record may be shared with other values, so the marks come off a copy. Elements without
  // marks inside keep sharing their records through the early return above.
  auto rep = std::make_shared<ValueRep>(*rep_);
  rep->deepMarked = false;
  if (auto* vec = std::get_if<std::vector<Value>>(&rep->payload)) {
    for (auto& e : *vec) {
      auto [plain, m] = e.UnmarkDeep();
      e = std::move(plain);
      marks = marks.Union(m);
    }
  } else if (auto* map = std::get_if<std::map<std::string, Value>>(&rep->payload)) {
    for (auto& [k, e] : *map) {
      auto [plain, m] = e.UnmarkDeep();
      e = std::move(plain);
      marks = marks.Union(m);
    }
  }
  return {Value(std::move(rep), {}), marks};
}

// ---- native access ----

const std::string& Value::AsString() const {
  // The returned reference points into the record and lasts as long as some copy of the value
  // does.
  requireNative(*this, TypeKind::String, "AsString");
  return std::get<std::string>(rep_->payload);
}

const Number& Value::AsNumber() const {
  requireNative(*this, TypeKind::Number, "AsNumber");
  return std::get<Number>(rep_->payload);
}

bool Value::True() const {
  requireNative(*this, TypeKind::Bool, "True");
  return std::get<bool>(rep_->payload);
}

}  // namespace dynval
