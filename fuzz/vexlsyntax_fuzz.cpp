// Scans arbitrary bytes in every mode. The scan must never fail and its token
// list must keep the scanner's promises (verifyTokens); the invalid-token
// check and the string-literal reader must take whatever the scanner makes,
// and the pieces of every literal must join to its bytes again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lib/vexlsyntax/scanner.h"
#include "lib/vexlsyntax/strings.h"
#include "lib/vexlsyntax/tokencheck.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view src(reinterpret_cast<const char*>(data), size);
  const vexl::Pos start{1, 1, 0};
  for (auto mode : {vexlsyntax::scanNormal, vexlsyntax::scanTemplate, vexlsyntax::scanIdentOnly}) {
    vexlsyntax::Tokens toks = vexlsyntax::scanTokens(src, "fuzz.vexl", start, mode);
    std::string broken = vexlsyntax::verifyTokens(src, "fuzz.vexl", start, toks);
    if (!broken.empty()) fail("mode " + std::to_string(mode) + ": " + broken);
    vexlsyntax::checkInvalidTokens(toks);
    for (const vexlsyntax::Token& t : toks) {
      if (t.Type != vexlsyntax::TokenQuotedLit && t.Type != vexlsyntax::TokenStringLit) continue;
      std::string joined;
      for (std::string_view piece : vexlsyntax::scanStringLit(t.Bytes, t.Type == vexlsyntax::TokenQuotedLit)) {
        joined += piece;
      }
      if (joined != t.Bytes) fail("string pieces do not join to the literal");
      vexlsyntax::ParseStringLiteralToken(t);
    }
  }
  return 0;
}
