// Throughput of the JSON:API list decode (UnmarshalManyPayload: the JSON
// read, the document records, the included index and every record with its
// two relations resolved through "included") on a generated answer of 10^4
// stacks (about 10 MB), against two JSON libraries on the same bytes in the
// same run: nlohmann-json's parse into a document and simdjson's DOM parse;
// the program's own JSON reader alone is shown beside them.
// The same decode at 10^3 stacks shows that the cost grows linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/json_peers.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/records_test_util.h"

namespace {

// n stacks, each naming a project and its latest configuration, both in
// "included".
std::string answer(int n) {
  std::string out = R"({"data":[)";
  std::string included;
  for (int i = 0; i < n; ++i) {
    std::string id = std::to_string(i);
    if (i > 0) out += ',';
    out += R"({"type":"stacks","id":"st-)" + id + R"(","attributes":{"name":"stack-)" + id +
           R"(","status":"deployed","description":"A generated stack used to measure the list decode, with a )"
           R"(description long enough to look like one a user wrote for a real deployment of the service.",)"
           R"("speculative-enabled":true,"count":)" + id +
           R"(,"created-at":"2024-05-01T12:30:45.25Z","updated-at":"2024-05-01T12:30:45+02:00","seen-at":1714566645,)"
           R"("labels":["team:platform","env:production","region:eu-west"],)"
           R"("repos":[{"identifier":"org/repo-)" + id + R"(","branch":"main"}]},)"
           R"("relationships":{"project":{"data":{"type":"projects","id":"prj-)" + id +
           R"("}},"latest-stack-configuration":{"data":{"type":"stack-configurations","id":"sc-)" + id +
           R"("}}},"links":{"self":"/api/v2/stacks/st-)" + id + R"("}})";
    included += R"(,{"type":"projects","id":"prj-)" + id + R"(","attributes":{"name":"project-)" + id + R"("}})";
    included += R"(,{"type":"stack-configurations","id":"sc-)" + id +
                R"(","attributes":{"sequence-number":)" + id +
                R"(,"status":"completed"},"relationships":{"stack":{"data":{"type":"stacks","id":"st-)" + id + R"("}}}})";
  }
  out += R"(],"included":[)" + included.substr(1) + R"(],"meta":{"pagination":{"current-page":1}}})";
  return out;
}

const std::string& doc(int n) {
  static const std::string big = answer(10000);
  static const std::string small = answer(1000);
  return n == 10000 ? big : small;
}

void BM_UnmarshalManyPayload(benchmark::State& state) {
  const std::string& src = doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto list = jsonapi::UnmarshalManyPayload<jsonapi::testutil::Stack>(src);
    if (!list.ok() || list->size() != static_cast<size_t>(state.range(0)) ||
        (*list)[0]->LatestStackConfiguration->SequenceNumber != 0)
      state.SkipWithError("the generated answer does not decode");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  state.counters["resources"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_UnmarshalManyPayload)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The program's own JSON reader alone: the part of the decode spent before
// the document records.
void BM_JSONParse(benchmark::State& state) {
  const std::string& src = doc(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto v = json::ParseFirst(src);
    if (!v.ok()) state.SkipWithError("the generated answer is not JSON");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}
BENCHMARK(BM_JSONParse)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) { jsonpeers::nlohmannParse(state, doc(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_NlohmannParse)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_SimdjsonParse(benchmark::State& state) { jsonpeers::simdjsonParse(state, doc(static_cast<int>(state.range(0)))); }
BENCHMARK(BM_SimdjsonParse)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
