// Refinements: facts known about an unknown value, and the range of what is
// known about any value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dynval/number.h"
#include "platform/dynval/value.h"

namespace dynval {

struct NumberBound {
  Number Bound;
  bool Inclusive = false;
  friend bool operator==(const NumberBound&, const NumberBound&) = default;
};

// The facts of one unknown value. Which facts a value may carry depends on
// its type: a string prefix for strings, number bounds for numbers, length
// bounds for lists, maps and sets; not-null for every type.
struct Refinements {
  bool NotNull = false;
  std::string StringPrefix;  // empty: nothing known
  std::optional<NumberBound> NumberLower;
  std::optional<NumberBound> NumberUpper;
  int64_t LengthLower = 0;
  std::optional<int64_t> LengthUpper;

  bool Empty() const;
  friend bool operator==(const Refinements&, const Refinements&) = default;
};

// The part of prefix that no text following it can change, in form C: the
// prefix normalised, without an incomplete UTF-8 sequence at its end and
// without its last grapheme cluster, since a following character may still
// join that cluster or compose with it ("ab" keeps "a"; "e" + U+0301 keeps
// nothing).
std::string SafeKnownPrefix(std::string_view prefix);

// Builds a refined copy of a value. A fact stated about a known value is
// only checked against it; a fact that contradicts the value or an earlier
// fact, or that its type cannot have, is a programming error. Refining the
// wholly unknown value changes nothing: it stays unrefined.
class RefinementBuilder {
 public:
  explicit RefinementBuilder(const Value& v);

  RefinementBuilder& NotNull();
  // Refines with SafeKnownPrefix(prefix), when that is not empty; a longer
  // prefix than one already known replaces it.
  RefinementBuilder& StringPrefix(std::string_view prefix);
  // A tighter bound than one already known replaces it.
  RefinementBuilder& NumberRangeLowerBound(const Number& min, bool inclusive);
  RefinementBuilder& NumberRangeUpperBound(const Number& max, bool inclusive);
  RefinementBuilder& CollectionLengthLowerBound(int64_t min);
  RefinementBuilder& CollectionLengthUpperBound(int64_t max);
  RefinementBuilder& CollectionLength(int64_t n) { return CollectionLengthLowerBound(n).CollectionLengthUpperBound(n); }

  Value NewValue() const;

 private:
  void check() const;
  Value orig_;  // unmarked
  MarkSet marks_;
  bool noop_ = false;   // the wholly unknown value
  bool known_ = false;  // facts are only checked
  Refinements r_;
};

// What is known about a value: for a known value, the value itself; for an
// unknown one, its refinements.
class ValueRange {
 public:
  explicit ValueRange(const Value& v);

  const Type& TypeConstraint() const { return type_; }
  bool CouldBeNull() const { return !notNull_; }
  bool DefinitelyNotNull() const { return notNull_; }
  // None: not bounded.
  const std::optional<NumberBound>& NumberLowerBound() const { return lower_; }
  const std::optional<NumberBound>& NumberUpperBound() const { return upper_; }
  // A known prefix of a string; the whole text of a known string.
  const std::string& StringPrefix() const { return prefix_; }
  int64_t LengthLowerBound() const { return lengthLower_; }
  const std::optional<int64_t>& LengthUpperBound() const { return lengthUpper_; }

 private:
  Type type_;
  bool notNull_ = false;
  std::optional<NumberBound> lower_, upper_;
  std::string prefix_;
  int64_t lengthLower_ = 0;
  std::optional<int64_t> lengthUpper_;
};

}  // namespace dynval
