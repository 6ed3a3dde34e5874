// State translation over generated version-4 workspace states of 12,500,
// 25,000, 50,000 and 100,000 resource instances (1x to 8x), each instance
// with about 1 KiB of attributes, spread over 20 components whose modules go
// three deep, with string instance keys on resources and integer keys on the
// innermost module calls. Against the in-process engine model:
// - BM_DecodeAndMap: the streaming decode of the state's resource instances
//   and the map of their addresses to stack addresses;
// - BM_Translate: the whole Translate of one state file (read, decode and
//   map, the state opened on the engine, the migration, the snapshot and the
//   artifact written);
// beside the raw parse of the same bytes into a document by simdjson
// (BM_SimdjsonParse) and by nlohmann::json::parse (BM_NlohmannParse) in the
// same run. Each should grow linearly: 8x near 8 times 1x.
//
// "peak_per_file" is the heap this process held at its fullest during the
// benchmark over the state file's size (counted by its own operator new and
// delete). For BM_Translate it includes the engine model's side of the
// in-process connection: the request it receives and parses, and the fake's
// record of every call.
#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "internal/migrate/translatestate/deployment_translator.h"
#include "internal/migrate/translatestate/mapping_components.h"
#include "internal/migrate/translatestate/mapping_core.h"
#include "internal/migrate/translatestate/mapping_identity.h"
#include "internal/migrate/translatestate/mapping_state.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/fakeengine/model.h"

namespace {

namespace fs = std::filesystem;

constexpr int kComponents = 20;
constexpr int kResourcesPerModule = 5;  // in each of the three module levels
constexpr int kDeepInstances = 2;       // count of the innermost module call

void write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

std::string resources(const std::string& type) {
  std::string out;
  for (int r = 0; r < kResourcesPerModule; ++r) out += "resource \"" + type + "\" \"r" + std::to_string(r) + "\" {}\n";
  return out;
}

// The three module levels of component i below dir: c<i>, its "inner"
// module and that module's "deep" module, each with resources of a type
// of its own, so that every component's shape is unique.
void componentModules(const fs::path& dir, int i) {
  const std::string c = "t" + std::to_string(i);
  write(dir / "main.zv", resources(c + "_top") + "module \"inner\" {\n  source = \"./inner\"\n}\n");
  write(dir / "inner" / "main.zv",
        resources(c + "_mid") + "module \"deep\" {\n  source = \"./deep\"\n  count = " +
            std::to_string(kDeepInstances) + "\n}\n");
  write(dir / "inner" / "deep" / "main.zv", resources(c + "_deep"));
}

// About 1 KiB of attributes for instance j.
std::string attributes(int j) {
  const std::string id = std::to_string(j);
  std::string out = "{\"id\":\"res-" + id + "\",\"arn\":\"arn:bench:service:region:000000000000:thing/res-" + id +
                    "\",\"tags\":{\"Name\":\"res-" + id + "\",\"Env\":\"bench\",\"Team\":\"state\"}," +
                    "\"ports\":[80,443,8080],\"enabled\":true,\"weight\":" + std::to_string(j % 97) +
                    ".5,\"nested\":{\"a\":[1,2,3],\"b\":{\"c\":null,\"d\":false}}";
  for (int f = 0; out.size() < 1000; ++f) {
    out += ",\"field_" + std::to_string(f) + "\":\"value " + std::to_string(f) + " of resource " + id +
           " with some padding text\"";
  }
  return out + "}";
}

// A generated source configuration, its translated stack and one state of
// n resource instances, in a directory of their own.
class stateFixture {
 public:
  explicit stateFixture(int n) {
    dir_ = fs::temp_directory_path() / ("zvtranslatebench-" + std::to_string(n) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    std::string mainFile, components;
    for (int i = 0; i < kComponents; ++i) {
      const std::string c = "c" + std::to_string(i);
      mainFile += "module \"" + c + "\" {\n  source = \"./" + c + "\"\n}\n";
      components += "component \"" + c + "\" {\n  source = \"./" + c + "\"\n}\n";
      componentModules(dir_ / "src" / c, i);
      componentModules(dir_ / "stack" / c, i);
    }
    write(dir_ / "src" / "main.zv", mainFile);
    write(dir_ / "src" / ".zorvath.lock.vexl", "# locks\n");
    fs::create_directories(dir_ / "src" / ".zorvath" / "providers");
    write(dir_ / "stack" / ".zorvath" / "modules" / "zorvath-sources.json", "{\"zorvath_source_bundle\": 1}\n");
    write(dir_ / "stack" / "main.zvcomponent.vexl", components);
    write(dir_ / "stack" / "main.zvdeploy.vexl", "deployment \"default\" {}\n");
    fs::create_directories(dir_ / "tmp");

    // Every resource block gets an equal share of the n instances.
    struct block {
      std::string module, type, name;
      bool deep;
    };
    std::vector<block> blocks;
    for (int i = 0; i < kComponents; ++i) {
      const std::string c = "module.c" + std::to_string(i), t = "t" + std::to_string(i);
      for (int r = 0; r < kResourcesPerModule; ++r) {
        const std::string name = "r" + std::to_string(r);
        blocks.push_back({c, t + "_top", name, false});
        blocks.push_back({c + ".module.inner", t + "_mid", name, false});
        for (int d = 0; d < kDeepInstances; ++d)
          blocks.push_back({c + ".module.inner.module.deep[" + std::to_string(d) + "]", t + "_deep", name, true});
      }
    }
    state_ = "{\"version\":4,\"zorvath_version\":\"1.13.2\",\"serial\":1,\"lineage\":\"bench\",\"outputs\":{},"
             "\"resources\":[";
    int j = 0;
    const size_t share = n / blocks.size(), extra = n % blocks.size();
    for (size_t b = 0; b < blocks.size(); ++b) {
      const block& bl = blocks[b];
      if (b > 0) state_ += ",";
      state_ += "{\"module\":\"" + bl.module + "\",\"mode\":\"managed\",\"type\":\"" +
                bl.type + "\",\"name\":\"" + bl.name +
                "\",\"provider\":\"provider[\\\"example.com/acme/bench\\\"]\",\"instances\":[";
      const size_t count = share + (b < extra ? 1 : 0);
      for (size_t k = 0; k < count; ++k, ++j) {
        if (k > 0) state_ += ",";
        state_ += "{";
        // Resources of the innermost modules are counted, the others keyed.
        state_ += bl.deep ? "\"index_key\":" + std::to_string(k) : "\"index_key\":\"k" + std::to_string(k) + "\"";
        state_ += ",\"schema_version\":0,\"attributes\":" + attributes(j) + "}";
      }
      state_ += "]}";
    }
    state_ += "]}\n";
    write(statePath(), state_);
  }
  ~stateFixture() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string path(const std::string& rel) const { return (dir_ / rel).string(); }
  std::string statePath() const { return path("prod.zvstate"); }
  const std::string& state() const { return state_; }

 private:
  fs::path dir_;
  std::string state_;
};

void report(benchmark::State& state, const stateFixture& fx) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.state().size()));
  state.counters["file_mb"] = static_cast<double>(fx.state().size()) / double(1 << 20);
  state.counters["peak_per_file"] = heappeak::Since() / static_cast<double>(fx.state().size());
}

void BM_DecodeAndMap(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  stateFixture fx(n);
  auto source = translatestate::loadModuleIdentityTree(fx.path("src"));
  if (source.Diags.HasErrors() || source.Tree == nullptr) {
    state.SkipWithError("the source configuration does not load");
    return;
  }
  translatestate::sourceModuleIndex index = translatestate::newSourceModuleIndex(source.Tree);
  auto [targets, diags] = translatestate::loadStackComponentTargets(fx.path("stack"), index);
  if (diags.HasErrors()) {
    const std::string why = diags[0]->Summary() + ": " + diags[0]->Detail();
    state.SkipWithError(why.c_str());
    return;
  }
  heappeak::Reset();
  for (auto _ : state) {
    auto [instances, decodeDiags] = translatestate::decodeStateResourceInstances(fx.statePath(), fx.state());
    auto [mapping, mapDiags] = translatestate::deriveAddressMappingFromInputs(targets, instances);
    if (decodeDiags.HasErrors() || !mapping.has_value() ||
        mapping->ResourceAddressMap.size() != static_cast<size_t>(n)) {
      state.SkipWithError("the state did not map whole");
      return;
    }
    benchmark::DoNotOptimize(mapping);
  }
  report(state, fx);
}

void BM_Translate(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  stateFixture fx(n);
  ::setenv("TMPDIR", fx.path("tmp").c_str(), 1);  // the temporary bundle goes with the fixture
  heappeak::Reset();
  int round = 0;
  for (auto _ : state) {
    // A fresh engine and translator each round: the fake keeps every call
    // it received, and the translator is built once per command.
    state.PauseTiming();
    auto engine = fakeengine::Engine::Start().value();
    fakeengine::Model::Install(*engine);
    auto [t, diags] =
        translatestate::NewDeploymentTranslator(context::Context::Background(), engine->NewClient(), fx.path("src"),
                                                fx.path("stack"));
    if (t == nullptr) {
      const std::string why = diags[0]->Summary() + ": " + diags[0]->Detail();
      state.SkipWithError(why.c_str());
      return;
    }
    const std::string out = fx.path("out/" + std::to_string(round++) + ".zvstackstate");
    state.ResumeTiming();

    auto [result, more] = t->Translate(context::Context::Background(), fx.statePath(), out);
    if (!result.has_value() || result->StateSummary().ResourceInstanceCount != n) {
      const std::string why = more.empty() ? "no artifact" : more[0]->Summary() + ": " + more[0]->Detail();
      state.SkipWithError(why.c_str());
      return;
    }

    state.PauseTiming();
    (void)t->Close();
    t.reset();
    engine.reset();
    fs::remove(out);
    state.ResumeTiming();
  }
  ::unsetenv("TMPDIR");
  report(state, fx);
}

void BM_SimdjsonParse(benchmark::State& state) {
  stateFixture fx(static_cast<int>(state.range(0)));
  heappeak::Reset();
  simdjson::padded_string padded(fx.state());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc) != simdjson::SUCCESS) {
      state.SkipWithError("simdjson refused the state");
      return;
    }
    benchmark::DoNotOptimize(doc);
  }
  report(state, fx);
}

void BM_NlohmannParse(benchmark::State& state) {
  stateFixture fx(static_cast<int>(state.range(0)));
  heappeak::Reset();
  for (auto _ : state) {
    auto doc = nlohmann::json::parse(fx.state());
    benchmark::DoNotOptimize(doc);
  }
  report(state, fx);
}

// 1x, 2x, 4x and 8x.
void sizes(benchmark::internal::Benchmark* b) {
  for (int n : {12500, 25000, 50000, 100000}) b->Arg(n);
  // The engine model answers on threads of its own: their time counts.
  b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}
BENCHMARK(BM_DecodeAndMap)->Apply(sizes);
BENCHMARK(BM_Translate)->Apply(sizes);
BENCHMARK(BM_SimdjsonParse)->Apply(sizes);
BENCHMARK(BM_NlohmannParse)->Apply(sizes);

}  // namespace
