// The generated directory the packing and upload benchmarks share: about
// 200 MB (ZV_BENCH_TREE_MB sets another size), a tenth in some 23000 small
// files of 1-16 KiB spread over nested folders, the rest in files of
// 16 MiB, text-like content with random runs so that it packs only partly.
// The tree is removed when the value goes.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

namespace benchtree {

// Text-like bytes: words from a small vocabulary with random runs mixed in.
inline std::string content(std::mt19937_64& rng, size_t size) {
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
  std::filesystem::path dir;
  int64_t bytes = 0;

  // name: the folder's name under the temporary directory (the process id
  // is appended).
  explicit Tree(const std::string& name) {
    namespace fs = std::filesystem;
    int64_t total = 200;
    if (const char* mb = std::getenv("ZV_BENCH_TREE_MB")) total = std::max(1L, std::atol(mb));
    total <<= 20;
    dir = fs::temp_directory_path() / (name + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    std::mt19937_64 rng(42);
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
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() { std::filesystem::remove_all(dir); }
};

}  // namespace benchtree
