// The canonical layout: only the spaces before tokens change; tokens are
// never added, removed, reordered or rewritten.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexlwrite/tokens.h"

namespace vexlwrite {

// Scans src and lays its tokens out canonically. Never fails: text that does
// not scan is laid out token by token like any other.
std::string Format(std::string_view src);

struct FormatConfigResult {
  std::optional<std::string> Formatted;  // none when the source has errors
  // As ParseConfig gives them: with errors, every diagnostic of the native
  // parse of the source; without, those of its scan.
  vexl::Diagnostics Diags;
};

// What writing ParseConfig's tree of src gives, when src has no errors:
// the native parse only checks the source and is gone before the layout,
// which goes over the scanned tokens without a tree. start must have byte
// offset 0.
FormatConfigResult FormatConfig(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// Lays the list out in place (rewrites SpacesBefore of its records).
void format(Tokens& tokens);
// The same over borrowed records.
void formatRecords(const TokenRecords& records);
// Lays the records out and writes them as writeRecords does, each line once
// it is laid out.
WriteResult writeLaidOut(const TokenRecords& records, io::Writer& w);

}  // namespace vexlwrite
