// The manifest's file-system check over one large workspace state file:
// ValidateFilesystem (read, one shallow parse, both state checks) against
// json::Valid of the same bytes (the floor: a scan that builds nothing) and
// json::Parse (a whole document), in the same run. Peak memory of each is
// taken from a child process that does only that work once, and reported
// relative to the file size (the fixture keeps no copy of the bytes, so the
// children start small).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "internal/client/migrate_manifest.h"
#include "internal/migrate/manifest/manifest.h"
#include "platform/io/io.h"
#include "platform/json/json.h"

namespace {

constexpr size_t kTargetBytes = 200u << 20;

// A version-4 state file of about 200 MB: many resources, each with a few
// instances of nested attributes.
std::string makeState() {
  std::string s = R"({"version": 4, "zorvath_version": "1.13.2", "serial": 7, "lineage": "b1e2", "outputs": {"url": {"value": "https://example.com", "type": "string"}}, "resources": [)";
  s.reserve(kTargetBytes + 4096);
  for (size_t i = 0; s.size() < kTargetBytes; ++i) {
    if (i) s += ",";
    std::string n = std::to_string(i);
    s += R"({"mode": "managed", "type": "aws_instance", "name": "web)" + n +
         R"(", "provider": "provider[\"registry.example.com/acme/aws\"]", "instances": [{"schema_version": 1, "attributes": {"id": "i-)" +
         n + R"(", "ami": "ami-0abcdef", "tags": {"Name": "web", "Team": "infra"}, "cpu": 2, "ebs": [{"size": 100, "type": "gp3"}], "enabled": true, "note": null}, "dependencies": ["aws_vpc.main", "aws_subnet.a"]}]})";
  }
  s += "]}";
  return s;
}

struct Fixture {
  std::string dir;
  size_t stateBytes = 0;
  std::shared_ptr<client::MigrateManifest> manifest;

  Fixture() {
    char tmpl[] = "/tmp/zvmigrate-bench-XXXXXX";
    dir = ::mkdtemp(tmpl);
    std::string state = makeState();
    stateBytes = state.size();
    std::filesystem::create_directories(dir + "/src");
    std::filesystem::create_directories(dir + "/stacks");
    std::filesystem::create_directories(dir + "/zvstates");
    std::filesystem::create_directories(dir + "/zvstackstates");
    std::ofstream(dir + "/src/main.zv") << "variable \"x\" {}\n";
    std::ofstream(dir + "/zvstates/a.zvstate", std::ios::binary) << state;
    auto d = std::make_shared<client::MigrateManifestDeployment>();
    d->Name = "a";
    d->Inputs = std::vector<std::shared_ptr<client::MigrateManifestInput>>{};
    d->State = std::make_shared<client::MigrateManifestState>(
        client::MigrateManifestState{"zvstates/a.zvstate", "zvstackstates/a.zvstackstate"});
    manifest = client::NewMigrateManifest("src", "stacks", {d});
  }
  ~Fixture() { std::filesystem::remove_all(dir); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The peak resident size (bytes) of a child that runs work once.
template <class F>
double childPeakBytes(F work) {
  pid_t pid = ::fork();
  if (pid == 0) {
    work();
    ::_exit(0);
  }
  int status = 0;
  struct rusage ru {};
  ::wait4(pid, &status, 0, &ru);
  return static_cast<double>(ru.ru_maxrss) * 1024.0;
}

void report(benchmark::State& st, double peak) {
  double size = static_cast<double>(fixture().stateBytes);
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * static_cast<int64_t>(size));
  st.counters["peak_per_file_byte"] = peak / size;
}

void BM_ValidateFilesystem(benchmark::State& st) {
  auto& f = fixture();
  for (auto _ : st) {
    auto [diags, version] = manifest::ValidateFilesystem(*f.manifest, f.dir);
    if (!diags.empty() || version != "1.13.2") st.SkipWithError("the state file did not pass");
    benchmark::DoNotOptimize(version);
  }
  report(st, childPeakBytes([&] { (void)manifest::ValidateFilesystem(*f.manifest, f.dir); }));
}

void BM_ReadAndValid(benchmark::State& st) {
  auto& f = fixture();
  std::string path = f.dir + "/zvstates/a.zvstate";
  for (auto _ : st) {
    auto data = io::ReadFile(path);
    benchmark::DoNotOptimize(json::Valid(*data));
  }
  report(st, childPeakBytes([&] { benchmark::DoNotOptimize(json::Valid(*io::ReadFile(path))); }));
}

void BM_ReadAndParse(benchmark::State& st) {
  auto& f = fixture();
  std::string path = f.dir + "/zvstates/a.zvstate";
  for (auto _ : st) {
    auto data = io::ReadFile(path);
    auto doc = json::Parse(*data);
    benchmark::DoNotOptimize(doc);
  }
  report(st, childPeakBytes([&] { benchmark::DoNotOptimize(json::Parse(*io::ReadFile(path))); }));
}

BENCHMARK(BM_ValidateFilesystem)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndValid)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
