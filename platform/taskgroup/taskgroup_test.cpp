/*
 * Tests the task group with real threads, using gates instead of sleeps to fix the order in which
 * tasks end. A task blocks in Gate::pass, the test waits until the wanted number of tasks is still
 * running, and only then opens the gate. Errors are compared as text, with a marker for success.
 */
#include "platform/taskgroup/taskgroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace taskgroup {

// Stands outside the unnamed namespace because Group's friend declaration names
// taskgroup::groupTestPeer.
struct groupTestPeer {
  // Blocks until exactly n tasks of g are still running.
  static void waitRunning(Group& g, int n) {
    std::unique_lock<std::mutex> lock(g.mu_);
    // finish notifies ended_ after lowering the count, but Go raises it silently, so call this
    // after the Go calls, to wait for the count to fall to n.
    g.ended_.wait(lock, [&] { return g.running_ == n; });
  }
};

namespace {

// A latch a task waits on until the test opens it.
class Gate {
 public:
  void open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate lets a task through at once when the gate was opened before it arrived; the
    // gate never closes again.
    cv_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

errors::Error failWith(const std::optional<std::string>& text) {
  return text ? errors::New(*text) : errors::Error();
}

std::string textOf(const errors::Error& err) { return err.ok() ? "<ok>" : err.Text(); }

TEST(GroupTest, WaitGivesTheFirstErrorInTheOrderTheTasksEnded) {
  struct Row {
    std::string what;
    std::optional<std::string> slow;  // ends last: the test opens its gate once the other has ended
    std::optional<std::string> fast;
    std::string want;
  };
  const Row rows[] = {
      {"both fail: the one that ended first wins, not the one started first", "slow", "fast", "fast"},
      {"only the later one fails", "slow", std::nullopt, "slow"},
      {"only the earlier one fails, the other still runs to its end", std::nullopt, "fast", "fast"},
      {"none fails", std::nullopt, std::nullopt, "<ok>"},
  };
  for (const Row& row : rows) {
    // Gate and flag are declared before the group, so the group's destructor waits for the tasks
    // while both still exist.
    Gate gate;
    std::atomic<bool> slowEnded{false};
    Group g;
    g.Go([&] {
      gate.pass();
      slowEnded = true;
      return failWith(row.slow);
    });
    g.Go([&] { return failWith(row.fast); });
    // With one task left, finish has already recorded the fast task's result, and the slow one is
    // held at the gate. The order of ending is therefore certain.
    groupTestPeer::waitRunning(g, 1);
    gate.open();
    EXPECT_EQ(textOf(g.Wait()), row.want) << row.what;
    EXPECT_TRUE(slowEnded) << row.what;
  }
}

// first_ is not cleared by Wait, so an error stays with the group through later rounds.
TEST(GroupTest, ALaterErrorNeverReplacesTheFirst) {
  Group g;
  EXPECT_TRUE(g.Wait().ok()) << "no tasks: nothing to wait for";
  g.Go([] { return errors::New("first"); });
  EXPECT_EQ(textOf(g.Wait()), "first");
  g.Go([] { return errors::New("second"); });
  EXPECT_EQ(textOf(g.Wait()), "first");
}

TEST(GroupTest, ManyFailingTasksGiveExactlyOneOfTheirErrors) {
  std::set<std::string> texts;
  for (int i = 0; i < 32; i++) texts.insert("task " + std::to_string(i));
  Group g;
  // Capturing t by reference is sound because texts outlives g and is not changed while tasks run.
  for (const std::string& t : texts) g.Go([&t] { return errors::New(t); });
  auto err = g.Wait();
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(texts.count(err.Text()), 1u) << err.Text();
}

TEST(GroupTest, WaitAlsoWaitsForTasksStartedByTasks) {
  Gate gate;
  std::atomic<bool> innerEnded{false};
  Group g;
  g.Go([&]() -> errors::Error {
    // This Go raises the count to 2 before the outer task's finish lowers it, so it cannot touch 0
    // in between and end a Wait early.
    g.Go([&] {
      gate.pass();
      innerEnded = true;
      return errors::New("inner");
    });
    return nullptr;
  });
  groupTestPeer::waitRunning(g, 1);  // the outer task has ended, the inner one waits
  gate.open();
  EXPECT_EQ(textOf(g.Wait()), "inner");
  EXPECT_TRUE(innerEnded);
}

// Only one of the two Waits takes the thread list and joins it; the other finds the list empty and
// relies on the running count alone.
TEST(GroupTest, WaitOnTwoThreadsReturnsOnBothOnlyOnceEveryTaskEnded) {
  Gate gate;
  std::atomic<bool> ended{false};
  Group g;
  g.Go([&] {
    gate.pass();
    ended = true;
    return errors::New("late");
  });
  std::string other;
  bool otherSawEnd = false;
  std::thread waiter([&] {
    other = textOf(g.Wait());
    otherSawEnd = ended;
  });
  gate.open();
  EXPECT_EQ(textOf(g.Wait()), "late");
  EXPECT_TRUE(ended);
  // The join must come before other and otherSawEnd are read, as they are plain variables written
  // by that thread.
  waiter.join();
  EXPECT_EQ(other, "late");
  EXPECT_TRUE(otherSawEnd);
}

TEST(GroupTest, TheDestructorWaitsForEveryTask) {
  std::atomic<int> ended{0};
  {
    // No Wait is called: leaving the scope must be enough for all eight increments to be seen.
    Group g;
    for (int i = 0; i < 8; i++) g.Go([&]() -> errors::Error {
        ended++;
        return nullptr;
      });
  }
  EXPECT_EQ(ended.load(), 8);
}

}  // namespace
}  // namespace taskgroup
