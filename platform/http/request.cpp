/*
 * Builds requests and the bodies they carry, and words status codes and URL errors as text. A
 * request starts in NewRequestWithContext, which checks the method before it parses the URL, and
 * WithContext can later copy it under another context. The transport then pulls the body through
 * Read until it reports ErrEOF, so each body class here must end its data that way.
 */
#include <cstring>
#include <mutex>

#include "platform/http/http.h"
#include "platform/text/format.h"

namespace http {
namespace {

// Shares ownership of the reader, so it lives as long as this body, but Close leaves it untouched
// and still readable.
class nopCloser : public ReadCloser {
 public:
  explicit nopCloser(std::shared_ptr<io::Reader> r) : r_(std::move(r)) {}
  io::ReadResult Read(char* buf, size_t len) override { return r_->Read(buf, len); }
  errors::Error Close() override { return nullptr; }

 private:
  std::shared_ptr<io::Reader> r_;
};

class emptyBody : public ReadCloser {
 public:
  io::ReadResult Read(char*, size_t) override { return {0, errors::ErrEOF}; }
  errors::Error Close() override { return nullptr; }
};

// Serves a string it owns once from start to end; there is no rewind, so a second pass needs a new
// body.
class bytesBody : public ReadCloser {
 public:
  explicit bytesBody(std::string data) : data_(std::move(data)) {}
  io::ReadResult Read(char* buf, size_t len) override {
    // Guards pos_, so that concurrent reads get separate pieces of the data.
    std::lock_guard<std::mutex> lock(mu_);
    // The end is reported on the read after the last bytes: "hello" read with room for 4 gives 4
    // bytes, then 1, then ErrEOF.
    if (pos_ >= data_.size()) return {0, errors::ErrEOF};
    size_t n = std::min(len, data_.size() - pos_);
    std::memcpy(buf, data_.data() + pos_, n);
    pos_ += n;
    return {n, nullptr};
  }
  errors::Error Close() override { return nullptr; }

 private:
  std::mutex mu_;
  std::string data_;
  size_t pos_ = 0;
};

// HTTP defines a method and a header field name by the same token grammar, so one check serves
// both.
bool validMethod(std::string_view m) { return ValidHeaderFieldName(m); }

}  // namespace

std::shared_ptr<ReadCloser> NopCloser(std::shared_ptr<io::Reader> r) {
  // A reader that can already be closed is returned unwrapped, so its own Close stays in effect.
  if (auto rc = std::dynamic_pointer_cast<ReadCloser>(r)) return rc;
  return std::make_shared<nopCloser>(std::move(r));
}

// The one shared instance is a marker: callers compare pointers with it to tell "no body" from a
// body that happens to be empty, so it must stay a single object.
const std::shared_ptr<ReadCloser>& NoBody() {
  static const std::shared_ptr<ReadCloser> body = std::make_shared<emptyBody>();
  return body;
}

std::shared_ptr<ReadCloser> BytesBody(std::string data) { return std::make_shared<bytesBody>(std::move(data)); }

// The copy is shallow: both requests hold the same Body, and reading it through one uses it up for
// the other. This request keeps its own context.
RequestPtr Request::WithContext(context::Context ctx) const {
  auto r = std::make_shared<Request>(*this);
  r->ctx_ = std::move(ctx);
  return r;
}

errors::Result<RequestPtr> NewRequestWithContext(const context::Context& ctx, std::string_view method,
                                                 std::string_view url, std::shared_ptr<ReadCloser> body) {
  std::string m = method.empty() ? "GET" : std::string(method);
  if (!validMethod(m)) return text::Errorf("invalid method %q", m);
  auto u = url::Parse(url);
  if (!u.ok()) return u.error();
  auto req = std::make_shared<Request>();
  req->Method = std::move(m);
  req->URL = std::move(*u);
  req->SetContext(ctx);
  // NoBody is treated like null, and Body stays unset.
  if (body && body != NoBody()) {
    req->Body = std::move(body);
    // The length of a stream is unknown here; a caller that knows it can set ContentLength
    // afterwards. The transport passes on a positive length and otherwise tells curl the size is
    // unknown.
    req->ContentLength = -1;
  }
  return req;
}

// RoundTrip falls back on this when the status line carries no reason, so 404 alone becomes "404
// Not Found". An unlisted code gives an empty string.
std::string StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

std::string URLError::Text() const {
  // An Err that holds no error is printed as <nil>, so the text keeps its three parts.
  return Op + " " + text::Quote(URL) + ": " + (!Err.ok() ? Err.Text() : std::string("<nil>"));
}

}  // namespace http
