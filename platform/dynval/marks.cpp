/*
 * Keeps each non-empty set as a shared sorted vector without duplicates, which lookup, union and
 * comparison rely on.
 */
#include "platform/dynval/marks.h"

#include <algorithm>
#include <iterator>

namespace dynval {

MarkSet::MarkSet(std::initializer_list<Mark> marks) : MarkSet(std::vector<Mark>(marks)) {}

MarkSet::MarkSet(std::vector<Mark> marks) {
  // Leaves marks_ null, the one form of the empty set.
  if (marks.empty()) return;
  std::sort(marks.begin(), marks.end());
  marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
  marks_ = std::make_shared<const std::vector<Mark>>(std::move(marks));
}

bool MarkSet::Has(const Mark& m) const {
  return marks_ && std::binary_search(marks_->begin(), marks_->end(), m);
}

const std::vector<Mark>& MarkSet::Marks() const {
  static const std::vector<Mark> none;
  return marks_ ? *marks_ : none;
}

MarkSet MarkSet::Union(const MarkSet& other) const {
  // Two copies that share one vector need no merge.
  if (other.empty() || marks_ == other.marks_) return *this;
  if (empty()) return other;
  std::vector<Mark> merged;
  merged.reserve(size() + other.size());
  std::set_union(marks_->begin(), marks_->end(), other.marks_->begin(), other.marks_->end(),
                 std::back_inserter(merged));
  // An unchanged size means other added nothing: {a, b} with {b} stays at 2, so the existing
  // vector is shared instead of a new one.
  if (merged.size() == size()) return *this;
  if (merged.size() == other.size()) return other;
  MarkSet out;
  out.marks_ = std::make_shared<const std::vector<Mark>>(std::move(merged));
  return out;
}

}  // namespace dynval
