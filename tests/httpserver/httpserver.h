// A scriptable local HTTP and HTTPS server for tests.
//
// It listens on 127.0.0.1 with an ephemeral port, speaks HTTP/1.1 with
// keep-alive, records every request, and answers from scripted replies or
// handlers keyed by path. With TLS it serves a self-signed certificate for
// "localhost" and 127.0.0.1 that clients can trust through CAFile().
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/errors/errors.h"

namespace httpserver {

using Headers = std::vector<std::pair<std::string, std::string>>;

// A request as the server received it.
struct Request {
  std::string method;
  std::string target;  // as on the request line (a whole URL for a proxy request)
  std::string path;    // the target's path
  std::string query;   // after "?", empty when none
  std::string proto;   // "HTTP/1.1"
  Headers headers;     // in arrival order, names as sent
  std::string body;    // de-chunked
  int connection = 0;  // 1 for the first connection accepted, 2 for the next, ...
  std::chrono::steady_clock::time_point at;

  // The first value of a header, names compared without case; "" when absent.
  std::string Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // Number of times the header occurs.
  size_t HeaderCount(std::string_view name) const;
};

// One scripted answer.
struct Reply {
  int status = 200;
  std::string reason;  // empty: the standard phrase
  Headers headers;     // sent as given, in order
  std::string body;
  // Wait before answering at all.
  std::chrono::milliseconds delay{0};
  // Wait after the headers, before the body.
  std::chrono::milliseconds stall{0};
  // The declared "Content-Length": absent means the body's size; -1 sends
  // none and ends the body by closing the connection. A header of that name
  // in headers is used instead.
  std::optional<int64_t> content_length;
  // Send the body chunked.
  bool chunked = false;
  // Close the connection after this answer.
  bool close = false;
  // Close the connection instead of answering at all (after delay).
  bool reset = false;
};

using Handler = std::function<Reply(const Request&)>;

// A redirect answer with a Location header.
Reply Redirect(int status, std::string location);
// A 200 answer with a JSON body and "Content-Type: application/json".
Reply JSON(std::string body, int status = 200);

struct Options {
  bool tls = false;
};

class Server {
 public:
  static errors::Result<std::unique_ptr<Server>> Start(Options opts = {});
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT".
  std::string URL() const;
  // "127.0.0.1:PORT".
  std::string HostPort() const;
  int Port() const { return port_; }
  bool TLS() const { return tls_; }
  // A PEM file holding the server's certificate (TLS only; "" otherwise).
  std::string CAFile() const { return ca_file_; }

  // Answers requests for path (exact match on the path, any method) with h.
  // "METHOD /path" restricts a route to one method; it wins over the plain path.
  void Handle(std::string route, Handler h);
  // Answers requests for route with the replies in order; the last one repeats.
  void Script(std::string route, std::vector<Reply> replies);
  // Unknown paths get 404 "404 page not found".

  std::vector<Request> Requests() const;
  std::vector<Request> RequestsTo(std::string_view path) const;
  size_t Connections() const;
  void ClearRequests();

  // Stops accepting, ends open connections and waits for them. Also done by
  // the destructor.
  void Stop();

 private:
  struct Conn;
  struct Route {
    Handler handler;
    std::vector<Reply> script;
    size_t next = 0;
  };

  Server() = default;
  void acceptLoop();
  void serve(std::shared_ptr<Conn> c);
  std::optional<Reply> pick(const Request& r);
  // Waits d or until the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds d);

  bool tls_ = false;
  int listen_fd_ = -1;
  int port_ = 0;
  void* ssl_ctx_ = nullptr;  // SSL_CTX*
  std::string ca_file_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::map<std::string, Route> routes_;
  std::vector<Request> requests_;
  std::vector<std::shared_ptr<Conn>> conns_;
  std::vector<std::thread> threads_;
  std::thread acceptor_;
  int accepted_ = 0;
};

}  // namespace httpserver
