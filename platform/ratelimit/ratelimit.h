// A token bucket that paces requests.
//
// The bucket holds up to Burst tokens and gains Rate tokens per second; it
// starts full. Wait takes one token, blocking until it is there. With an
// unlimited rate every wait passes at once, whatever the burst.
//
// Example:
//   ratelimit::Limiter limiter(19.8, 9);        // 9 at once, then 19.8 per second
//   if (errors::Error err = limiter.Wait(ctx); !err.ok()) return err;  // nothing sent
//
// Time comes from the Clock given at construction, so a test with a
// FakeClock sees the waits without spending them. Context deadlines are on
// the real clock: a wait that would end after one fails at once.
//
// Safe for any number of concurrent waiters.
#pragma once

#include <chrono>
#include <limits>
#include <mutex>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/timing/timing.h"

namespace ratelimit {

// Tokens per second.
using Limit = double;
inline constexpr Limit Inf = std::numeric_limits<double>::infinity();

class Limiter {
 public:
  // clock must outlive the limiter. A negative, NaN or zero burst with a
  // finite rate makes every wait fail (nothing can ever be taken).
  Limiter(Limit rate, int burst, timing::Clock& clock = timing::SystemClock());
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;

  // Takes one token. Fails, taking nothing, when ctx has ended ("context
  // canceled"), when more than the burst is asked ("rate: Wait(n=1) exceeds
  // limiter's burst 0") or when the token would come after ctx's deadline
  // ("rate: Wait(n=1) would exceed context deadline"); when ctx ends during
  // the wait its error is returned and the token goes back.
  errors::Error Wait(const context::Context& ctx);
  errors::Error WaitN(const context::Context& ctx, int n);

  Limit Rate() const { return rate_; }
  int Burst() const { return burst_; }
  // The tokens in the bucket now (negative while waiters hold reservations).
  double Tokens() const;

 private:
  using Steady = std::chrono::steady_clock;
  // The tokens at t, without changing the bucket.
  double advance(Steady::time_point t) const;
  timing::Duration durationFromTokens(double tokens) const;

  const Limit rate_;
  const int burst_;
  timing::Clock& clock_;
  mutable std::mutex mu_;
  double tokens_;
  Steady::time_point last_;       // when tokens_ was last brought up to date
  Steady::time_point lastEvent_;  // when the latest reservation may act
};

}  // namespace ratelimit
