// The core of `fmt` (the native parse as a check, the layout over the
// scanned tokens, the write) and the writer tree's path (native parse,
// writer parse, layout, write) over the generated 10 MB configuration, next
// to `jq .` reading and pretty-printing the same content written as JSON
// (about 12 MB), a whole command that also parses and lays out. Each figure
// is over its own input's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "bench/discard_writer.h"
#include "bench/fmt_core.h"
#include "bench/vexl_corpus.h"
#include "lib/vexlwrite/format.h"

namespace {

int64_t configBytes() { return static_cast<int64_t>(vexlbench::corpus().config.size()); }

// path per file (fmtCore or writerTree): the 10 MB as 40 files of ~256 KB.
template <bool (*path)(std::string_view, io::Writer&)>
void overFiles(benchmark::State& state) {
  const auto& c = vexlbench::corpus();
  for (auto _ : state) {
    benchio::DiscardWriter out;
    for (auto src : c.files) {
      if (!path(src, out)) {
        state.SkipWithError("corpus file does not parse");
        return;
      }
    }
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(state.iterations() * configBytes());
}

// path over the 10 MB as one input.
template <bool (*path)(std::string_view, io::Writer&)>
void overOneInput(benchmark::State& state) {
  const auto& c = vexlbench::corpus();
  for (auto _ : state) {
    benchio::DiscardWriter out;
    if (!path(c.config, out)) {
      state.SkipWithError("corpus does not parse");
      return;
    }
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(state.iterations() * configBytes());
}

void BM_FmtCoreFiles(benchmark::State& state) { overFiles<vexlbench::fmtCore>(state); }
BENCHMARK(BM_FmtCoreFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_FmtCore(benchmark::State& state) { overOneInput<vexlbench::fmtCore>(state); }
BENCHMARK(BM_FmtCore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriterTreeFiles(benchmark::State& state) { overFiles<vexlbench::writerTree>(state); }
BENCHMARK(BM_WriterTreeFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_WriterTree(benchmark::State& state) { overOneInput<vexlbench::writerTree>(state); }
BENCHMARK(BM_WriterTree)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The layout alone from source (scan, layout, write), per file.
void BM_FormatFiles(benchmark::State& state) {
  const auto& c = vexlbench::corpus();
  for (auto _ : state) {
    size_t n = 0;
    for (auto src : c.files) n += vexlwrite::Format(src).size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * configBytes());
}
BENCHMARK(BM_FormatFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: `jq .` (Debian jq) over the JSON form, process start included.
void BM_PeerJq(benchmark::State& state) {
  static vexlbench::CorpusJSONFile file("zv-vexlwrite-bench-");
  std::string cmd = "jq . " + file.path.string() + " > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("failed: " + cmd).c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(vexlbench::corpus().json.size()));
}
BENCHMARK(BM_PeerJq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
