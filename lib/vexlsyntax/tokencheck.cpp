/*
 * Walks a token list once beside its source and returns a message for the first mismatch. The end
 * offset and end position of the previous token are carried along, so each token is judged against
 * the one before it as well as against the source.
 */
#include "lib/vexlsyntax/tokencheck.h"

#include <cstdint>

#include "platform/text/format.h"

namespace vexlsyntax {

std::string verifyTokens(std::string_view src, std::string_view filename, vexl::Pos start, const Tokens& tokens) {
  int64_t base = start.Byte;
  // The mark belongs to no token but still counts in byte offsets: with start.Byte 0, a first
  // token at byte 3 gets s = 0. The expected column does not move.
  if (src.substr(0, 3) == "\xEF\xBB\xBF") {
    src.remove_prefix(3);
    base += 3;
  }
  if (tokens.empty()) return "no tokens";

  size_t at = 0;              // source offset where the previous token ended
  int64_t line = start.Line;  // line at offset `at`
  // Only moves forward, so offsets must be asked for in rising order; the bounds check below
  // ensures that before each use.
  auto lineAt = [&](size_t offset) {
    for (; at < offset; ++at) {
      if (src[at] == '\n') ++line;
    }
    return line;
  };

  size_t prevEnd = 0;
  vexl::Pos prevEndPos = start;
  prevEndPos.Byte = base;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const Token& t = tokens[i];
    auto where = [&](std::string_view what) {
      return text::Sprintf("token %d (%v %q at byte %d): %s", static_cast<int64_t>(i), t.Type, t.Bytes,
                           t.Range.Start.Byte, what);
    };
    if (t.Range.Filename != filename) return where("wrong file name");
    int64_t s = t.Range.Start.Byte - base, e = t.Range.End.Byte - base;
    if (s < static_cast<int64_t>(prevEnd) || e < s || e > static_cast<int64_t>(src.size())) {
      return where("offsets out of order or outside the input");
    }
    // Compares addresses, not text: an equal copy in another buffer fails.
    if (t.Bytes.data() != src.data() + s || t.Bytes.size() != static_cast<size_t>(e - s)) {
      return where("bytes are not the source bytes at its offsets");
    }
    for (size_t k = prevEnd; k < static_cast<size_t>(s); ++k) {
      if (src[k] != ' ' && src[k] != '\t') return where("a skipped byte that is no space or tab");
    }
    // The gap holds only blanks, one column each: after an end at column 2, one space puts the
    // next start at column 3.
    if (t.Range.Start.Line != prevEndPos.Line ||
        t.Range.Start.Column != prevEndPos.Column + (s - static_cast<int64_t>(prevEnd))) {
      return where("start position does not follow the previous token");
    }
    if (t.Range.Start.Line != lineAt(static_cast<size_t>(s))) return where("start line is not 1 + line feeds before it");
    if (t.Range.End.Line != lineAt(static_cast<size_t>(e))) return where("end line is not 1 + line feeds before it");
    if (t.Range.End.Column < 1 || (t.Range.End.Line == t.Range.Start.Line && t.Range.End.Column < t.Range.Start.Column)) {
      return where("bad end column");
    }
    bool last = i + 1 == tokens.size();
    if ((t.Type == TokenEOF) != last) return where(last ? "the last token is not TokenEOF" : "TokenEOF before the end");
    if (last && (s != e || static_cast<size_t>(e) != src.size())) return where("TokenEOF is not empty at the end");
    prevEnd = static_cast<size_t>(e);
    prevEndPos = t.Range.End;
  }
  return "";
}

}  // namespace vexlsyntax
