// Functions run as concurrent tasks, waited for together.
//
// A Group starts every function given to Go on a thread of its own. Wait
// blocks until every task started so far has ended and returns the first
// error that any of them returned, first in the order the tasks ended; a
// later error never replaces it. The group cancels nothing: a failing task
// leaves the others running to their end (a task that should stop early
// watches a context of its own). The destructor waits as Wait does, so no
// task outlives its group.
//
// Example:
//   taskgroup::Group g;
//   g.Go([&] { return put(ctx, stateURL, state); });
//   g.Go([&] { return put(ctx, jsonURL, jsonState); });
//   if (auto err = g.Wait(); !err.ok()) return err;   // both PUTs have ended
//
// Go and Wait may be called from any thread, and a task may start further
// tasks of its own group; a task must not call Wait (it would wait for
// itself).
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/errors/errors.h"

namespace taskgroup {

class Group {
 public:
  Group() = default;
  Group(const Group&) = delete;
  Group& operator=(const Group&) = delete;
  // Waits for every task; the error is dropped (call Wait to see it).
  ~Group();

  // Runs fn as a new task. When no thread can be started, the failure
  // ("unable to start task: %s") counts as that task's error.
  void Go(std::function<errors::Error()> fn);

  // Blocks until every task started so far has ended; the first error of
  // any task since the group was made, or none. May be called again after
  // further Go calls.
  errors::Error Wait();

 private:
  friend struct groupTestPeer;  // waits for a number of running tasks
  void finish(errors::Error err);

  std::mutex mu_;
  std::condition_variable ended_;
  std::vector<std::thread> tasks_;  // started and not yet joined
  int running_ = 0;                 // started and not yet ended
  errors::Error first_;
};

}  // namespace taskgroup
