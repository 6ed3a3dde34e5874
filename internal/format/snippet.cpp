/*
 * Cuts out the source lines a diagnostic refers to and locates its subject inside them.
 * normalizeRanges first makes subject and context non-empty and merges them; the merged range
 * selects the text, while the subject alone gives the highlight. File positions then become
 * excerpt offsets by subtracting the excerpt's start byte.
 */
#include "internal/format/snippet.h"

#include <algorithm>
#include <limits>

#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace format {

namespace {

// Positions come from the engine too, so their arithmetic saturates rather
// than overflow.
int64_t addSat(int64_t a, int64_t b) {
  int64_t r;
  // A sum overflows only when both operands have the same sign, so the sign of b tells which limit
  // was passed.
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

int64_t subSat(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_sub_overflow(a, b, &r))
    return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

size_t clampTo(int64_t v, size_t len) {
  // Negatives must go first, since the unsigned cast would make them huge. With len 10, -3 gives
  // 0, 4 gives 4 and 25 gives 10.
  if (v <= 0) return 0;
  return static_cast<uint64_t>(v) > len ? len : static_cast<size_t>(v);
}

void widenIfEmpty(vexl::Range& r) {
  if (!r.Empty()) return;
  r.End.Byte = addSat(r.End.Byte, 1);
  r.End.Column = addSat(r.End.Column, 1);
}

}  // namespace

std::pair<vexl::Range, vexl::Range> normalizeRanges(vexl::Range subject, std::optional<vexl::Range> context) {
  widenIfEmpty(subject);
  vexl::Range ctx = context ? *context : subject;
  widenIfEmpty(ctx);
  vexl::Range over = ctx;
  // Bytes 10 to 20 with a context of 5 to 15 give 5 to 20. Only Start and End are replaced, so the
  // filename of ctx stays.
  over.Start = subject.Start.Byte <= ctx.Start.Byte ? subject.Start : ctx.Start;
  over.End = subject.End.Byte >= ctx.End.Byte ? subject.End : ctx.End;
  return {std::move(subject), std::move(over)};
}

std::optional<DiagnosticSnippet> Snippet(const diagnostics::Diagnostic& diag, configs::Files* files) {
  auto subjectRange = diag.Subject();
  if (!subjectRange || files == nullptr) return std::nullopt;
  auto [subject, context] = normalizeRanges(*subjectRange, diag.Context());

  auto file = files->Get(subject.Filename.str()).File;
  if (!file) return std::nullopt;

  DiagnosticSnippet snip;
  snip.StartLine = context.Start.Line;
  if (file->Config) {
    if (auto* nav = dynamic_cast<const vexl::ContextStringer*>(file->Config->Nav.get())) {
      if (std::string c = nav->ContextString(subSat(subject.Start.Byte, 1)); !c.empty()) snip.Context = std::move(c);
    }
  }
  configs::CodeLines code = file->CodeString(context);
  snip.Code = std::move(code.Code);
  const size_t len = snip.Code.size();
  const int64_t start = subSat(subject.Start.Byte, code.StartByte);
  int64_t end = subSat(subject.End.Byte, code.StartByte);
  // A reversed subject becomes one byte: start 7 and end 3 give 7 to 8. With a negative start, an
  // earlier end is negative too and both clamp to 0.
  if (start >= 0 && end < start) end = addSat(start, 1);
  snip.HighlightStartOffset = clampTo(start, len);
  snip.HighlightEndOffset = clampTo(end, len);
  return snip;
}

std::string NumberedLines(std::string_view code, int64_t first) {
  std::string out;
  int64_t n = first;
  for (std::string_view line : strings::Split(code, '\n')) {
    out += text::Sprintf("%4d: %s\n", n, line);
    n = n == std::numeric_limits<int64_t>::max() ? n : n + 1;
  }
  return out;
}

}  // namespace format
