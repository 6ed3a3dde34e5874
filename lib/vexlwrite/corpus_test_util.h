// The source files the writer tests run over: the package's own corpus,
// the golden layout inputs, the parser fuzz seeds and the generated
// benchmark corpus.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/vexl_corpus.h"

namespace vexlwrite::testutil {

inline std::filesystem::path sourceDir() {
  if (const char* root = std::getenv("ZV_SOURCE_DIR")) return root;
  // Run by hand: from the source root or from the package's folder.
  return std::filesystem::is_directory("lib/vexlwrite") ? "." : "../..";
}

inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream buf;
  buf << in.rdbuf();
  return buf.str();
}

struct CorpusFile {
  std::string name;
  std::string src;
};

// The files of dir whose name ends with one of the suffixes, by name.
inline std::vector<CorpusFile> filesIn(const std::filesystem::path& dir, const std::vector<std::string>& suffixes) {
  std::vector<CorpusFile> out;
  if (!std::filesystem::is_directory(dir)) return out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    for (const auto& s : suffixes) {
      if (name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
        out.push_back({e.path().string(), readFile(e.path())});
        break;
      }
    }
  }
  std::sort(out.begin(), out.end(), [](const CorpusFile& a, const CorpusFile& b) { return a.name < b.name; });
  return out;
}

// Every hand-written corpus file, valid or not.
inline std::vector<CorpusFile> handCorpus() {
  auto root = sourceDir();
  std::vector<CorpusFile> all;
  for (auto dir : {root / "lib/vexlwrite/testdata/corpus", root / "lib/vexlwrite/testdata/format",
                   root / "fuzz/seeds/vexlsyntax", root / "fuzz/seeds/vexlparse"}) {
    auto files = filesIn(dir, {".vexl", ".in", ".txt"});
    all.insert(all.end(), files.begin(), files.end());
  }
  return all;
}

// The generated benchmark corpus, cut into its files.
inline std::vector<CorpusFile> generatedCorpus() {
  std::vector<CorpusFile> out;
  const auto& c = vexlbench::corpus();
  for (size_t i = 0; i < c.files.size(); ++i) out.push_back({"generated/" + std::to_string(i), std::string(c.files[i])});
  return out;
}

}  // namespace vexlwrite::testutil
