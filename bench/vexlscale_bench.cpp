// How the configuration language's costs grow with the input: the scanner,
// the whole native parse and the core of fmt over one input of 4 MiB and of
// 32 MiB (the time for 32 MiB should stay near 8 times that for 4 MiB), and
// the peak heap of a parse of the 10 MB corpus next to nlohmann-json's
// document of the same content as JSON (and that of the JSON form on one
// line, read as one native expression).
//
// The peak is counted by this program's own operator new and delete (live
// bytes as malloc sizes them), so it is the heap the parse holds at its
// fullest, input excluded.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "bench/discard_writer.h"
#include "bench/fmt_core.h"
#include "bench/heap_peak.h"
#include "bench/vexl_corpus.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/scanner.h"

namespace {

const vexlbench::Corpus& sized(int64_t mib) {
  static const vexlbench::Corpus small = vexlbench::makeCorpus(4 << 20);
  static const vexlbench::Corpus large = vexlbench::makeCorpus(32 << 20);
  return mib == 4 ? small : large;
}

void BM_ScaleScan(benchmark::State& state) {
  const std::string& src = sized(state.range(0)).config;
  for (auto _ : state) {
    auto toks = vexlsyntax::scanTokens(src, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
    benchmark::DoNotOptimize(toks.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_ScaleScan)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ScaleParse(benchmark::State& state) {
  const std::string& src = sized(state.range(0)).config;
  for (auto _ : state) {
    auto res = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    benchmark::DoNotOptimize(res.File.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_ScaleParse)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_ScaleFmtCore(benchmark::State& state) {
  const std::string& src = sized(state.range(0)).config;
  for (auto _ : state) {
    benchio::DiscardWriter out;
    if (!vexlbench::fmtCore(src, out)) {
      state.SkipWithError("corpus does not parse");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_ScaleFmtCore)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// Peak heap while the result is held, in bytes per byte of input.
template <class F>
void peakOf(benchmark::State& state, size_t inputBytes, F parse) {
  double perByte = 0;
  for (auto _ : state) {
    heappeak::Reset();
    auto held = parse();
    benchmark::DoNotOptimize(&held);
    perByte = heappeak::Held() / static_cast<double>(inputBytes);
  }
  state.counters["peak_per_input_byte"] = perByte;
}

void BM_PeakParse(benchmark::State& state) {
  const std::string& src = vexlbench::corpus().config;
  peakOf(state, src.size(), [&] { return vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0}); });
}
BENCHMARK(BM_PeakParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PeakJSONParse(benchmark::State& state) {
  const std::string& src = vexlbench::corpus().json;
  peakOf(state, src.size(), [&] { return nlohmann::json::parse(src); });
}
BENCHMARK(BM_PeakJSONParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The JSON form on one line (as minified JSON comes), read by the native
// parser as one expression: the tree of a source whose columns run into the
// millions.
void BM_PeakParseOneLine(benchmark::State& state) {
  std::string src = vexlbench::corpus().json;
  std::erase(src, '\n');
  peakOf(state, src.size(), [&] { return vexlsyntax::ParseExpression(src, "bench.json", vexl::Pos{1, 1, 0}); });
}
BENCHMARK(BM_PeakParseOneLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
