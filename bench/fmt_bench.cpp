// The fmt command's body (-write=false, so the tree stays as generated) over
// 2,000 generated stack and deployment files of about 20 KB each, half in
// the canonical layout and half misaligned, beside in the same run:
//   - the floor: reading the same files;
//   - the peer: one native parse (vexlsyntax::ParseConfig) of the same bytes;
//   - the outside peer: `jq .` (Debian jq) over the same content as JSON.
// fmt parses twice (the native parse, then the writer's tree) and lays out,
// so it should stay near 3 times the single parse; above 4 is a finding.
// Each figure is over its own input's bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/fmt.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/format.h"
#include "platform/io/io.h"

namespace {

namespace fs = std::filesystem;

class discard : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override { return {data.size(), nullptr}; }
};

// One file's blocks, misaligned (odd spacing around "=", no indentation in
// places), and the same blocks as one JSON object.
struct Generated {
  std::string vexl, json;
};

Generated generate(int file, bool deployment) {
  Generated g;
  g.json = "{\"" + std::string(deployment ? "deployment" : "component") + "\": {\n";
  for (int b = 0; g.vexl.size() < 20000; ++b) {
    const std::string n = std::to_string(file) + "_" + std::to_string(b);
    if (b > 0) g.json += ",\n";
    if (deployment) {
      g.vexl += "deployment \"env_" + n + "\" {\ninputs={\n  region=\"eu-west-" + std::to_string(b % 3) +
                "\"\n      instance_count =   " + std::to_string(b) + "\n  tags = { team=\"infra\", cost_center = \"cc-" +
                n + "\" }\n  zones=[\"a\",\"b\",  \"c\"]\n  }\n}\n\n";
      g.json += "  \"env_" + n + "\": {\"inputs\": {\"region\": \"eu-west-" + std::to_string(b % 3) +
                "\", \"instance_count\": " + std::to_string(b) + ", \"tags\": {\"team\": \"infra\", \"cost_center\": \"cc-" +
                n + "\"}, \"zones\": [\"a\", \"b\", \"c\"]}}";
    } else {
      g.vexl += "# component " + n + "\ncomponent \"net_" + n + "\" {\nsource=\"./modules/network\"\n  inputs = {\n" +
                "    name= \"net-${var.prefix}-" + n + "\"\n    count =" + std::to_string(b) +
                "\n    cidr   = \"10.0.0.0/16\"\n  }\n  providers={\n    aws =provider.aws.main\n  }\n}\n\n";
      g.json += "  \"net_" + n + "\": {\"source\": \"./modules/network\", \"inputs\": {\"name\": \"net-${var.prefix}-" +
                n + "\", \"count\": " + std::to_string(b) +
                ", \"cidr\": \"10.0.0.0/16\"}, \"providers\": {\"aws\": \"${provider.aws.main}\"}}";
    }
  }
  g.json += "\n}}\n";
  return g;
}

struct Tree {
  fs::path dir;
  std::vector<std::string> paths;  // the configuration files
  std::vector<std::string> bytes;  // their contents
  int64_t total = 0, jsonTotal = 0;

  Tree() {
    dir = fs::temp_directory_path() / ("zv-fmt-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir / "json");
    for (int i = 0; i < 2000; ++i) {
      const bool deployment = i % 2 == 1;
      Generated g = generate(i, deployment);
      // Files 0, 1, 4, 5, ... are canonical: half of each kind.
      std::string content = (i / 2) % 2 == 0 ? vexlwrite::Format(g.vexl) : g.vexl;
      std::string name = "f" + std::to_string(i) + (deployment ? ".zvdeploy.vexl" : ".zvcomponent.vexl");
      std::ofstream(dir / name, std::ios::binary) << content;
      std::ofstream(dir / "json" / ("f" + std::to_string(i) + ".json"), std::ios::binary) << g.json;
      paths.push_back((dir / name).string());
      total += static_cast<int64_t>(content.size());
      jsonTotal += static_cast<int64_t>(g.json.size());
      bytes.push_back(std::move(content));
    }
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Tree& tree() {
  static Tree t;
  return t;
}

// The whole body, as `zorvath stacks fmt -write=false DIR` runs it.
void BM_FmtBody(benchmark::State& state) {
  const auto& t = tree();
  for (auto _ : state) {
    auto out = std::make_shared<discard>();
    auto parsed = commands::InitFlags({"-no-color"});
    auto meta = commands::NewMeta({}, {}, out, out, std::move(parsed.Flags));
    commands::Fmt cmd(meta);
    cmd.Stdout = out;
    if (cmd.Run({"-write=false", t.dir.string()}) != 0) {
      state.SkipWithError("fmt failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * t.total);
}
BENCHMARK(BM_FmtBody)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The floor: reading every file.
void BM_FloorRead(benchmark::State& state) {
  const auto& t = tree();
  for (auto _ : state) {
    size_t n = 0;
    for (const auto& p : t.paths) n += io::ReadFile(p).value_or("").size();
    benchmark::DoNotOptimize(n);
  }
  state.SetBytesProcessed(state.iterations() * t.total);
}
BENCHMARK(BM_FloorRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The peer: one native parse of each file's bytes.
void BM_PeerParse(benchmark::State& state) {
  const auto& t = tree();
  for (auto _ : state) {
    size_t diags = 0;
    for (size_t i = 0; i < t.bytes.size(); ++i)
      diags += vexlsyntax::ParseConfig(t.bytes[i], t.paths[i], vexl::Pos{1, 1, 0}).Diags.size();
    benchmark::DoNotOptimize(diags);
  }
  state.SetBytesProcessed(state.iterations() * t.total);
}
BENCHMARK(BM_PeerParse)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The outside peer: `jq .` over the JSON form, one process for all files.
void BM_PeerJq(benchmark::State& state) {
  const auto& t = tree();
  std::string cmd = "jq . " + (t.dir / "json").string() + "/*.json > /dev/null";
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError(("failed: " + cmd).c_str());
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * t.jsonTotal);
}
BENCHMARK(BM_PeerJq)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
