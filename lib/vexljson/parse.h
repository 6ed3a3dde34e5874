// The entry points of the JSON syntax: a configuration file written as JSON
// to a File whose body decodes like its native-syntax counterpart.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lib/vexl/body.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"

namespace vexljson {

struct ParseResult {
  std::shared_ptr<const vexl::File> File;  // null only from ParseFile, when the file could not be read
  vexl::Diagnostics Diags;
};

// ParseWithStartPos from line 1, column 1, byte 0.
ParseResult Parse(std::string_view src, const vexl::SourceName& filename);

// Parses src, whose first byte is at start. Always gives a File: its Body
// is the JSON body of the root (an empty placeholder object when the root
// is not an object or an array, or failed to parse), its Bytes are src and
// its Nav the navigation over the root.
ParseResult ParseWithStartPos(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Reads the whole file and parses it as Parse does. A file that cannot be
// opened or read gives no File and one diagnostic without a subject; a
// failed close is a warning after all other diagnostics.
ParseResult ParseFile(const std::string& filename);

}  // namespace vexljson
