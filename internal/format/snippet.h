// The excerpt of source code that a diagnostic points at, as both the human
// and the JSON diagnostic views show it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/diagnostics/diagnostics.h"
#include "lib/vexl/pos.h"
#include "zorvath/configs/configs.h"

namespace format {

struct DiagnosticSnippet {
  std::optional<std::string> Context;  // the header of the enclosing block, when the file gives one
  std::string Code;                    // the quoted source lines joined by "\n", no final line end
  int64_t StartLine = 0;               // the number of the first quoted line, from 1
  // Byte offsets into Code of the subject: 0 <= start <= end <= Code.size().
  size_t HighlightStartOffset = 0;
  size_t HighlightEndOffset = 0;

  friend bool operator==(const DiagnosticSnippet&, const DiagnosticSnippet&) = default;
};

// The source lines around the diagnostic's subject, read through files
// (whose diagnostics are dropped here): the lines the subject and its
// context touch, blank ones left out, with the subject's place in them.
// None without a subject, or when the file is missing, unreadable or not
// parsable; files may be null, which gives none too. Ranges from outside
// (start after end, bytes past the file or negative) only shrink the
// excerpt.
//
// Example:
//   if (auto snip = format::Snippet(*diag, files.get())) {
//     std::string_view subject =
//         std::string_view(snip->Code).substr(snip->HighlightStartOffset,
//                                            snip->HighlightEndOffset - snip->HighlightStartOffset);
//   }
std::optional<DiagnosticSnippet> Snippet(const diagnostics::Diagnostic& diag, configs::Files* files);

// The subject widened to one byte when it is empty, and the range over it
// and the context (the context widened likewise; the subject when there is
// none), named by the context's file. Ties of the start or end go to the
// subject.
std::pair<vexl::Range, vexl::Range> normalizeRanges(vexl::Range subject, std::optional<vexl::Range> context);

// Quoted code as the human diagnostic blocks show it: code split at every
// "\n" (a final "\n" gives a last, empty piece), each piece as "%4d: %s\n"
// numbered from first on (the numbers stop growing at the largest int64).
std::string NumberedLines(std::string_view code, int64_t first);

}  // namespace format
