/*
 * Sends a request and follows redirects until an answer is final, keeping one time-out over the
 * whole chain. Do builds a new request for each hop, choosing its method, body and headers from
 * the status code and the destination, and asks CheckRedirect or the built-in limit before sending
 * it. Failures leave through one local function that releases the time-out and wraps the cause
 * with the operation and the URL. On success under a time-out the returned body takes over that
 * release, so the caller has to close it.
 */
#include <mutex>

#include "platform/http/http.h"
#include "platform/http/transport.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace http {
namespace {

constexpr int kDefaultMaxRedirects = 10;
// 2 << 10 is 2048 bytes, the most that is read from a body just to finish it.
constexpr int64_t kMaxBodySlurp = 2 << 10;

// Keeps the first letter and lowers the rest for use in error texts: "POST" becomes "Post", and an
// empty method counts as GET and gives "Get".
std::string opName(const std::string& method) {
  std::string m = method.empty() ? "GET" : method;
  std::string out(1, m[0]);
  for (size_t i = 1; i < m.size(); i++) {
    char c = m[i];
    out += (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return out;
}

// The URL's text with a password shown as "***". The mask is put into the
// printed text: printing a URL whose password is "***" would escape it.
std::string stripPassword(const url::URL& u) {
  std::string s = u.String();
  if (!u.User || !u.User->PasswordSet) return s;
  const std::string user = u.User->String() + "@";
  // Holds the username alone, so its printed form has the same escaping as in the URL but no
  // password.
  url::Userinfo masked{u.User->Username, "", false};
  size_t at = s.find(user);
  if (at != std::string::npos) s.replace(at, user.size(), masked.String() + ":***@");
  return s;
}

errors::Error urlError(const std::string& op, const url::URL& u, errors::Error err) {
  return errors::Error(std::make_shared<URLError>(op, stripPassword(u), std::move(err)));
}

// Expects both names in lower case. The dot test keeps look-alikes out: for the parent
// "example.com", "a.example.com" has "." just before the suffix and matches, while
// "badexample.com" has "d" there and does not.
bool isDomainOrSubdomain(const std::string& sub, const std::string& parent) {
  if (sub == parent) return true;
  if (sub.find(':') != std::string::npos) return false;  // IPv6 literal
  return sub.size() > parent.size() && sub.ends_with(parent) && sub[sub.size() - parent.size() - 1] == '.';
}

// The port a URL reaches: its own, else its scheme's.
std::string effectivePort(const url::URL& u) {
  std::string p = u.Port();
  if (!p.empty()) return p;
  return strings::ToLowerASCII(u.Scheme) == "https" ? "443" : strings::ToLowerASCII(u.Scheme) == "http" ? "80" : "";
}


// Compares byte for byte, so the keys have to be in this canonical spelling.
bool sensitiveHeader(const std::string& key) {
  return key == "Authorization" || key == "Www-Authenticate" || key == "Cookie" || key == "Cookie2";
}

void drainAndClose(const ResponsePtr& resp) {
  if (!resp || !resp->Body) return;
  // A length of -1 means unknown. Such a body is read up to the limit, while one announced as
  // longer is closed unread, as finishing it would cost more than it saves.
  if (resp->ContentLength == -1 || resp->ContentLength <= kMaxBodySlurp) {
    char buf[1024];
    int64_t left = kMaxBodySlurp;
    while (left > 0) {
      auto r = resp->Body->Read(buf, size_t(std::min<int64_t>(left, sizeof buf)));
      left -= int64_t(r.n);
      // A read of 0 bytes ends the loop even without an error, so a body that yields nothing
      // cannot spin here.
      if (!r.err.ok() || r.n == 0) break;
    }
  }
  (void)resp->Body->Close();  // drained for reuse; a failure only costs the connection
}

// The body of an answer under the client's time-out: closing it releases
// the time-out's context.
class timeoutBody : public ReadCloser {
 public:
  timeoutBody(std::shared_ptr<ReadCloser> inner, context::Context ctx, context::Context parent,
              context::CancelFunc cancel)
      : inner_(std::move(inner)), ctx_(std::move(ctx)), parent_(std::move(parent)), cancel_(std::move(cancel)) {}
  ~timeoutBody() override { (void)Close(); }  // a destructor: nobody to tell

  io::ReadResult Read(char* buf, size_t len) override {
    io::ReadResult r = inner_->Read(buf, len);
    // Rewrites the error only when the client's own context has ended and the caller's has not.
    // The end of the body and a cancellation by the caller pass through unchanged.
    if (!r.err.ok() && !errors::Is(r.err, errors::ErrEOF) && !ctx_.Err().ok() && parent_.Err().ok()) {
      r.err = text::Errorf("%w (Client.Timeout or context cancellation while reading body)", ctx_.Err());
    }
    return r;
  }
  errors::Error Close() override {
    errors::Error err = inner_->Close();
    // Guards cancel_, which is cleared after its first use: an explicit Close followed by the
    // destructor's releases the context once.
    std::lock_guard<std::mutex> lock(mu_);
    if (cancel_) {
      cancel_();
      cancel_ = nullptr;
    }
    return err;
  }

 private:
  std::shared_ptr<ReadCloser> inner_;
  context::Context ctx_, parent_;
  std::mutex mu_;
  context::CancelFunc cancel_;
};

}  // namespace

// Scheme and host are compared without regard to case, and the ports after filling in the
// defaults, so http and https on one host differ.
bool SameOrigin(const url::URL& a, const url::URL& b) {
  return strings::ToLowerASCII(a.Scheme) == strings::ToLowerASCII(b.Scheme) && strings::ToLowerASCII(a.Hostname()) == strings::ToLowerASCII(b.Hostname()) &&
         effectivePort(a) == effectivePort(b);
}

// Built on the first call and then shared by every client without a transport of its own, so
// calling CloseIdleConnections on one of them reaches the connections of all.
std::shared_ptr<RoundTripper> DefaultTransport() {
  static const std::shared_ptr<Transport> t = [] {
    auto t = std::make_shared<Transport>();
    t->ProxyFromEnvironment = true;
    t->DialTimeout = std::chrono::seconds(30);
    t->KeepAlive = std::chrono::seconds(30);
    t->DualStack = true;
    t->MaxIdleConns = 100;
    t->IdleConnTimeout = std::chrono::seconds(90);
    t->TLSHandshakeTimeout = std::chrono::seconds(10);
    t->ExpectContinueTimeout = std::chrono::seconds(1);
    t->ForceAttemptHTTP2 = true;
    return t;
  }();
  return t;
}

RoundTripper& Client::transport() const { return Transport ? *Transport : *DefaultTransport(); }

void Client::CloseIdleConnections() const { transport().CloseIdleConnections(); }

// Returns the first answer that is not followed, whatever its status; an error means that no final
// answer was obtained.
errors::Result<ResponsePtr> Client::Do(const RequestPtr& first) const {
  if (!first) return errors::New("nil Request");
  const std::string op = opName(first->Method);
  const context::Context parent = first->Context();
  context::Context ctx = parent;
  context::CancelFunc cancel;
  if (Timeout.count() > 0) {
    auto w = context::WithTimeout(parent, Timeout);
    ctx = w.ctx;
    cancel = w.cancel;
  }
  // Adds the time-out note only when the client's deadline ended the exchange, not the caller's
  // context. The check has to come before cancel(), which itself ends ctx.
  auto fail = [&](const url::URL& url, errors::Error err) -> errors::Error {
    if (cancel && !ctx.Err().ok() && parent.Err().ok() && errors::Is(err, context::DeadlineExceeded)) {
      err = text::Errorf("%w (Client.Timeout exceeded while awaiting headers)", err);
    }
    if (cancel) cancel();
    return urlError(op, url, std::move(err));
  };

  // Credentials are judged against this first URL on every hop, not against the previous one.
  const url::URL& initial = first->URL;

  RequestPtr req = cancel ? first->WithContext(ctx) : first;
  std::vector<RequestPtr> via;
  while (true) {
    auto rt = transport().RoundTrip(req);
    if (!rt.ok()) return fail(req->URL, rt.error());
    ResponsePtr resp = *rt;

    const int code = resp->StatusCode;
    const bool redirect = code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
    const std::string loc = redirect ? resp->Header.Get("Location") : std::string();
    bool follow = redirect && !loc.empty();
    const bool keepBody = code == 307 || code == 308;
    // 307 and 308 repeat the body, and one already sent can be repeated only through GetBody.
    // Without it the redirect answer itself goes back to the caller.
    if (follow && keepBody && req->Body && req->Body != NoBody() && !req->GetBody) follow = false;
    if (!follow) {
      // From here on the body owns cancel; calling it now would cut off the caller's reading.
      if (cancel) resp->Body = std::make_shared<timeoutBody>(resp->Body, ctx, parent, cancel);
      return resp;
    }

    auto ref = url::Parse(loc);
    if (!ref.ok()) {
      drainAndClose(resp);
      return fail(req->URL, text::Errorf("failed to parse Location header %q: %v", loc, ref.error()));
    }
    auto next = std::make_shared<Request>();
    next->URL = req->URL.ResolveReference(*ref);
    const url::URL& dest = next->URL;
    next->SetContext(ctx);
    next->Method = req->Method.empty() ? "GET" : req->Method;
    // POST answered by 301, 302 or 303 goes on as GET, and HEAD stays HEAD. No body is copied in
    // this branch, so the next request has none.
    if (!keepBody) {
      if ((code == 303 && next->Method != "HEAD") ||
          ((code == 301 || code == 302) && next->Method != "GET" && next->Method != "HEAD")) {
        next->Method = "GET";
      }
    } else if (req->GetBody) {
      auto body = req->GetBody();
      if (!body.ok()) {
        drainAndClose(resp);
        return fail(req->URL, body.error());
      }
      next->Body = *body;
      next->GetBody = req->GetBody;
      next->ContentLength = req->ContentLength;
    }
    // The first request's headers go along, but credentials only to the
    // same host (or a subdomain of it) and never from https to plain http.
    const bool sameDomain = CredentialsToSameOriginOnly
                                ? SameOrigin(dest, initial)
                                : isDomainOrSubdomain(strings::ToLowerASCII(dest.Hostname()), strings::ToLowerASCII(initial.Hostname()));
    const bool downgrade = initial.Scheme == "https" && dest.Scheme != "https";
    for (const auto& [key, values] : first->Header) {
      if (sensitiveHeader(key) && (!sameDomain || downgrade)) continue;
      for (const auto& v : values) next->Header.Add(key, v);
    }

    // Added before the check, so via holds every request sent so far, oldest first. With the
    // built-in limit the answer to the tenth request makes its size 10 and stops the chain: ten
    // requests are sent and nine redirects followed.
    via.push_back(req);
    errors::Error check;
    // A CheckRedirect replaces the built-in limit, so it has to bound the chain itself.
    if (CheckRedirect) {
      check = CheckRedirect(*next, via);
    } else if (int(via.size()) >= kDefaultMaxRedirects) {
      check = text::Errorf("stopped after %d redirects", kDefaultMaxRedirects);
    }
    // Done whether or not the check passed, and before the next request, which may then reuse the
    // connection.
    drainAndClose(resp);
    if (!check.ok()) return fail(next->URL, check);
    req = next;
  }
}

}  // namespace http
