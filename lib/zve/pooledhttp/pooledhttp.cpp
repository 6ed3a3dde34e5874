/*
 * Builds a new HTTP transport with fixed time-outs and pool limits, sizing the per-host idle pool
 * by the processors this process may use.
 */
#include "lib/zve/pooledhttp/pooledhttp.h"

#include <sched.h>

#include <thread>

namespace pooledhttp {
namespace {

// The number of processors this process may run on.
int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  // The fallback may itself return 0 when the count is unknown, so 1 is the floor.
  unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? int(n) : 1;
}

}  // namespace

std::shared_ptr<http::Transport> DefaultPooledTransport() {
  using namespace std::chrono_literals;
  auto t = std::make_shared<http::Transport>();
  t->ProxyFromEnvironment = true;
  t->DialTimeout = 30s;
  t->KeepAlive = 30s;
  t->DualStack = true;
  t->MaxIdleConns = 100;
  t->IdleConnTimeout = 90s;
  t->TLSHandshakeTimeout = 10s;
  t->ExpectContinueTimeout = 1s;
  t->ForceAttemptHTTP2 = true;
  // Four usable processors give 5.
  t->MaxIdleConnsPerHost = usableProcessors() + 1;
  return t;
}

}  // namespace pooledhttp
