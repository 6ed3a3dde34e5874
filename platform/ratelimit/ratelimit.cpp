/*
 * Limits the rate of events with a bucket of tokens that is refilled by calculation, from the time
 * passed since the last change, not by a timer. A waiter takes its tokens at once, even below
 * zero, and then sleeps until the refill would have paid the debt, so later callers queue behind
 * it. If the sleep fails, part of the tokens may go back. The balance, its time and the latest
 * reserved moment change together under mu_.
 */
#include "platform/ratelimit/ratelimit.h"

#include <cmath>

#include "platform/text/format.h"

namespace ratelimit {

namespace {

// Far enough in the future to never come, small enough that adding it to any
// steady time point does not overflow.
constexpr timing::Duration kFar{std::numeric_limits<int64_t>::max() / 4};

std::chrono::steady_clock::time_point later(std::chrono::steady_clock::time_point t, timing::Duration d) {
  if (d >= kFar) d = kFar;
  return t + std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
}

}  // namespace

// The bucket starts full. NaN needs its own test, since NaN < 0 is false.
Limiter::Limiter(Limit rate, int burst, timing::Clock& clock)
    : rate_(std::isnan(rate) || rate < 0 ? 0 : rate),
      burst_(burst < 0 ? 0 : burst),
      clock_(clock),
      tokens_(burst_),
      last_(clock.Monotonic()),
      lastEvent_(last_) {}

// Stores nothing; callers hold mu_. With rate 10, burst 5 and a balance of -2, half a second gives
// 3, and a full second gives 8, cut to 5. A t before last_ counts as no time passed.
double Limiter::advance(Steady::time_point t) const {
  Steady::time_point last = last_ < t ? last_ : t;
  double elapsed = std::chrono::duration<double>(t - last).count();
  double tokens = tokens_ + elapsed * rate_;
  return tokens > burst_ ? burst_ : tokens;
}

timing::Duration Limiter::durationFromTokens(double tokens) const {
  if (tokens <= 0) return timing::Duration::zero();
  if (rate_ <= 0) return kFar;
  double ns = tokens / rate_ * 1e9;
  // Negated so that NaN also ends up as kFar.
  if (!(ns < double(kFar.count()))) return kFar;
  // Rounded up so the wait is never too short: one token at rate 3 takes 333333334 ns.
  return timing::Duration(int64_t(std::ceil(ns)));
}

double Limiter::Tokens() const {
  std::lock_guard lk(mu_);
  return advance(clock_.Monotonic());
}

errors::Error Limiter::Wait(const context::Context& ctx) { return WaitN(ctx, 1); }

errors::Error Limiter::WaitN(const context::Context& ctx, int n) {
  if (errors::Error err = ctx.Err(); !err.ok()) return err;
  if (rate_ == Inf) return nullptr;
  // The bucket never holds more than burst_, so such a wait could not be met.
  if (n > burst_) return text::Errorf("rate: Wait(n=%d) exceeds limiter's burst %d", n, burst_);

  Steady::time_point actAt;
  timing::Duration wait;
  {
    std::lock_guard lk(mu_);
    const Steady::time_point now = clock_.Monotonic();
    const double tokens = advance(now) - n;
    // A negative balance is the debt to wait for: 1 token less n = 3 leaves -2, one second at rate
    // 2.
    wait = durationFromTokens(-tokens);
    // The deadline is on the real clock; what is left of it is compared
    // with the wait on ours.
    if (auto deadline = ctx.Deadline(); deadline.has_value() && wait > timing::Duration::zero() &&
                                        wait > *deadline - Steady::now()) {
      // Returns before the state is written, so a refused call takes no tokens.
      return text::Errorf("rate: Wait(n=%d) would exceed context deadline", n);
    }
    last_ = now;
    tokens_ = tokens;
    actAt = later(now, wait);
    if (lastEvent_ < actAt) lastEvent_ = actAt;
  }
  if (wait <= timing::Duration::zero()) return nullptr;
  // Sleeps without the lock, so others can reserve meanwhile.
  errors::Error err = clock_.Sleep(ctx, wait);
  if (err.ok()) return nullptr;

  // Given up: hand back what later reservations have not already counted on.
  std::lock_guard lk(mu_);
  const Steady::time_point now = clock_.Monotonic();
  // Its moment has passed, so the tokens count as spent.
  if (actAt < now) return err;
  // At rate 1 with n = 3, a latest event 2 s after this one leaves 1 token to return.
  double restore = n - std::chrono::duration<double>(lastEvent_ - actAt).count() * rate_;
  if (restore <= 0) return err;
  double tokens = advance(now) + restore;
  last_ = now;
  tokens_ = tokens > burst_ ? burst_ : tokens;
  // Only the latest reservation can move lastEvent_ back, and not to before now.
  if (actAt == lastEvent_) {
    auto prev = actAt - std::chrono::duration_cast<Steady::duration>(durationFromTokens(n));
    if (!(prev < now)) lastEvent_ = prev;
  }
  return err;
}

}  // namespace ratelimit
