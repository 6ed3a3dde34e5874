// Helpers shared by the package's tests.
#pragma once

#include <string>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "lib/vexl/diagnostic.h"

namespace translateconfig::testutil {

// "E: summary: detail" per entry ("W: ..." for warnings).
inline std::vector<std::string> Texts(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    out.push_back(std::string(d->Severity() == diagnostics::Error ? "E" : "W") + ": " + d->Summary() + ": " +
                  d->Detail());
  }
  return out;
}

inline std::vector<std::string> Texts(const vexl::Diagnostics& diags) {
  return Texts(diagnostics::Diagnostics().Append(diags));
}

}  // namespace translateconfig::testutil
