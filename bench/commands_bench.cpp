// The service commands through the command root in process, against the
// fake service with no rate limit, each beside a floor in the same run.
//
// `list -json` over 5 pages of 100 stacks (the command reads the first 5
// pages of 7: it stops at 500 stacks) next to the same 5 GETs made with
// platform/http and parsed with platform/json. `deployment-step artifacts`
// of a 100 MB artifact next to one platform/http GET of it read whole.
// `deployment-run list -json` and `deployment-group show -json` over the
// 10,000 runs of one group (both read all 100 pages of 100) next to the
// same 100 GETs fetched and parsed.
// "x_floor" is the command's time over its floor's; "rss_growth_mb" is how
// far the process's resident peak rose above its size at the start of an
// iteration (the peak reset through /proc/self/clear_refs), and
// "growth_per_artifact" that rise over the artifact's size: the command
// holds the whole text, and the view's expanded copy of it, at once. The
// fake service in the same process makes its own copy of each answer, in
// both figures alike.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "commands/root.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStacks = 700;
constexpr int kPages = 5;
constexpr size_t kArtifactBytes = 100u << 20;

double floorList = 0, floorArtifact = 0;

class discard : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    bytes += data.size();
    return {data.size(), {}};
  }
  size_t bytes = 0;
};

// The fake with no rate limit (a probe answer without X-RateLimit-Limit).
std::unique_ptr<fakezve::Service> service() {
  auto s = fakezve::Service::Start({.token = "T"});
  if (!s.ok()) std::abort();
  fakezve::Ping ping;
  ping.headers.clear();
  (*s)->SetPing(ping);
  return std::move(*s);
}

// One command through the root; its exit code, the bytes it wrote to
// standard output.
std::pair<int, size_t> runCommand(const fakezve::Service& svc, std::vector<std::string> args) {
  auto out = std::make_shared<discard>();
  auto err = std::make_shared<discard>();
  commands::Root root;
  int code = root.Execute(std::move(args), {{"zvc-address", {svc.URL()}}, {"zvc-token", {"T"}}}, out, err);
  return {code, out->bytes};
}

// A size of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
double statusBytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key)) return std::stod(line.substr(key.size())) * 1024;
  }
  return 0;
}

// Measures how far the resident size rises above where it stood at start.
struct rssGrowth {
  rssGrowth() {
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again at the current size
    base = statusBytes("VmRSS:");
  }
  double bytes() const { return statusBytes("VmHWM:") - base; }
  double base = 0;
};

std::string fetch(const http::Client& plain, const std::string& url) {
  auto req = http::NewRequestWithContext({}, "GET", url);
  if (!req.ok()) std::abort();
  (*req)->Header.Set("Authorization", "Bearer T");
  auto resp = plain.Do(*req);
  if (!resp.ok()) std::abort();
  auto body = io::ReadAll(*(*resp)->Body);
  (void)(*resp)->Body->Close();
  if (!body.ok()) std::abort();
  return std::move(*body);
}

void addStacks(fakezve::Service& svc) {
  for (int i = 1; i <= kStacks; ++i) {
    svc.AddResource("organizations/org/stacks",
                    fakezve::StackResource({.id = "st-" + std::to_string(i), .name = "stack-" + std::to_string(i)}));
  }
}

void BM_FloorListPages(benchmark::State& state) {
  auto svc = service();
  addStacks(*svc);
  http::Client plain;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    size_t stacks = 0;
    for (int n = 1; n <= kPages; ++n) {
      auto doc = json::Parse(
          fetch(plain, svc->APIURL("organizations/org/stacks?page%5Bnumber%5D=" + std::to_string(n) +
                                   "&page%5Bsize%5D=100")));
      if (!doc.ok()) std::abort();
      stacks += doc->find("data")->array().size();
    }
    if (stacks != 500) state.SkipWithError("not 500 stacks");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (state.iterations() > 0) floorList = total / double(state.iterations());
}
BENCHMARK(BM_FloorListPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_ListJSON(benchmark::State& state) {
  auto svc = service();
  addStacks(*svc);
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto [code, bytes] = runCommand(*svc, {"list", "-organization-name", "org", "-json"});
    if (code != 0 || bytes == 0) state.SkipWithError("list failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (floorList > 0 && state.iterations() > 0) state.counters["x_floor"] = total / double(state.iterations()) / floorList;
}
BENCHMARK(BM_ListJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// A debug log of kArtifactBytes.
const std::string& artifact() {
  static const std::string text = [] {
    std::string t;
    t.reserve(kArtifactBytes + 64);
    for (size_t i = 0; t.size() < kArtifactBytes; ++i) {
      t += "2025-03-07T14:05:0" + std::to_string(i % 10) + "Z provider[" + std::to_string(i) + "] ok\n";
    }
    t.resize(kArtifactBytes);
    return t;
  }();
  return text;
}

std::unique_ptr<fakezve::Service> artifactService() {
  auto svc = service();
  const std::string& text = artifact();
  svc->Handle("GET /api/v2/stack-deployment-steps/sds-1/artifacts",
              [&text](const fakezve::Request&) { return fakezve::Status(200, text); });
  return svc;
}

void BM_FloorArtifactFetch(benchmark::State& state) {
  auto svc = artifactService();
  http::Client plain;
  double total = 0, peak = 0;
  for (auto _ : state) {
    rssGrowth rss;
    auto start = Clock::now();
    std::string body = fetch(plain, svc->APIURL("stack-deployment-steps/sds-1/artifacts?name=plan-description"));
    if (body.size() != kArtifactBytes) state.SkipWithError("short artifact");
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, rss.bytes());
  }
  if (state.iterations() > 0) floorArtifact = total / double(state.iterations());
  state.counters["rss_growth_mb"] = peak / double(1 << 20);
  state.counters["growth_per_artifact"] = peak / double(kArtifactBytes);
}
BENCHMARK(BM_FloorArtifactFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_StepArtifacts(benchmark::State& state) {
  auto svc = artifactService();
  double total = 0, peak = 0;
  for (auto _ : state) {
    rssGrowth rss;
    auto start = Clock::now();
    auto [code, bytes] = runCommand(*svc, {"deployment-step", "artifacts", "-deployment-step-id", "sds-1",
                                           "-artifact-name", "plan-description"});
    if (code != 0 || bytes < kArtifactBytes) state.SkipWithError("artifacts failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, rss.bytes());
  }
  if (floorArtifact > 0 && state.iterations() > 0) {
    state.counters["x_floor"] = total / double(state.iterations()) / floorArtifact;
  }
  state.counters["rss_growth_mb"] = peak / double(1 << 20);
  state.counters["growth_per_artifact"] = peak / double(kArtifactBytes);
}
BENCHMARK(BM_StepArtifacts)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// ---- the deployment runs of one group: every page is read ----

constexpr int kRuns = 10000;
constexpr int kRunPages = 100;
double floorRunPages = 0;

std::unique_ptr<fakezve::Service> runsService() {
  auto svc = service();
  svc->AddResource("stack-configurations/stc-1/stack-deployment-groups",
                   fakezve::DeploymentGroupResource("sdg-1", "g", "deploying", "stc-1"));
  for (int i = 1; i <= kRuns; ++i) {
    svc->AddResource("stack-deployment-groups/sdg-1/stack-deployment-runs",
                     fakezve::DeploymentRunResource("sdr-" + std::to_string(i), "succeeded", "sdg-1"));
  }
  return svc;
}

void BM_FloorRunPages(benchmark::State& state) {
  auto svc = runsService();
  http::Client plain;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    size_t runs = 0;
    for (int n = 1; n <= kRunPages; ++n) {
      auto doc = json::Parse(fetch(plain, svc->APIURL("stack-deployment-groups/sdg-1/stack-deployment-runs"
                                                      "?page%5Bnumber%5D=" +
                                                      std::to_string(n) + "&page%5Bsize%5D=100")));
      if (!doc.ok()) std::abort();
      runs += doc->find("data")->array().size();
    }
    if (runs != size_t(kRuns)) state.SkipWithError("not every run");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (state.iterations() > 0) floorRunPages = total / double(state.iterations());
}
BENCHMARK(BM_FloorRunPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// One command over the 100 pages of runs, timed against the floor.
void runsCommand(benchmark::State& state, std::vector<std::string> args) {
  auto svc = runsService();
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto [code, bytes] = runCommand(*svc, args);
    if (code != 0 || bytes == 0) state.SkipWithError("the command failed");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (floorRunPages > 0 && state.iterations() > 0) {
    state.counters["x_floor"] = total / double(state.iterations()) / floorRunPages;
  }
}

void BM_RunListJSON(benchmark::State& state) {
  runsCommand(state, {"deployment-run", "list", "-deployment-group-id", "sdg-1", "-json"});
}
BENCHMARK(BM_RunListJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_GroupShowJSON(benchmark::State& state) {
  runsCommand(state, {"deployment-group", "show", "-deployment-group-id", "sdg-1", "-json"});
}
BENCHMARK(BM_GroupShowJSON)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
