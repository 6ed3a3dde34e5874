/*
 * Accepts connections on a loopback socket and answers each on a thread of its own, from handlers
 * or scripts looked up by method and path. Start opens the socket and starts acceptLoop, which
 * hands each connection to serve; serve parses a request, records it, asks pick for the reply and
 * writes it, then waits for the next one. mu_ guards what these threads and the test share, such
 * as the routes, the recorded requests and stopping_. Stop wakes blocked threads and joins them,
 * so it must not be called from a handler.
 */
#include "tests/httpserver/httpserver.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/http/http.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace httpserver {
namespace {

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The reason phrase of a status line: the client library's table, with a
// stand-in for codes it does not name.
std::string reasonFor(int code) {
  std::string text = http::StatusText(code);
  return text.empty() ? "Status" : text;
}

errors::Error sslError(const char* what) {
  unsigned long e = ERR_get_error();
  char buf[256] = {};
  ERR_error_string_n(e, buf, sizeof buf);
  return text::Errorf("%s: %s", what, buf);
}

// Makes a self-signed certificate for localhost and 127.0.0.1 and an SSL
// context serving it; writes the certificate to a temporary PEM file.
errors::Error makeTLS(SSL_CTX** out, std::string* caFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (!key) return sslError("generating the key");
  X509* cert = X509_new();
  // Versions count from zero here: 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), long(std::time(nullptr)));
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("zvstacks tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  // Issuer equals subject: the certificate is signed with its own key, and clients can use it as
  // their root.
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  // The certificate is both issuer and subject for the extensions. The "hash" below is computed
  // from its public key, so the key has to be set before the loop.
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  const std::pair<int, const char*> exts[] = {
      {NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"},
      {NID_basic_constraints, "critical,CA:TRUE"},
      {NID_key_usage, "critical,digitalSignature,keyCertSign"},
      {NID_ext_key_usage, "serverAuth"},
      {NID_subject_key_identifier, "hash"},
  };
  for (const auto& [nid, value] : exts) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    if (!ext) {
      X509_free(cert);
      EVP_PKEY_free(key);
      return sslError("making a certificate extension");
    }
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  if (X509_sign(cert, key, EVP_sha256()) == 0) {
    X509_free(cert);
    EVP_PKEY_free(key);
    return sslError("signing the certificate");
  }

  std::string path = (std::filesystem::temp_directory_path() / "zv-httpserver-XXXXXX").string();
  int fd = mkstemp(path.data());
  if (fd < 0) {
    X509_free(cert);
    EVP_PKEY_free(key);
    return errors::FromErrno(errno);
  }
  FILE* f = fdopen(fd, "w");
  PEM_write_X509(f, cert);
  fclose(f);
  *caFile = path;

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
  if (SSL_CTX_use_certificate(ctx, cert) != 1 || SSL_CTX_use_PrivateKey(ctx, key) != 1) {
    SSL_CTX_free(ctx);
    X509_free(cert);
    EVP_PKEY_free(key);
    return sslError("loading the certificate");
  }
  X509_free(cert);
  EVP_PKEY_free(key);
  *out = ctx;
  return nullptr;
}

}  // namespace

std::string Request::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalFold(k, name)) return v;
  }
  return "";
}

bool Request::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

size_t Request::HeaderCount(std::string_view name) const {
  size_t n = 0;
  for (const auto& [k, v] : headers) n += equalFold(k, name) ? 1 : 0;
  return n;
}

Reply Redirect(int status, std::string location) {
  Reply r;
  r.status = status;
  r.headers = {{"Location", std::move(location)}};
  return r;
}

Reply JSON(std::string body, int status) {
  Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/json"}};
  r.body = std::move(body);
  return r;
}

// One accepted connection: a socket and, with TLS, its session.
struct Server::Conn {
  int fd = -1;
  SSL* ssl = nullptr;
  int id = 0;
  std::string in;  // bytes read and not yet used

  // The session goes first because it still uses the descriptor. This runs when the last
  // shared_ptr to the connection is dropped.
  ~Conn() {
    if (ssl) SSL_free(ssl);
    if (fd >= 0) ::close(fd);
  }

  // Reads more bytes into in; false at the end of the stream or on error.
  bool fill() {
    char buf[16384];
    ssize_t n;
    if (ssl) {
      n = SSL_read(ssl, buf, sizeof buf);
    } else {
      do {
        n = ::recv(fd, buf, sizeof buf, 0);
      } while (n < 0 && errno == EINTR);
    }
    if (n <= 0) return false;
    in.append(buf, size_t(n));
    return true;
  }

  bool writeAll(std::string_view data) {
    while (!data.empty()) {
      ssize_t n;
      if (ssl) {
        n = SSL_write(ssl, data.data(), int(data.size()));
      } else {
        do {
          n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
      }
      if (n <= 0) return false;
      data.remove_prefix(size_t(n));
    }
    return true;
  }

  // Reads up to and including the next CRLF; false when the stream ends.
  bool readLine(std::string& line) {
    while (true) {
      size_t eol = in.find("\r\n");
      if (eol != std::string::npos) {
        line = in.substr(0, eol);
        // Bytes after the CRLF stay buffered for the body or the next request.
        in.erase(0, eol + 2);
        return true;
      }
      // Gives up once more than 1 MiB is buffered without a line end.
      if (in.size() > (1 << 20) || !fill()) return false;
    }
  }

  // Appends to out, so the chunks of a body add up in it. If the stream ends before n bytes are
  // there, the result is false and out is unchanged.
  bool readExact(size_t n, std::string& out) {
    while (in.size() < n) {
      if (!fill()) return false;
    }
    out.append(in, 0, n);
    in.erase(0, n);
    return true;
  }
};

errors::Result<std::unique_ptr<Server>> Server::Start(Options opts) {
  std::unique_ptr<Server> s(new Server());
  s->tls_ = opts.tls;
  if (opts.tls) {
    SSL_CTX* ctx = nullptr;
    if (auto err = makeTLS(&ctx, &s->ca_file_); !err.ok()) return err;
    s->ssl_ctx_ = ctx;
  }
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errors::FromErrno(errno);
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Port 0 lets the system choose a free port; getsockname below reads back which one.
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
    int e = errno;
    ::close(fd);
    return errors::FromErrno(e);
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  s->listen_fd_ = fd;
  s->port_ = ntohs(addr.sin_port);
  // Started last, since acceptLoop reads listen_fd_ from the start. The raw pointer stays valid
  // because the destructor joins this thread.
  s->acceptor_ = std::thread([p = s.get()] { p->acceptLoop(); });
  return s;
}

Server::~Server() {
  Stop();
  if (ssl_ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ssl_ctx_));
  if (!ca_file_.empty()) ::unlink(ca_file_.c_str());
}

std::string Server::URL() const { return std::string(tls_ ? "https://" : "http://") + HostPort(); }

std::string Server::HostPort() const { return "127.0.0.1:" + std::to_string(port_); }

// Replaces whatever the route had, so a test can change an answer while the server runs. A route
// holds either a handler or a script; Handle and Script each clear the other.
void Server::Handle(std::string route, Handler h) {
  std::lock_guard<std::mutex> lock(mu_);
  Route& r = routes_[std::move(route)];
  r.handler = std::move(h);
  r.script.clear();
  r.next = 0;
}

void Server::Script(std::string route, std::vector<Reply> replies) {
  std::lock_guard<std::mutex> lock(mu_);
  Route& r = routes_[std::move(route)];
  r.handler = nullptr;
  r.script = std::move(replies);
  r.next = 0;
}

std::vector<Request> Server::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

std::vector<Request> Server::RequestsTo(std::string_view path) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<Request> out;
  for (const auto& r : requests_) {
    if (r.path == path) out.push_back(r);
  }
  return out;
}

size_t Server::Connections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return size_t(accepted_);
}

void Server::ClearRequests() {
  std::lock_guard<std::mutex> lock(mu_);
  requests_.clear();
}

// The order matters. stopping_ is set and the open sockets are shut down under one lock, so
// acceptLoop has either listed a connection already or sees the flag and drops it. The acceptor is
// joined before threads_ is taken, so no thread can be added after the swap. The connection
// threads are joined without the lock, because their cleanup in serve takes mu_.
void Server::Stop() {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;
    stopping_ = true;
    for (auto& c : conns_) ::shutdown(c->fd, SHUT_RDWR);
  }
  cv_.notify_all();
  // Wakes the blocked accept4. The descriptor is closed only after the join, so its number cannot
  // be reused while acceptLoop still reads it.
  if (listen_fd_ >= 0) ::shutdown(listen_fd_, SHUT_RDWR);
  if (acceptor_.joinable()) acceptor_.join();
  if (listen_fd_ >= 0) ::close(listen_fd_);
  listen_fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(mu_);
    threads.swap(threads_);
  }
  for (auto& t : threads) t.join();
  std::lock_guard<std::mutex> lock(mu_);
  conns_.clear();
}

// Waiting on cv_ instead of sleeping lets Stop cut a long delay short. wait_for gives the value of
// stopping_, so the result is true when the full time has passed.
bool Server::pause(std::chrono::milliseconds d) {
  if (d.count() <= 0) return true;
  std::unique_lock<std::mutex> lock(mu_);
  return !cv_.wait_for(lock, d, [&] { return stopping_; });
}

void Server::acceptLoop() {
  while (true) {
    int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
      return;
    }
    int one = 1;
    // serve writes head and body separately; without this the body could wait until the client
    // acknowledges the head.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_) return;  // c closes the socket
    c->id = ++accepted_;
    conns_.push_back(c);
    threads_.emplace_back([this, c] { serve(c); });
  }
}

// Finds the reply for a request, trying "GET /a" before "/a". No route, or an empty script, gives
// nullopt, which serve turns into a 404.
std::optional<Reply> Server::pick(const Request& r) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = routes_.find(r.method + " " + r.path);
  if (it == routes_.end()) it = routes_.find(r.path);
  if (it == routes_.end()) return std::nullopt;
  Route& route = it->second;
  if (route.handler) {
    // Runs a copy of the handler without the lock, so the handler may call Handle or Requests on
    // this server and may even replace its own route. The lock is taken again because the guard
    // releases it on return.
    Handler h = route.handler;
    mu_.unlock();
    Reply reply = h(r);
    mu_.lock();
    return reply;
  }
  if (route.script.empty()) return std::nullopt;
  // With two replies, next runs 0, 1, 2, 3 and the index 0, 1, 1, 1, so the last reply repeats.
  Reply reply = route.script[std::min(route.next, route.script.size() - 1)];
  route.next++;
  return reply;
}

void Server::serve(std::shared_ptr<Conn> c) {
  // A client that goes away mid-answer must not kill the test process.
  sigset_t pipe;
  // send passes MSG_NOSIGNAL, but OpenSSL's own socket writes do not, so the signal is blocked for
  // this thread.
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  // Takes the connection off conns_ on every return below, so the list holds no finished
  // connections while the server runs.
  struct Forget {
    Server* s;
    std::shared_ptr<Conn> c;
    ~Forget() {
      std::lock_guard<std::mutex> lock(s->mu_);
      if (s->stopping_) return;  // Stop clears the list itself
      for (auto it = s->conns_.begin(); it != s->conns_.end(); ++it) {
        if (*it == c) {
          s->conns_.erase(it);
          break;
        }
      }
    }
  } forget{this, c};
  // The handshake runs here and not in acceptLoop, so a slow client holds up no other. A failed
  // one has still been counted by Connections.
  if (ssl_ctx_) {
    c->ssl = SSL_new(static_cast<SSL_CTX*>(ssl_ctx_));
    SSL_set_fd(c->ssl, c->fd);
    if (SSL_accept(c->ssl) != 1) {
      ERR_clear_error();
      return;
    }
  }
  while (true) {
    Request req;
    std::string line;
    do {
      if (!c->readLine(line)) return;
    } while (line.empty());
    req.at = std::chrono::steady_clock::now();
    req.connection = c->id;
    {
      // Splits at the first and last blank: "GET /a?x=1 HTTP/1.1" gives a = 3 and b = 10, so the
      // target is the 6 characters from index 4. With fewer than two blanks the connection is
      // dropped.
      size_t a = line.find(' '), b = line.rfind(' ');
      if (a == std::string::npos || b == a) return;
      req.method = line.substr(0, a);
      req.target = line.substr(a + 1, b - a - 1);
      req.proto = line.substr(b + 1);
      // A proxy request names the whole URL: route by its path.
      std::string origin = req.target;
      for (const char* scheme : {"http://", "https://"}) {
        if (origin.starts_with(scheme)) {
          size_t slash = origin.find('/', std::strlen(scheme));
          origin = slash == std::string::npos ? "/" : origin.substr(slash);
        }
      }
      size_t q = origin.find('?');
      req.path = origin.substr(0, q);
      req.query = q == std::string::npos ? "" : origin.substr(q + 1);
    }
    while (true) {
      if (!c->readLine(line)) return;
      if (line.empty()) break;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      // A field's name and value without the blanks around them (and the
      // CR of a CR LF ending).
      auto field = [](std::string_view s) {
        return std::string(strings::TrimRight(strings::TrimLeft(s, " \t"), " \t\r"));
      };
      const std::string_view all(line);
      req.headers.emplace_back(field(all.substr(0, colon)), field(all.substr(colon + 1)));
    }
    if (equalFold(req.Header("Expect"), "100-continue")) {
      if (!c->writeAll("HTTP/1.1 100 Continue\r\n\r\n")) return;
    }
    if (equalFold(req.Header("Transfer-Encoding"), "chunked")) {
      while (true) {
        if (!c->readLine(line)) return;
        // strtoul stops at the first character that is not a hex digit, so "1a;x=1" reads as 26
        // and the chunk's extension is ignored.
        size_t size = std::strtoul(line.c_str(), nullptr, 16);
        if (size == 0) {
          do {
            if (!c->readLine(line)) return;
          } while (!line.empty());
          break;
        }
        // The extra readLine takes the CRLF that follows the chunk's data.
        if (!c->readExact(size, req.body) || !c->readLine(line)) return;
      }
    } else if (req.HasHeader("Content-Length")) {
      size_t n = std::strtoul(req.Header("Content-Length").c_str(), nullptr, 10);
      if (!c->readExact(n, req.body)) return;
    }
    {
      std::lock_guard<std::mutex> lock(mu_);
      // Recorded before pick, so a handler already finds its own request in Requests, and a
      // request that gets no answer is recorded too.
      requests_.push_back(req);
    }

    std::optional<Reply> picked = pick(req);
    Reply reply;
    if (picked) {
      reply = std::move(*picked);
    } else {
      reply.status = 404;
      reply.headers = {{"Content-Type", "text/plain; charset=utf-8"}};
      reply.body = "404 page not found\n";
    }
    if (!pause(reply.delay)) return;
    if (reply.reset) {
      if (c->ssl) SSL_shutdown(c->ssl);
      ::shutdown(c->fd, SHUT_RDWR);
      return;
    }

    bool hasLength = false;
    for (const auto& [k, v] : reply.headers) hasLength = hasLength || equalFold(k, "Content-Length");
    bool closeAfter = reply.close || equalFold(req.Header("Connection"), "close");
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       (reply.reason.empty() ? reasonFor(reply.status) : reply.reason) + "\r\n";
    for (const auto& [k, v] : reply.headers) head += k + ": " + v + "\r\n";
    const bool noBody = req.method == "HEAD" || reply.status == 204 || reply.status == 304;
    if (reply.chunked) {
      head += "Transfer-Encoding: chunked\r\n";
    } else if (!hasLength) {
      int64_t declared = reply.content_length.value_or(int64_t(reply.body.size()));
      if (declared >= 0) {
        head += "Content-Length: " + std::to_string(declared) + "\r\n";
        // A body of 5 bytes declared as 10 leaves the client waiting for 5 more, and only the
        // close ends that wait; declared as 3, the other 2 would be taken for the start of the
        // next answer.
        if (declared != int64_t(reply.body.size()) && !noBody) closeAfter = true;
      } else {
        // Without a length, the end of the connection is what marks the end of the body.
        closeAfter = true;
      }
    }
    if (closeAfter) head += "Connection: close\r\n";
    head += "\r\n";
    if (!c->writeAll(head)) return;
    if (!pause(reply.stall)) return;
    if (!noBody) {
      if (reply.chunked) {
        std::string out;
        // "hello" goes out as size 5, the data, and then the end chunk of size 0. An empty body
        // gets no chunk of its own, because size 0 would already mean the end.
        if (!reply.body.empty()) out += text::Sprintf("%x\r\n", reply.body.size()) + reply.body + "\r\n";
        out += "0\r\n\r\n";
        if (!c->writeAll(out)) return;
      } else if (!c->writeAll(reply.body)) {
        return;
      }
    }
    if (closeAfter) {
      if (c->ssl) SSL_shutdown(c->ssl);
      ::shutdown(c->fd, SHUT_WR);
      return;
    }
  }
}

}  // namespace httpserver
