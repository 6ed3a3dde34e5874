// The JSON syntax parser: a single recursive-descent pass over the token
// list that builds the value tree and names every problem it meets.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "lib/vexljson/node.h"
#include "lib/vexljson/scanner.h"
#include "lib/vexlsyntax/parser.h"

namespace vexljson {

// How deeply objects and arrays may nest, the outermost counting as the
// first level; the same depth as the native syntax allows. A value that
// opens one level more is reported ("Nesting too deep") and skipped as a
// unit, so that the parser's recursion stays bounded whatever the input.
inline constexpr int MaxNestingDepth = vexlsyntax::kMaxNesting;

// The parser's cursor over a token list that ends with tokenEOF.
class peeker {
 public:
  explicit peeker(const tokens& toks) : tokens_(toks) {}
  const token& Peek() const { return tokens_[pos_]; }
  // The next token; the cursor stays on the end token once there.
  const token& Read() {
    const token& t = tokens_[pos_];
    if (t.Type != tokenEOF) ++pos_;
    return t;
  }

 private:
  const tokens& tokens_;
  size_t pos_ = 0;
};

struct parseResult {
  nodePtr Node;  // never null
  vexl::Diagnostics Diags;
};

// Scans and parses one value and reports anything after it.
parseResult parseFileContent(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

struct rootResult {
  std::shared_ptr<const node> Root;  // an objectVal or arrayVal
  vexl::Diagnostics Diags;
};

// parseFileContent and the root rule: a root that is not an object or an
// array is reported and replaced by an empty placeholder object whose
// ranges are the empty range at line 1, column 1, byte 0 (its close range
// has no file name at all).
rootResult parseRoot(std::string_view src, const vexl::SourceName& filename, vexl::Pos start);

// The keyword among "false", "true" and "null", in that order, that is
// fewer than three edits away from word; empty when none is.
std::string keywordSuggestion(std::string_view word);

// The decoded text of a JSON string literal (quotes included), or the
// offset of the first byte at fault (the literal's length when it ends too
// early).
struct decodedString {
  bool ok = false;
  std::string value;
  size_t errorOffset = 0;
};
decodedString decodeString(std::string_view literal);

// Whether text is exactly one JSON number: an optional minus sign, an
// integer part without leading zeros, an optional fraction and exponent.
bool validNumber(std::string_view text);

}  // namespace vexljson
