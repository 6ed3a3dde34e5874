// The canonical layout: only the spaces before tokens change; tokens are
// never added, removed, reordered or rewritten.
#pragma once

#include <string>
#include <string_view>

#include "lib/vexlwrite/tokens.h"

namespace vexlwrite {

// Scans src and lays its tokens out canonically. Never fails: text that does
// not scan is laid out token by token like any other.
std::string Format(std::string_view src);

// Lays the list out in place (rewrites SpacesBefore of its records).
void format(Tokens& tokens);
// The same over borrowed records.
void formatRecords(const TokenRecords& records);
// Lays the records out and writes them as writeRecords does, each line once
// it is laid out.
WriteResult writeLaidOut(const TokenRecords& records, io::Writer& w);

}  // namespace vexlwrite
