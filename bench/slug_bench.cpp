// Packing a directory and digesting a package, each next to a peer over the
// same generated tree in the same run: the packer against
// `tar -cf - | gzip -1`, the package digest against `sha256sum` over the
// same files. The tree holds about 200 MB: many small files and a few large
// ones, partly compressible. ZV_BENCH_TREE_MB sets another size.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "lib/slug/slug.h"
#include "lib/sourcebundle/digest.h"
#include "platform/io/io.h"

namespace {

namespace fs = std::filesystem;

class DiscardWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    bytes += data.size();
    return {data.size(), nullptr};
  }
  size_t bytes = 0;
};

// Text-like bytes: words from a small vocabulary with random runs mixed in.
std::string content(std::mt19937_64& rng, size_t size) {
  static const char* const words[] = {"resource ", "variable ", "module ", "output ", "= ", "{\n", "}\n",
                                      "\"name\" ", "count ", "true\n", "source ", "version "};
  std::string out;
  out.reserve(size);
  while (out.size() < size) {
    if (rng() % 4 == 0) {
      for (int i = 0; i < 16; ++i) out += static_cast<char>(rng() & 0xff);
    } else {
      out += words[rng() % std::size(words)];
    }
  }
  out.resize(size);
  return out;
}

struct Tree {
  fs::path dir;
  int64_t bytes = 0;

  Tree() {
    int64_t total = 200;
    if (const char* mb = std::getenv("ZV_BENCH_TREE_MB")) total = std::max(1L, std::atol(mb));
    total <<= 20;
    dir = fs::temp_directory_path() / ("zv-slug-bench-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::mt19937_64 rng(42);
    // A tenth in small files of 1-16 KiB, the rest in files of 16 MiB.
    int n = 0;
    while (bytes < total / 10) {
      size_t size = 1024 + rng() % (15 * 1024);
      fs::path p = dir / ("d" + std::to_string(n % 20)) / ("s" + std::to_string(n % 7)) / ("f" + std::to_string(n));
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << content(rng, size);
      bytes += static_cast<int64_t>(size);
      ++n;
    }
    fs::create_directories(dir / "large");
    for (int i = 0; bytes < total; ++i) {
      size_t size = static_cast<size_t>(std::min<int64_t>(16 << 20, total - bytes));
      std::ofstream(dir / "large" / ("big" + std::to_string(i)), std::ios::binary) << content(rng, size);
      bytes += static_cast<int64_t>(size);
    }
  }
  ~Tree() { fs::remove_all(dir); }
};

const Tree& tree() {
  static Tree t;
  return t;
}

void runShell(benchmark::State& state, const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

void BM_Pack(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state) {
    DiscardWriter out;
    auto meta = slug::Pack(t.dir.string(), out, false);
    if (!meta.ok()) state.SkipWithError(meta.error().Text().c_str());
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerTarGzip(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state) runShell(state, "tar -cf - -C " + t.dir.string() + " . | gzip -1 > /dev/null");
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_PeerTarGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Digest(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state) {
    auto digest = sourcebundle::PackageDigest(t.dir.string());
    if (!digest.ok()) state.SkipWithError(digest.error().Text().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_Digest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerSha256sum(benchmark::State& state) {
  const Tree& t = tree();
  for (auto _ : state) {
    runShell(state, "cd " + t.dir.string() + " && find . -type f -print0 | sort -z | xargs -0 sha256sum > /dev/null");
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_PeerSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
