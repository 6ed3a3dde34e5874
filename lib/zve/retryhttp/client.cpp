/*
 * Sends HTTP requests and repeats those that may succeed later. Client::Do is the loop: it takes a
 * new body from the request, sends it through HTTPClient, asks CheckRetry about the outcome, and
 * waits on Clock for as long as Backoff says before the next round. Get, Head and Post build a
 * request and end in Do, PostForm goes through Post, and RoundTripper puts the loop behind an
 * ordinary http::Client. Policies, hooks, logger and clock are members of the client that Do reads
 * while it runs, so they should be set before the first request.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>

#include "lib/zve/pooledhttp/pooledhttp.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "platform/stdlog/stdlog.h"

namespace retryhttp {
namespace {

using namespace std::chrono_literals;

// The most bytes drainBody reads from an answer nobody wants; a longer body is closed before its
// end.
constexpr int64_t kRespReadLimit = 4096;

// The default logger: the process's standard error, date and time first.
class stdLogger : public retryhttp::Logger {
 public:
  stdLogger() : log_(std::make_shared<io::FdWriter>(2), "", stdlog::LstdFlags) {}
  void Printf(std::string_view format, std::span<const text::Arg> args) override {
    (void)log_.Output(text::Format(format, args));  // a log line that cannot be written has nobody to tell
  }

 private:
  stdlog::Logger log_;
};

// Lets a leveled logger be handed to the hooks as a plain one.
class hookLogger : public retryhttp::Logger, public LeveledLogger {
 public:
  // Does not own the logger. Do makes one of these for each call, so a hook must not keep the
  // pointer it gets.
  explicit hookLogger(LeveledLogger* l) : l_(l) {}
  void Printf(std::string_view format, std::span<const text::Arg> args) override {
    // A plain line carries no level, so it is logged as info.
    l_->Info(text::Format(format, args), {});
  }
  void Error(std::string_view msg, KeysAndValues kv) override { l_->Error(msg, kv); }
  void Info(std::string_view msg, KeysAndValues kv) override { l_->Info(msg, kv); }
  void Debug(std::string_view msg, KeysAndValues kv) override { l_->Debug(msg, kv); }
  void Warn(std::string_view msg, KeysAndValues kv) override { l_->Warn(msg, kv); }

 private:
  LeveledLogger* l_;
};

// Ends the process and cannot be caught; Do uses it for a logger it has no way to call.
[[noreturn]] void panic(const std::string& msg) {
  std::fprintf(stderr, "panic: %s\n", msg.c_str());
  std::abort();
}

// The "stopped after N redirects" text of a reached redirect limit, at the end.
bool endsWithRedirectLimit(std::string_view s) {
  static constexpr std::string_view tail = " redirects";
  static constexpr std::string_view head = "stopped after ";
  if (s.size() < tail.size() || s.substr(s.size() - tail.size()) != tail) return false;
  s.remove_suffix(tail.size());
  size_t digits = 0;
  while (digits < s.size() && std::isdigit(static_cast<unsigned char>(s[s.size() - 1 - digits]))) digits++;
  // At least one digit is needed, so "stopped after  redirects" does not match.
  if (digits == 0) return false;
  s.remove_suffix(digits);
  return s.size() >= head.size() && s.substr(s.size() - head.size()) == head;
}

// Expects a response whenever err is empty, since it then reads resp without a check.
RetryDecision baseRetryPolicy(const http::ResponsePtr& resp, const errors::Error& err) {
  if (!err.ok()) {
    // The failures listed here would come back on each attempt, so they are not retried. They are
    // recognised only inside a URLError; errors of other kinds are retried.
    if (auto* u = dynamic_cast<const http::URLError*>(err.impl())) {
      const std::string t = err.Text();
      if (endsWithRedirectLimit(t)) return {false, err};
      if (t.find("unsupported protocol scheme") != std::string::npos) return {false, err};
      if (t.find("invalid header") != std::string::npos) return {false, err};
      if (t.find("certificate is not trusted") != std::string::npos) return {false, err};
      if (errors::As<http::CertificateError>(u->Err)) return {false, err};
    }
    return {true, nullptr};
  }
  if (resp->StatusCode == 429) return {true, nullptr};
  // Server errors are retried except 501, as a method the server does not implement will not start
  // to work by waiting.
  if (resp->StatusCode == 0 || (resp->StatusCode >= 500 && resp->StatusCode != 501)) {
    return {true, text::Errorf("unexpected HTTP status %s", resp->Status)};
  }
  return {false, nullptr};
}

// A signed decimal integer as the standard conversion reads it.
bool parseInt(std::string_view s, int64_t& out) {
  if (s.empty()) return false;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    s.remove_prefix(1);
    if (s.empty()) return false;
  }
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    // Tested before the multiplication, so that v never exceeds 2^63 and cannot wrap. That value
    // itself is let through because it is the magnitude of the smallest int64.
    if (v > (uint64_t(INT64_MAX) + 1 - uint64_t(c - '0')) / 10) return false;
    v = v * 10 + uint64_t(c - '0');
  }
  // 2^63 is valid after a minus sign only.
  if (!neg && v > uint64_t(INT64_MAX)) return false;
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

// Reads "Mon, 02 Jan 2006 15:04:05 MST"; the zone abbreviation counts as UTC.
bool parseHTTPDate(std::string_view s, std::chrono::system_clock::time_point& out) {
  static constexpr const char* days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The fields before the zone take 26 characters and the zone at least three, so each fixed
  // position read below lies inside the text.
  if (s.size() < 29) return false;
  bool dayOK = false;
  // The weekday has to be a known name but is not compared with the date.
  for (auto d : days) dayOK = dayOK || s.substr(0, 3) == d;
  if (!dayOK || s.substr(3, 2) != ", ") return false;
  // Reads exactly n digits; a sign or a blank is refused. In "Sun, 06 Nov 1994 08:49:37 GMT" the
  // day is at 5, the month at 8, the year at 12 and the time from 17 on.
  auto num = [&](size_t pos, size_t n, int& v) {
    v = 0;
    for (size_t i = 0; i < n; i++) {
      char c = s[pos + i];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    return true;
  };
  int day, year, hh, mm, ss, mon = -1;
  if (!num(5, 2, day) || s[7] != ' ') return false;
  for (int i = 0; i < 12; i++) {
    if (s.substr(8, 3) == months[i]) mon = i;
  }
  if (mon < 0 || s[11] != ' ' || !num(12, 4, year) || s[16] != ' ') return false;
  if (!num(17, 2, hh) || s[19] != ':' || !num(20, 2, mm) || s[22] != ':' || !num(23, 2, ss) || s[25] != ' ') return false;
  std::string_view zone = s.substr(26);
  if (zone.size() < 3 || zone.size() > 5) return false;
  for (char c : zone) {
    if (c < 'A' || c > 'Z') return false;
  }
  // February allows 29 in each year; timegm carries the 29th of a common year over to 1 March.
  static constexpr int mdays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day < 1 || day > mdays[mon] || hh > 23 || mm > 59 || ss > 59) return false;
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = mon;
  tm.tm_mday = day;
  tm.tm_hour = hh;
  tm.tm_min = mm;
  tm.tm_sec = ss;
  // timegm takes the fields as UTC, where mktime would apply the time zone of the machine.
  time_t t = timegm(&tm);
  out = std::chrono::system_clock::from_time_t(t);
  return true;
}

// The wait a "Retry-After" header asks for, if it gives one; a date counts
// from now on clock.
bool parseRetryAfter(const timing::Clock& clock, const http::Header& h, Duration& wait) {
  auto values = h.Values("Retry-After");
  // Only the first header value counts; an empty one is the same as none.
  if (values.empty() || values[0].empty()) return false;
  const std::string& v = values[0];
  int64_t secs;
  if (parseInt(v, secs)) {
    // A negative number is no usable wait, so the caller falls back to its own backoff.
    if (secs < 0) return false;
    // Compared before multiplying, because seconds become nanoseconds: above 9223372036 seconds
    // the product would not fit into 64 bits. "120" gives two minutes.
    wait = secs > Duration::max().count() / 1000000000 ? Duration::max() : Duration(secs * 1000000000);
    return true;
  }
  std::chrono::system_clock::time_point at;
  if (!parseHTTPDate(v, at)) return false;
  auto left = at - clock.Now();
  // A date that has passed means that the retry may go out at once.
  wait = left.count() < 0 ? Duration(0) : std::chrono::duration_cast<Duration>(left);
  return true;
}

// Reads what is left of an answer so that its connection can be used again, but no more than the
// limit. At most one of the two loggers is used, the leveled one first.
void drainBody(const std::shared_ptr<http::ReadCloser>& body, LeveledLogger* leveled, retryhttp::Logger* plain) {
  if (!body) return;
  char buf[1024];
  int64_t left = kRespReadLimit;
  while (left > 0) {
    auto r = body->Read(buf, size_t(std::min<int64_t>(left, sizeof buf)));
    left -= int64_t(r.n);
    if (!r.err.ok()) {
      if (!errors::Is(r.err, errors::ErrEOF)) {
        if (leveled) {
          const text::Arg kv[] = {"error", r.err};
          leveled->Error("error reading response body", kv);
        } else if (plain) {
          plain->Logf("[ERR] error reading response body: %v", r.err);
        }
      }
      break;
    }
    // A read that gives neither bytes nor an error would otherwise keep this loop running for
    // ever.
    if (r.n == 0) break;
  }
  (void)body->Close();  // drained for reuse; a failure only costs the connection
}

std::string formatFrac(uint64_t v, int prec, std::string& buf) {
  // Appends v / 10^prec with trailing zeros of the fraction dropped.
  std::string digits = std::to_string(v);
  // Pads so that at least one digit stays before the point. With prec 3, 1500 becomes "1.5"; with
  // prec 9, 5 is padded to ten digits and becomes "0.000000005".
  if (int(digits.size()) <= prec) digits = std::string(size_t(prec) - digits.size() + 1, '0') + digits;
  std::string intPart = digits.substr(0, digits.size() - size_t(prec));
  std::string frac = digits.substr(digits.size() - size_t(prec));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  buf = intPart + (frac.empty() ? "" : "." + frac);
  return buf;
}

std::string queryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes have to be unsigned: a negative char would index hex outside its bounds. Text is
  // escaped byte by byte, so a UTF-8 "é" becomes "%C3%A9".
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

}  // namespace

// Below one second a single unit is used, as in "1.5µs" for 1500 ns. From there on it is seconds,
// with minutes and hours in front as needed: 90 s gives "1m30s".
std::string FormatDuration(Duration d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  bool neg = n < 0;
  // Negated as an unsigned number, because the smallest int64 has no positive counterpart.
  uint64_t u = neg ? uint64_t(0) - uint64_t(n) : uint64_t(n);
  std::string out;
  std::string tmp;
  if (u < 1000000000ULL) {
    if (u < 1000ULL) {
      out = std::to_string(u) + "ns";
    } else if (u < 1000000ULL) {
      out = formatFrac(u, 3, tmp) + "µs";
    } else {
      out = formatFrac(u, 6, tmp) + "ms";
    }
  } else {
    uint64_t secsFrac = u % 60000000000ULL;  // nanoseconds within the minute
    uint64_t mins = u / 60000000000ULL;
    out = formatFrac(secsFrac, 9, tmp) + "s";
    if (mins > 0) {
      uint64_t hours = mins / 60;
      mins %= 60;
      // Smaller units are written even when zero: 3600 s is 60 minutes, split into hour 1 and
      // minute 0, and gives "1h0m0s".
      out = std::to_string(mins) + "m" + out;
      if (hours > 0) out = std::to_string(hours) + "h" + out;
    }
  }
  return neg ? "-" + out : out;
}

RetryDecision DefaultRetryPolicy(const context::Context& ctx, const http::ResponsePtr& resp, const errors::Error& err) {
  // An ended context comes before everything else, so no retry is started for a caller who has
  // given up.
  if (!ctx.Err().ok()) return {false, ctx.Err()};
  // The policy's own error is dropped. When a 500 persists, checkErr in Do therefore stays empty
  // and the final message has no cause attached.
  return {baseRetryPolicy(resp, err).retry, nullptr};
}

Duration DefaultBackoff(Duration min, Duration max, int attempt, const http::ResponsePtr& resp) {
  return DefaultBackoff(timing::SystemClock(), min, max, attempt, resp);
}

Duration DefaultBackoff(const timing::Clock& clock, Duration min, Duration max, int attempt,
                        const http::ResponsePtr& resp) {
  if (resp && (resp->StatusCode == 429 || resp->StatusCode == 503)) {
    Duration wait;
    // The server's wish is taken as it is and not limited by max.
    if (parseRetryAfter(clock, resp->Header, wait)) return wait;
  }
  // Doubles with each attempt, counted from 0: with a min of 1 s the waits are 1, 2, 4, 8 and 16
  // s, and the next, 32 s, is cut to a max of 30 s.
  double mult = std::pow(2.0, double(attempt)) * double(min.count());
  // Written as negated comparisons so that a NaN gives max too. Values this large must not reach
  // the cast, as they would not fit into int64.
  if (!(mult < 9.2e18) || !(mult > -9.2e18)) return max;
  Duration sleep{int64_t(mult)};
  // A product that is not a whole number of nanoseconds gives max as well.
  if (double(sleep.count()) != mult || sleep > max) return max;
  return sleep;
}

Duration LinearJitterBackoff(Duration min, Duration max, int attempt, const http::ResponsePtr&) {
  return LinearJitterBackoff(timing::SystemRandom(), min, max, attempt);
}

Duration LinearJitterBackoff(timing::Random& random, Duration min, Duration max, int attempt) {
  // attempt starts at 0, so the factor starts at 1 and the first wait is not zero.
  int64_t n = int64_t(attempt) + 1;
  if (max <= min) return min * n;
  double r = random.Float64();
  int64_t jitter = int64_t(r * double((max - min).count()));
  // The jitter is added before the multiplication, so the result can exceed max: with min 1 s, max
  // 3 s, attempt 2 and a random 0.5 it is (1 + 1) * 3 = 6 s.
  return (Duration(jitter) + min) * n;
}

// Used as ErrorHandler it makes Do return the last response undrained, so the caller then has to
// close its body.
Outcome PassthroughErrorHandler(const http::ResponsePtr& resp, const errors::Error& err, int) { return {resp, err}; }

std::shared_ptr<Client> NewClient() {
  auto c = std::make_shared<Client>();
  c->HTTPClient = std::make_shared<http::Client>();
  c->HTTPClient->Transport = pooledhttp::DefaultPooledTransport();
  c->Logger = std::make_shared<stdLogger>();
  c->RetryWaitMin = 1s;
  c->RetryWaitMax = 30s;
  // Counts retries, not sends: a request goes out at most five times.
  c->RetryMax = 4;
  c->CheckRetry = DefaultRetryPolicy;
  // The client owns the function, so the pointer lives as long as it.
  c->Backoff = [self = c.get()](Duration min, Duration max, int attempt, const http::ResponsePtr& resp) {
    // Clock is looked up on each call, so a clock set after NewClient is used here too.
    return DefaultBackoff(*self->Clock, min, max, attempt, resp);
  };
  return c;
}

Outcome Client::Do(Request& r) {
  // Several threads may call Do on one client; call_once makes the first of them fill in the
  // missing HTTPClient while the others wait.
  std::call_once(clientInit_, [&] {
    if (!HTTPClient) {
      HTTPClient = std::make_shared<http::Client>();
      HTTPClient->Transport = pooledhttp::DefaultPooledTransport();
    }
  });
  std::call_once(loggerInit_, [&] {
    // Checked once, on the first Do. No logger at all is allowed and turns logging off.
    if (Logger && !dynamic_cast<LeveledLogger*>(Logger.get()) && !dynamic_cast<retryhttp::Logger*>(Logger.get())) {
      const LoggerBase& l = *Logger;
      panic("invalid logger type passed, must be Logger or LeveledLogger, was " + text::detail::demangle(typeid(l).name()));
    }
  });
  // A logger that offers both interfaces is used as the leveled one.
  LeveledLogger* leveled = dynamic_cast<LeveledLogger*>(Logger.get());
  retryhttp::Logger* plain = leveled ? nullptr : dynamic_cast<retryhttp::Logger*>(Logger.get());
  std::unique_ptr<hookLogger> wrapped;
  // The hooks take a plain logger, so a leveled one is wrapped; wrapped lives until Do returns,
  // longer than any hook call made here.
  if (leveled) wrapped = std::make_unique<hookLogger>(leveled);
  retryhttp::Logger* hookLog = leveled ? static_cast<retryhttp::Logger*>(wrapped.get()) : plain;

  // Copied before the loop because r.Req is replaced for each retry. Logs and errors use the
  // redacted form of the URL.
  const std::string method = r.Req->Method;
  const std::string url = r.Req->URL.Redacted();
  if (leveled) {
    const text::Arg kv[] = {"method", method, "url", url};
    leveled->Debug("performing request", kv);
  } else if (plain) {
    plain->Logf("[DEBUG] %s %s", method, url);
  }

  http::ResponsePtr resp;
  errors::Error doErr, respErr, checkErr, prepareErr;
  bool shouldRetry = false;
  int attempt = 0;
  for (int i = 0;; i++) {
    // These two belong to one attempt and are cleared, so that an earlier failure does not spoil a
    // later success. checkErr is set anew in each round.
    doErr = nullptr;
    respErr = nullptr;
    attempt++;
    // The last attempt may have read the body, so each round asks for a new reader. If that fails
    // the loop is left at once, without ErrorHandler.
    if (r.body_) {
      auto body = r.body_();
      if (!body.ok()) {
        HTTPClient->CloseIdleConnections();
        return {resp, body.error()};
      }
      r.Req->Body = http::NopCloser(*body);
    }
    if (RequestLogHook) RequestLogHook(hookLog, *r.Req, i);

    auto sent = HTTPClient->Do(r.Req);
    resp = sent.ok() ? *sent : nullptr;
    if (!sent.ok()) doErr = sent.error();

    RetryDecision d = CheckRetry(r.Req->Context(), resp, doErr);
    shouldRetry = d.retry;
    checkErr = d.err;
    // The handler sees only an answer that would otherwise be accepted. Its error goes through
    // CheckRetry again, so a response the handler rejects can lead to another attempt.
    if (!shouldRetry && doErr.ok() && r.handler_) {
      respErr = r.handler_(resp);
      d = CheckRetry(r.Req->Context(), resp, respErr);
      shouldRetry = d.retry;
      checkErr = d.err;
    }

    errors::Error err = !respErr.ok() ? respErr : doErr;
    if (!err.ok()) {
      if (leveled) {
        const text::Arg kv[] = {"error", err, "method", method, "url", url};
        leveled->Error("request failed", kv);
      } else if (plain) {
        plain->Logf("[ERR] %s %s request failed: %v", method, url, err);
      }
    } else if (ResponseLogHook) {
      ResponseLogHook(hookLog, *resp);
    }

    if (!shouldRetry) break;
    // With RetryMax 4, four are left at i = 0 and none at i = 4, the fifth send. The loop then
    // ends with shouldRetry still true, which keeps the outcome from passing as a success below.
    int remain = RetryMax - i;
    if (remain <= 0) break;
    // Has to happen before the next send, so that the connection can be used for it. After a
    // failed send there is no response to drain.
    if (doErr.ok()) drainBody(resp->Body, leveled, plain);

    Duration wait = Backoff(RetryWaitMin, RetryWaitMax, i, resp);
    if (leveled || plain) {
      std::string desc = method + " " + url;
      if (resp) desc = text::Sprintf("%s (status: %d)", desc, resp->StatusCode);
      if (leveled) {
        const std::string timeout = FormatDuration(wait);
        const text::Arg kv[] = {"request", desc, "timeout", timeout, "remaining", remain};
        leveled->Debug("retrying request", kv);
      } else {
        plain->Logf("[DEBUG] %s: retrying in %s (%d left)", desc, FormatDuration(wait), remain);
      }
    }
    const context::Context& ctx = r.Req->Context();
    // An end of the context during the wait finishes the call with the context's error;
    // ErrorHandler is not asked.
    if (!Clock->Sleep(ctx, wait).ok()) {
      HTTPClient->CloseIdleConnections();
      return {nullptr, ctx.Err()};
    }

    // The next attempt and PrepareRetry work on a new object, so changes made there do not touch
    // the request that was already sent.
    r.Req = std::make_shared<http::Request>(*r.Req);
    if (PrepareRetry) {
      if (auto e = PrepareRetry(*r.Req); !e.ok()) {
        // Leaves with shouldRetry still true; prepareErr then takes precedence over the other
        // errors.
        prepareErr = e;
        break;
      }
    }
  }

  if (doErr.ok() && respErr.ok() && checkErr.ok() && prepareErr.ok() && !shouldRetry) return {resp, nullptr};

  // The destructor runs on each return below, so idle connections are closed also when
  // ErrorHandler makes the result, and after it has run.
  struct closeIdle {
    http::Client* c;
    ~closeIdle() { c->CloseIdleConnections(); }
  } closer{HTTPClient.get()};

  // The latest step comes first: a failed preparation, then the policy's error, then the
  // handler's, then the transport's. A cancelled context is thus reported by its own error and not
  // by the failed send.
  errors::Error err = !prepareErr.ok() ? prepareErr : !checkErr.ok() ? checkErr : !respErr.ok() ? respErr : doErr;
  // The handler gets the response with its body still open and decides what the caller sees.
  if (ErrorHandler) return ErrorHandler(resp, err, attempt);
  if (resp) drainBody(resp->Body, leveled, plain);
  if (!err.ok()) return {nullptr, text::Errorf("%s %s giving up after %d attempt(s): %w", method, url, attempt, err)};
  // Reached when the policy kept asking for a retry without giving an error, as the default one
  // does for a status like 503.
  return {nullptr, text::Errorf("%s %s giving up after %d attempt(s)", method, url, attempt)};
}

Outcome Client::Get(std::string_view url) {
  auto r = NewRequestWithContext({}, "GET", url);
  if (!r.ok()) return {nullptr, r.error()};
  return Do(*r);
}

Outcome Client::Head(std::string_view url) {
  auto r = NewRequestWithContext({}, "HEAD", url);
  if (!r.ok()) return {nullptr, r.error()};
  return Do(*r);
}

Outcome Client::Post(std::string_view url, std::string_view bodyType, RawBody body) {
  auto r = NewRequestWithContext({}, "POST", url, std::move(body));
  if (!r.ok()) return {nullptr, r.error()};
  r->Header().Set("Content-Type", std::string(bodyType));
  return Do(*r);
}

Outcome Client::PostForm(std::string_view url, const std::map<std::string, std::vector<std::string>>& values) {
  std::string form;
  for (const auto& [key, vs] : values) {
    for (const auto& v : vs) {
      // The map goes through its keys in sorted order and keeps the order of values: a with "1"
      // and "2" and b with "x y" give "a=1&a=2&b=x+y".
      if (!form.empty()) form += '&';
      form += queryEscape(key) + "=" + queryEscape(v);
    }
  }
  return Post(url, "application/x-www-form-urlencoded", std::move(form));
}

std::shared_ptr<http::Client> Client::StandardClient() {
  auto c = std::make_shared<http::Client>();
  auto rt = std::make_shared<RoundTripper>();
  // Needs a client that is owned by a shared_ptr, as NewClient returns it; for one on the stack
  // shared_from_this throws.
  rt->Client = shared_from_this();
  c->Transport = rt;
  return c;
}

errors::Result<http::ResponsePtr> RoundTripper::RoundTrip(const http::RequestPtr& req) {
  // A RoundTripper without a client gets a default one on first use, made once even when several
  // threads start together.
  std::call_once(once_, [&] {
    if (!Client) Client = NewClient();
  });
  auto r = FromRequest(req);
  if (!r.ok()) return r.error();
  Outcome out = Client->Do(*r);
  if (!out.Err.ok()) {
    // An error handler may have returned both a response and an error. Just the error is passed
    // on, so the body has to be closed here.
    if (out.Response && out.Response->Body) (void)out.Response->Body->Close();  // the request's error is the answer
    // Takes off the wrapper of the inner client and hands the cause itself to the client outside.
    if (auto* u = dynamic_cast<const http::URLError*>(out.Err.impl())) return u->Err;
    return out.Err;
  }
  return out.Response;
}

}  // namespace retryhttp
