// Rendering diagnostics with quoted source lines: 1,000 diagnostics spread
// over one generated configuration file of 1 MB, and again of 8 MB, in the
// human form, in the JSON form, and the cache's quoting of the lines alone
// (BM_CodeString). The cache indexes a file's line starts once, so its part
// of a diagnostic should cost the same at both sizes. Each reports
// "ns_per_diag"; at 8 MB "x_1mb" is the ratio to its 1 MB run. The floor is
// one memchr count of the lines of the whole file (BM_LineCountFloor), what
// a single walk of the file costs; "x_floor" sets all 1,000 diagnostics
// against it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "zorvath/configs/configs.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDiagnostics = 1000;

class discard : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    bytes += data.size();
    return {data.size(), {}};
  }
  size_t bytes = 0;
};

// A coloured view whose two streams both go to out.
std::shared_ptr<format::View> viewOver(std::shared_ptr<discard> out) {
  auto basic = std::make_shared<format::BasicUi>();
  basic->Writer = basic->ErrorWriter = std::move(out);
  return format::NewView(std::make_shared<format::ConcurrentUi>(basic), markup::Colorize{});
}

struct fixture {
  std::string src;
  std::shared_ptr<configs::Files> files = std::make_shared<configs::Files>();
  diagnostics::Diagnostics diags;
};

// Component blocks until the file reaches mb megabytes; one diagnostic on
// the "count" argument of every n-th block, with its block as context.
const fixture& fileOf(int mb) {
  static std::map<int, fixture> made;
  if (auto it = made.find(mb); it != made.end()) return it->second;
  fixture& f = made[mb];
  struct block {
    vexl::Pos start, count, countEnd, end;
  };
  std::vector<block> blocks;
  int line = 1;
  auto pos = [&](int col) { return vexl::Pos{line, col, static_cast<int>(f.src.size()) + col - 1}; };
  for (int i = 0; f.src.size() < static_cast<size_t>(mb) << 20; ++i) {
    std::string n = std::to_string(i);
    block b;
    f.src += "# component " + n + "\n", ++line;
    b.start = pos(1);
    f.src += "component \"net_" + n + "\" {\n", ++line;
    f.src += "  source  = \"./modules/network/" + n + "\"\n", ++line;
    b.count = pos(3);
    b.countEnd = pos(8);
    f.src += "  count   = " + n + "\n", ++line;
    f.src += "\n", ++line;
    f.src += "  zones   = [\"zone-a\", \"zone-b\", \"zone-c\"]\n", ++line;
    b.end = pos(2);
    f.src += "}\n\n", line += 2;
    blocks.push_back(b);
  }
  f.files->AddVexlFile("stack.zvcomponent.vexl", f.src);
  for (int k = 0; k < kDiagnostics; ++k) {
    const block& b = blocks[blocks.size() * static_cast<size_t>(k) / kDiagnostics];
    f.diags = f.diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Unsupported argument",
        .Detail = "An argument named \"count\" is not expected here.",
        .Subject = vexl::Range{"stack.zvcomponent.vexl", b.count, b.countEnd},
        .Context = vexl::Range{"stack.zvcomponent.vexl", b.start, b.end},
    });
  }
  return f;
}

std::map<std::pair<std::string, int>, double>& seconds() {
  static std::map<std::pair<std::string, int>, double> s;
  return s;
}

template <class Work>
void run(benchmark::State& state, const std::string& kind, Work work) {
  auto start = Clock::now();
  for (auto _ : state) work();
  double perIter = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
  int mb = static_cast<int>(state.range(0));
  seconds()[{kind, mb}] = perIter;
  if (kind == "floor") return;
  state.counters["ns_per_diag"] = perIter * 1e9 / kDiagnostics;
  if (auto one = seconds().find({kind, 1}); mb != 1 && one != seconds().end()) {
    state.counters["x_1mb"] = perIter / one->second;
  }
  if (auto floor = seconds().find({"floor", mb}); floor != seconds().end()) {
    state.counters["x_floor"] = perIter / floor->second;
  }
}

void BM_LineCountFloor(benchmark::State& state) {
  const fixture& f = fileOf(static_cast<int>(state.range(0)));
  run(state, "floor", [&] {
    size_t lines = 0;
    const char* p = f.src.data();
    const char* end = p + f.src.size();
    while (const void* nl = std::memchr(p, '\n', static_cast<size_t>(end - p))) {
      ++lines;
      p = static_cast<const char*>(nl) + 1;
    }
    benchmark::DoNotOptimize(lines);
  });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.src.size()));
}
BENCHMARK(BM_LineCountFloor)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_RenderDiagnostics(benchmark::State& state) {
  const fixture& f = fileOf(static_cast<int>(state.range(0)));
  auto out = std::make_shared<discard>();
  format::humanView human{viewOver(out), f.files};
  run(state, "render", [&] { human.Diagnostics(f.diags); });
  benchmark::DoNotOptimize(out->bytes);
}
BENCHMARK(BM_RenderDiagnostics)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

// The cache's own share of a snippet: the quoted lines of every
// diagnostic's context.
void BM_CodeString(benchmark::State& state) {
  const fixture& f = fileOf(static_cast<int>(state.range(0)));
  auto file = f.files->Get("stack.zvcomponent.vexl").File;
  run(state, "codestring", [&] {
    for (const auto& d : f.diags) benchmark::DoNotOptimize(file->CodeString(*d->Context()));
  });
}
BENCHMARK(BM_CodeString)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

void BM_JSONDiagnostics(benchmark::State& state) {
  const fixture& f = fileOf(static_cast<int>(state.range(0)));
  auto out = std::make_shared<discard>();
  format::jsonView view{viewOver(out), f.files};
  run(state, "json", [&] { view.Diagnostics(f.diags); });
  benchmark::DoNotOptimize(out->bytes);
}
BENCHMARK(BM_JSONDiagnostics)->Arg(1)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace
