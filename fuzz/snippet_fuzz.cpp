// Quotes arbitrary bytes as a configuration file, for arbitrary ranges: the
// first bytes of the input choose a subject and a context range (small
// offsets around the file, or any 64-bit values), the rest is the file. The
// indexed CodeString must equal the plain line walk; the snippet's
// highlight must lie inside its code; both human layouts and the JSON line
// must render, the JSON line as valid JSON.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "internal/format/snippet.h"
#include "platform/json/json.h"
#include "zorvath/configs/configs.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

class discard : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override { return {data.size(), {}}; }
};

// Takes the leading bytes of the input one value at a time.
struct header {
  std::string_view in;
  uint8_t byte() {
    if (in.empty()) return 0;
    auto b = static_cast<uint8_t>(in[0]);
    in.remove_prefix(1);
    return b;
  }
  int64_t raw() {
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | byte();
    int64_t out;
    std::memcpy(&out, &v, sizeof out);
    return out;
  }
  // Mostly an offset near the file; sometimes anything.
  int64_t offset(bool wild, int64_t size) {
    if (wild) return raw();
    return static_cast<int64_t>(byte()) % (size + 5) - 2;
  }
};

struct fuzzDiag : diagnostics::Diagnostic {
  diagnostics::Severity sev = diagnostics::Error;
  std::optional<vexl::Range> subject, context;
  std::optional<vexl::Range> Context() const override { return context; }
  std::string Detail() const override { return "detail\n\nmore"; }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override { return sev; }
  std::optional<vexl::Range> Subject() const override { return subject; }
  std::string Summary() const override { return "summary"; }
};

void compare(const configs::File& f, const vexl::Range& r) {
  auto got = f.CodeString(r);
  auto want = configs::codeStringByScan(f, r);
  if (got.Code != want.Code || got.StartByte != want.StartByte) {
    fail("CodeString differs from the line walk for " + r.String() + ": " + std::to_string(got.StartByte) + " vs " +
         std::to_string(want.StartByte));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  header h{std::string_view(reinterpret_cast<const char*>(data), size)};
  const uint8_t flags = h.byte();
  const bool wild = flags & 1, withContext = flags & 2;
  const uint8_t sev = h.byte();
  // The file is what follows a fixed header of 4 offsets and 4 lines.
  std::string_view rest = h.in.size() > 8 * 8 ? h.in.substr(8 * 8) : std::string_view();
  const auto n = static_cast<int64_t>(rest.size());
  // Positions hold 32-bit numbers: a wild offset keeps its low half.
  auto at = [&](int64_t size) { return static_cast<int>(h.offset(wild, size)); };
  int a = at(n), b = at(n), c = at(n), d = at(n);
  int l1 = at(20), l2 = at(20);

  auto files = std::make_shared<configs::Files>();
  auto added = files->AddVexlFile("f.vexl", rest);
  if (!added.File) fail("no file from the native parser");
  const configs::File& f = *added.File;
  if (f.raw() != rest) fail("raw bytes differ from the source");

  vexl::Range subject{"f.vexl", {l1, 1, a}, {l2, 2, b}};
  vexl::Range context{"f.vexl", {l1, 1, c}, {l2, 2, d}};
  compare(f, subject);
  compare(f, context);
  compare(f, format::normalizeRanges(subject, withContext ? std::optional(context) : std::nullopt).second);

  fuzzDiag diag;
  diag.sev = sev % 3 == 0 ? diagnostics::Error : sev % 3 == 1 ? diagnostics::Warning : diagnostics::Severity(sev);
  diag.subject = subject;
  if (withContext) diag.context = context;
  auto snip = format::Snippet(diag, files.get());
  if (!snip) fail("no snippet of a cached file");
  if (snip->HighlightStartOffset > snip->HighlightEndOffset || snip->HighlightEndOffset > snip->Code.size()) {
    fail("highlight outside the code");
  }

  for (bool noColor : {false, true}) {
    auto basic = std::make_shared<format::BasicUi>();
    basic->Writer = basic->ErrorWriter = std::make_shared<discard>();
    markup::Colorize colors;
    colors.Disable = noColor;
    format::humanView human{format::NewView(basic, colors), files};
    human.Diagnostics(diagnostics::Diagnostics().Append(std::make_shared<fuzzDiag>(diag)));
    if (!noColor) {
      format::jsonView j{human.View, files};
      std::string line = j.formatDiagnosticAsJSON(diag);
      if (!json::Valid(line)) fail("invalid JSON line: " + line);
    }
  }
  return 0;
}
