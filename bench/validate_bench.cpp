// validateStackConfiguration over generated stacks of 1,000 and 8,000
// components (each a local module directory with three module calls into a
// bundle package), with the in-process fake engine answering at once,
// beside the floor of reading the same files in the same run. The pipeline
// should grow linearly (8,000 near 8 times 1,000) and stay a small multiple
// of the floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/validate_pipeline.h"
#include "platform/io/io.h"
#include "tests/fakeengine/fakeengine.h"

namespace {

namespace fs = std::filesystem;
namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

// An ofstream does not create directories, so the parents are made first. The stream is a
// temporary that closes at the end of its statement, so the content is flushed before anything
// reads the file.
void write(const fs::path& p, const std::string& content) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << content;
}

// A stack directory of n components; returns every file the reader reads.
std::vector<std::string> makeStack(const fs::path& dir, int n) {
  // Only what goes through add is listed: one main.zv per component and the component file, so
  // 1,001 paths for n = 1,000. The files made with plain write are left out.
  std::vector<std::string> files;
  auto add = [&](const fs::path& rel, const std::string& content) {
    write(dir / rel, content);
    files.push_back((dir / rel).string());
  };
  // The registry entry leads to the net directory of the git package, whose local directory is
  // mods. The main.zv written next must therefore sit at mods/net.
  write(dir / ".zorvath/modules/zorvath-sources.json", R"({
  "zorvath_source_bundle": 1,
  "packages": [{"source": "git::https://example.com/mods.git", "local": "mods", "meta": {}}],
  "registry": [{"source": "example.com/acme/net/aws", "versions": {
    "1.0.0": {"source": "git::https://example.com/mods.git//net", "deprecation": null}}}]
})");
  write(dir / ".zorvath/modules/mods/net/main.zv", "variable \"cidr\" {}\n");
  write(dir / "main.zvdeploy.vexl", "deployment \"prod\" {}\n");
  std::string stack;
  for (int i = 0; i < n; ++i) {
    std::string c = "c" + std::to_string(i);
    stack += "component \"" + c + "\" {\n  source = \"./components/" + c + "\"\n  inputs = {}\n}\n";
    std::string mod;
    // All three calls name the same source and version, so 1,000 components make 3,000 calls into
    // one package.
    for (const char* m : {"a", "b", "c"})
      mod += std::string("module \"") + m + "\" {\n  source = \"example.com/acme/net/aws\"\n  version = \"~> 1.0\"\n}\n";
    add(fs::path("components") / c / "main.zv", mod);
  }
  add("main.zvcomponent.vexl", stack);
  return files;
}

// Owns the generated stack, the fake engine and a client of it. It moves the working directory of
// the whole process into the stack, so two fixtures must not overlap in time.
class stackFixture {
 public:
  explicit stackFixture(int n) {
    dir_ = fs::temp_directory_path() / ("zvvalidatebench-" + std::to_string(n) + "-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    files = makeStack(dir_, n);
    before_ = fs::current_path();
    fs::current_path(dir_);
    engine = fakeengine::Engine::Start().value();
    // Serializes the reply once. The handler holds the bytes by value, since the message may be a
    // temporary that is gone when a call arrives.
    auto respond = [](const google::protobuf::Message& m) {
      std::string bytes = m.SerializeAsString();
      return [bytes](const fakeengine::Call&) { return fakeengine::Reply().SendBytes(bytes); };
    };
    deps::OpenSourceBundle_Response b;
    b.set_source_bundle_handle(1);
    engine->Handle(fakeengine::kOpenSourceBundle, respond(b));
    stacks::OpenStackConfiguration_Response s;
    s.set_stack_config_handle(2);
    engine->Handle(fakeengine::kOpenStackConfiguration, respond(s));
    deps::OpenDependencyLockFile_Response l;
    l.set_dependency_locks_handle(3);
    engine->Handle(fakeengine::kOpenDependencyLockFile, respond(l));
    deps::OpenProviderPluginCache_Response p;
    p.set_provider_cache_handle(4);
    engine->Handle(fakeengine::kOpenProviderPluginCache, respond(p));
    engine->Handle(fakeengine::kValidateStackConfiguration, respond(stacks::ValidateStackConfiguration_Response()));
    // One response type serves all four close calls: an empty message serializes to zero bytes,
    // which parse as an empty message of the other types too.
    for (auto m : {fakeengine::kCloseSourceBundle, fakeengine::kCloseStackConfiguration,
                   fakeengine::kCloseDependencyLocks, fakeengine::kCloseProviderPluginCache})
      engine->Handle(m, respond(deps::CloseSourceBundle_Response()));
    client = engine->NewClient();
  }
  // The working directory is restored before the tree that it points into is removed. The
  // error_code overload keeps a failed removal from throwing out of the destructor.
  ~stackFixture() {
    engine.reset();
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  std::vector<std::string> files;
  std::unique_ptr<fakeengine::Engine> engine;
  std::shared_ptr<rpcapi::Client> client;

 private:
  fs::path dir_, before_;
};

void BM_Validate(benchmark::State& state) {
  // The library may call this function several times per size while it settles the iteration
  // count. Each call builds the stack again, outside the timed loop.
  stackFixture fx(static_cast<int>(state.range(0)));
  size_t diags = 0;
  for (auto _ : state) {
    // A new Files each round, so no round starts with what an earlier one put there.
    auto files = std::make_shared<configs::Files>();
    // The path "." is the generated stack, because the fixture changed the working directory.
    auto out = commands::validateStackConfiguration(context::Context::Background(), ".", fx.client, files, "",
                                                    [](const diagnostics::Diagnostics&) {});
    // Overwritten each round, so the check after the loop sees the last round's count.
    diags = out.size();
    benchmark::DoNotOptimize(out);
  }
  // Only the missing pin is reported.
  if (diags != 1) state.SkipWithError("unexpected diagnostics");
  state.counters["components"] = static_cast<double>(state.range(0));
}

// The floor: reading every file the pipeline reads.
void BM_ReadFilesFloor(benchmark::State& state) {
  stackFixture fx(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    size_t bytes = 0;
    for (const auto& f : fx.files) bytes += io::ReadFile(f).value().size();
    // Using the total keeps the compiler from dropping the sum as unused.
    benchmark::DoNotOptimize(bytes);
  }
}

BENCHMARK(BM_Validate)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFilesFloor)->Arg(1000)->Arg(8000)->Unit(benchmark::kMillisecond);

}  // namespace
