// The one shape of a service operation: check the arguments, fill the path
// with escaped segments, build the request with the client's request
// builder, send it and decode the answer. A failed check sends nothing and
// the first error comes back unchanged.
//
// Example:
//   return op(*client, ctx, "GET", "stacks/%s").segment(id).options(o).send<Stack>();
//   return op(*client, ctx, "GET", "stacks/%s/summaries").id(id, "invalid stack ID: %s").segment(id)
//       .send<SummaryList>();
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/zve/request.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/url/url.h"

namespace zve {

class Client;

class Op {
 public:
  // path holds one "%s" per segment given later, in order.
  Op(const Client& c, const context::Context& ctx, std::string_view method, std::string_view path)
      : client_(c), ctx_(ctx), method_(method), path_(path) {}

  // v must pass validStringID, else err.
  Op& id(const std::string& v, const errors::Error& err);
  // The same with a message whose "%s" is filled with v.
  Op& id(const std::string& v, const char* format);
  // v must not be empty, else err.
  Op& required(const std::string& v, const errors::Error& err);
  // The next "%s" of the path: v escaped as one segment.
  Op& segment(std::string_view v);
  // A check of the options or the arguments; its error stops the call.
  Op& check(const std::function<errors::Error()>& fn);
  // The options: the query of a GET, the document of a POST, PATCH or DELETE.
  Op& options(RequestOptions o);
  // Query parameters over those of the options.
  Op& extra(url::Values q);
  // A header set on the request before it goes.
  Op& header(std::string name, std::string value);

  // Sends and decodes a JSON:API answer into a T.
  template <class T>
  errors::Result<T> send() {
    T out{};
    if (auto err = run(&out, false); !err.ok()) return err;
    return out;
  }
  // Sends and decodes a plain JSON answer into a T.
  template <class T>
  errors::Result<T> sendJSON() {
    T out{};
    if (auto err = run(&out, true); !err.ok()) return err;
    return out;
  }
  // Sends with Do and returns the answer's body as it is.
  errors::Result<std::string> sendBytes();
  // Sends with DoRaw and returns the open body, for the caller to close.
  errors::Result<std::shared_ptr<http::ReadCloser>> sendRaw();
  // Sends and reads nothing of the answer.
  errors::Error send() { return run(Model(), false); }

 private:
  errors::Result<ClientRequest> build();
  errors::Error run(Model model, bool plainJSON);
  void fail(errors::Error err) {
    if (err_.ok()) err_ = std::move(err);
  }

  const Client& client_;
  const context::Context& ctx_;
  std::string method_;
  std::string path_;
  std::vector<std::string> segments_;
  RequestOptions options_;
  url::Values extra_;
  bool hasExtra_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  errors::Error err_;
};

inline Op op(const Client& c, const context::Context& ctx, std::string_view method, std::string_view path) {
  return Op(c, ctx, method, path);
}

}  // namespace zve
