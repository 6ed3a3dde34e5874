#include "platform/http/transport.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <signal.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "platform/http/libcurl.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace http {

bool IsLoopbackHost(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host == "localhost") return true;
  const std::string h(host);
  unsigned char v4[4];
  if (::inet_pton(AF_INET, h.c_str(), v4) == 1) return v4[0] == 127;
  unsigned char v6[16];
  if (::inet_pton(AF_INET6, h.c_str(), v6) != 1) return false;
  static const unsigned char one[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(v6, one, 16) == 0;
}
namespace internal {

using Clock = std::chrono::steady_clock;

// One lane is a curl multi handle whose connection cache keeps (at most) one
// idle connection. A lane serves one exchange at a time, so no curl handle is
// ever used by two threads at once; idle lanes are the idle connections.
struct Lane {
  CURLM* multi = nullptr;
  std::string key;  // scheme://host:port of the connection it keeps
  Clock::time_point idleSince;

  Lane() {
    multi = curl_multi_init();
    curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
  }
  ~Lane() { curl_multi_cleanup(multi); }
  Lane(const Lane&) = delete;
  Lane& operator=(const Lane&) = delete;
};

struct Limits {
  int maxIdle = 0;
  int maxIdlePerHost = 2;
  std::chrono::milliseconds idleTimeout{0};
};

struct Pool {
  std::mutex mu;
  std::deque<std::unique_ptr<Lane>> idle;  // front: most recently used

  // Drops idle lanes past the idle time-out; the caller holds mu.
  void expireLocked(const Limits& lim, std::vector<std::unique_ptr<Lane>>& drop) {
    if (lim.idleTimeout.count() <= 0) return;
    auto now = Clock::now();
    for (auto it = idle.begin(); it != idle.end();) {
      if (now - (*it)->idleSince > lim.idleTimeout) {
        drop.push_back(std::move(*it));
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
  }

  std::unique_ptr<Lane> acquire(const std::string& key, const Limits& lim) {
    std::vector<std::unique_ptr<Lane>> drop;  // destroyed after the lock is released
    std::lock_guard<std::mutex> lock(mu);
    expireLocked(lim, drop);
    for (auto it = idle.begin(); it != idle.end(); ++it) {
      if ((*it)->key == key) {
        auto lane = std::move(*it);
        idle.erase(it);
        return lane;
      }
    }
    auto lane = std::make_unique<Lane>();
    lane->key = key;
    return lane;
  }

  void release(std::unique_ptr<Lane> lane, const Limits& lim) {
    std::vector<std::unique_ptr<Lane>> drop;
    std::lock_guard<std::mutex> lock(mu);
    lane->idleSince = Clock::now();
    const std::string key = lane->key;
    idle.push_front(std::move(lane));
    expireLocked(lim, drop);
    int perHost = 0;
    for (auto it = idle.begin(); it != idle.end();) {
      if ((*it)->key == key && ++perHost > lim.maxIdlePerHost) {
        drop.push_back(std::move(*it));
        it = idle.erase(it);
      } else {
        ++it;
      }
    }
    while (lim.maxIdle > 0 && int(idle.size()) > lim.maxIdle) {
      drop.push_back(std::move(idle.back()));
      idle.pop_back();
    }
  }

  void closeAll() {
    std::deque<std::unique_ptr<Lane>> drop;
    std::lock_guard<std::mutex> lock(mu);
    drop.swap(idle);
  }
};

}  // namespace internal

namespace {

using internal::Lane;
using internal::Limits;
using internal::Pool;

constexpr size_t kMaxBuffered = 256 * 1024;

// Writing to a connection the peer has closed raises SIGPIPE in the writing
// thread. curl leaves that to the application when it may not touch signal
// handlers (as in a threaded program), so every call into curl runs with
// SIGPIPE blocked in this thread and a raised one is discarded afterwards.
class sigpipeGuard {
 public:
  sigpipeGuard() {
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipe, &old_);
  }
  ~sigpipeGuard() {
    if (!wasPending_) {
      sigset_t pipe;
      sigemptyset(&pipe);
      sigaddset(&pipe, SIGPIPE);
      timespec zero{0, 0};
      int saved = errno;
      while (sigtimedwait(&pipe, nullptr, &zero) > 0) {
      }
      errno = saved;
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  sigpipeGuard(const sigpipeGuard&) = delete;
  sigpipeGuard& operator=(const sigpipeGuard&) = delete;

 private:
  sigset_t old_;
  bool wasPending_ = false;
};

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class TransportError : public errors::ErrorImpl {
 public:
  TransportError(int code, std::string text) : code_(code), text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  std::string TypeName() const override { return "*net.OpError"; }
  int code() const { return code_; }

 private:
  int code_;
  std::string text_;
};

// The proxy and trust settings of the process's environment.
struct processEnv {
  std::string https;    // HTTPS_PROXY, else https_proxy
  std::string http;     // HTTP_PROXY, else http_proxy; in a CGI process only http_proxy
  std::string noProxy;  // NO_PROXY, else no_proxy
  std::string certFile;  // SSL_CERT_FILE: a PEM file of trusted authorities
  std::string certDir;   // SSL_CERT_DIR: a hashed directory of them
};

// The package's only getenv calls; read for each exchange, so a change of
// the environment shows on the next request.
processEnv envFromProcess() {
  auto get = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? v : "";
  };
  auto either = [&](const char* upper, const char* lower) {
    std::string v = get(upper);
    return v.empty() ? get(lower) : v;
  };
  processEnv env;
  env.https = either("HTTPS_PROXY", "https_proxy");
  // In a CGI process HTTP_PROXY may come from a request header: never use it.
  env.http = get("REQUEST_METHOD").empty() ? either("HTTP_PROXY", "http_proxy") : get("http_proxy");
  env.noProxy = either("NO_PROXY", "no_proxy");
  env.certFile = get("SSL_CERT_FILE");
  env.certDir = get("SSL_CERT_DIR");
  return env;
}


// A header field's text without its optional white space, and without the
// line end that the raw response lines still carry.
std::string_view trimOWS(std::string_view s) { return strings::TrimRight(strings::TrimLeft(s, " \t"), " \t\r\n"); }

// Wakes the poll of an exchange's lane from the context's cancel callback.
struct Wake {
  std::mutex mu;
  CURLM* multi = nullptr;
};

struct Exchange {
  std::shared_ptr<Pool> pool;
  Limits limits;
  std::unique_ptr<Lane> lane;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  bool attached = false;
  RequestPtr req;
  context::Context ctx;
  std::shared_ptr<Wake> wake = std::make_shared<Wake>();
  context::Registration reg;
  char errbuf[CURL_ERROR_SIZE] = {};

  // The answer as it arrives.
  int status = 0;
  std::string reason, proto;
  Header header;
  std::string lastKey;
  bool headersDone = false;
  std::string buf;
  size_t pos = 0;
  bool paused = false;

  bool done = false;
  CURLcode result = CURLE_OK;
  errors::Error err;        // an error of our own that ended the exchange
  errors::Error uploadErr;  // the request body failed

  ~Exchange() { finish(); }

  // Runs the transfer until pred holds or it ends.
  template <class Pred>
  void pump(Pred pred) {
    while (!done && !pred()) {
      if (ctx.Done()) {
        err = ctx.Err();
        done = true;
        break;
      }
      int running = 0;
      CURLMcode mc = curl_multi_perform(lane->multi, &running);
      if (mc != CURLM_OK) {
        err = errors::New(std::string("transport failure: ") + curl_multi_strerror(mc));
        done = true;
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(lane->multi, &left)) {
        if (m->msg == CURLMSG_DONE && m->easy_handle == easy) {
          result = m->data.result;
          done = true;
        }
      }
      if (done || pred()) break;
      curl_multi_poll(lane->multi, nullptr, 0, 1000, nullptr);
    }
  }

  errors::Error failure() const {
    if (!err.ok()) return err;
    if (!uploadErr.ok()) return uploadErr;
    switch (result) {
      case CURLE_OK:
        return errors::New("malformed HTTP response: the connection ended before the answer's headers");
      case CURLE_ABORTED_BY_CALLBACK:
        if (!ctx.Err().ok()) return ctx.Err();
        break;
      case CURLE_PEER_FAILED_VERIFICATION:
        return errors::Error(std::make_shared<CertificateError>(errbuf[0] ? errbuf : curl_easy_strerror(result)));
      case CURLE_UNSUPPORTED_PROTOCOL:
        return text::Errorf("unsupported protocol scheme: %s", errbuf);
      default:
        break;
    }
    std::string msg = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(result));
    return errors::Error(std::make_shared<TransportError>(int(result), msg));
  }

  // The error of an ended body: none when the transfer completed.
  errors::Error bodyError() const {
    if (err.ok() && uploadErr.ok() && result == CURLE_OK) return nullptr;
    if (!err.ok() && errors::Is(err, context::DeadlineExceeded)) return err;
    return failure();
  }

  void finish() {
    reg.Stop();
    {
      std::lock_guard<std::mutex> lock(wake->mu);
      wake->multi = nullptr;
    }
    if (easy) {
      if (attached) curl_multi_remove_handle(lane->multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
      attached = false;
    }
    if (headers) {
      curl_slist_free_all(headers);
      headers = nullptr;
    }
    if (lane) pool->release(std::move(lane), limits);
    req.reset();
  }

  static size_t onHeader(char* p, size_t size, size_t n, void* ud) {
    auto* x = static_cast<Exchange*>(ud);
    size_t len = size * n;
    std::string_view line(p, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.rfind("HTTP/", 0) == 0) {
      size_t sp = line.find(' ');
      std::string_view proto = line.substr(0, sp);
      std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);
      size_t sp2 = rest.find(' ');
      std::string_view code = rest.substr(0, sp2);
      x->status = 0;
      for (char c : code) {
        if (c < '0' || c > '9' || x->status > 999) break;
        x->status = x->status * 10 + (c - '0');
      }
      x->reason = std::string(sp2 == std::string_view::npos ? std::string_view() : trimOWS(rest.substr(sp2 + 1)));
      x->proto = proto == "HTTP/2" ? "HTTP/2.0" : std::string(proto);
      x->header = Header();
      x->lastKey.clear();
      x->headersDone = false;
    } else if (line.empty()) {
      if (x->status >= 200 || x->status == 101) x->headersDone = true;
    } else if ((line[0] == ' ' || line[0] == '\t') && !x->lastKey.empty()) {
      // An obsolete folded continuation line.
      auto values = x->header.Values(x->lastKey);
      if (!values.empty()) {
        values.back() += " " + std::string(trimOWS(line));
        x->header.Del(x->lastKey);
        for (auto& v : values) x->header.Add(x->lastKey, v);
      }
    } else {
      size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        std::string key(trimOWS(line.substr(0, colon)));
        x->header.Add(key, std::string(trimOWS(line.substr(colon + 1))));
        x->lastKey = key;
      }
    }
    return len;
  }

  static size_t onWrite(char* p, size_t size, size_t n, void* ud) {
    auto* x = static_cast<Exchange*>(ud);
    size_t len = size * n;
    if (x->buf.size() - x->pos >= kMaxBuffered) {
      x->paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    if (x->pos > 0 && x->pos == x->buf.size()) {
      x->buf.clear();
      x->pos = 0;
    }
    x->buf.append(p, len);
    return len;
  }

  static size_t onRead(char* p, size_t size, size_t n, void* ud) {
    auto* x = static_cast<Exchange*>(ud);
    size_t len = size * n;
    if (!x->req || !x->req->Body || len == 0) return 0;
    for (int tries = 0; tries < 100; tries++) {
      io::ReadResult r = x->req->Body->Read(p, len);
      if (r.n > 0) return r.n;
      if (!r.err.ok()) {
        if (errors::Is(r.err, errors::ErrEOF)) return 0;
        x->uploadErr = r.err;
        return CURL_READFUNC_ABORT;
      }
    }
    x->uploadErr = errors::New("request body reader made no progress");
    return CURL_READFUNC_ABORT;
  }

  static int onProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* x = static_cast<Exchange*>(ud);
    return x->ctx.Done() ? 1 : 0;
  }
};

class curlBody : public ReadCloser {
 public:
  explicit curlBody(std::shared_ptr<Exchange> x) : x_(std::move(x)) {}
  ~curlBody() override { (void)Close(); }  // a destructor: nobody to tell

  io::ReadResult Read(char* out, size_t len) override {
    std::lock_guard<std::mutex> lock(mu_);
    sigpipeGuard guard;
    if (!x_) return {0, errors::New("read on closed response body")};
    if (len == 0) return {0, nullptr};
    Exchange& x = *x_;
    x.pump([&] { return x.pos < x.buf.size(); });
    if (x.pos < x.buf.size()) {
      size_t n = std::min(len, x.buf.size() - x.pos);
      std::memcpy(out, x.buf.data() + x.pos, n);
      x.pos += n;
      if (x.pos == x.buf.size()) {
        x.buf.clear();
        x.pos = 0;
        if (x.paused && !x.done) {
          x.paused = false;
          curl_easy_pause(x.easy, CURLPAUSE_CONT);
        }
      }
      return {n, nullptr};
    }
    errors::Error e = x.bodyError();
    return {0, !e.ok() ? e : errors::ErrEOF};
  }

  errors::Error Close() override {
    std::lock_guard<std::mutex> lock(mu_);
    sigpipeGuard guard;
    if (x_) {
      x_->finish();
      x_.reset();
    }
    return nullptr;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<Exchange> x_;
};

bool methodHasBodyMode(const std::string& m) { return m == "POST" || m == "PUT" || m == "PATCH"; }

// Requests that change nothing, which may be sent again safely.
bool replayable(const std::string& m) { return m == "GET" || m == "HEAD" || m == "OPTIONS" || m == "TRACE"; }

}  // namespace

Transport::Transport() : pool_(std::make_shared<Pool>()) { globalInit(); }

Transport::~Transport() { CloseIdleConnections(); }

void Transport::CloseIdleConnections() {
  sigpipeGuard guard;
  pool_->closeAll();
}

int Transport::IdleConnections() const {
  std::lock_guard<std::mutex> lock(pool_->mu);
  return int(pool_->idle.size());
}

errors::Result<ResponsePtr> Transport::RoundTrip(const RequestPtr& req) {
  if (!req) return errors::New("nil Request");
  sigpipeGuard guard;
  const url::URL& u = req->URL;
  if (u.Scheme != "http" && u.Scheme != "https") {
    if (req->Body) (void)req->Body->Close();  // the request is refused; that error is the answer
    return text::Errorf("unsupported protocol scheme %q", u.Scheme);
  }
  if (u.Host.empty()) {
    if (req->Body) (void)req->Body->Close();  // the request is refused; that error is the answer
    return errors::New("no Host in request URL");
  }
  const std::string urlText = u.String();
  const std::string host = strings::ToLowerASCII(u.Hostname());
  for (const auto& [key, values] : req->Header) {
    if (!ValidHeaderFieldName(key)) return text::Errorf("invalid header field name %q", key);
    for (const auto& v : values) {
      if (!ValidHeaderFieldValue(v)) return text::Errorf("invalid header field value for %q", key);
    }
  }
  const context::Context& ctx = req->Context();
  if (ctx.Done()) return ctx.Err();

  auto x = std::make_shared<Exchange>();
  x->pool = pool_;
  x->limits.maxIdle = MaxIdleConns;
  x->limits.maxIdlePerHost = MaxIdleConnsPerHost > 0 ? MaxIdleConnsPerHost : 2;
  x->limits.idleTimeout = IdleConnTimeout;
  x->req = req;
  x->ctx = ctx;
  std::string key = u.Scheme + "://" + strings::ToLowerASCII(u.Host);
  x->lane = pool_->acquire(key, x->limits);
  x->easy = curl_easy_init();
  if (!x->easy) {
    const std::string why = internal::LibcurlLoadError();
    return errors::New("transport failure: cannot make a transfer handle" + (why.empty() ? "" : ": " + why));
  }
  CURL* e = x->easy;

  curl_easy_setopt(e, CURLOPT_URL, urlText.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(e, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, x->errbuf);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, x.get());
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::onWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, x.get());
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Exchange::onProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, x.get());
  curl_easy_setopt(e, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (DialTimeout.count() > 0 || TLSHandshakeTimeout.count() > 0) {
    // curl's connect phase covers the TLS handshake as well.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long((DialTimeout + TLSHandshakeTimeout).count()));
  }
  if (KeepAlive.count() > 0) {
    long secs = std::max<long>(1, long(std::chrono::duration_cast<std::chrono::seconds>(KeepAlive).count()));
    curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, secs);
    curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, secs);
  }
  curl_easy_setopt(e, CURLOPT_HAPPY_EYEBALLS_TIMEOUT_MS, DualStack ? 300L : 0L);
  if (IdleConnTimeout.count() > 0) {
    long secs = std::max<long>(1, long(std::chrono::duration_cast<std::chrono::seconds>(IdleConnTimeout).count()));
    curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, secs);
  }
  if (ExpectContinueTimeout.count() > 0) {
    curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, long(ExpectContinueTimeout.count()));
  }
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, ForceAttemptHTTP2 ? long(CURL_HTTP_VERSION_2TLS) : long(CURL_HTTP_VERSION_1_1));
  processEnv env = envFromProcess();
  if (!RootCAFile.empty()) {
    curl_easy_setopt(e, CURLOPT_CAINFO, RootCAFile.c_str());
  } else if (!env.certFile.empty() || !env.certDir.empty()) {
    // The same variables the TLS library's own default lookup honours; set
    // here because curl's compiled-in bundle path would win over them.
    if (!env.certFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, env.certFile.c_str());
    if (!env.certDir.empty()) curl_easy_setopt(e, CURLOPT_CAPATH, env.certDir.c_str());
  }

  std::string proxy;
  std::string noProxy;
  if (ProxyFromEnvironment && !IsLoopbackHost(host)) {
    proxy = u.Scheme == "https" ? std::move(env.https) : std::move(env.http);
    noProxy = std::move(env.noProxy);
  }
  curl_easy_setopt(e, CURLOPT_PROXY, proxy.c_str());
  if (!noProxy.empty()) curl_easy_setopt(e, CURLOPT_NOPROXY, noProxy.c_str());

  const std::string method = req->Method.empty() ? "GET" : req->Method;
  const bool hasBody = req->Body && req->Body != NoBody();
  // curl sends a request again on a new connection when a reused one dies
  // before the answer begins. For a request that may act twice (a POST or
  // a PATCH the service may have received) that is not ours to decide: such
  // a request always gets a connection of its own, which curl never re-sends
  // on. Reading requests still reuse kept-alive connections.
  if (!replayable(method)) curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  if (method == "HEAD") {
    curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  } else if (hasBody) {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &Exchange::onRead);
    curl_easy_setopt(e, CURLOPT_READDATA, x.get());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req->ContentLength > 0 ? req->ContentLength : -1));
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else if (methodHasBodyMode(method)) {
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, "");
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(0));
    if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  } else {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    if (method != "GET") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
  }

  // The request's own headers, and none of curl's defaults.
  for (const auto& [key, values] : req->Header) {
    if (key == "Host" || key == "Content-Length" || key == "Transfer-Encoding") continue;
    for (const auto& v : values) {
      std::string line = v.empty() ? key + ";" : key + ": " + v;
      x->headers = curl_slist_append(x->headers, line.c_str());
    }
  }
  if (!req->Header.Has("Accept")) x->headers = curl_slist_append(x->headers, "Accept:");
  if (!req->Header.Has("Expect")) x->headers = curl_slist_append(x->headers, "Expect:");
  if ((hasBody || methodHasBodyMode(method)) && !req->Header.Has("Content-Type")) {
    x->headers = curl_slist_append(x->headers, "Content-Type:");
  }
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, x->headers);

  {
    std::lock_guard<std::mutex> lock(x->wake->mu);
    x->wake->multi = x->lane->multi;
  }
  if (curl_multi_add_handle(x->lane->multi, e) != CURLM_OK) {
    return errors::New("transport failure: cannot start the transfer");
  }
  x->attached = true;
  x->reg = ctx.OnCancel([wake = x->wake] {
    std::lock_guard<std::mutex> lock(wake->mu);
    if (wake->multi) curl_multi_wakeup(wake->multi);
  });

  x->pump([&] { return x->headersDone; });
  if (!x->headersDone) {
    errors::Error err = x->failure();
    x->finish();
    return err;
  }

  auto resp = std::make_shared<Response>();
  resp->StatusCode = x->status;
  resp->Status = std::to_string(x->status) + " " + (x->reason.empty() ? StatusText(x->status) : x->reason);
  resp->Proto = x->proto;
  resp->Header = x->header;
  resp->Request = req;
  resp->ContentLength = -1;
  if (!resp->Header.Has("Transfer-Encoding")) {
    std::string cl = resp->Header.Get("Content-Length");
    if (!cl.empty() && cl.size() < 19 && cl.find_first_not_of("0123456789") == std::string::npos) {
      resp->ContentLength = std::stoll(cl);
    }
  }
  if (method == "HEAD" || x->status == 204 || x->status == 304) {
    if (method != "HEAD") resp->ContentLength = 0;
  }
  resp->Body = std::make_shared<curlBody>(x);
  return resp;
}

}  // namespace http
