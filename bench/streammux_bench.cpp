// The stream multiplexer against its physical floor, the raw socket pair, in
// the same run: bulk throughput and 64-byte round-trip latency of one stream
// and of 8 concurrent streams of one session over a Unix socket pair, next to
// the same work over one raw socket pair (throughput; all streams share one
// connection) and over as many raw socket pairs as streams (latency). Each
// multiplexer result carries "x_floor": its time per iteration divided by
// the floor's.
#include <benchmark/benchmark.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lib/streammux/session.h"
#include "lib/streammux/stream.h"
#include "platform/io/io.h"

namespace {

using Clock = std::chrono::steady_clock;
using ConnPtr = std::shared_ptr<streammux::Conn>;

constexpr size_t kBytesPerStream = 4 << 20;
constexpr size_t kChunk = 64 << 10;
constexpr size_t kMessage = 64;
constexpr int kRounds = 200;

// Connection pairs: writers use first, readers and echoers second.
struct pairs {
  std::vector<std::pair<ConnPtr, ConnPtr>> conns;
  std::shared_ptr<streammux::Session> a, b;
  ~pairs() {
    conns.clear();
    if (a) (void)a->Close();
    if (b) (void)b->Close();
  }
};

std::pair<int, int> socketPair() {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  return {fds[0], fds[1]};
}

std::unique_ptr<pairs> rawPairs(int n) {
  auto p = std::make_unique<pairs>();
  for (int i = 0; i < n; ++i) {
    auto [x, y] = socketPair();
    p->conns.emplace_back(std::make_shared<streammux::FdConn>(x), std::make_shared<streammux::FdConn>(y));
  }
  return p;
}

std::unique_ptr<pairs> muxPairs(int n) {
  auto p = std::make_unique<pairs>();
  auto [x, y] = socketPair();
  auto cfg = [] {
    auto c = streammux::DefaultConfig();
    c->LogOutput = std::make_shared<io::Buffer>();
    return c;
  };
  p->a = *streammux::Client(std::make_shared<streammux::FdConn>(x), cfg());
  p->b = *streammux::Server(std::make_shared<streammux::FdConn>(y), cfg());
  for (int i = 0; i < n; ++i) {
    auto out = p->a->Open();
    auto in = p->b->Accept();
    if (!out.ok() || !in.ok()) std::abort();
    p->conns.emplace_back(*out, *in);
  }
  return p;
}

bool readFull(streammux::Conn& c, char* buf, size_t n) {
  while (n > 0) {
    auto rr = c.Read(buf, n);
    if (!rr.err.ok()) return false;
    buf += rr.n;
    n -= rr.n;
  }
  return true;
}

// Every pair moves kBytesPerStream one way at the same time.
void throughputOnce(pairs& p, size_t bytesPerPair) {
  std::vector<std::thread> threads;
  for (auto& [w, r] : p.conns) {
    threads.emplace_back([w = w.get(), bytesPerPair] {
      std::string chunk(kChunk, 'x');
      for (size_t sent = 0; sent < bytesPerPair; sent += kChunk) w->Write(chunk);
    });
    threads.emplace_back([r = r.get(), bytesPerPair] {
      std::vector<char> buf(kChunk);
      for (size_t got = 0; got < bytesPerPair;) {
        auto rr = r->Read(buf.data(), std::min(buf.size(), bytesPerPair - got));
        if (!rr.err.ok()) return;
        got += rr.n;
      }
    });
  }
  for (auto& t : threads) t.join();
}

// Every pair makes kRounds round trips of one message at the same time.
void latencyOnce(pairs& p) {
  std::vector<std::thread> threads;
  for (auto& [c, e] : p.conns) {
    threads.emplace_back([c = c.get()] {
      char buf[kMessage] = {};
      for (int i = 0; i < kRounds; ++i) {
        c->Write(std::string_view(buf, kMessage));
        readFull(*c, buf, kMessage);
      }
    });
    threads.emplace_back([e = e.get()] {
      char buf[kMessage];
      for (int i = 0; i < kRounds; ++i) {
        readFull(*e, buf, kMessage);
        e->Write(std::string_view(buf, kMessage));
      }
    });
  }
  for (auto& t : threads) t.join();
}

// The floor's seconds per iteration, by benchmark kind and stream count.
std::map<std::pair<std::string, int>, double>& floors() {
  static std::map<std::pair<std::string, int>, double> f;
  return f;
}

template <class Work>
void run(benchmark::State& state, pairs& p, const std::string& kind, bool isFloor, Work work) {
  auto start = Clock::now();
  for (auto _ : state) work(p);
  double perIter = std::chrono::duration<double>(Clock::now() - start).count() / double(state.iterations());
  int n = static_cast<int>(state.range(0));
  if (isFloor) {
    floors()[{kind, n}] = perIter;
  } else if (auto it = floors().find({kind, n}); it != floors().end() && it->second > 0) {
    state.counters["x_floor"] = perIter / it->second;
  }
}

void BM_RawThroughput(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto p = rawPairs(1);  // all streams' bytes over one connection
  size_t total = kBytesPerStream * static_cast<size_t>(n);
  run(state, *p, "throughput", true, [total](pairs& q) { throughputOnce(q, total); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(total));
}

void BM_MuxThroughput(benchmark::State& state) {
  int n = static_cast<int>(state.range(0));
  auto p = muxPairs(n);
  run(state, *p, "throughput", false, [](pairs& q) { throughputOnce(q, kBytesPerStream); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytesPerStream) * n);
}

void BM_RawLatency(benchmark::State& state) {
  auto p = rawPairs(static_cast<int>(state.range(0)));
  run(state, *p, "latency", true, latencyOnce);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRounds * state.range(0));
}

void BM_MuxLatency(benchmark::State& state) {
  auto p = muxPairs(static_cast<int>(state.range(0)));
  run(state, *p, "latency", false, latencyOnce);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRounds * state.range(0));
}

// The floors run first, so each multiplexer result can name its ratio.
BENCHMARK(BM_RawThroughput)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MuxThroughput)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawLatency)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MuxLatency)->Arg(1)->Arg(8)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
