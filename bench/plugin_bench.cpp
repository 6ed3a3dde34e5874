// The plugin process against the floor (bench/plugin_floor: a minimal gRPC
// server that does only the socket and the handshake line): the time from
// the start of the process to its handshake line, and one `version` call
// over an open connection.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "tools/zvhost/host.h"

namespace {

std::string program(int which) {
  return std::string(ZV_BENCH_BIN_DIR) + (which == 0 ? "/zvstacks" : "/bench/zvfloor");
}

std::string tempDir() {
  std::string t = (std::filesystem::temp_directory_path() / "zvbench.XXXXXX").string();
  return ::mkdtemp(t.data()) != nullptr ? t : "/tmp";
}

zvhost::Options options(int which, const std::string& dir) {
  zvhost::Options o;
  o.plugin = program(which);
  o.env = {{"PLUGIN_UNIX_SOCKET_DIR", dir}};
  return o;
}

void BM_StartToHandshake(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  state.SetLabel(which == 0 ? "zvstacks" : "floor");
  std::string dir = tempDir();
  for (auto _ : state) {
    auto host = zvhost::Host::Start(options(which, dir));
    state.PauseTiming();
    if (!host.ok()) {
      state.SkipWithError(host.error().Text().c_str());
      break;
    }
    (*host)->Kill();
    (*host)->WaitExit(std::chrono::seconds(10));
    host->reset();
    state.ResumeTiming();
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StartToHandshake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_VersionRoundTrip(benchmark::State& state) {
  const int which = static_cast<int>(state.range(0));
  state.SetLabel(which == 0 ? "zvstacks" : "floor");
  std::string dir = tempDir();
  auto host = zvhost::Host::Start(options(which, dir));
  if (!host.ok()) {
    state.SkipWithError(host.error().Text().c_str());
    return;
  }
  if (auto err = (*host)->Connect(); !err.ok()) {
    state.SkipWithError(err.Text().c_str());
    return;
  }
  for (auto _ : state) {
    zvhost::EngineIds ids = (*host)->NextIds();
    (void)(*host)->AnnounceEngine(ids);  // the floor has no broker
    zvhost::CallResult r = (*host)->Execute({"version"}, {}, ids);
    if (!r.exit_code || *r.exit_code != 0) {
      state.SkipWithError("version failed");
      break;
    }
  }
  (*host)->Shutdown();
  if (!(*host)->WaitExit(std::chrono::seconds(2))) (*host)->Kill();
  host->reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_VersionRoundTrip)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
