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
// it laid out) for fmt's core. Every run frees what it made. The growth
// figures alternate the scanner, the parse and fmt's core over one input of
// 4 MiB and one of 32 MiB the same way, each run in a process of its own.
// The peak figure runs `vexl-dev fmt` (the built tool) on the 8 MiB corpus
// and `jq .` on its JSON form as processes in alternation, and compares
// their maximum resident sizes.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <malloc.h>
#include <nlohmann/json.hpp>
#include <spawn.h>
#include <string>
#include <string_view>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/discard_writer.h"
#include "bench/fmt_core.h"
#include "bench/vexl_corpus.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/scanner.h"
#include "platform/exec/exec.h"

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

struct alternation {
  double first, second, ratio;  // medians: the two times and second over first
};

// A run's time in seconds, or a negative number when it failed.
using timedRun = std::function<double()>;

timedRun timed(double (*clock)(), const std::function<bool()>& work) {
  return [clock, &work] {
    const double t0 = clock();
    const bool ok = work();
    const double t = clock() - t0;
    return ok ? t : -1;
  };
}

// Runs first and second in alternation, rounds times after one warm-up
// round (so that neither pays for the first touch of its input or of the
// heap); false when a run failed.
bool alternate(benchmark::State& state, int rounds, const timedRun& first, const timedRun& second,
               alternation& out) {
  std::vector<double> firstT, secondT, ratio;
  for (auto _ : state) {
    if (first() < 0 || second() < 0) {
      state.SkipWithError("a run failed");
      return false;
    }
    for (int r = 0; r < rounds; ++r) {
      const double a = first();
      const double b = second();
      if (a < 0 || b < 0) {
        state.SkipWithError("a run failed");
        return false;
      }
      firstT.push_back(a);
      secondT.push_back(b);
      ratio.push_back(b / a);
    }
  }
  out = {median(firstT), median(secondT), median(ratio)};
  return true;
}

// Ours first, the peer second.
void versus(benchmark::State& state, double (*clock)(), const std::function<bool()>& ours,
            const std::function<bool()>& peer) {
  alternation a{};
  if (!alternate(state, kRounds, timed(clock, ours), timed(clock, peer), a)) return;
  state.counters["ours_ms"] = a.first * 1e3;
  state.counters["peer_ms"] = a.second * 1e3;
  state.counters["peer_over_ours"] = a.ratio;
}

// The CPU time (user and system) of work run in a child process of its own,
// as a command runs: every run starts from the same heap and pays for the
// fresh pages it touches. In one process the runs of the two sizes would
// not: the small one reuses pages the large one left in the heap, while the
// large one gets most of its pages new from the kernel.
double inChild(const std::function<bool()>& work) {
  malloc_trim(0);  // so that the child's heap holds no freed pages shared with this process
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return -1;
  }
  if (pid == 0) {
    close(fds[0]);
    const double t = timed(threadSeconds, work)();
    const bool sent = write(fds[1], &t, sizeof t) == static_cast<ssize_t>(sizeof t);
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  double t = -1;
  if (read(fds[0], &t, sizeof t) != static_cast<ssize_t>(sizeof t)) t = -1;
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return t;
}

// The same work over the 4 MiB and the 32 MiB corpus, each run in a child
// process: a ratio near 8 means the cost grows as the input does.
void growth(benchmark::State& state, const std::function<bool(const std::string&)>& work) {
  static const vexlbench::Corpus small = vexlbench::makeCorpus(4 << 20);
  static const vexlbench::Corpus large = vexlbench::makeCorpus(32 << 20);
  alternation a{};
  if (!alternate(
          state, 5, [&] { return inChild([&] { return work(small.config); }); },
          [&] { return inChild([&] { return work(large.config); }); }, a)) {
    return;
  }
  state.counters["4MiB_ms"] = a.first * 1e3;
  state.counters["32MiB_ms"] = a.second * 1e3;
  state.counters["32_over_4"] = a.ratio;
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

bool fmtCoreFiles() {
  benchio::DiscardWriter out;
  for (auto src : vexlbench::corpus().files) {
    if (!vexlbench::fmtCore(src, out)) return false;
  }
  return true;
}

void BM_ParseFilesVsJSONDocument(benchmark::State& state) {
  versus(state, threadSeconds, parseFiles, jsonDocument);
}
BENCHMARK(BM_ParseFilesVsJSONDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ParseOneInputVsJSONDocument(benchmark::State& state) {
  versus(state, threadSeconds, parseOne, jsonDocument);
}
BENCHMARK(BM_ParseOneInputVsJSONDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_FmtCoreFilesVsJq(benchmark::State& state) {
  static vexlbench::CorpusJSONFile file("zv-vexlpeers-bench-");
  const std::string cmd = "jq . " + file.path.string() + " > /dev/null";
  versus(state, wallSeconds, fmtCoreFiles, [&] { return std::system(cmd.c_str()) == 0; });
}
BENCHMARK(BM_FmtCoreFilesVsJq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_GrowthScan(benchmark::State& state) {
  growth(state, [](const std::string& src) {
    auto toks = vexlsyntax::scanTokens(src, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
    benchmark::DoNotOptimize(toks.data());
    return !toks.empty();
  });
}
BENCHMARK(BM_GrowthScan)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthParse(benchmark::State& state) {
  growth(state, [](const std::string& src) {
    auto res = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    benchmark::DoNotOptimize(res.File.get());
    return res.Diags.empty();
  });
}
BENCHMARK(BM_GrowthParse)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_GrowthFmtCore(benchmark::State& state) {
  growth(state, [](const std::string& src) {
    benchio::DiscardWriter out;
    return vexlbench::fmtCore(src, out);
  });
}
BENCHMARK(BM_GrowthFmtCore)->Unit(benchmark::kMillisecond)->Iterations(1);

// The peak resident size in bytes of one run of a program (looked up on
// PATH when args[0] has no slash), reading nothing and writing its output
// into /dev/null; a negative number when it did not start or did not exit
// 0. It runs under the starter bench/peak_of, which reports the peak that
// wait4 gives: started from this process, it would report at least this
// process's own peak.
double processPeak(const std::vector<std::string>& args) {
  const std::string starter = std::string(ZV_BENCH_BIN_DIR) + "/bench/zvpeakof";
  std::vector<char*> argv{const_cast<char*>(starter.c_str())};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&files, report[1], 3);
  pid_t pid = 0;
  const int started = posix_spawn(&pid, starter.c_str(), &files, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&files);
  close(report[1]);
  std::string line;
  char buf[64];
  for (ssize_t n = 0; started == 0 && (n = read(report[0], buf, sizeof buf)) != 0;) {
    if (n > 0) line.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(report[0]);
  if (started != 0) return -1;
  int status = 0;
  pid_t waited = 0;
  do {
    waited = waitpid(pid, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || line.empty()) return -1;
  return std::strtod(line.c_str(), nullptr) * 1024;  // the report is in KiB
}

// The 8 MiB corpus as a native file and as JSON in a temporary directory of
// its own, removed with the value.
struct corpusFiles {
  std::filesystem::path dir, native, json;
  bool ok = false;
  corpusFiles() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zv-vexlpeers-peak-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) return;
    dir = tmpl;
    native = dir / "corpus.vexl";
    json = dir / "corpus.json";
    const vexlbench::Corpus c = vexlbench::makeCorpus(8 << 20);
    std::ofstream(native, std::ios::binary) << c.config;
    std::ofstream(json, std::ios::binary) << c.json;
    std::error_code ec;
    ok = std::filesystem::file_size(native, ec) == c.config.size() &&
         std::filesystem::file_size(json, ec) == c.json.size();
  }
  ~corpusFiles() {
    std::error_code ec;
    if (!dir.empty()) std::filesystem::remove_all(dir, ec);
  }
  corpusFiles(const corpusFiles&) = delete;
  corpusFiles& operator=(const corpusFiles&) = delete;
};

// The peak memory of `vexl-dev fmt` of the 8 MiB corpus (printed into
// /dev/null) against that of `jq .` on its JSON form: each process's
// maximum resident size, five rounds in alternation after a warm-up round,
// the medians and the median of the rounds' ratios of ours over the peer's
// (at most 2 is the aim).
void BM_FmtPeakVsJq(benchmark::State& state) {
  const std::string vexlDev = std::string(ZV_BENCH_BIN_DIR) + "/tools/vexl-dev/vexl-dev";
  if (!exec::LookPath("jq").ok()) {
    state.SkipWithError("jq is not on PATH (Debian jq): no peer to measure against");
    return;
  }
  if (access(vexlDev.c_str(), X_OK) != 0) {
    state.SkipWithError(("no built vexl-dev at " + vexlDev).c_str());
    return;
  }
  const corpusFiles files;
  if (!files.ok) {
    state.SkipWithError("cannot write the corpus into a temporary directory");
    return;
  }
  const std::vector<std::string> ours{vexlDev, "fmt", files.native.string()};
  const std::vector<std::string> peer{"jq", ".", files.json.string()};
  alternation a{};
  const timedRun peerPeak = [&] { return processPeak(peer); };
  const timedRun oursPeak = [&] { return processPeak(ours); };
  if (!alternate(state, 5, peerPeak, oursPeak, a)) return;  // first the peer: the ratio is ours over its
  state.counters["ours_MiB"] = a.second / (1 << 20);
  state.counters["peer_MiB"] = a.first / (1 << 20);
  state.counters["ours_over_peer"] = a.ratio;
}
BENCHMARK(BM_FmtPeakVsJq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
