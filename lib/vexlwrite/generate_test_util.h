// Helpers shared by the tests of token generation and editing.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "lib/vexl/traversal.h"
#include "lib/vexlwrite/misuse.h"
#include "platform/dynval/value.h"

namespace vexlwrite::testutil {

// The message of the Misuse that fn raises.
inline std::string misuseOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const Misuse& e) {
    return e.what();
  }
  return "(no misuse raised)";
}

inline vexl::TraverserPtr root(std::string name) {
  return std::make_shared<vexl::TraverseRoot>(std::move(name), vexl::Range{});
}
inline vexl::TraverserPtr attr(std::string name) {
  return std::make_shared<vexl::TraverseAttr>(std::move(name), vexl::Range{});
}
inline vexl::TraverserPtr index(dynval::Value key) {
  return std::make_shared<vexl::TraverseIndex>(std::move(key), vexl::Range{});
}

}  // namespace vexlwrite::testutil
