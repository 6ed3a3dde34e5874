// Throughput of the version-1 syntax's parsers on generated content that is
// valid in both syntaxes (resource blocks with strings, numbers, lists,
// nested blocks and comments; the same content as JSON), each against the
// current syntax's parser on the same bytes in the same iteration:
//   BM_V1Native/MB: vexl1::parser::Parse against vexlsyntax::ParseConfig;
//   BM_V1JSON/MB:   vexl1::json::parser::Parse against vexljson::Parse.
// The reported time is the version-1 parse; the counters give the peer's
// time and the ratio of the two (v1 over peer). BM_V1Scaling times the
// native and the JSON parse at 1 MB and at 10 MB and reports the 10 MB time
// over ten times the 1 MB time: about 1 for linear scaling.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "lib/vexl1/json/parser/parser.h"
#include "lib/vexl1/vexl/parser/parser.h"
#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/parse.h"

namespace {

struct corpus {
  std::string native;
  std::string json;
};

// Resource blocks until the native form reaches size bytes, and the same
// blocks as one JSON object.
corpus makeCorpus(size_t size) {
  corpus c;
  c.native.reserve(size + 1024);
  c.json.reserve(size + size / 2);
  c.json += "{\"resource\": {\"server\": {\n";
  for (int i = 0; c.native.size() < size; ++i) {
    std::string n = std::to_string(i);
    c.native += "# server " + n + "\nresource \"server\" \"web_" + n + "\" {\n";
    c.native += "  name     = \"web-" + n + ".example.com\"\n";
    c.native += "  count    = " + n + "\n";
    c.native += "  ratio    = 1.5e3\n";
    c.native += "  enabled  = true\n";
    c.native += "  zones    = [\"zone-a\", \"zone-b\", \"zone-c\"]\n";
    c.native += "  network {\n    cidr = \"10.0.0.0/16\" # the block\n    size = 24\n  }\n";
    c.native += "}\n\n";

    if (i > 0) c.json += ",\n";
    c.json += "  \"web_" + n + "\": {\n";
    c.json += "    \"name\": \"web-" + n + ".example.com\",\n";
    c.json += "    \"count\": " + n + ",\n";
    c.json += "    \"ratio\": 1.5e3,\n";
    c.json += "    \"enabled\": true,\n";
    c.json += "    \"zones\": [\"zone-a\", \"zone-b\", \"zone-c\"],\n";
    c.json += "    \"network\": {\"cidr\": \"10.0.0.0/16\", \"size\": 24}\n";
    c.json += "  }";
  }
  c.json += "\n}}}\n";
  return c;
}

const corpus& corpusOf(int64_t megabytes) {
  static std::map<int64_t, corpus> built;
  auto it = built.find(megabytes);
  if (it == built.end()) it = built.emplace(megabytes, makeCorpus(static_cast<size_t>(megabytes) << 20)).first;
  return it->second;
}

using clock = std::chrono::steady_clock;

template <class F>
double seconds(F&& f) {
  auto t0 = clock::now();
  f();
  return std::chrono::duration<double>(clock::now() - t0).count();
}

bool parseNative(const std::string& src) {
  auto f = vexl1::parser::Parse(src);
  benchmark::DoNotOptimize(f);
  return f.ok();
}

bool parseJSON(const std::string& src) {
  auto f = vexl1::json::parser::Parse(src);
  benchmark::DoNotOptimize(f);
  return f.ok();
}

bool peerNative(const std::string& src) {
  auto r = vexlsyntax::ParseConfig(src, "bench.vexl", vexl::Pos{1, 1, 0});
  benchmark::DoNotOptimize(r.File.get());
  return !r.Diags.HasErrors();
}

bool peerJSON(const std::string& src) {
  auto r = vexljson::Parse(src, "bench.json");
  benchmark::DoNotOptimize(r.File.get());
  return !r.Diags.HasErrors();
}

// Times v1 (the reported time) and peer on src in each iteration.
void compare(benchmark::State& state, const std::string& src, bool (*v1)(const std::string&),
             bool (*peer)(const std::string&)) {
  double v1Total = 0, peerTotal = 0;
  for (auto _ : state) {
    bool ok = true;
    double t = seconds([&] { ok = v1(src); });
    state.SetIterationTime(t);
    v1Total += t;
    peerTotal += seconds([&] { ok = peer(src) && ok; });
    if (!ok) state.SkipWithError("the generated content does not parse cleanly");
  }
  state.counters["peer_ms"] = peerTotal / static_cast<double>(state.iterations()) * 1000;
  state.counters["v1_over_peer"] = v1Total / peerTotal;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void BM_V1Native(benchmark::State& state) {
  compare(state, corpusOf(state.range(0)).native, parseNative, peerNative);
}
BENCHMARK(BM_V1Native)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_V1JSON(benchmark::State& state) { compare(state, corpusOf(state.range(0)).json, parseJSON, peerJSON); }
BENCHMARK(BM_V1JSON)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_V1Scaling(benchmark::State& state) {
  const corpus& small = corpusOf(1);
  const corpus& large = corpusOf(10);
  double native1 = 0, native10 = 0, json1 = 0, json10 = 0;
  for (auto _ : state) {
    native1 += seconds([&] { parseNative(small.native); });
    native10 += seconds([&] { parseNative(large.native); });
    json1 += seconds([&] { parseJSON(small.json); });
    json10 += seconds([&] { parseJSON(large.json); });
  }
  state.counters["native_10MB_over_10x1MB"] = native10 / (10 * native1);
  state.counters["json_10MB_over_10x1MB"] = json10 / (10 * json1);
}
BENCHMARK(BM_V1Scaling)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
