// Writer properties on any input: the layout keeps every token (the output
// scans to the same tokens), laying out again changes nothing, and a file
// that parses writes back its own source before layout (tabs between tokens
// as spaces) and the layout of its source after it.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"
#include "lib/vexlwrite/parser.h"

namespace {

std::vector<std::pair<int32_t, std::string>> scan(std::string_view src) {
  std::vector<std::pair<int32_t, std::string>> out;
  for (const auto& t : vexlsyntax::LexConfig(src, "", vexl::Pos{1, 1, 0}).Toks) {
    out.emplace_back(t.Type, std::string(t.Bytes));
  }
  return out;
}

void check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "vexlwrite property broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 64 << 10) return 0;
  std::string_view src(reinterpret_cast<const char*>(data), size);
  std::string once = vexlwrite::Format(src);
  check(scan(once) == scan(src), "formatted output scans to other tokens");
  check(vexlwrite::Format(once) == once, "layout is not idempotent");

  auto parsed = vexlwrite::ParseConfig(src, "fuzz.vexl", vexl::Pos{1, 1, 0});
  if (parsed.File) {
    std::string_view want = src;
    if (want.substr(0, 3) == "\xEF\xBB\xBF") want.remove_prefix(3);
    // Blanks between tokens are kept as counts of spaces, so a tab there
    // comes back as one space; every other byte comes back as it was.
    std::string raw = parsed.File->BuildTokens({}).Bytes();
    bool same = raw.size() == want.size();
    for (size_t i = 0; same && i < raw.size(); ++i) same = raw[i] == want[i] || (want[i] == '\t' && raw[i] == ' ');
    check(same, "tree does not write back its source");
    check(parsed.File->Bytes() == once, "tree layout differs from Format");
  }
  return 0;
}
