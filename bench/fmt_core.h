// fmt's core as the command runs it, for the benchmarks that time it: the
// native parse checks the file, then the layout goes over its scanned
// tokens; and the writer tree's path (writer parse, layout, write), which
// `vexl-dev wtree`, the migration and the generated files go through.
#pragma once

#include <string_view>

#include "lib/vexl/pos.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/parser.h"
#include "platform/io/io.h"

namespace vexlbench {

// What `fmt` does to src, its layout written to out; false when src has
// errors or the write fails.
inline bool fmtCore(std::string_view src, io::Writer& out) {
  auto checked = vexlwrite::FormatConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
  return checked.Formatted && out.Write(*checked.Formatted).err.ok();
}

// The writer tree of src written to out; false when src has errors or the
// write fails.
inline bool writerTree(std::string_view src, io::Writer& out) {
  auto parsed = vexlwrite::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
  return parsed.File && parsed.File->WriteTo(out).err.ok();
}

}  // namespace vexlbench
