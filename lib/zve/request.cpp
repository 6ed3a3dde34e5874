/*
 * Sends prepared requests and turns the answers into a model, copied bytes, an open body or an
 * error. Do, DoJSON and DoRaw all go through send, which handles the limiter, the header hook and
 * transport errors, and then judge the status code themselves. The free functions serve the step
 * before: they encode queries and bodies, check IDs and escape path segments.
 */
#include "lib/zve/request.h"

#include <re2/re2.h>

#include "lib/zve/internal.h"
#include "lib/zve/jsonapi/plain.h"
#include "lib/zve/response.h"

namespace zve {

namespace {

// The key of the response-header hook in a context.
const char kHookKey = 0;

// Without a limiter the request passes at once. Otherwise this blocks until Wait returns, and a
// false result leaves the reason in err.
bool passesLimiter(const std::shared_ptr<ratelimit::Limiter>& limiter, const context::Context& ctx,
                   errors::Error& err) {
  if (!limiter) return true;
  err = limiter->Wait(ctx);
  return err.ok();
}

// Copies the body into sink.
errors::Error copyBody(http::ReadCloser& body, io::Writer& sink) {
  char buf[32 * 1024];
  for (;;) {
    // A read may bring bytes together with its error, so the bytes are written before the error is
    // looked at. End of file is the normal way out and counts as success.
    io::ReadResult r = body.Read(buf, sizeof buf);
    if (r.n > 0) {
      io::WriteResult w = sink.Write(std::string_view(buf, r.n));
      if (!w.err.ok()) return w.err;
    }
    if (!r.err.ok()) return errors::Is(r.err, errors::ErrEOF) ? errors::Error() : r.err;
  }
}

errors::Error statusError(int code) { return text::Errorf("error HTTP response: %d", code); }

}  // namespace

// The address of kHookKey is the key, not its value, so no other context value can collide with
// it.
context::Context ContextWithResponseHeaderHook(const context::Context& ctx, ResponseHeaderHook hook) {
  return context::WithValue(ctx, &kHookKey, std::make_shared<const ResponseHeaderHook>(std::move(hook)));
}

errors::Result<ResponseHeaderHook> contextResponseHeaderHook(const context::Context& ctx) {
  // Only ContextWithResponseHeaderHook stores under the key, so the value is
  // always a hook.
  auto v = ctx.Value(&kHookKey);
  // An empty function means no hook; send tests for that before calling.
  if (!v) return ResponseHeaderHook();
  return *static_cast<const ResponseHeaderHook*>(v.get());
}

errors::Result<http::ResponsePtr> ClientRequest::send(const context::Context& ctx) {
  errors::Error err;
  if (!passesLimiter(limiter, ctx, err)) return err;
  auto hook = contextResponseHeaderHook(ctx);
  if (!hook.ok()) return hook.error();

  retryhttp::Request attempt = retryableRequest.WithContext(ctx);
  retryhttp::Outcome out = http->Do(attempt);
  // The hook runs before the error check, so it also sees the status and headers of an answer that
  // came with an error.
  if (out.Response && *hook) (*hook)(out.Response->StatusCode, out.Response->Header);
  if (!out.Err.ok()) {
    if (out.Response && out.Response->Body) (void)out.Response->Body->Close();  // the error is the answer
    // A cancelled or expired context often surfaces as a transport error; returning the context's
    // own error lets the caller recognise it.
    if (!ctx.Err().ok()) return ctx.Err();
    return out.Err;
  }
  return out.Response;
}

// The closer closes the body on every path after a successful send. With no model the body is not
// read, and a sink gets the bytes undecoded.
errors::Error ClientRequest::Do(const context::Context& ctx, Model model) {
  auto sent = send(ctx);
  if (!sent.ok()) return sent.error();
  detail::bodyCloser closer{*sent};
  const http::Response& resp = **sent;
  if (errors::Error err = checkResponseCode(resp); !err.ok()) return err;
  if (model.absent()) return nullptr;
  if (model.sink() != nullptr) return copyBody(*resp.Body, *model.sink());
  auto body = io::ReadAll(*resp.Body);
  if (!body.ok()) return body.error();
  return unmarshalResponse(*body, model);
}

// Unlike Do, this reads plain JSON and accepts any status from 200 to 399. A 304 succeeds and
// leaves the model untouched.
errors::Error ClientRequest::DoJSON(const context::Context& ctx, Model model) {
  auto sent = send(ctx);
  if (!sent.ok()) return sent.error();
  detail::bodyCloser closer{*sent};
  const http::Response& resp = **sent;
  if (resp.StatusCode < 200 || resp.StatusCode > 399) return statusError(resp.StatusCode);
  if (resp.StatusCode == 304 || model.absent()) return nullptr;
  if (model.sink() != nullptr) return copyBody(*resp.Body, *model.sink());
  auto body = io::ReadAll(*resp.Body);
  if (!body.ok()) return body.error();
  auto v = json::ParseFirst(*body);
  if (!v.ok()) return v.error();
  return jsonapi::detail::plainDecode(*v, *model.type(), model.value());
}

// On success the caller takes over the open body and has to close it. A 304 gives a null pointer
// without an error, so test the pointer before reading.
errors::Result<std::shared_ptr<http::ReadCloser>> ClientRequest::DoRaw(const context::Context& ctx) {
  auto sent = send(ctx);
  if (!sent.ok()) return sent.error();
  http::ResponsePtr resp = *sent;
  if (resp->StatusCode >= 200 && resp->StatusCode <= 399 && resp->StatusCode != 304) return resp->Body;
  (void)resp->Body->Close();  // nothing of it is wanted; closing hands the connection back
  if (resp->StatusCode == 304) return std::shared_ptr<http::ReadCloser>();
  return statusError(resp->StatusCode);
}

// Values {"a", "b"} under "include" or a "filter[" key become one pair holding "a,b", joined
// before escaping; under other keys they become two pairs. A key with an empty list adds nothing.
std::string encodeQueryParams(const url::Values* values) {
  if (values == nullptr) return "";
  std::string out;
  for (const auto& [key, list] : values->Map()) {
    std::vector<std::string> joined;
    const std::vector<std::string>* vs = &list;
    if (list.size() >= 2 && (key == "include" || key.find("filter[") != std::string::npos)) {
      std::string one;
      for (size_t i = 0; i < list.size(); i++) one += (i > 0 ? "," : "") + list[i];
      joined.push_back(std::move(one));
      vs = &joined;
    }
    for (const auto& v : *vs) {
      if (!out.empty()) out += '&';
      out += url::QueryEscape(key) + "=" + url::QueryEscape(v);
    }
  }
  return out;
}

// Accepts a record or a slice of pointers to records. The tags of the record's fields pick the
// encoder: json tags alone give plain JSON, a mix is refused, and the rest, including a record
// with no tags, goes out as JSON:API.
errors::Result<std::string> serializeRequestBody(const RequestOptions& options) {
  static const errors::Error badKind = errors::New("go-zve bug: DELETE/PATCH/POST body must be nil, ptr, or ptr slice");
  static const errors::Error bothKinds = errors::New("go-zve bug: struct can't use both json and jsonapi attributes");
  const jsonapi::Type* t = options.type();
  if (t == nullptr) return badKind;
  const jsonapi::Type* record = t;
  if (t->kind == jsonapi::Kind::Slice) {
    const jsonapi::Type& elem = t->elem();
    if (elem.kind != jsonapi::Kind::Ptr || !elem.elem().isRecord()) return badKind;
    record = &elem.elem();
  } else if (!t->isRecord()) {
    return badKind;
  }
  int withJSONAPI = 0, withJSON = 0;
  for (const auto& f : record->fields) {
    if (!f.tags.jsonapi.empty()) withJSONAPI++;
    if (!f.tags.json.empty()) withJSON++;
  }
  if (withJSONAPI == 0 && withJSON > 0) {
    auto v = jsonapi::detail::plainEncode(*t, options.value());
    if (!v.ok()) return v.error();
    return json::Marshal(*v);
  }
  if (withJSONAPI > 0 && withJSON > 0) return bothKinds;
  io::Buffer out;
  if (errors::Error err = jsonapi::detail::marshalWithoutIncluded(out, jsonapi::detail::Model{t, options.value()});
      !err.ok()) {
    return err;
  }
  return out.str();
}

// "1.0.0" passes; "", "1/0" and "1 0" fail the pattern. The names "." and ".." would match it, so
// they are refused beforehand.
bool validStringID(const std::string* v) {
  // RE2's \s is space, tab, line feed, form feed and carriage return; a
  // vertical tab passes, as in the service's own check.
  static const RE2 re("^[^/\\s]+$");
  if (v == nullptr) return false;
  if (*v == "." || *v == "..") return false;
  return RE2::FullMatch(*v, re);
}

// Asks only for some text, so "a/b" or a single space passes here.
bool validString(const std::string* v) { return v != nullptr && !v->empty(); }

// Ordinary escaping leaves dots alone, and a segment of "." or ".." would then read as a step
// within the path. Dots inside longer names, as in "1.0.0", need no such care.
std::string PathEscape(std::string_view v) {
  if (v == ".") return "%2E";
  if (v == "..") return "%2E%2E";
  return url::PathEscape(v);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

// With omitempty a zero field is left out of the query and not sent as page 0.
JSONAPI_RECORD_OUT_OF_LINE(ListOptions, "zve.ListOptions", JSONAPI_FIELD(PageNumber, .url = "page[number],omitempty"),
    JSONAPI_FIELD(PageSize, .url = "page[size],omitempty"));

}  // namespace zve
