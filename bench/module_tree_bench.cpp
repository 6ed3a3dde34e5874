// Loading a module identity tree in which every level calls the module of
// the next level twice (as "a" and "b"), for depths 2 to 16: 2^depth module
// instances over depth + 1 directories. Each directory is read once and its
// tree shared by both calls, so the time should grow linearly with the
// depth (depth 16 near twice depth 8), not double per level.
//
// BM_LoadSharedModuleTree times loadModuleIdentityTree alone; the index over
// the tree (one entry per module instance) is not part of the load.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/migrate/translatestate/mapping_identity.h"

namespace {

namespace fs = std::filesystem;

// A temporary tree of levels l0 .. l<depth>, removed when the value goes.
struct levelTree {
  fs::path dir;
  explicit levelTree(int depth) {
    std::string tmpl = (fs::temp_directory_path() / "zvbench-modules-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    dir = tmpl;
    for (int l = 0; l <= depth; ++l) {
      fs::create_directories(dir / ("l" + std::to_string(l)));
      std::ofstream f(dir / ("l" + std::to_string(l)) / "main.zv");
      f << "resource \"aws_instance\" \"r" << l << "\" {}\n";
      if (l < depth) {
        for (const char* call : {"a", "b"}) {
          f << "module \"" << call << "\" {\n  source = \"../l" << (l + 1) << "\"\n}\n";
        }
      }
    }
  }
  ~levelTree() { fs::remove_all(dir); }
  levelTree(const levelTree&) = delete;
  levelTree& operator=(const levelTree&) = delete;
};

void BM_LoadSharedModuleTree(benchmark::State& state) {
  const int depth = static_cast<int>(state.range(0));
  levelTree tree(depth);
  const std::string root = (tree.dir / "l0").string();
  for (auto _ : state) {
    auto loaded = translatestate::loadModuleIdentityTree(root);
    if (loaded.Tree == nullptr) {
      state.SkipWithError("the tree did not load");
      return;
    }
    benchmark::DoNotOptimize(loaded.Tree);
  }
  state.counters["directories"] = depth + 1;
  state.counters["instances"] = static_cast<double>((int64_t{1} << (depth + 1)) - 1);
}
BENCHMARK(BM_LoadSharedModuleTree)->DenseRange(2, 16, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
