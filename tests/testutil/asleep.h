// Test support shared by every package: waiting until another thread of the
// test is blocked, on the kernel's word instead of a real interval, so that
// a test of "wakes a blocked ..." reaches the blocked state it names.
//
// Example:
//   std::atomic<pid_t> tid{0};
//   auto waiter = std::async(std::launch::async, [&] { tid = testutil::ThreadId(); return s->Accept(); });
//   ASSERT_TRUE(testutil::AwaitAsleep(tid));
//   s->Close();
#pragma once

#include <sys/types.h>

#include <atomic>

namespace testutil {

// The calling thread's id in the kernel.
pid_t ThreadId();

// Waits until the thread tid of this process (0: not known yet, waited for
// too) sleeps in the kernel, as a thread blocked on a lock, a condition, a
// poll or a read does; at most a minute. Whether it does. A thread may also
// sleep briefly on its way (a lock taken in passing), so the caller waits
// for the one state its thread can block in.
bool AwaitAsleep(const std::atomic<pid_t>& tid);

}  // namespace testutil
