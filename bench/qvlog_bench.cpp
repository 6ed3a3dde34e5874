// The cost of a logger entry below the logger's level, against an entry at
// the level: the first must read no clock and allocate nothing.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "lib/qvlog/logger.h"

namespace {
std::atomic<long> allocations{0};
std::atomic<long> clockReads{0};
}  // namespace

// Counting replacements of the global allocation functions; malloc and free
// pair up here, which GCC cannot see.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class nullWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override { return {data.size(), {}}; }
};

qvlog::LoggerPtr makeLogger(qvlog::Level level) {
  qvlog::LoggerOptions o;
  o.Name = "zorvath stacks";
  o.Level = level;
  o.Output = std::make_shared<nullWriter>();
  o.TimeFn = [] {
    clockReads.fetch_add(1, std::memory_order_relaxed);
    return std::chrono::system_clock::now();
  };
  return qvlog::New(o);
}

void run(benchmark::State& state, qvlog::Level loggerLevel) {
  auto log = makeLogger(loggerLevel);
  long a0 = allocations.load(), c0 = clockReads.load();
  for (auto _ : state) log->Debug("reading configuration", "path", "stack/main.zvcomponent.vexl", "count", 3);
  double n = static_cast<double>(state.iterations());
  state.counters["allocs_per_entry"] = static_cast<double>(allocations.load() - a0) / n;
  state.counters["clock_reads_per_entry"] = static_cast<double>(clockReads.load() - c0) / n;
}

void BM_EntryBelowLevel(benchmark::State& state) { run(state, qvlog::Level::Warn); }
void BM_EntryAtLevel(benchmark::State& state) { run(state, qvlog::Level::Trace); }

BENCHMARK(BM_EntryBelowLevel);
BENCHMARK(BM_EntryAtLevel);

}  // namespace
