// Reading native source into a writer tree: the native parser finds the
// structure, the scanner gives every token, and the token list is cut into
// tree parts by byte offsets.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexlwrite/node.h"

namespace vexlwrite {

struct ParseResult {
  std::shared_ptr<vexlwrite::File> File;  // null when the source has errors
  // With errors, every diagnostic of the native parse of the source (as
  // vexlsyntax::ParseConfig gives them); without, those of its scan.
  vexl::Diagnostics Diags;
};

// Parses src into a writer tree holding every token of the source. start
// must have byte offset 0.
ParseResult ParseConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// The writer tokens of src, the end-of-file token included; scanning errors
// are ignored and invalid tokens stay in the list.
Tokens lexConfig(std::string_view src);
// The same tokens' records, owned by the list; their bytes view src, which
// must outlive them.
std::vector<Token> lexRecords(std::string_view src);

}  // namespace vexlwrite
