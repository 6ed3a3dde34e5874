// Throughput of the JSON syntax parse (scan, parse and value tree with
// ranges, decoded strings and arbitrary-precision numbers, into a File) on
// the JSON form of the generated configuration corpus, against two JSON
// libraries on the same bytes in the same run: nlohmann-json's parse into a
// document and simdjson's DOM parse. A second set cuts the same content into
// documents of about 256 KB, the size of a large configuration file.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/json_peers.h"
#include "bench/vexl_corpus.h"
#include "lib/vexljson/parse.h"

namespace {

// The JSON form cut into documents of about 256 KB, each an object holding
// a list of whole components.
const std::vector<std::string>& jsonFiles() {
  static const std::vector<std::string> files = [] {
    constexpr size_t kFile = 256 << 10;
    const std::string& json = vexlbench::corpus().json;
    std::vector<std::string> out;
    const std::string head = "{\"component\": [\n", sep = ",\n  {\"net_";
    size_t pos = head.size();  // at the first component
    const size_t end = json.rfind("\n]}");
    while (pos < end) {
      size_t cut = pos + kFile < end ? json.find(sep, pos + kFile) : std::string::npos;
      if (cut == std::string::npos) cut = end;
      out.push_back(head + json.substr(pos, cut - pos) + "\n]}\n");
      pos = cut == end ? end : cut + 2;  // past the ",\n"
    }
    return out;
  }();
  return files;
}

size_t totalSize(const std::vector<std::string>& docs) {
  size_t n = 0;
  for (const auto& d : docs) n += d.size();
  return n;
}

void BM_VexlJSONParse(benchmark::State& state) {
  const std::string& src = vexlbench::corpus().json;
  for (auto _ : state) {
    vexljson::ParseResult r = vexljson::Parse(src, "bench.json");
    if (!r.Diags.empty()) state.SkipWithError("the generated JSON does not parse cleanly");
    benchmark::DoNotOptimize(r.File.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_VexlJSONParse)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) { jsonpeers::nlohmannParse(state, vexlbench::corpus().json); }
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParse(benchmark::State& state) { jsonpeers::simdjsonParse(state, vexlbench::corpus().json); }
BENCHMARK(BM_SimdjsonParse)->Unit(benchmark::kMillisecond);

void BM_VexlJSONParseFiles(benchmark::State& state) {
  const auto& files = jsonFiles();
  for (auto _ : state) {
    for (const std::string& f : files) {
      vexljson::ParseResult r = vexljson::Parse(f, "bench.json");
      if (!r.Diags.empty()) state.SkipWithError("a generated JSON file does not parse cleanly");
      benchmark::DoNotOptimize(r.File.get());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalSize(files)));
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_VexlJSONParseFiles)->Unit(benchmark::kMillisecond);

void BM_NlohmannParseFiles(benchmark::State& state) {
  const auto& files = jsonFiles();
  for (auto _ : state) {
    for (const std::string& f : files) {
      auto doc = nlohmann::json::parse(f);
      benchmark::DoNotOptimize(doc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalSize(files)));
}
BENCHMARK(BM_NlohmannParseFiles)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParseFiles(benchmark::State& state) {
  const auto& files = jsonFiles();
  std::vector<simdjson::padded_string> padded(files.begin(), files.end());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const auto& p : padded) {
      simdjson::dom::element doc;
      if (parser.parse(p).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson refused a JSON file");
      benchmark::DoNotOptimize(doc);
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * totalSize(files)));
}
BENCHMARK(BM_SimdjsonParseFiles)->Unit(benchmark::kMillisecond);

}  // namespace
