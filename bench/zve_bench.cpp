// The API client's request path against its floor in the same run: 20,000
// sequential GETs through ClientRequest::Do (unlimited limiter, JSON:API
// decoding of a small resource) next to the same GETs through platform/http
// alone, both to the in-process fake service; and the log reader over a
// 50 MB log in 32 KiB reads, bare and as a plan's log through Plans.Logs,
// next to one GET of the whole log. Each client result carries "x_floor"
// (its time divided by the floor's); "connections" counts what the server
// accepted, "requests" what it was asked, "plan_reads" the reads of the
// plan (the first, and the one after the end marker).
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <string>

#include "lib/zve/logreader.h"
#include "lib/zve/plan.h"
#include "lib/zve/zve.h"
#include "platform/http/http.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Clock = std::chrono::steady_clock;

// One benchmark iteration covers all of these GETs, so a reported time is for the whole batch:
// 2,000 ms means 0.1 ms per request.
constexpr int kGets = 20000;
// 50 << 20 is 52,428,800 payload bytes; the served log is two bytes longer because logService()
// wraps it in markers.
constexpr size_t kLogBytes = 50u << 20;
constexpr size_t kRead = 32u << 10;

struct Stack {
  std::string ID;
  std::string Name;
};
// The type "stacks" and the attribute "name" must match the resource that service() adds.
JSONAPI_RECORD(Stack, "zve.Stack", JSONAPI_FIELD(ID, .jsonapi = "primary,stacks"),
               JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

// Seconds of the last floor run by kind, "gets" or "log". The map is shared by the benchmarks of
// one process, so a floor must run before the results that are divided by it.
std::map<std::string, double>& floors() {
  static std::map<std::string, double> f;
  return f;
}

// A floor run stores its time, overwriting an earlier one; a client run looks up the same kind and
// sets the ratio. With a floor of 2.0 s and a client time of 2.6 s, x_floor is 1.3. When the floor
// was filtered out or is zero, the counter is left out instead of dividing by zero.
void report(benchmark::State& state, const std::string& kind, bool isFloor, double seconds) {
  if (isFloor) {
    floors()[kind] = seconds;
  } else if (auto it = floors().find(kind); it != floors().end() && it->second > 0) {
    state.counters["x_floor"] = seconds / it->second;
  }
}

std::unique_ptr<fakezve::Service> service() {
  auto svc = fakezve::Service::Start({.token = "T"});
  if (!svc.ok()) std::abort();
  fakezve::Ping ping;
  ping.headers.clear();  // unlimited
  (*svc)->SetPing(ping);
  (*svc)->AddResource("organizations/o/stacks", fakezve::Resource("stacks", "st-1", {{"name", "bench"}}));
  // The caller owns the service. The benchmarks declare it before the client that talks to it, so
  // it is destroyed after that client.
  return std::move(*svc);
}

std::shared_ptr<zve::Client> client(const fakezve::Service& svc) {
  zve::Config c;
  c.Address = svc.URL();
  c.Token = "T";
  auto zc = zve::NewClient({}, &c);
  if (!zc.ok()) std::abort();
  return *zc;
}

void BM_HTTPGets(benchmark::State& state) {
  auto svc = service();
  http::Client plain;
  const std::string url = svc->APIURL("stacks/st-1");
  for (auto _ : state) {
    // Timed by hand because report() needs the seconds while the benchmark loop is still running.
    auto start = Clock::now();
    for (int i = 0; i < kGets; i++) {
      auto req = http::NewRequestWithContext({}, "GET", url);
      (*req)->Header.Set("Authorization", "Bearer T");
      auto resp = plain.Do(*req);
      if (!resp.ok()) state.SkipWithError(resp.error().Text().c_str());
      auto body = io::ReadAll(*(*resp)->Body);
      benchmark::DoNotOptimize(body);
      (void)(*resp)->Body->Close();
    }
    report(state, "gets", true, std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["connections"] = double(svc->server().Connections());
}

void BM_ClientGets(benchmark::State& state) {
  auto svc = service();
  auto zc = client(*svc);
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kGets; i++) {
      auto req = zc->NewRequest("GET", "stacks/st-1");
      // A fresh record for each request, so decoding never starts from the fields of the previous
      // one.
      Stack s;
      if (errors::Error err = req->Do({}, &s); !err.ok()) state.SkipWithError(err.Text().c_str());
    }
    report(state, "gets", false, std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.counters["connections"] = double(svc->server().Connections());
}

std::unique_ptr<fakezve::Service> logService() {
  auto svc = fakezve::Service::Start({.foreign = true});
  if (!svc.ok()) std::abort();
  // One marker byte on each side of the payload, which makes the raw body 52,428,802 bytes.
  std::string log = "\x02" + std::string(kLogBytes, 'x') + "\x03";
  (*svc)->AppendLog("/logs/plan-1", log);
  return std::move(*svc);
}

void BM_LogOneGet(benchmark::State& state) {
  auto svc = logService();
  http::Client plain;
  for (auto _ : state) {
    auto start = Clock::now();
    // The limit of 60,000,000 exceeds the log's 52,428,802 bytes, so a single GET can return it
    // whole. Enlarging kLogBytes beyond the limit would break the size check below.
    auto req = http::NewRequestWithContext({}, "GET", svc->URL() + "/logs/plan-1?limit=60000000&offset=0");
    auto resp = plain.Do(*req);
    auto body = io::ReadAll(*(*resp)->Body);
    (void)(*resp)->Body->Close();
    // The raw body still holds both markers, hence the + 2; the reader benchmarks compare with
    // kLogBytes alone because their bytes come without them.
    if (!body.ok() || body->size() != kLogBytes + 2) state.SkipWithError("short log");
    report(state, "log", true, std::chrono::duration<double>(Clock::now() - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLogBytes));
}

// Two services take part: svc holds the log, while api only gives the client something to be built
// on. The reader gets the log's absolute URL.
void BM_LogReader(benchmark::State& state) {
  auto svc = logService();
  auto api = service();
  auto zc = client(*api);
  for (auto _ : state) {
    // Cleared in each iteration so that the "requests" counter covers one pass over the log.
    svc->ClearRequests();
    auto start = Clock::now();
    // The callback answers true without asking a service, so no plan read enters this time;
    // BM_PlanLogs is the variant that includes them.
    zve::LogReader r(*zc, {}, [] { return errors::Result<bool>(true); }, *url::Parse(svc->URL() + "/logs/plan-1"));
    std::string buf(kRead, '\0');
    size_t total = 0;
    for (;;) {
      io::ReadResult res = r.Read(buf.data(), buf.size());
      // Added before the error is looked at, so bytes delivered together with the end of the log
      // still count. Any error ends the loop, and the total afterwards tells a complete log from a
      // broken one.
      total += res.n;
      if (!res.err.ok()) break;
    }
    if (total != kLogBytes) state.SkipWithError("short log");
    report(state, "log", false, std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["requests"] = double(svc->RequestsTo("/logs/plan-1").size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLogBytes));
}

void BM_PlanLogs(benchmark::State& state) {
  auto svc = logService();
  auto api = service();
  // The plan lives on api but its log URL points to svc, so svc has to be started first.
  api->AddResource("runs/run-1/plans", fakezve::Resource("plans", "plan-1",
                                                         {{"status", "finished"},
                                                          {"log-read-url", svc->URL() + "/logs/plan-1"}}));
  auto zc = client(*api);
  for (auto _ : state) {
    svc->ClearRequests();
    api->ClearRequests();
    auto start = Clock::now();
    // Inside the timed part, so the plan read made to find the log counts towards x_floor.
    auto logs = zc->Plans->Logs({}, "plan-1");
    if (!logs.ok()) {
      state.SkipWithError(logs.error().Text().c_str());
      return;
    }
    std::string buf(kRead, '\0');
    size_t total = 0;
    for (;;) {
      io::ReadResult res = (*logs)->Read(buf.data(), buf.size());
      total += res.n;
      if (!res.err.ok()) break;
    }
    if (total != kLogBytes) state.SkipWithError("short log");
    report(state, "log", false, std::chrono::duration<double>(Clock::now() - start).count());
    state.counters["requests"] = double(svc->RequestsTo("/logs/plan-1").size());
    state.counters["plan_reads"] = double(api->RequestsTo("/api/v2/plans/plan-1").size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLogBytes));
}

// Benchmarks run in the order they are registered, so each floor stands before the client runs of
// its kind. Moving BM_HTTPGets or BM_LogOneGet down would lose their x_floor.
BENCHMARK(BM_HTTPGets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClientGets)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogOneGet)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogReader)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanLogs)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
