// A retrying HTTP client: keeps request bodies replayable, asks a retry
// policy after every attempt, waits by a backoff between attempts, drains
// discarded answers and gives up after a retry limit with an error that
// names the request (its password masked).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/text/format.h"
#include "platform/timing/timing.h"

namespace retryhttp {

using Duration = std::chrono::nanoseconds;

// ---- loggers ----

// The common base of the two logger interfaces; a Client's Logger must also
// implement one of them.
class LoggerBase {
 public:
  virtual ~LoggerBase() = default;
};

// A printf-style logger.
class Logger : public virtual LoggerBase {
 public:
  virtual void Printf(std::string_view format, std::span<const text::Arg> args) = 0;
  template <class... A>
  void Logf(std::string_view format, const A&... args) {
    if constexpr (sizeof...(A) == 0) {
      Printf(format, {});
    } else {
      const text::Arg list[] = {text::Arg(args)...};
      Printf(format, list);
    }
  }
};

// A logger with levels; keysAndValues alternate keys and values.
class LeveledLogger : public virtual LoggerBase {
 public:
  using KeysAndValues = std::span<const text::Arg>;
  virtual void Error(std::string_view msg, KeysAndValues keysAndValues) = 0;
  virtual void Info(std::string_view msg, KeysAndValues keysAndValues) = 0;
  virtual void Debug(std::string_view msg, KeysAndValues keysAndValues) = 0;
  virtual void Warn(std::string_view msg, KeysAndValues keysAndValues) = 0;
};

// ---- bodies ----

// A reader that knows how many bytes are left unread.
class LenReader {
 public:
  virtual ~LenReader() = default;
  virtual int64_t Len() const = 0;
};

// A reader that can be repositioned. whence: 0 from the start, 1 from the
// current position, 2 from the end. Gives the new position.
class ReadSeeker : public io::Reader {
 public:
  virtual errors::Result<int64_t> Seek(int64_t offset, int whence) = 0;
};

// A growable byte buffer with a read position.
class Buffer : public io::Reader, public io::Writer, public LenReader {
 public:
  Buffer() = default;
  explicit Buffer(std::string data) : data_(std::move(data)) {}
  io::ReadResult Read(char* buf, size_t len) override;
  io::WriteResult Write(std::string_view data) override;
  int64_t Len() const override;
  // The unread bytes.
  std::string Bytes() const;

 private:
  mutable std::mutex mu_;
  std::string data_;
  size_t pos_ = 0;
};

// A seekable reader over a fixed byte array. Copies share the bytes and
// keep their own position.
class BytesReader : public ReadSeeker, public LenReader {
 public:
  explicit BytesReader(std::string data) : data_(std::make_shared<const std::string>(std::move(data))) {}
  BytesReader(const BytesReader& other);
  io::ReadResult Read(char* buf, size_t len) override;
  errors::Result<int64_t> Seek(int64_t offset, int whence) override;
  // Bytes left from the position; 0 at or past the end.
  int64_t Len() const override;

 private:
  mutable std::mutex mu_;
  std::shared_ptr<const std::string> data_;
  int64_t pos_ = 0;
};

class Request;
errors::Result<Request> FromRequest(http::RequestPtr req);

// Makes a reader positioned at the start of the body, each time it is called.
using ReaderFunc = std::function<errors::Result<std::shared_ptr<io::Reader>>()>;

// A request body as the caller hands it over; judged by its kind (see
// SetBody). Any other type is refused with "cannot handle type %T".
class RawBody {
 public:
  enum class Kind { None, Buffer, BytesReader, Bytes, Func, Reader, Unsupported };

  RawBody() = default;
  RawBody(std::nullptr_t) {}
  RawBody(std::string bytes) : kind_(Kind::Bytes), bytes_(std::move(bytes)) {}
  RawBody(const char* bytes) : kind_(Kind::Bytes), bytes_(bytes) {}
  RawBody(std::shared_ptr<retryhttp::Buffer> b);
  RawBody(std::shared_ptr<retryhttp::BytesReader> r);
  RawBody(ReaderFunc f) : kind_(f ? Kind::Func : Kind::None), func_(std::move(f)) {}
  // Judged by the reader's dynamic kind: a Buffer, a BytesReader, another
  // seekable reader or any other reader.
  RawBody(std::shared_ptr<io::Reader> r);
  // Anything else.
  template <class T>
    requires(!std::is_convertible_v<const T&, std::shared_ptr<io::Reader>> &&
             !std::is_convertible_v<const T&, ReaderFunc> && !std::is_convertible_v<const T&, std::string>)
  RawBody(const T& v) : kind_(Kind::Unsupported), type_(text::Sprintf("%T", v)) {}

  Kind kind() const { return kind_; }

 private:
  friend class Request;
  friend errors::Result<Request> FromRequest(http::RequestPtr req);
  Kind kind_ = Kind::None;
  std::string bytes_;
  std::shared_ptr<io::Reader> reader_;
  ReaderFunc func_;
  std::string type_;
};

// ---- requests ----

using ResponseHandlerFunc = std::function<errors::Error(const http::ResponsePtr&)>;

// A replayable request: a body factory, a response handler and the standard
// request, whose fields are reached through Req.
class Request {
 public:
  http::RequestPtr Req;

  // Replaces the body factory by the one for raw (see the kinds below), sets
  // the content length and the standard request's body-copy function.
  //   absent             no body, length 0
  //   Buffer             each call: a reader over the unread bytes at that time; length: unread now
  //   BytesReader        a snapshot now; each call: a reader from the snapshot; length: left in it
  //   bytes              each call: a reader over the bytes; length: their size
  //   ReaderFunc         the function; called once now for its LenReader length (else 0)
  //   seekable reader    each call: seek to the start; length: Len when a LenReader, else 0
  //   other reader       read in now; each call: a reader over the bytes (empty: no body)
  errors::Error SetBody(RawBody raw);
  // A new Request with the same body factory and handler over a shallow copy
  // of the standard request carrying ctx.
  Request WithContext(context::Context ctx) const;
  void SetResponseHandler(ResponseHandlerFunc h) { handler_ = std::move(h); }
  // The body read to its end; empty without a body.
  errors::Result<std::string> BodyBytes() const;
  // Copies the body to w; writes nothing without a body.
  errors::Result<int64_t> WriteTo(io::Writer& w) const;

  http::Header& Header() { return Req->Header; }
  const context::Context& Context() const { return Req->Context(); }
  const std::string& Method() const { return Req->Method; }
  const url::URL& URL() const { return Req->URL; }

  const ReaderFunc& body() const { return body_; }
  const ResponseHandlerFunc& responseHandler() const { return handler_; }

 private:
  friend class Client;
  friend errors::Result<Request> FromRequest(http::RequestPtr req);
  ReaderFunc body_;
  ResponseHandlerFunc handler_;
};

// Makes the standard request with ctx, method and url and no body (its
// error returned unchanged), then sets the body with SetBody.
errors::Result<Request> NewRequestWithContext(const context::Context& ctx, std::string_view method,
                                              std::string_view url, RawBody raw = {});
// Wraps an existing standard request; its body becomes the body factory and
// its content length stays as it was.
errors::Result<Request> FromRequest(http::RequestPtr req);

// ---- policies ----

struct RetryDecision {
  bool retry = false;
  errors::Error err;
};

using RequestLogHookFunc = std::function<void(retryhttp::Logger* logger, const http::Request& req, int attempt)>;
using ResponseLogHookFunc = std::function<void(retryhttp::Logger* logger, const http::Response& resp)>;
using CheckRetryFunc =
    std::function<RetryDecision(const context::Context& ctx, const http::ResponsePtr& resp, const errors::Error& err)>;
using BackoffFunc = std::function<Duration(Duration min, Duration max, int attempt, const http::ResponsePtr& resp)>;
// The outcome of Do: an answer, an error, or (from an ErrorHandler) both.
struct Outcome {
  http::ResponsePtr Response;
  errors::Error Err;
};
using ErrorHandlerFunc = std::function<Outcome(const http::ResponsePtr& resp, const errors::Error& err, int numTries)>;
using PrepareRetryFunc = std::function<errors::Error(http::Request& req)>;

// Stops when the context has ended (with its error); else the base policy's
// decision, without its error: transport errors are retried except a
// reached redirect limit, an unsupported scheme, an invalid header and an
// untrusted certificate; 429, 0 and 5xx other than 501 are retried.
RetryDecision DefaultRetryPolicy(const context::Context& ctx, const http::ResponsePtr& resp, const errors::Error& err);
// The wait of a 429 or 503 answer's "Retry-After" when it gives one (not
// bounded by max); else min * 2^attempt, at most max.
Duration DefaultBackoff(Duration min, Duration max, int attempt, const http::ResponsePtr& resp);
// The same with a date of "Retry-After" counted from now on clock (the one
// above: the system's).
Duration DefaultBackoff(const timing::Clock& clock, Duration min, Duration max, int attempt,
                        const http::ResponsePtr& resp);
// (min + jitter) * (attempt + 1), the jitter drawn from [0, max - min).
Duration LinearJitterBackoff(Duration min, Duration max, int attempt, const http::ResponsePtr& resp);
// The same with the jitter drawn from random (the process's own above).
Duration LinearJitterBackoff(timing::Random& random, Duration min, Duration max, int attempt);
// Hands back the answer and the error unchanged.
Outcome PassthroughErrorHandler(const http::ResponsePtr& resp, const errors::Error& err, int numTries);

// ---- the client ----

class Client : public std::enable_shared_from_this<Client> {
 public:
  // Sends each attempt; when null at the first Do, one on a new pooled
  // transport is put in.
  std::shared_ptr<http::Client> HTTPClient;
  // Null, a Logger or a LeveledLogger (used as leveled when it is both).
  std::shared_ptr<LoggerBase> Logger;
  Duration RetryWaitMin{0};
  Duration RetryWaitMax{0};
  int RetryMax = 0;
  RequestLogHookFunc RequestLogHook;
  ResponseLogHookFunc ResponseLogHook;
  CheckRetryFunc CheckRetry;
  BackoffFunc Backoff;
  ErrorHandlerFunc ErrorHandler;
  PrepareRetryFunc PrepareRetry;
  // Measures the waits between attempts; never null.
  timing::Clock* Clock = &timing::SystemClock();

  // The retry loop. On success the answer's body is the caller's to close.
  Outcome Do(Request& req);
  Outcome Get(std::string_view url);
  Outcome Head(std::string_view url);
  Outcome Post(std::string_view url, std::string_view bodyType, RawBody body);
  Outcome PostForm(std::string_view url, const std::map<std::string, std::vector<std::string>>& values);
  // A standard client whose transport is a RoundTripper over this client.
  std::shared_ptr<http::Client> StandardClient();

 private:
  std::once_flag loggerInit_;
  std::once_flag clientInit_;
};

// A client on a new pooled transport with the default logger (standard
// error, date and time, no prefix), waits of 1 s to 30 s, 4 retries,
// DefaultRetryPolicy and DefaultBackoff on the client's Clock.
std::shared_ptr<Client> NewClient();

// A standard round tripper that sends through a retrying Client (one from
// NewClient when none is set).
class RoundTripper : public http::RoundTripper {
 public:
  std::shared_ptr<retryhttp::Client> Client;
  errors::Result<http::ResponsePtr> RoundTrip(const http::RequestPtr& req) override;

 private:
  std::once_flag once_;
};

// Duration in short notation: "2s", "750ms", "1m30s", "1.5s".
std::string FormatDuration(Duration d);

}  // namespace retryhttp
