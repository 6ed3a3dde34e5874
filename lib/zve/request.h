// One prepared request of the API client, what it may carry (options,
// models) and the small checks every service runs before building one.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/retryhttp/retryhttp.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/ratelimit/ratelimit.h"
#include "platform/text/format.h"
#include "platform/url/url.h"

namespace zve {

// The paging options every list options record embeds (JSONAPI_BASE).
struct ListOptions {
  int PageNumber = 0;
  int PageSize = 0;
};
JSONAPI_DECLARE(ListOptions);

// The options value of a request: absent, a described record (or a list of
// references to records) for the query or the body, or a raw body for a PUT.
class RequestOptions {
 public:
  RequestOptions() = default;
  RequestOptions(std::nullptr_t) {}
  // v must outlive the building of the request; null is absent.
  template <class T>
  RequestOptions(const T* v) : type_(v != nullptr ? &jsonapi::TypeOf<T>() : nullptr), value_(v) {}
  // The bytes of a PUT, handed to the retrying client as they are.
  static RequestOptions Body(retryhttp::RawBody raw) {
    RequestOptions o;
    o.raw_ = std::move(raw);
    o.hasRaw_ = true;
    return o;
  }

  bool absent() const { return type_ == nullptr && !hasRaw_; }
  const jsonapi::Type* type() const { return type_; }
  const void* value() const { return value_; }
  bool hasRaw() const { return hasRaw_; }
  const retryhttp::RawBody& raw() const { return raw_; }

 private:
  const jsonapi::Type* type_ = nullptr;
  const void* value_ = nullptr;
  retryhttp::RawBody raw_;
  bool hasRaw_ = false;
};

// Where an answer goes: nowhere, a byte sink (the raw body), or a value a
// record table describes (decoded as JSON:API by Do, as plain JSON by DoJSON).
class Model {
 public:
  Model() = default;
  Model(std::nullptr_t) {}
  // sink must outlive the call.
  Model(io::Writer* sink) : sink_(sink) {}
  template <class T>
    requires(!std::is_base_of_v<io::Writer, T>)
  Model(T* v) : type_(v != nullptr ? &jsonapi::TypeOf<T>() : nullptr), value_(v) {
    if constexpr (requires { text::Sprintf("%v", *v); }) {
      if (v != nullptr) describe_ = [v] { return text::Sprintf("%v", *v); };
    }
  }

  bool absent() const { return sink_ == nullptr && type_ == nullptr; }
  io::Writer* sink() const { return sink_; }
  const jsonapi::Type* type() const { return type_; }
  void* value() const { return value_; }
  // The value's default text, for the error of a model that is no record.
  std::string describe() const { return describe_ ? describe_() : std::string(type_ ? type_->name : ""); }

 private:
  io::Writer* sink_ = nullptr;
  const jsonapi::Type* type_ = nullptr;
  void* value_ = nullptr;
  std::function<std::string()> describe_;
};

// Called with the status and headers of every answer of a request whose
// context carries it.
using ResponseHeaderHook = std::function<void(int status, const http::Header& header)>;

// A child of ctx that carries hook.
context::Context ContextWithResponseHeaderHook(const context::Context& ctx, ResponseHeaderHook hook);
// The hook ctx carries; the empty hook when none.
errors::Result<ResponseHeaderHook> contextResponseHeaderHook(const context::Context& ctx);

// One prepared request; made by NewRequestWithAdditionalQueryParams of Client.
// Copies share the standard request (and so its headers).
class ClientRequest {
 public:
  // The request's own headers; a caller may change them before sending.
  http::Header& Header() { return retryableRequest.Req->Header; }

  // Waits for the limiter, sends through the retrying client under ctx, maps
  // an error status with checkResponseCode and decodes the answer into
  // model: nothing read for an absent model, the raw body for a sink, else a
  // JSON:API document (a list document with paging for a record with Items).
  errors::Error Do(const context::Context& ctx, Model model);
  // The same up to the status; then 200 to 399 succeed (304 or an absent
  // model: nothing read), any other status is "error HTTP response: %d";
  // the body is plain JSON.
  errors::Error DoJSON(const context::Context& ctx, Model model);
  // The open body of a 2xx or 3xx answer, for the caller to close; null for
  // a 304; "error HTTP response: %d" otherwise.
  errors::Result<std::shared_ptr<http::ReadCloser>> DoRaw(const context::Context& ctx);

  retryhttp::Request retryableRequest;
  std::shared_ptr<retryhttp::Client> http;
  // Null for requests outside the API.
  std::shared_ptr<ratelimit::Limiter> limiter;

 private:
  // Steps shared by the three: the limiter, the hook, the attempts.
  errors::Result<http::ResponsePtr> send(const context::Context& ctx);
};

// "name=value" pairs in key order, both escaped as query components; for
// "include" and keys holding "filter[", several values become one, joined
// with ",". Keys without values are left out.
std::string encodeQueryParams(const url::Values* values);

// The body of a POST, PATCH or DELETE: plain JSON for a record whose fields
// carry only "json" annotations, else the JSON:API document without
// included resources. Failures: "go-zve bug: DELETE/PATCH/POST body must be
// nil, ptr, or ptr slice"; "go-zve bug: struct can't use both json and
// jsonapi attributes"; the encoders' errors.
errors::Result<std::string> serializeRequestBody(const RequestOptions& options);

// An identifier a service may put into a path: given, not empty, no "/" and
// no white space (space, tab, line feed, carriage return, form feed), and
// neither "." nor "..".
bool validStringID(const std::string* v);
inline bool validStringID(const std::string& v) { return validStringID(&v); }
// Given and not empty.
bool validString(const std::string* v);
// Exactly one RFC 5322 address, with or without a display name.
bool validEmail(std::string_view v);

// v escaped as one path segment: letters, digits and "-_.~$&+:=@" stay,
// every other byte is "%XX"; "." and ".." become "%2E" and "%2E%2E", so an
// identifier never leaves its place in the path.
std::string PathEscape(std::string_view v);

}  // namespace zve
