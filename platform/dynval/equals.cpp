// Equality of values.
#include "platform/dynval/internal.h"
#include "platform/dynval/value.h"
#include "platform/dynval/value_rep.h"

namespace dynval {

using detail::Fail;
using detail::RepOf;
using detail::State;

namespace {

// The outcome of a comparison that may be undecided because an unknown value is involved.
enum class Tri { False, True, Unknown };

// The same payload pointer is equal at once; otherwise the type's Equals hook decides, and without
// a hook different pointers are unequal. The hook is taken from a alone, so both values must have
// the same capsule type.
bool capsulesEqual(const Value& a, const Value& b) {
  const auto& pa = std::get<std::shared_ptr<const void>>(RepOf(a).payload);
  const auto& pb = std::get<std::shared_ptr<const void>>(RepOf(b).payload);
  if (pa == pb) return true;
  const auto& eq = a.type().GetCapsuleOps().Equals;
  return eq && eq(pa.get(), pb.get());
}

Tri equalsUnmarked(const Value& a, const Value& b);

// Folds element comparisons: any false decides, else any unknown.
template <class Iter>
Tri allEqual(Iter ia, Iter ea, Iter ib) {
  // The caller must have checked that both ranges have the same length, since only the first is
  // tested for its end. A false found after an unknown still decides: (unknown, 1) against (5, 2)
  // is False, but against (5, 1) it is Unknown.
  bool unknown = false;
  for (; ia != ea; ++ia, ++ib) {
    Tri t = equalsUnmarked(*ia, *ib);
    if (t == Tri::False) return Tri::False;
    if (t == Tri::Unknown) unknown = true;
  }
  return unknown ? Tri::Unknown : Tri::True;
}

// Expects values with marks already removed at every depth. The order of the tests matters:
// unknown first, then null, then type, and only then the payloads, which can be read as the same
// alternative once the types are equal.
Tri equalsUnmarked(const Value& a, const Value& b) {
  const bool ak = a.IsKnown(), bk = b.IsKnown();
  if (!ak && !bk) return Tri::Unknown;
  if (ak != bk) {
    const Value& known = ak ? a : b;
    const Value& unknown = ak ? b : a;
    // A null equals a null of any type, and a dynamic type may still become
    // the known one's.
    if (known.IsNull() || unknown.type().HasDynamicTypes()) return Tri::Unknown;
    // The known value is not null here, so different types settle it: even if the unknown one
    // turned out null, the two would be unequal.
    if (!known.type().Equals(unknown.type())) return Tri::False;
    return Tri::Unknown;
  }
  // Nulls are equal whatever their types, so this comes before the type comparison.
  if (a.IsNull() && b.IsNull()) return Tri::True;
  if (a.IsNull() || b.IsNull()) return Tri::False;
  const Type& t = a.type();
  if (!t.Equals(b.type())) {
    // Types that differ only where one side is dynamic may still become equal, so the answer stays
    // open. Any other difference in type is final.
    if ((t.HasDynamicTypes() || b.type().HasDynamicTypes()) && detail::TypesMatch(t, b.type(), true)) return Tri::Unknown;
    return Tri::False;
  }
  const auto& pa = RepOf(a).payload;
  const auto& pb = RepOf(b).payload;
  switch (t.kind()) {
    case TypeKind::Bool:
      return std::get<bool>(pa) == std::get<bool>(pb) ? Tri::True : Tri::False;
    case TypeKind::Number:
      return std::get<Number>(pa) == std::get<Number>(pb) ? Tri::True : Tri::False;
    case TypeKind::String:
      // Both are in normalisation form C, so bytes decide.
      return std::get<std::string>(pa) == std::get<std::string>(pb) ? Tri::True : Tri::False;
    case TypeKind::Capsule:
      return capsulesEqual(a, b) ? Tri::True : Tri::False;
    case TypeKind::List:
    case TypeKind::Tuple: {
      const auto& x = std::get<std::vector<Value>>(pa);
      const auto& y = std::get<std::vector<Value>>(pb);
      if (x.size() != y.size()) return Tri::False;
      return allEqual(x.begin(), x.end(), y.begin());
    }
    case TypeKind::Set: {
      // An unknown element may turn out equal to another and merge with it, so until both sets are
      // wholly known neither their sizes nor their positions prove anything.
      if (!a.IsWhollyKnown() || !b.IsWhollyKnown()) return Tri::Unknown;
      const auto& x = std::get<std::vector<Value>>(pa);
      const auto& y = std::get<std::vector<Value>>(pb);
      if (x.size() != y.size()) return Tri::False;
      // Both hold their elements once each, in one order.
      for (size_t i = 0; i < x.size(); ++i) {
        if (detail::CompareSetElements(x[i], y[i]) != 0) return Tri::False;
      }
      return Tri::True;
    }
    case TypeKind::Map:
    case TypeKind::Object: {
      const auto& x = std::get<std::map<std::string, Value>>(pa);
      const auto& y = std::get<std::map<std::string, Value>>(pb);
      if (x.size() != y.size()) return Tri::False;
      bool unknown = false;
      // Both maps iterate in key order and have the same size, so walking them in step pairs equal
      // keys, and the first differing key proves that the key sets differ.
      for (auto ix = x.begin(), iy = y.begin(); ix != x.end(); ++ix, ++iy) {
        if (ix->first != iy->first) return Tri::False;
        Tri e = equalsUnmarked(ix->second, iy->second);
        if (e == Tri::False) return Tri::False;
        if (e == Tri::Unknown) unknown = true;
      }
      return unknown ? Tri::Unknown : Tri::True;
    }
    default:
      return Tri::Unknown;
  }
}

bool sameRefinements(const Value& a, const Value& b) {
  const Refinements* x = a.GetRefinements();
  const Refinements* y = b.GetRefinements();
  // Having no refinements and having empty ones count as the same.
  if (!x || !y) return (!x || x->Empty()) && (!y || y->Empty());
  return *x == *y;
}

}  // namespace

Value Value::Equals(const Value& o) const {
  if (IsNil() || o.IsNil()) Fail("dynval: Equals with the empty value");
  // Marks are collected from every depth of both operands and put on the result whatever the
  // answer, so comparing a marked element marks the outcome.
  auto [a, am] = UnmarkDeep();
  auto [b, bm] = o.UnmarkDeep();
  MarkSet marks = am.Union(bm);
  switch (equalsUnmarked(a, b)) {
    case Tri::True:
      return dynval::True().WithMarks(marks);
    case Tri::False:
      return dynval::False().WithMarks(marks);
    default:
      // The comparison will end in true or false once the values are known, so the unknown result
      // is refined as not null.
      return UnknownVal(BoolType()).RefineNotNull().WithMarks(marks);
  }
}

// Tests whether two values are the same as they stand, with a plain bool for an answer. Unlike in
// Equals, marks and types must match, so a null string differs from a null number, and two
// unknowns are equal when their refinements agree. Elements recurse through this method, so the
// rule holds at every depth.
bool Value::RawEquals(const Value& o) const {
  if (IsNil() || o.IsNil()) return IsNil() && o.IsNil();
  if (!type().Equals(o.type()) || !(Marks() == o.Marks())) return false;
  const auto& x = RepOf(*this);
  const auto& y = RepOf(o);
  if (x.state != y.state) return false;
  if (x.state == State::Unknown) return sameRefinements(*this, o);
  if (x.state == State::Null) return true;
  switch (type().kind()) {
    case TypeKind::Bool:
      return std::get<bool>(x.payload) == std::get<bool>(y.payload);
    case TypeKind::Number:
      return std::get<Number>(x.payload) == std::get<Number>(y.payload);
    case TypeKind::String:
      return std::get<std::string>(x.payload) == std::get<std::string>(y.payload);
    case TypeKind::Capsule:
      return capsulesEqual(*this, o);
    case TypeKind::List:
    case TypeKind::Tuple:
    case TypeKind::Set: {
      const auto& a = std::get<std::vector<Value>>(x.payload);
      const auto& b = std::get<std::vector<Value>>(y.payload);
      if (a.size() != b.size()) return false;
      for (size_t i = 0; i < a.size(); ++i) {
        if (!a[i].RawEquals(b[i])) return false;
      }
      return true;
    }
    case TypeKind::Map:
    case TypeKind::Object: {
      const auto& a = std::get<std::map<std::string, Value>>(x.payload);
      const auto& b = std::get<std::map<std::string, Value>>(y.payload);
      if (a.size() != b.size()) return false;
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        if (ia->first != ib->first || !ia->second.RawEquals(ib->second)) return false;
      }
      return true;
    }
    default:
      return false;
  }
}

// A dynamic part of b matches any type; a dynamic part of a does so only when either is set. A
// list of number matches a list of dynamic in both modes, but with the two swapped it matches only
// with either. Objects need the same attribute names and tuples the same length.
bool detail::TypesMatch(const Type& a, const Type& b, bool either) {
  if (b.IsDynamic() || (either && a.IsDynamic())) return true;
  if (a.kind() != b.kind()) return false;
  switch (a.kind()) {
    case TypeKind::List:
    case TypeKind::Map:
    case TypeKind::Set:
      return TypesMatch(a.ElementType(), b.ElementType(), either);
    case TypeKind::Object: {
      const auto& x = a.AttributeTypes();
      const auto& y = b.AttributeTypes();
      if (x.size() != y.size()) return false;
      for (auto ix = x.begin(), iy = y.begin(); ix != x.end(); ++ix, ++iy) {
        if (ix->first != iy->first || !TypesMatch(ix->second, iy->second, either)) return false;
      }
      return true;
    }
    case TypeKind::Tuple: {
      const auto& x = a.TupleElementTypes();
      const auto& y = b.TupleElementTypes();
      if (x.size() != y.size()) return false;
      for (size_t i = 0; i < x.size(); ++i) {
        if (!TypesMatch(x[i], y[i], either)) return false;
      }
      return true;
    }
    default:
      return a.Equals(b);
  }
}

// Set order (see SetVal): used by the set constructor and set equality.
int detail::CompareSetElements(const Value& a, const Value& b) {
  // Nulls have no payload to compare and sort last: null against 1 gives 1 - 0 = 1. Two nulls
  // compare equal.
  if (a.IsNull() || b.IsNull()) return (a.IsNull() ? 1 : 0) - (b.IsNull() ? 1 : 0);
  const auto& pa = RepOf(a).payload;
  const auto& pb = RepOf(b).payload;
  switch (a.type().kind()) {
    case TypeKind::Bool:
      return static_cast<int>(std::get<bool>(pa)) - static_cast<int>(std::get<bool>(pb));
    case TypeKind::Number:
      return std::get<Number>(pa).Cmp(std::get<Number>(pb));
    case TypeKind::String: {
      int c = std::get<std::string>(pa).compare(std::get<std::string>(pb));
      return (c > 0) - (c < 0);
    }
    case TypeKind::Capsule: {
      // Equality is tested before the text, because two equal payloads at different addresses may
      // print differently and would then count as two elements.
      if (capsulesEqual(a, b)) return 0;
      int c = a.DebugString().compare(b.DebugString());
      if (c != 0) return (c > 0) - (c < 0);
      auto x = std::get<std::shared_ptr<const void>>(pa).get();
      auto y = std::get<std::shared_ptr<const void>>(pb).get();
      // The payloads are unequal but print alike, so the address decides and the result is never
      // 0. std::less gives a total order even for unrelated pointers, which a plain < does not
      // promise.
      return std::less<const void*>()(x, y) ? -1 : 1;
    }
    default: {
      // Compound elements are ordered by their debug text, so a tuple holding 10 comes before one
      // holding 9. A change to the debug format can thus reorder sets, and two elements with the
      // same text count as one.
      int c = a.DebugString().compare(b.DebugString());
      return (c > 0) - (c < 0);
    }
  }
}

}  // namespace dynval
