// How test failures print a range: its text form and its byte offsets.
#pragma once

#include <ostream>

#include "lib/vexl/pos.h"

namespace vexl {
inline void PrintTo(const Range& r, std::ostream* os) { *os << r.String() << " bytes " << r.Start.Byte << "-" << r.End.Byte; }
}  // namespace vexl
