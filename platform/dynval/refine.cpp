/*
 * Records facts about unknown values and reads back what is known about any value. Refine() starts
 * a RefinementBuilder, which takes the marks off and picks one of three modes: ignore facts
 * (wholly unknown value), check them (known value, null included) or collect them in r_ (other
 * unknown values). NewValue() then puts the marks back and, when collecting, attaches the facts to
 * a copy. ValueRange goes the other way and turns either a known value or stored refinements into
 * the same set of bounds, which the builder also uses to check lengths of known collections.
 */
#include "platform/dynval/refine.h"

#include "platform/dynval/internal.h"
#include "platform/dynval/value_rep.h"
#include "platform/unicode/grapheme.h"
#include "platform/unicode/nfc.h"

namespace dynval {

using detail::Fail;
using detail::RepOf;
using detail::State;

// A lower length of 0 counts as no fact, since a length cannot be negative. A new field in
// Refinements has to be tested here too, or NewValue() would drop a value's only fact.
bool Refinements::Empty() const {
  return !NotNull && StringPrefix.empty() && !NumberLower && !NumberUpper && LengthLower == 0 && !LengthUpper;
}

namespace {

// The length of a UTF-8 sequence that starts with the lead byte b; 0 for a
// byte that starts none.
size_t sequenceLength(unsigned char b) {
  // 0xC0 and 0xC1 could only start overlong forms, and bytes above 0xF4 would go past U+10FFFF.
  // ASCII also ends up at 0, which the caller reads as nothing to wait for.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

std::string_view withoutIncompleteTail(std::string_view s) {
  // A sequence has at most four bytes, so a cut one leaves at most three at the end.
  size_t stop = s.size() >= 3 ? s.size() - 3 : 0;
  for (size_t j = s.size(); j > stop;) {
    --j;
    auto b = static_cast<unsigned char>(s[j]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte
    size_t n = sequenceLength(b);
    // For "ab\xF0\x9F\x98" the walk back stops at j = 2, where the lead byte asks for 4 bytes and
    // 3 are left, so "ab" remains. An invalid lead gives n = 0 and the text is kept as it is.
    if (n > s.size() - j) return s.substr(0, j);
    break;
  }
  return s;
}

void requireKind(const Value& v, bool ok, const char* what) {
  if (!ok) Fail(std::string("dynval: cannot refine a value of type ") + v.type().FriendlyName() + " with " + what);
}

}  // namespace

// Finds where the last cluster starts and cuts there. "abc\xc3" loses its cut byte, then has
// clusters at 0, 1 and 2, so the result is "ab". With no cluster, or just one, lastStart stays 0
// and the result is empty.
std::string SafeKnownPrefix(std::string_view prefix) {
  std::string s = unicode::NFC(withoutIncompleteTail(prefix));
  size_t lastStart = 0;
  size_t at = 0;
  for (std::string_view c : unicode::GraphemeClusters(s)) {
    lastStart = at;
    at += c.size();
  }
  s.resize(lastStart);
  return s;
}

// ---- RefinementBuilder ----

RefinementBuilder::RefinementBuilder(const Value& v) {
  if (v.IsNil()) Fail("dynval: cannot refine the empty value");
  auto [plain, marks] = v.Unmark();
  orig_ = plain;
  marks_ = marks;
  // A null of the dynamic type counts as known, so it does not come here and is still checked
  // against the facts.
  if (!plain.IsKnown() && plain.type().IsDynamic()) {
    noop_ = true;
    return;
  }
  known_ = plain.IsKnown();
  // Starting from the facts already stored lets a second Refine() add to the first and be checked
  // against it.
  if (const Refinements* r = plain.GetRefinements()) r_ = *r;
}

RefinementBuilder& RefinementBuilder::NotNull() {
  if (noop_) return *this;
  if (known_ && orig_.IsNull()) Fail("dynval: a null value refined as not null");
  r_.NotNull = true;
  return *this;
}

RefinementBuilder& RefinementBuilder::StringPrefix(std::string_view prefix) {
  if (noop_) return *this;
  requireKind(orig_, orig_.type().kind() == TypeKind::String, "a string prefix");
  // A known string is checked against the shortened prefix too: "xyz" is compared as "xy".
  std::string safe = SafeKnownPrefix(prefix);
  if (safe.empty()) return *this;
  if (known_) {
    if (orig_.IsNull() || !orig_.AsString().starts_with(safe)) {
      Fail("dynval: a string refined with a prefix it does not have");
    }
    return *this;
  }
  const std::string& cur = r_.StringPrefix;
  // With nothing known yet cur is empty and this branch is taken. Known "ab" and new "abcde" gives
  // "abcde"; known "ab" and new "a" changes nothing; "ab" and "xy" contradict each other.
  if (safe.starts_with(cur)) {
    r_.StringPrefix = safe;
  } else if (!cur.starts_with(safe)) {
    Fail("dynval: a string refined with two different prefixes");
  }
  return *this;
}

RefinementBuilder& RefinementBuilder::NumberRangeLowerBound(const Number& min, bool inclusive) {
  if (noop_) return *this;
  requireKind(orig_, orig_.type().kind() == TypeKind::Number, "number bounds");
  if (known_) {
    if (orig_.IsNull()) Fail("dynval: a null value refined with a number bound");
    int c = orig_.AsNumber().Cmp(min);
    if (c < 0 || (c == 0 && !inclusive)) Fail("dynval: a number refined with a lower bound above it");
    return *this;
  }
  if (r_.NumberLower) {
    // At the same number, exclusive is tighter than inclusive: a known (1 stays when [1 is stated,
    // while a known [1 gives way to (1.
    int c = r_.NumberLower->Bound.Cmp(min);
    if (c > 0 || (c == 0 && !r_.NumberLower->Inclusive)) return *this;  // the known bound is as tight
  }
  r_.NumberLower = NumberBound{min, inclusive};
  check();
  return *this;
}

RefinementBuilder& RefinementBuilder::NumberRangeUpperBound(const Number& max, bool inclusive) {
  if (noop_) return *this;
  requireKind(orig_, orig_.type().kind() == TypeKind::Number, "number bounds");
  if (known_) {
    if (orig_.IsNull()) Fail("dynval: a null value refined with a number bound");
    int c = orig_.AsNumber().Cmp(max);
    if (c > 0 || (c == 0 && !inclusive)) Fail("dynval: a number refined with an upper bound below it");
    return *this;
  }
  if (r_.NumberUpper) {
    int c = r_.NumberUpper->Bound.Cmp(max);
    // Mirrors the lower bound: the smaller number is the tighter one.
    if (c < 0 || (c == 0 && !r_.NumberUpper->Inclusive)) return *this;
  }
  r_.NumberUpper = NumberBound{max, inclusive};
  check();
  return *this;
}

RefinementBuilder& RefinementBuilder::CollectionLengthLowerBound(int64_t min) {
  if (noop_) return *this;
  requireKind(orig_, orig_.type().IsCollection(), "collection length bounds");
  if (known_) {
    ValueRange r(orig_);
    // Goes through the range because a set with unknown elements has no exact length. For {1,
    // unknown} it is 1..2, so a minimum of 2 passes and 3 fails.
    if (orig_.IsNull() || r.LengthUpperBound().value_or(INT64_MAX) < min) {
      Fail("dynval: a collection refined with a length lower bound above its length");
    }
    return *this;
  }
  r_.LengthLower = std::max(r_.LengthLower, min);
  check();
  return *this;
}

RefinementBuilder& RefinementBuilder::CollectionLengthUpperBound(int64_t max) {
  if (noop_) return *this;
  requireKind(orig_, orig_.type().IsCollection(), "collection length bounds");
  if (known_) {
    ValueRange r(orig_);
    // Fails only if even the shortest possible length is above max.
    if (orig_.IsNull() || r.LengthLowerBound() > max) {
      Fail("dynval: a collection refined with a length upper bound below its length");
    }
    return *this;
  }
  r_.LengthUpper = r_.LengthUpper ? std::min(*r_.LengthUpper, max) : max;
  check();
  return *this;
}

void RefinementBuilder::check() const {
  if (r_.NumberLower && r_.NumberUpper) {
    int c = r_.NumberLower->Bound.Cmp(r_.NumberUpper->Bound);
    // Equal bounds leave one number if both are inclusive, as in [3,3]; otherwise no number is
    // left, as in (1,1].
    if (c > 0 || (c == 0 && !(r_.NumberLower->Inclusive && r_.NumberUpper->Inclusive))) {
      Fail("dynval: a number refined with a lower bound above its upper bound");
    }
  }
  if (r_.LengthLower < 0) Fail("dynval: a collection refined with a negative length");
  if (r_.LengthUpper && *r_.LengthUpper < r_.LengthLower) {
    Fail("dynval: a collection refined with a length lower bound above its upper bound");
  }
}

Value RefinementBuilder::NewValue() const {
  if (noop_ || known_) return orig_.WithMarks(marks_);
  // Copies the representation, so the value that was refined keeps its own facts.
  auto rep = std::make_shared<detail::ValueRep>(RepOf(orig_));
  // Without facts the pointer is null, which keeps the result equal to an unrefined value.
  rep->refinements = r_.Empty() ? nullptr : std::make_shared<const Refinements>(r_);
  return detail::Access::Make(std::move(rep), marks_);
}

// ---- ValueRange ----

ValueRange::ValueRange(const Value& v) {
  if (v.IsNil()) Fail("dynval: Range of the empty value");
  type_ = v.type();
  const bool tuple = type_.IsTuple();
  // Set before the null check because the length follows from the tuple type alone.
  if (tuple) lengthLower_ = static_cast<int64_t>(type_.TupleElementTypes().size()), lengthUpper_ = lengthLower_;
  if (v.IsNull()) return;
  if (!v.IsKnown()) {
    const Refinements* r = v.GetRefinements();
    if (!r) return;
    notNull_ = r->NotNull;
    lower_ = r->NumberLower;
    upper_ = r->NumberUpper;
    prefix_ = r->StringPrefix;
    if (!tuple) lengthLower_ = r->LengthLower, lengthUpper_ = r->LengthUpper;
    return;
  }
  notNull_ = true;
  Value plain = v.Unmark().first;
  switch (type_.kind()) {
    case TypeKind::Number:
      lower_ = upper_ = NumberBound{plain.AsNumber(), true};
      break;
    case TypeKind::String:
      prefix_ = plain.AsString();
      break;
    case TypeKind::List:
    case TypeKind::Map:
      lengthLower_ = plain.LengthInt();
      lengthUpper_ = lengthLower_;
      break;
    case TypeKind::Set: {
      // Elements that are not wholly known may turn out equal to others.
      int64_t known = 0, unknown = 0;
      for (const Value& e : plain.AsValues()) (e.IsWhollyKnown() ? known : unknown)++;
      // Known elements of a set differ from each other, but unknown ones may equal any element:
      // {1, unknown} has 1 to 2 elements, and two unknowns also 1 to 2.
      lengthLower_ = unknown > 0 ? std::max<int64_t>(known, 1) : known;
      lengthUpper_ = known + unknown;
      break;
    }
    default:
      break;
  }
}

// ---- Value members ----

RefinementBuilder Value::Refine() const { return RefinementBuilder(*this); }
Value Value::RefineNotNull() const { return Refine().NotNull().NewValue(); }
ValueRange Value::Range() const { return ValueRange(*this); }

}  // namespace dynval
