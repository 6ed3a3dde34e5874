// The dependency lock file's round of every init and providers-lock run:
// LoadLockFile, AddHash of 20 new checksums per entry, Save (temporary file,
// backup, rename), for 1,000 and 8,000 providers with 20 checksums each,
// beside the floor of reading and writing the same bytes in the same run.
// The round should grow linearly (8,000 near 8 times 1,000) and stay a
// small multiple of the floor.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "internal/providers/lockfile.h"
#include "platform/io/io.h"
#include "platform/text/format.h"

namespace {

namespace fs = std::filesystem;

// A checksum of the same shape as the engine's.
std::string checksum(std::string_view prefix, int provider, int i) {
  return text::Sprintf("%s:%08d%04dabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP=", prefix, provider, i);
}

class lockFixture {
 public:
  explicit lockFixture(int n) {
    dir_ = fs::temp_directory_path() / ("zvlockbench-" + std::to_string(n) + "-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
    providers::LockFile locks;
    for (int p = 0; p < n; ++p) {
      auto entry = std::make_shared<providers::ProviderHashes>();
      entry->Version = semver::ParseExact(text::Sprintf("1.%d.3", p % 7)).value();
      std::vector<std::string> hashes;
      for (int i = 0; i < 20; ++i) hashes.push_back(checksum(i % 2 ? "h1" : "zh", p, i));
      entry->AddHash(hashes);
      locks[zvaddr::ParseProviderSource(text::Sprintf("example.com/ns%d/p%d", p % 13, p)).value()] = entry;
    }
    original = locks.Bytes();
    path = (dir_ / ".zorvath.lock.vexl").string();
  }
  ~lockFixture() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Puts the starting file back.
  void reset() const { (void)io::WriteFile(path, original, 0777); }
  std::string dir() const { return dir_.string(); }

  std::string original, path;

 private:
  fs::path dir_;
};

// One round: read, 20 new checksums per entry, write. False when a step failed.
bool lockFileRound(const lockFixture& fx) {
  configs::Files files;
  auto [locks, diags] = providers::LoadLockFile(fx.dir(), ".zorvath.lock.vexl", files);
  if (!locks) return false;
  int p = 0;
  for (auto& [addr, entry] : *locks) {
    std::vector<std::string> more;
    for (int i = 20; i < 40; ++i) more.push_back(checksum(i % 2 ? "h1" : "zh", p, i));
    entry->AddHash(more);
    ++p;
  }
  return locks->Save(fx.dir(), ".zorvath.lock.vexl").empty();
}

void BM_LockFileRound(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  lockFixture fx(n);
  for (auto _ : state) {
    state.PauseTiming();
    fx.reset();
    state.ResumeTiming();
    if (!lockFileRound(fx)) {
      state.SkipWithError("the round failed");
      return;
    }
  }
  state.counters["providers"] = n;
  state.counters["bytes_in"] = static_cast<double>(fx.original.size());
  state.counters["bytes_out"] = static_cast<double>(fs::file_size(fx.path));
}

// The floor: reading the starting file and writing the bytes the round
// writes.
void BM_ReadWriteFloor(benchmark::State& state) {
  lockFixture fx(static_cast<int>(state.range(0)));
  fx.reset();
  if (!lockFileRound(fx)) {
    state.SkipWithError("the round failed");
    return;
  }
  const std::string out = io::ReadFile(fx.path).value();
  fx.reset();
  const std::string target = fx.dir() + "/floor";
  for (auto _ : state) {
    auto in = io::ReadFile(fx.path);
    benchmark::DoNotOptimize(in);
    if (!io::WriteFile(target, out, 0777).ok()) {
      state.SkipWithError("write failed");
      return;
    }
  }
}

// The two halves of the round, to show where its time goes.
void BM_LockFileLoad(benchmark::State& state) {
  lockFixture fx(static_cast<int>(state.range(0)));
  fx.reset();
  for (auto _ : state) {
    configs::Files files;
    auto res = providers::LoadLockFile(fx.dir(), ".zorvath.lock.vexl", files);
    benchmark::DoNotOptimize(res);
  }
}

void BM_LockFileBytes(benchmark::State& state) {
  lockFixture fx(static_cast<int>(state.range(0)));
  fx.reset();
  configs::Files files;
  auto res = providers::LoadLockFile(fx.dir(), ".zorvath.lock.vexl", files);
  for (auto _ : state) benchmark::DoNotOptimize(res.Locks->Bytes());
}

BENCHMARK(BM_LockFileRound)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWriteFloor)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockFileLoad)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LockFileBytes)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
