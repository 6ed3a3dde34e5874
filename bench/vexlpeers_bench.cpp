// The configuration language's parse and fmt core against their peers on
// the same content, timed in alternation: each round times ours and then the
// peer's, and a figure is the median over the rounds of the peer's time over
// ours (at least 1: ours is at least as fast on the same content). Since the
// two runs of a round follow each other at once, a change of the machine's
// speed between rounds (other work, the clock) moves both and cancels out of
// the ratio; the times of the separate benchmarks of vexlsyntax_bench and
// vexlwrite_bench do not have that.
//
// The peers read the same blocks, attributes and values written as JSON
// (about 12 MB for the 10 MB configuration): nlohmann-json's document parse
// for the native parse, and `jq .` (a process reading the file and printing
// it laid out) for fmt's core. Every run frees what it made.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/vexl_corpus.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/parser.h"
#include "platform/io/io.h"

namespace {

constexpr int kRounds = 9;

// Seconds of this thread's CPU, or of the wall clock for work done in
// another process.
double threadSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}
double wallSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Runs ours and the peer in alternation and reports the median ratio and
// the median times.
void alternate(benchmark::State& state, double (*clock)(), const std::function<bool()>& ours,
               const std::function<bool()>& peer) {
  std::vector<double> oursT, peerT, ratio;
  for (auto _ : state) {
    // One warm-up round, so that neither side pays for the first touch of
    // the corpus or the heap.
    if (!ours() || !peer()) {
      state.SkipWithError("a run failed");
      return;
    }
    for (int r = 0; r < kRounds; ++r) {
      double t0 = clock();
      bool ok = ours();
      double t1 = clock();
      ok = peer() && ok;
      double t2 = clock();
      if (!ok) {
        state.SkipWithError("a run failed");
        return;
      }
      oursT.push_back(t1 - t0);
      peerT.push_back(t2 - t1);
      ratio.push_back((t2 - t1) / (t1 - t0));
    }
  }
  state.counters["ours_ms"] = median(oursT) * 1e3;
  state.counters["peer_ms"] = median(peerT) * 1e3;
  state.counters["peer_over_ours"] = median(ratio);
}

bool parseFiles() {
  for (auto src : vexlbench::corpus().files) {
    auto res = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    benchmark::DoNotOptimize(res.File.get());
    if (!res.Diags.empty()) return false;
  }
  return true;
}

bool parseOne() {
  auto res = vexlsyntax::ParseConfig(vexlbench::corpus().config, "bench.vexl", vexl::Pos{1, 1, 0});
  benchmark::DoNotOptimize(res.File.get());
  return res.Diags.empty();
}

bool jsonDocument() {
  auto doc = nlohmann::json::parse(vexlbench::corpus().json);
  benchmark::DoNotOptimize(doc);
  return doc.is_object();
}

class discardWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override { return {data.size(), nullptr}; }
};

bool fmtCoreFiles() {
  discardWriter out;
  for (auto src : vexlbench::corpus().files) {
    auto parsed = vexlwrite::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    if (!parsed.File) return false;
    if (!parsed.File->WriteTo(out).err.ok()) return false;
  }
  return true;
}

void BM_ParseFilesVsJSONDocument(benchmark::State& state) {
  alternate(state, threadSeconds, parseFiles, jsonDocument);
}
BENCHMARK(BM_ParseFilesVsJSONDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseOneInputVsJSONDocument(benchmark::State& state) {
  alternate(state, threadSeconds, parseOne, jsonDocument);
}
BENCHMARK(BM_ParseOneInputVsJSONDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FmtCoreFilesVsJq(benchmark::State& state) {
  static vexlbench::CorpusJSONFile file("zv-vexlpeers-bench-");
  const std::string cmd = "jq . " + file.path.string() + " > /dev/null";
  alternate(state, wallSeconds, fmtCoreFiles, [&] { return std::system(cmd.c_str()) == 0; });
}
BENCHMARK(BM_FmtCoreFilesVsJq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
