// The stack service client against floors in the same run.
//
// GetStackByName over 10,000 stacks in 100 pages of 100, every name a near
// miss of the one looked for but the last (100 GETs through the API client,
// JSON:API decoding, the records of internal/client), next to the same 100
// GETs made with platform/http and parsed with platform/json, scanning each
// page for the name. ListWorkspaceVariables over 10,000 variables in 100
// pages of 100 through the API client's variables service, next to the same
// 100 GETs with platform/http and platform/json, each page's variables
// taken out of the parsed document.
//
// The state download of 1 GiB from a minimal raw HTTP server (one body sent
// from a fixed 1 MiB buffer, so the server holds no copy of it), written to
// a file, next to one platform/http GET of the same body read into the same
// file in 256 KiB reads. "x_floor" is the client's time over the floor's;
// "peak_heap_mb" is the most heap this process held above the start of an
// iteration (it should stay near the piece size, whatever the body's size).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/heap_peak.h"
#include "internal/client/client.h"
#include "lib/zve/zve.h"
#include "platform/http/http.h"
#include "platform/json/json.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kStacks = 10000;
constexpr int kPageSize = 100;
constexpr int64_t kStateBytes = int64_t(1) << 30;
constexpr size_t kPiece = 256u << 10;

double floorSearch = 0, floorVariables = 0, floorDownload = 0;

double mb(double bytes) { return bytes / double(1 << 20); }

// The API fake with the stacks and an unlimited limiter.
std::unique_ptr<fakezve::Service> stackService() {
  auto s = fakezve::Service::Start({.token = "T"});
  if (!s.ok()) std::abort();
  fakezve::Ping ping;
  ping.headers.clear();
  (*s)->SetPing(ping);
  for (int i = 0; i < kStacks; i++) {
    const std::string name = i == kStacks - 1 ? "web" : "web-" + std::to_string(i);
    (*s)->AddResource("organizations/org/stacks",
                      fakezve::StackResource({.id = "st-" + std::to_string(i), .name = name, .project = "prj-1"}));
  }
  (*s)->SetListShape("organizations/org/stacks", {.pageSize = kPageSize});
  return std::move(*s);
}

std::shared_ptr<client::ZVEClient> zveClient(const fakezve::Service& svc) {
  zve::Config cfg;
  cfg.Address = svc.URL();
  cfg.Token = "T";
  auto api = zve::NewClient({}, &cfg);
  if (!api.ok()) std::abort();
  return std::make_shared<client::ZVEClient>(*api, "app.example", "T");
}

// One GET of a list page with platform/http, parsed with platform/json.
json::Value floorPage(http::Client& plain, const std::string& url) {
  auto req = http::NewRequestWithContext({}, "GET", url);
  if (!req.ok()) std::abort();
  (*req)->Header.Set("Authorization", "Bearer T");
  auto resp = plain.Do(*req);
  if (!resp.ok()) std::abort();
  auto body = io::ReadAll(*(*resp)->Body);
  (void)(*resp)->Body->Close();
  if (!body.ok()) std::abort();
  auto doc = json::Parse(*body);
  if (!doc.ok()) std::abort();
  return std::move(*doc);
}

void BM_FloorStackSearchPages(benchmark::State& state) {
  auto svc = stackService();
  http::Client plain;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bool found = false;
    for (int n = 1; n <= kStacks / kPageSize && !found; n++) {
      json::Value doc = floorPage(plain, svc->APIURL("organizations/org/stacks?filter%5Bproject%5D%5Bid%5D=prj-1&"
                                                     "page%5Bnumber%5D=" +
                                                     std::to_string(n) + "&search%5Bname%5D=web"));
      for (const auto& item : doc.find("data")->array()) {
        const json::Value* name = item.find("attributes")->find("name");
        if (name != nullptr && name->as_string() == "web") found = true;
      }
    }
    if (!found) state.SkipWithError("not found");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (state.iterations() > 0) floorSearch = total / double(state.iterations());
}
BENCHMARK(BM_FloorStackSearchPages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_GetStackByName(benchmark::State& state) {
  auto svc = stackService();
  auto c = zveClient(*svc);
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto s = c->GetStackByName({}, "org", "prj-1", "web");
    if (!s.ok()) state.SkipWithError(s.error().Text().c_str());
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (floorSearch > 0 && state.iterations() > 0) {
    state.counters["x_floor"] = total / double(state.iterations()) / floorSearch;
  }
}
BENCHMARK(BM_GetStackByName)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The API fake with kStacks variables of ws-1, kPageSize to a page.
std::unique_ptr<fakezve::Service> variableService() {
  auto s = fakezve::Service::Start({.token = "T"});
  if (!s.ok()) std::abort();
  fakezve::Ping ping;
  ping.headers.clear();
  (*s)->SetPing(ping);
  for (int i = 0; i < kStacks; i++) {
    (*s)->AddResource("workspaces/ws-1/vars",
                      fakezve::Resource("vars", "var-" + std::to_string(i),
                                        {{"key", "ZV_VAR_key_" + std::to_string(i)},
                                         {"value", "value " + std::to_string(i)},
                                         {"category", i % 2 == 0 ? "zorvath" : "env"},
                                         {"vexl", false},
                                         {"sensitive", false}}));
  }
  (*s)->SetListShape("workspaces/ws-1/vars", {.pageSize = kPageSize});
  return std::move(*s);
}

void BM_FloorVariablePages(benchmark::State& state) {
  auto svc = variableService();
  http::Client plain;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    std::vector<std::pair<std::string, std::string>> vars;
    for (int n = 1; n <= kStacks / kPageSize; n++) {
      json::Value doc = floorPage(plain, svc->APIURL("workspaces/ws-1/vars?page%5Bnumber%5D=" + std::to_string(n)));
      for (const auto& item : doc.find("data")->array()) {
        const json::Value* attrs = item.find("attributes");
        vars.emplace_back(attrs->find("key")->as_string(), attrs->find("value")->as_string());
      }
    }
    if (vars.size() != size_t(kStacks)) state.SkipWithError("short");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (state.iterations() > 0) floorVariables = total / double(state.iterations());
}
BENCHMARK(BM_FloorVariablePages)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ListWorkspaceVariables(benchmark::State& state) {
  auto svc = variableService();
  auto c = zveClient(*svc);
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto vars = c->ListWorkspaceVariables({}, "ws-1");
    if (!vars.ok()) state.SkipWithError(vars.error().Text().c_str());
    else if (vars->size() != size_t(kStacks)) state.SkipWithError("short");
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (floorVariables > 0 && state.iterations() > 0) {
    state.counters["x_floor"] = total / double(state.iterations()) / floorVariables;
  }
}
BENCHMARK(BM_ListWorkspaceVariables)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// Answers every connection with one 200 of kStateBytes, sent from a fixed
// buffer, until stopped.
class rawServer {
 public:
  rawServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~rawServer() {
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/state"; }

 private:
  void serve() {
    const std::string chunk(1 << 20, 'x');
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, size_t(n));
      }
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kStateBytes) +
                                "\r\nConnection: close\r\n\r\n";
      bool ok = ::write(c, reply.data(), reply.size()) == ssize_t(reply.size());
      for (int64_t left = kStateBytes; ok && left > 0;) {
        size_t n = size_t(std::min<int64_t>(left, int64_t(chunk.size())));
        ssize_t w = ::write(c, chunk.data(), n);
        ok = w > 0;
        left -= w;
      }
      ::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string scratchFile() { return std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/zv-state-bench"; }

void BM_FloorStateRead(benchmark::State& state) {
  rawServer raw;
  http::Client plain;
  double total = 0, peak = 0;
  for (auto _ : state) {
    int fd = ::open(scratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    heappeak::Reset();
    auto start = Clock::now();
    auto req = http::NewRequestWithContext({}, "GET", raw.URL());
    if (!req.ok()) std::abort();
    auto resp = plain.Do(*req);
    if (!resp.ok()) std::abort();
    std::string buf(kPiece, '\0');
    io::FdWriter out(fd);
    while (true) {
      io::ReadResult r = (*resp)->Body->Read(buf.data(), buf.size());
      if (r.n > 0 && !out.Write(std::string_view(buf.data(), r.n)).err.ok()) std::abort();
      if (!r.err.ok()) break;
    }
    (void)(*resp)->Body->Close();
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, heappeak::Since());
    ::close(fd);
  }
  ::unlink(scratchFile().c_str());
  if (state.iterations() > 0) floorDownload = total / double(state.iterations());
  state.counters["peak_heap_mb"] = mb(peak);
  state.SetBytesProcessed(state.iterations() * kStateBytes);
}
BENCHMARK(BM_FloorStateRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_DownloadCurrentWorkspaceState(benchmark::State& state) {
  rawServer raw;
  auto svc = fakezve::Service::Start({.token = "T"});
  if (!svc.ok()) std::abort();
  const std::string url = raw.URL();
  (*svc)->Handle("GET /api/v2/workspaces/ws-1/current-state-version", [url](const fakezve::Request&) {
    return fakezve::Document(fakezve::StateVersionResource("sv-1", url));
  });
  auto c = zveClient(**svc);
  double total = 0, peak = 0;
  for (auto _ : state) {
    int fd = ::open(scratchFile().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    io::FdWriter out(fd);
    heappeak::Reset();
    auto start = Clock::now();
    if (auto err = c->DownloadCurrentWorkspaceState({}, "ws-1", out); !err.ok()) {
      state.SkipWithError(err.Text().c_str());
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, heappeak::Since());
    ::close(fd);
  }
  ::unlink(scratchFile().c_str());
  state.counters["peak_heap_mb"] = mb(peak);
  if (floorDownload > 0 && state.iterations() > 0) {
    state.counters["x_floor"] = total / double(state.iterations()) / floorDownload;
  }
  state.SetBytesProcessed(state.iterations() * kStateBytes);
}
BENCHMARK(BM_DownloadCurrentWorkspaceState)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
