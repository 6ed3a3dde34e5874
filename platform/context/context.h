// Cancellation and deadlines for work that can block.
//
// A Context is a cheap handle to shared state. Contexts form a tree: a child
// made with WithCancel, WithDeadline, WithTimeout or WithValue becomes done
// when its parent does (reporting the parent's error), never the other way
// round. A child that is cancelled, or whose last handle goes away, drops its
// link from the parent, so long-lived parents do not collect dead children.
//
// Deadlines are served by one timer thread, started the first time a
// deadline is set. Callbacks of a context that expires by its deadline run
// on that thread, so they should be short and must not block.
//
// Everything here is safe to use from any thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/errors/errors.h"

namespace context {

// Err of a context ended by its cancel function: "context canceled".
extern const errors::Error Canceled;
// Err of a context whose deadline passed: "context deadline exceeded".
extern const errors::Error DeadlineExceeded;

using Clock = std::chrono::steady_clock;

namespace internal {
struct CancelState;
struct Node;
struct Access;
}  // namespace internal

// Keeps a callback given to Context::OnCancel pending. Destroying it (or
// calling Stop) withdraws the callback unless it already ran or is running.
// While the callback is pending it keeps its context alive, so the callback
// still runs when the context ends after its last handle went away.
class Registration {
 public:
  Registration() = default;
  ~Registration();
  Registration(Registration&& other) noexcept;
  Registration& operator=(Registration&& other) noexcept;
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

  // Withdraws the callback. True when this call kept it from running; false
  // when it already ran, is running, or was withdrawn before.
  bool Stop();

 private:
  friend struct internal::Access;
  Registration(std::shared_ptr<internal::CancelState> state, uint64_t id)
      : state_(std::move(state)), id_(id) {}

  std::shared_ptr<internal::CancelState> state_;
  uint64_t id_ = 0;
};

class Context {
 public:
  // The background context: never done, no deadline, no values.
  Context() = default;
  static Context Background() { return Context(); }

  // Empty until the context is done; then Canceled or DeadlineExceeded (for
  // a child ended by its parent, the parent's error).
  errors::Error Err() const;
  bool Done() const;

  // Blocks until the context is done. On the background context (and on any
  // context that can never end) this never returns.
  void Wait() const;
  // Block until the context is done or the time runs out; true when done.
  bool WaitFor(Clock::duration d) const;
  bool WaitUntil(Clock::time_point t) const;

  // The earliest deadline along the chain of parents, if any has one.
  std::optional<Clock::time_point> Deadline() const;

  // Runs f once when the context becomes done; at once, on the calling
  // thread, when it already is. f runs outside every internal lock, so it may
  // cancel contexts or register further callbacks. On a context that can
  // never end, f is never called.
  [[nodiscard]] Registration OnCancel(std::function<void()> f) const;

  // The value stored under key by the nearest WithValue on the chain; null
  // when there is none. A key is the address of some static object owned by
  // the caller, so keys of different packages never collide.
  std::shared_ptr<const void> Value(const void* key) const;

 private:
  friend struct internal::Access;
  explicit Context(std::shared_ptr<const internal::Node> node) : node_(std::move(node)) {}
  internal::CancelState* state() const;

  std::shared_ptr<const internal::Node> node_;  // null: background
};

// Ends the context it came with (and its children) with Canceled. Calling it
// again, or after the context ended otherwise, does nothing. Safe from any
// thread. Call it once the work is over, so the parent can forget the child.
using CancelFunc = std::function<void()>;

struct WithCancelResult {
  Context ctx;
  CancelFunc cancel;
};

// A child of parent that can be ended on its own.
WithCancelResult WithCancel(const Context& parent);
// A child that also ends with DeadlineExceeded at deadline (at once when it
// has passed). The parent's deadline wins when it is earlier.
WithCancelResult WithDeadline(const Context& parent, Clock::time_point deadline);
WithCancelResult WithTimeout(const Context& parent, Clock::duration timeout);
// A child that carries value under key; it ends when parent does.
Context WithValue(const Context& parent, const void* key, std::shared_ptr<const void> value);

// Sleeps for d or until ctx is done. Returns ctx.Err() when the context is
// done first (or already was), empty otherwise.
errors::Error Sleep(const Context& ctx, Clock::duration d);

}  // namespace context
