// Renderings the package's tests compare against.
#pragma once

#include <string>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"

namespace vexljson::testutil {

// "1,2-1,5": start and end line,column.
inline std::string where(const vexl::Range& r) {
  return text::Sprintf("%d,%d-%d,%d", r.Start.Line, r.Start.Column, r.End.Line, r.End.Column);
}

// One diagnostic as "Summary @1,2-1,3", with " in 1,1-1,4" for a context
// when withContext is set.
inline std::vector<std::string> render(const vexl::Diagnostics& diags, bool withContext = false) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    std::string s = d->Summary;
    if (d->Subject) s += " @" + where(*d->Subject);
    if (withContext && d->Context) s += " in " + where(*d->Context);
    out.push_back(s);
  }
  return out;
}

}  // namespace vexljson::testutil
