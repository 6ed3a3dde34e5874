/*
 * Turns a byte offset into a path such as "a[1].b". navigationStepsRev descends from the root into
 * the child container that holds the offset and adds each step on the way back up, so
 * ContextString joins the steps in reverse.
 */
#include <algorithm>

#include "lib/vexljson/body.h"
#include "platform/text/format.h"

namespace vexljson {
namespace {

bool isContainer(const node& n) { return as<objectVal>(&n) != nullptr || as<arrayVal>(&n) != nullptr; }

bool holds(const node& n, int64_t offset) {
  vexl::Range r = n.Range();
  // The end is exclusive: a value at bytes 5 to 9 holds 5 to 8.
  return r.Start.Byte <= offset && r.End.Byte > offset;
}

// The steps to the innermost object or array holding offset, innermost
// first.
std::vector<std::string> navigationStepsRev(const node& n, int64_t offset) {
  if (const auto* obj = as<objectVal>(&n)) {
    for (const auto& a : obj->Attrs) {
      // Scalars add no step, so an offset on one names its enclosing container.
      if (!isContainer(*a->Value) || !holds(*a->Value, offset)) continue;
      std::vector<std::string> steps = navigationStepsRev(*a->Value, offset);
      steps.push_back("." + a->Name);
      return steps;
    }
  } else if (const auto* arr = as<arrayVal>(&n)) {
    for (size_t i = 0; i < arr->Values.size(); ++i) {
      const node& v = *arr->Values[i];
      if (!isContainer(v) || !holds(v, offset)) continue;
      std::vector<std::string> steps = navigationStepsRev(v, offset);
      steps.push_back(text::Sprintf("[%d]", i));
      return steps;
    }
  }
  return {};
}

}  // namespace

std::string navigation::ContextString(int64_t offset) const {
  std::vector<std::string> steps = navigationStepsRev(*root_, offset);
  std::string out;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) out += *it;
  // A path that starts with an index, as "[0].a", has no dot to drop.
  if (!out.empty() && out.front() == '.') out.erase(0, 1);
  return out;
}

}  // namespace vexljson
