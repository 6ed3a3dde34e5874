// The JSON peers of the benchmarks that read JSON: nlohmann-json's parse
// into a document and simdjson's DOM parse, timed over the same bytes.
#pragma once

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <nlohmann/json.hpp>
#include <string>

namespace jsonpeers {

inline void nlohmannParse(benchmark::State& state, const std::string& src) {
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(src);
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

inline void simdjsonParse(benchmark::State& state, const std::string& src) {
  simdjson::padded_string padded(src);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson refused the JSON");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

}  // namespace jsonpeers
