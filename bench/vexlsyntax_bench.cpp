// Throughput of the native syntax scanner and of the whole native parse
// (scan, token check and syntax tree) on a generated 10 MB configuration,
// against nlohmann-json on the same content written as JSON: its validating
// parser (accept, no document built) and its full parse into a document.
// Each reports bytes per second of its own input.
//
// The token list of the whole 10 MB input is some 290 MB of fresh memory,
// whose first touch costs more than the scanning itself on some machines; the
// same content cut into files of about 256 KB (configuration files are small)
// shows the scanner without that cost.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bench/vexl_corpus.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/scanner.h"

namespace {

using vexlbench::Corpus;
using vexlbench::corpus;

void BM_ScanConfig(benchmark::State& state) {
  const std::string& src = corpus().config;
  size_t tokens = 0;
  for (auto _ : state) {
    auto toks = vexlsyntax::scanTokens(src, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
    tokens = toks.size();
    benchmark::DoNotOptimize(toks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanConfig)->Unit(benchmark::kMillisecond);

void BM_ScanConfigFiles(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::string_view file : c.files) {
      auto toks = vexlsyntax::scanTokens(file, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
      benchmark::DoNotOptimize(toks.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.config.size()));
  state.counters["files"] = static_cast<double>(c.files.size());
}
BENCHMARK(BM_ScanConfigFiles)->Unit(benchmark::kMillisecond);

void BM_ParseConfig(benchmark::State& state) {
  const std::string& src = corpus().config;
  size_t diags = 0;
  for (auto _ : state) {
    auto res = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    diags = res.Diags.size();
    benchmark::DoNotOptimize(res.File.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["diags"] = static_cast<double>(diags);
}
BENCHMARK(BM_ParseConfig)->Unit(benchmark::kMillisecond);

void BM_ParseConfigFiles(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::string_view file : c.files) {
      auto res = vexlsyntax::ParseConfig(file, "bench.vexl", vexl::Pos{1, 1, 0});
      benchmark::DoNotOptimize(res.File.get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.config.size()));
}
BENCHMARK(BM_ParseConfigFiles)->Unit(benchmark::kMillisecond);

void BM_JSONAccept(benchmark::State& state) {
  const std::string& src = corpus().json;
  for (auto _ : state) {
    bool ok = nlohmann::json::accept(src);
    if (!ok) state.SkipWithError("generated JSON does not parse");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_JSONAccept)->Unit(benchmark::kMillisecond);

void BM_JSONParse(benchmark::State& state) {
  const std::string& src = corpus().json;
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(src);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_JSONParse)->Unit(benchmark::kMillisecond);

}  // namespace
