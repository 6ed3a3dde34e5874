/*
 * Collects the parts of one service call and turns them into a request. The setters record
 * segments, options, headers and the first error, and the chain goes on after a failure; build
 * then returns that error before a request exists, or fills the path and calls the client. The
 * senders all go through build, which moves the options out, so a second send on the same Op
 * cannot count on them.
 */
#include "lib/zve/op.h"

#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

Op& Op::id(const std::string& v, const errors::Error& err) {
  // A bad value is still appended below; it never reaches a request, because build looks at err_
  // first.
  if (err_.ok() && !validStringID(v)) fail(err);
  return segment(v);
}

Op& Op::id(const std::string& v, const char* format) {
  if (err_.ok() && !validStringID(v)) fail(entryError(format, v));
  return segment(v);
}

errors::Error Op::entryError(const char* format, const std::string& id) {
  return errors::New(text::Sprintf(format, id));
}

Op& Op::required(const std::string& v, const errors::Error& err) {
  if (err_.ok() && !validString(&v)) fail(err);
  return *this;
}

Op& Op::required(const std::optional<std::string>& v, const errors::Error& err) {
  if (err_.ok() && !validString(v ? &*v : nullptr)) fail(err);
  return *this;
}

Op& Op::segment(std::string_view v) {
  segments_.push_back(PathEscape(v));
  return *this;
}

Op& Op::queryEscapedID(const std::string& v, const errors::Error& err) {
  if (err_.ok() && !validStringID(v)) fail(err);
  segments_.push_back(url::QueryEscape(v));
  return *this;
}

Op& Op::check(const std::function<errors::Error()>& fn) {
  // fn runs at once, not at send, and is skipped after an earlier failure, so it may rely on the
  // checks chained before it.
  if (err_.ok()) {
    if (auto err = fn(); !err.ok()) fail(std::move(err));
  }
  return *this;
}

Op& Op::options(RequestOptions o) {
  options_ = std::move(o);
  return *this;
}

Op& Op::extra(url::Values q) {
  extra_ = std::move(q);
  hasExtra_ = true;
  return *this;
}

Op& Op::header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

errors::Result<std::shared_ptr<http::ReadCloser>> Op::sendRaw() {
  auto req = build();
  if (!req.ok()) return req.error();
  return req->DoRaw(ctx_);
}

errors::Result<std::string> Op::sendBytes() {
  io::Buffer body;
  if (auto err = run(static_cast<io::Writer*>(&body), false); !err.ok()) return err;
  return body.str();
}

errors::Error Op::run(Model model, bool plainJSON) {
  auto req = build();
  if (!req.ok()) return req.error();
  return plainJSON ? req->DoJSON(ctx_, std::move(model)) : req->Do(ctx_, std::move(model));
}

errors::Result<ClientRequest> Op::build() {
  if (!err_.ok()) return err_;
  std::string path = literal_ ? path_ : std::string();
  size_t next = 0;
  // With "organizations/%s/capacity" and the segment "acme" this gives
  // "organizations/acme/capacity". A "%" without an "s" after it is copied as it is.
  for (size_t i = 0; !literal_ && i < path_.size(); i++) {
    if (path_[i] == '%' && i + 1 < path_.size() && path_[i + 1] == 's') {
      // A path with more placeholders than segments is a fault of the
      // operation itself, never of its input.
      if (next >= segments_.size()) abort();
      path += segments_[next++];
      i++;
      continue;
    }
    path += path_[i];
  }
  // So is a segment left over.
  if (next != segments_.size()) abort();
  auto req = client_.NewRequestWithAdditionalQueryParams(method_, path, std::move(options_),
                                                          hasExtra_ ? &extra_ : nullptr);
  if (!req.ok()) return req.error();
  for (auto& [name, value] : headers_) req->Header().Set(name, value);
  return req;
}

}  // namespace zve
