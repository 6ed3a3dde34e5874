// The source bundle build of init: Build over a generated stack of 1,000
// and of 8,000 component directories, each with a module file that calls
// a local module directory and a remote package, against the in-process
// fake engine, whose FetchModulePackage writes a one-file package at once.
// Beside it, the floor: reading the same configuration files in the same
// run. Build should grow linearly (8,000 near 8 times 1,000); its ratio to
// the floor is the cost of parsing, the builder's bookkeeping, one engine
// round trip and one package digest per remote package.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "internal/sourcebundle/sourcebundle.h"
#include "platform/io/io.h"
#include "tests/fakeengine/fakeengine.h"

namespace {

namespace fs = std::filesystem;
namespace packages = zorvath1::packages;

void write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
}

class stackFixture {
 public:
  explicit stackFixture(int n) {
    dir_ = fs::temp_directory_path() / ("zvinitbench-" + std::to_string(n) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    std::string stack;
    for (int i = 0; i < n; ++i) {
      const std::string c = "c" + std::to_string(i);
      stack += "component \"" + c + "\" {\n  source = \"./" + c + "\"\n}\n";
      write(dir_ / "stack" / c / "main.zv", "module \"local\" {\n  source = \"./local\"\n}\n"
                                            "module \"remote\" {\n  source = \"git::https://example.com/m" +
                                                std::to_string(i) + ".git\"\n}\n"
                                                                    "variable \"x\" {\n  default = 1\n}\n");
      write(dir_ / "stack" / c / "local" / "main.zv", "output \"y\" {\n  value = 2\n}\n");
    }
    write(dir_ / "stack" / "main.zvcomponent.vexl", stack);
    for (const auto& e : fs::recursive_directory_iterator(dir_ / "stack"))
      if (e.is_regular_file()) files.push_back(e.path().string());
  }
  ~stackFixture() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string stack() const { return (dir_ / "stack").string(); }
  std::string bundle() const { return (dir_ / "bundle").string(); }
  void reset() const { fs::remove_all(dir_ / "bundle"); }

  std::vector<std::string> files;

 private:
  fs::path dir_;
};

// An engine that answers every download at once with a tiny package.
std::unique_ptr<fakeengine::Engine> fastEngine() {
  auto engine = fakeengine::Engine::Start().value();
  engine->Handle(fakeengine::kFetchModulePackage, [](const fakeengine::Call& call) {
    auto req = call.Request<packages::FetchModulePackage_Request>();
    write(fs::path(req.cache_dir()) / "main.zv", "# " + req.url() + "\n");
    return fakeengine::Respond(packages::FetchModulePackage_Response());
  });
  return engine;
}

void BM_Build(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  stackFixture fx(n);
  auto engine = fastEngine();
  auto client = engine->NewClient();
  for (auto _ : state) {
    state.PauseTiming();
    fx.reset();
    state.ResumeTiming();
    auto diags = stackbundle::Build(fx.stack(), fx.bundle(), client, nullptr);
    if (!diags.empty()) {
      const std::string why = diags[0]->Summary() + ": " + diags[0]->Detail();
      state.SkipWithError(why.c_str());
      break;
    }
  }
  state.counters["dirs"] = 2.0 * n + 1;
}
BENCHMARK(BM_Build)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// The floor: every configuration file read once.
void BM_ReadFiles(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  stackFixture fx(n);
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& f : fx.files) {
      auto s = io::ReadFile(f);
      if (s.ok()) bytes += s->size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ReadFiles)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
