// Writing a translated stack: WriteStack's copy of a generated module tree
// (10,000 small files, 200 configuration files with provider blocks, and
// one large file) next to `cp -a` of the same tree in the same run, and
// the copy's peak memory with and without the large file, which must not
// grow with it. ZV_BENCH_LARGE_MB sets the large file's size (256).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/migrate/translateconfig/stack.h"

namespace {

namespace fs = std::filesystem;

const char kConfig[] = R"(zorvath {
  required_providers {
    aws = { source = "acme/aws" }
  }
}

provider "aws" {
  region = var.region
}

resource "aws_thing" "a" {
  name = "a"
}
)";

struct Tree {
  fs::path dir;
  explicit Tree(int64_t largeMB) {
    dir = fs::temp_directory_path() / ("zv-translate-bench-" + std::to_string(::getpid()) + "-" + std::to_string(largeMB));
    fs::remove_all(dir);
    std::string small(1024, 'x');
    for (int i = 0; i < 10000; ++i) {
      fs::path p = dir / "src" / ("d" + std::to_string(i % 50)) / ("f" + std::to_string(i) + ".txt");
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << small;
    }
    for (int i = 0; i < 200; ++i) {
      fs::path p = dir / "src" / ("m" + std::to_string(i % 20)) / ("c" + std::to_string(i) + ".zv");
      fs::create_directories(p.parent_path());
      std::ofstream(p, std::ios::binary) << kConfig;
    }
    // Written in pieces, so the benchmark's own memory stays small.
    std::ofstream big(dir / "src" / "large.bin", std::ios::binary);
    std::string chunk(1 << 20, 'L');
    for (int64_t i = 0; i < largeMB; ++i) big << chunk;
  }
  ~Tree() { fs::remove_all(dir); }
  std::string src() const { return (dir / "src").string(); }
  std::string out() const { return (dir / "out").string(); }
};

int64_t largeMB() {
  if (const char* mb = std::getenv("ZV_BENCH_LARGE_MB")) return std::max(0L, std::atol(mb));
  return 256;
}

Tree& tree(bool withLarge) {
  static Tree large(largeMB());
  static Tree none(0);
  return withLarge ? large : none;
}

// The peak resident memory of a child running work, in bytes.
template <class F>
double childPeakBytes(F work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return static_cast<double>(ru.ru_maxrss) * 1024.0;
}

bool writeStack(const Tree& t) {
  fs::remove_all(t.out());
  auto paths = translateconfig::WriteStack(t.out(), "app", t.src(), "c\n", "d\n",
                                           translateconfig::AliasMap{{"aws", {"east"}}}, "1.13.0");
  return paths.ok();
}

void BM_WriteStack(benchmark::State& st) {
  const Tree& t = tree(st.range(0) != 0);
  for (auto _ : st) {
    if (!writeStack(t)) st.SkipWithError("WriteStack failed");
  }
  st.counters["peak_MB"] = childPeakBytes([&] { (void)writeStack(t); }) / (1 << 20);
}

void BM_CpA(benchmark::State& st) {
  const Tree& t = tree(st.range(0) != 0);
  std::string cmd = "cp -a '" + t.src() + "' '" + t.out() + "/app'";
  for (auto _ : st) {
    fs::remove_all(t.out());
    fs::create_directories(t.out());
    if (std::system(cmd.c_str()) != 0) st.SkipWithError("cp -a failed");
  }
}

BENCHMARK(BM_WriteStack)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CpA)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
