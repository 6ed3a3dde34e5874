/*
 * Checks the default transport's settings and that separate calls return separate objects.
 */
#include "lib/zve/pooledhttp/pooledhttp.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace pooledhttp {
namespace {

using namespace std::chrono_literals;

TEST(DefaultPooledTransport, Settings) {
  auto t = DefaultPooledTransport();
  EXPECT_TRUE(t->ProxyFromEnvironment);
  EXPECT_EQ(t->DialTimeout, 30s);
  EXPECT_EQ(t->KeepAlive, 30s);
  EXPECT_TRUE(t->DualStack);
  EXPECT_EQ(t->MaxIdleConns, 100);
  EXPECT_EQ(t->IdleConnTimeout, 90s);
  EXPECT_EQ(t->TLSHandshakeTimeout, 10s);
  EXPECT_EQ(t->ExpectContinueTimeout, 1s);
  EXPECT_TRUE(t->ForceAttemptHTTP2);
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  // The expected value follows the machine: with 8 processors in the affinity mask it is 9.
  EXPECT_EQ(t->MaxIdleConnsPerHost, CPU_COUNT(&set) + 1);
  // t is still alive, so the second transport cannot have its address.
  EXPECT_NE(DefaultPooledTransport(), t) << "each call makes a transport of its own";
}

}  // namespace
}  // namespace pooledhttp
