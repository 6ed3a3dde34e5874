// Helpers shared by the package's tests.
#pragma once

#include <fstream>
#include <sstream>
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

// The whole file; empty when it cannot be read.
inline std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

inline std::vector<std::string> Texts(const vexl::Diagnostics& diags) {
  return Texts(diagnostics::Diagnostics().Append(diags));
}

}  // namespace translateconfig::testutil
