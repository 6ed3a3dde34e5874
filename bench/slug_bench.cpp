// Packing a directory and digesting a package, each next to a peer over the
// same generated tree in the same run: the packer against
// `tar -cf - | gzip -1`, the package digest against `sha256sum` over the
// same files. The tree holds about 200 MB: many small files and a few large
// ones, partly compressible. ZV_BENCH_TREE_MB sets another size.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bench/discard_writer.h"
#include "bench/file_tree.h"
#include "lib/slug/slug.h"
#include "lib/sourcebundle/digest.h"

namespace {

const benchtree::Tree& tree() {
  static benchtree::Tree t("zv-slug-bench");
  return t;
}

void runShell(benchmark::State& state, const std::string& cmd) {
  if (std::system(cmd.c_str()) != 0) state.SkipWithError(("failed: " + cmd).c_str());
}

void BM_Pack(benchmark::State& state) {
  const benchtree::Tree& t = tree();
  for (auto _ : state) {
    benchio::DiscardWriter out;
    auto meta = slug::Pack(t.dir.string(), out, false);
    if (!meta.ok()) state.SkipWithError(meta.error().Text().c_str());
    benchmark::DoNotOptimize(out.bytes);
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_Pack)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerTarGzip(benchmark::State& state) {
  const benchtree::Tree& t = tree();
  for (auto _ : state) runShell(state, "tar -cf - -C " + t.dir.string() + " . | gzip -1 > /dev/null");
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_PeerTarGzip)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Digest(benchmark::State& state) {
  const benchtree::Tree& t = tree();
  for (auto _ : state) {
    auto digest = sourcebundle::PackageDigest(t.dir.string());
    if (!digest.ok()) state.SkipWithError(digest.error().Text().c_str());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_Digest)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerSha256sum(benchmark::State& state) {
  const benchtree::Tree& t = tree();
  for (auto _ : state) {
    runShell(state, "cd " + t.dir.string() + " && find . -type f -print0 | sort -z | xargs -0 sha256sum > /dev/null");
  }
  state.SetBytesProcessed(state.iterations() * t.bytes);
}
BENCHMARK(BM_PeerSha256sum)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
