// Marks: opaque annotations that a value carries and that every operation
// passes on to its results.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace dynval {

// A mark is named by a text chosen by whoever marks values ("sensitive");
// two marks are the same mark when their names are equal.
using Mark = std::string;

// An immutable set of marks, cheap to copy; the empty set allocates nothing.
class MarkSet {
 public:
  MarkSet() = default;
  MarkSet(std::initializer_list<Mark> marks);
  explicit MarkSet(std::vector<Mark> marks);

  bool empty() const { return !marks_ || marks_->empty(); }
  size_t size() const { return marks_ ? marks_->size() : 0; }
  bool Has(const Mark& m) const;
  // The marks in ascending order.
  const std::vector<Mark>& Marks() const;
  std::vector<Mark>::const_iterator begin() const { return Marks().begin(); }
  std::vector<Mark>::const_iterator end() const { return Marks().end(); }

  // The union of this set and other.
  MarkSet Union(const MarkSet& other) const;
  MarkSet With(const Mark& m) const { return Union(MarkSet{m}); }

  friend bool operator==(const MarkSet& a, const MarkSet& b) { return a.Marks() == b.Marks(); }

 private:
  std::shared_ptr<const std::vector<Mark>> marks_;  // sorted, unique; null when empty
};

}  // namespace dynval
