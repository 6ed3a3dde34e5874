// Throughput of the native syntax scanner and of the whole native parse
// (scan, token check and syntax tree) on a generated 10 MB configuration,
// against nlohmann-json on the same content written as JSON: its validating
// parser (accept, no document built) and its full parse into a document.
// Each reports bytes per second of its own input.
//
// The token list of the whole 10 MB input is some 290 MB of fresh memory,
// whose first touch costs more than the scanning itself on some machines; the
// same content cut into files of about 256 KB (configuration files are small)
// shows the scanner without that cost.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlsyntax/scanner.h"

namespace {

struct Corpus {
  std::string config;
  std::string json;
  std::vector<std::string_view> files;  // config cut at block ends, ~256 KB each
};

// Blocks of attributes of every common kind, until the configuration reaches
// 10 MB; the JSON holds the same blocks, attributes and values.
Corpus makeCorpus() {
  constexpr size_t kTarget = 10 << 20, kFile = 256 << 10;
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

const Corpus& corpus() {
  static const Corpus c = makeCorpus();
  return c;
}

void BM_ScanConfig(benchmark::State& state) {
  const std::string& src = corpus().config;
  size_t tokens = 0;
  for (auto _ : state) {
    auto toks = vexlsyntax::scanTokens(src, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
    tokens = toks.size();
    benchmark::DoNotOptimize(toks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["tokens"] = static_cast<double>(tokens);
}
BENCHMARK(BM_ScanConfig)->Unit(benchmark::kMillisecond);

void BM_ScanConfigFiles(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::string_view file : c.files) {
      auto toks = vexlsyntax::scanTokens(file, "bench.vexl", vexl::Pos{1, 1, 0}, vexlsyntax::scanNormal);
      benchmark::DoNotOptimize(toks.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.config.size()));
  state.counters["files"] = static_cast<double>(c.files.size());
}
BENCHMARK(BM_ScanConfigFiles)->Unit(benchmark::kMillisecond);

void BM_ParseConfig(benchmark::State& state) {
  const std::string& src = corpus().config;
  size_t diags = 0;
  for (auto _ : state) {
    auto res = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
    diags = res.Diags.size();
    benchmark::DoNotOptimize(res.File.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["diags"] = static_cast<double>(diags);
}
BENCHMARK(BM_ParseConfig)->Unit(benchmark::kMillisecond);

void BM_ParseConfigFiles(benchmark::State& state) {
  const Corpus& c = corpus();
  for (auto _ : state) {
    for (std::string_view file : c.files) {
      auto res = vexlsyntax::ParseConfig(file, "bench.vexl", vexl::Pos{1, 1, 0});
      benchmark::DoNotOptimize(res.File.get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.config.size()));
}
BENCHMARK(BM_ParseConfigFiles)->Unit(benchmark::kMillisecond);

void BM_JSONAccept(benchmark::State& state) {
  const std::string& src = corpus().json;
  for (auto _ : state) {
    bool ok = nlohmann::json::accept(src);
    if (!ok) state.SkipWithError("generated JSON does not parse");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_JSONAccept)->Unit(benchmark::kMillisecond);

void BM_JSONParse(benchmark::State& state) {
  const std::string& src = corpus().json;
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(src);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_JSONParse)->Unit(benchmark::kMillisecond);

}  // namespace
