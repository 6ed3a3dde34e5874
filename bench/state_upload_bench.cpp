// Uploading a state version with its JSON form (StateVersions::Upload: a
// create, two PUTs side by side, a re-read) beside one PUT of the larger
// form alone (UploadSanitizedState: the same foreign PUT), in the same run.
// Both forms are 200 MB; the host of the upload URLs is a small sink in this
// process that reads every connection at a fixed rate and keeps nothing,
// so that the figures show the client: the API side is the in-process fake.
//
// "x_single_put" is Upload's time over the single PUT's: near 1 when the two
// PUTs overlap, near 2 when they run one after the other. "heap_growth_mb"
// is the heap this process held at its fullest during one Upload beyond the
// caller's two buffers, which were made before the count started: near 0
// when no PUT copies its body.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "bench/heap_peak.h"
#include "lib/zve/state_version.h"
#include "lib/zve/zve.h"
#include "tests/fakezve/fakezve.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kFormBytes = 200u << 20;
// Per connection: two connections together get twice as much.
constexpr double kBytesPerSecond = 400.0 * (1 << 20);

// Answers every PUT with 200 after reading its body at kBytesPerSecond per
// connection; bodies are read into one small buffer and dropped.
class throttledSink {
 public:
  throttledSink() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
      for (;;) {
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) return;
        std::lock_guard<std::mutex> lock(mu_);
        conns_.emplace_back([c] { serve(c); });
      }
    });
  }
  ~throttledSink() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    acceptor_.join();
    for (auto& t : conns_) t.join();
  }
  std::string URL(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  static void serve(int c) {
    std::string head;
    char buf[1 << 16];
    for (;;) {
      size_t end = head.find("\r\n\r\n");
      while (end == std::string::npos) {
        ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) return (void)::close(c);
        head.append(buf, size_t(n));
        end = head.find("\r\n\r\n");
      }
      size_t length = 0;
      if (size_t at = head.find("Content-Length: "); at != std::string::npos && at < end) {
        length = std::stoull(head.substr(at + 16));
      }
      size_t got = head.size() - (end + 4);
      head.clear();
      const auto start = Clock::now();
      while (got < length) {
        ssize_t n = ::read(c, buf, std::min(sizeof buf, length - got));
        if (n <= 0) return (void)::close(c);
        got += size_t(n);
        std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(
                                                  std::chrono::duration<double>(double(got) / kBytesPerSecond)));
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";
      if (::write(c, answer.data(), answer.size()) != ssize_t(answer.size())) return (void)::close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<std::thread> conns_;
};

struct Setup {
  std::unique_ptr<fakezve::Service> api;
  throttledSink sink;
  std::shared_ptr<zve::Client> client;
  zve::StateVersionUploadOptions options;

  Setup() {
    auto a = fakezve::Service::Start({.token = "T"});
    if (!a.ok()) std::abort();
    api = std::move(*a);
    fakezve::Ping ping;
    ping.headers.clear();  // unlimited
    api->SetPing(ping);
    const json::Value sv = fakezve::Resource("state-versions", "sv-1",
                                             {{"hosted-state-upload-url", sink.URL("/up/state")},
                                              {"hosted-json-state-upload-url", sink.URL("/up/json")}});
    api->Handle("POST /api/v2/workspaces/ws-1/state-versions",
                [sv](const fakezve::Request&) { return fakezve::Document(sv, {}, 201); });
    api->Handle("GET /api/v2/state-versions/sv-1", [sv](const fakezve::Request&) { return fakezve::Document(sv); });
    zve::Config cfg;
    cfg.Address = api->URL();
    cfg.Token = "T";
    auto zc = zve::NewClient({}, &cfg);
    if (!zc.ok()) std::abort();
    client = *zc;
    options.MD5 = "5d41402abc4b2a76b9719d911017c592";
    options.Serial = 1;
    options.RawState = std::string(kFormBytes, 's');
    options.RawJSONState = std::string(kFormBytes, 'j');
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

double singlePutSeconds = 0;

double mb(double bytes) { return bytes / double(1 << 20); }

void BM_SinglePut(benchmark::State& state) {
  Setup& s = setup();
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    auto err = s.client->StateVersions->UploadSanitizedState({}, s.sink.URL("/up/one"), *s.options.RawState);
    if (!err.ok()) {
      state.SkipWithError(err.Text().c_str());
      break;
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  if (state.iterations() > 0) singlePutSeconds = total / double(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(kFormBytes));
}
BENCHMARK(BM_SinglePut)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Upload(benchmark::State& state) {
  Setup& s = setup();
  double total = 0, peak = 0;
  for (auto _ : state) {
    heappeak::Reset();
    auto start = Clock::now();
    auto sv = s.client->StateVersions->Upload({}, "ws-1", s.options);
    if (!sv.ok()) {
      state.SkipWithError(sv.error().Text().c_str());
      break;
    }
    total += std::chrono::duration<double>(Clock::now() - start).count();
    peak = std::max(peak, heappeak::Since());
  }
  state.counters["heap_growth_mb"] = mb(peak);
  if (singlePutSeconds > 0 && state.iterations() > 0) {
    state.counters["x_single_put"] = total / double(state.iterations()) / singlePutSeconds;
  }
  state.SetBytesProcessed(state.iterations() * int64_t(2 * kFormBytes));
}
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
