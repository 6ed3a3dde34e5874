// The step artifact view over a 100 MB text (a debug log with a "[" every
// 40 bytes or so, every fourth of them a colour tag, the odd control byte)
// written to a writer that drops it: the colour-markup expansion and the
// control-byte escaping of the whole text, once per iteration. The floor
// is a memcpy of the same bytes (BM_MemcpyFloor); "x_floor" is the view's
// time per text over the floor's, from the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>

#include "internal/format/show_views.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr size_t kBytes = 100u << 20;

class discard : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    bytes += data.size();
    return {data.size(), {}};
  }
  size_t bytes = 0;
};

const std::string& artifact() {
  static const std::string text = [] {
    const char* tags[] = {"[bold]", "[red]", "[reset]", "[green]"};
    std::string t;
    t.reserve(kBytes + 64);
    for (size_t i = 0; t.size() < kBytes; ++i) {
      t += "2025-03-07T14:05:0" + std::to_string(i % 10) + "Z provider[";
      t += std::to_string(i);
      t += "] ok ";
      if (i % 4 == 0) t += tags[(i / 4) % 4];
      if (i % 97 == 0) t += '\x1b';
      t += "\n";
    }
    t.resize(kBytes);
    return t;
  }();
  return text;
}

double floorSeconds = 0;

void BM_MemcpyFloor(benchmark::State& state) {
  const std::string& text = artifact();
  std::string dst(text.size(), '\0');
  auto start = Clock::now();
  for (auto _ : state) {
    std::memcpy(dst.data(), text.data(), text.size());
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  floorSeconds = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_MemcpyFloor)->Unit(benchmark::kMillisecond);

void BM_ArtifactView(benchmark::State& state) {
  const std::string& text = artifact();
  auto out = std::make_shared<discard>();
  auto basic = std::make_shared<format::BasicUi>();
  basic->Writer = basic->ErrorWriter = out;
  auto view = format::NewView(std::make_shared<format::ConcurrentUi>(basic), markup::Colorize{});
  auto v = format::NewDeploymentStepArtifactsView(view, nullptr, context::Context::Background());
  auto start = Clock::now();
  for (auto _ : state) {
    errors::Error err = v->Show([&]() -> errors::Result<std::string> { return text; });
    if (!err.ok()) state.SkipWithError(err.Text().c_str());
  }
  double perIter = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  if (floorSeconds > 0) state.counters["x_floor"] = perIter / floorSeconds;
}
BENCHMARK(BM_ArtifactView)->Unit(benchmark::kMillisecond);

}  // namespace
