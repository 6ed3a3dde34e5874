// The generated configuration corpus the language benchmarks share: blocks
// of attributes of every common kind until the native form reaches 10 MB (or
// a size of the caller's), and the same blocks, attributes and values
// written as JSON (about 12 MB).
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace vexlbench {

struct Corpus {
  std::string config;
  std::string json;
  std::vector<std::string_view> files;  // config cut at block ends, ~256 KB each
};

// target: the size of the native form in bytes.
inline Corpus makeCorpus(size_t kTarget = 10 << 20) {
  constexpr size_t kFile = 256 << 10;
  Corpus c;
  std::vector<size_t> cuts{0};
  c.config.reserve(kTarget + 1024);
  c.json.reserve(kTarget + kTarget / 4);
  c.json += "{\"component\": [\n";
  for (int i = 0; c.config.size() < kTarget; ++i) {
    std::string n = std::to_string(i);
    c.config += "# component " + n + "\ncomponent \"net_" + n + "\" {\n";
    c.config += "  source  = \"./modules/network/" + n + "\"\n";
    c.config += "  name    = \"net-${var.prefix}-" + n + "\"\n";
    c.config += "  count   = " + n + "\n";
    c.config += "  ratio   = 1.5e3\n";
    c.config += "  enabled = true\n";
    c.config += "  zones   = [\"zone-a\", \"zone-b\", \"zone-c\"]\n";
    c.config += "  inputs = {\n    cidr = \"10.0.0.0/16\"\n    size = 24\n  }\n";
    c.config += "}\n\n";
    if (c.config.size() - cuts.back() >= kFile) cuts.push_back(c.config.size());

    if (i > 0) c.json += ",\n";
    c.json += "  {\"net_" + n + "\": {\n";
    c.json += "    \"source\": \"./modules/network/" + n + "\",\n";
    c.json += "    \"name\": \"net-${var.prefix}-" + n + "\",\n";
    c.json += "    \"count\": " + n + ",\n";
    c.json += "    \"ratio\": 1.5e3,\n";
    c.json += "    \"enabled\": true,\n";
    c.json += "    \"zones\": [\"zone-a\", \"zone-b\", \"zone-c\"],\n";
    c.json += "    \"inputs\": {\n      \"cidr\": \"10.0.0.0/16\",\n      \"size\": 24\n    }\n";
    c.json += "  }}";
  }
  c.json += "\n]}\n";
  if (cuts.back() != c.config.size()) cuts.push_back(c.config.size());
  for (size_t i = 1; i < cuts.size(); ++i) {
    c.files.push_back(std::string_view(c.config).substr(cuts[i - 1], cuts[i] - cuts[i - 1]));
  }
  return c;
}

// Built once per benchmark program.
inline const Corpus& corpus() {
  static const Corpus c = makeCorpus();
  return c;
}

// The JSON form of the corpus in a temporary file of its own, for the peers
// that are processes (jq); removed with the value.
struct CorpusJSONFile {
  std::filesystem::path path;
  explicit CorpusJSONFile(const std::string& prefix) {
    path = std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()) + ".json");
    std::ofstream(path, std::ios::binary) << corpus().json;
  }
  ~CorpusJSONFile() { std::filesystem::remove(path); }
  CorpusJSONFile(const CorpusJSONFile&) = delete;
  CorpusJSONFile& operator=(const CorpusJSONFile&) = delete;
};

}  // namespace vexlbench
