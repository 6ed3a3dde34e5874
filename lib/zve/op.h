// The one shape of a service operation: check the arguments, fill the path
// with escaped segments, build the request with the client's request
// builder, send it and decode the answer. A failed check sends nothing and
// the first error comes back unchanged.
//
// Example:
//   return op(client, ctx, "GET", "stacks/%s").segment(id).options(o).send<Stack>();
//   return op(client, ctx, "GET", "workspaces/%s").id(id, badWorkspaceID).options(o)
//       .map([](Workspace& w) { w.ApplyDurationAverage *= 1000000; })
//       .send<Workspace>();
//   return op(client, ctx, "GET", "projects/%s/tag-bindings").id(id, badProjectID)
//       .sendItems<TagBindingList>();
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <optional>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "lib/zve/request.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/http/http.h"
#include "platform/io/io.h"
#include "platform/url/url.h"

namespace zve {

class Client;

namespace detail {
// The parameter of a one-parameter call operator.
template <class M>
struct firstArg;
template <class C, class R, class A>
struct firstArg<R (C::*)(A) const> {
  using type = A;
};
template <class C, class R, class A>
struct firstArg<R (C::*)(A)> {
  using type = A;
};
}  // namespace detail

class Op {
 public:
  // path holds one "%s" per segment given later, in order.
  Op(const Client& c, const context::Context& ctx, std::string_view method, std::string_view path)
      : client_(c), ctx_(ctx), method_(method), path_(path) {}

  // v must pass validStringID, else err; v is then the next "%s" of the
  // path, escaped as one segment.
  Op& id(const std::string& v, const errors::Error& err);
  // The same with a message whose "%s" is filled with v.
  Op& id(const std::string& v, const char* format);
  // v must be given and not empty, else err (validString); the path is
  // not touched.
  Op& required(const std::string& v, const errors::Error& err);
  Op& required(const std::optional<std::string>& v, const errors::Error& err);
  // The next "%s" of the path: v escaped as one segment, unchecked.
  Op& segment(std::string_view v);
  // Like id, but v is escaped as a query component (":", "@", "&", "=",
  // "+", "$" and "/" become "%XX"), and the request line carries it so.
  // For the one path whose identifier the service reads that way.
  Op& queryEscapedID(const std::string& v, const errors::Error& err);
  // A check of the options or the arguments; its error stops the call.
  Op& check(const std::function<errors::Error()>& fn);
  // The options: the query of a GET, the document of a POST, PATCH or DELETE.
  Op& options(RequestOptions o);
  // Query parameters over those of the options.
  Op& extra(url::Values q);
  // The path is taken as it stands, never as a format: a "%" in it stays
  // as it is and no segment may be given. For an absolute address handed
  // to the caller, which the request core then uses unchanged.
  Op& literal() {
    literal_ = true;
    return *this;
  }
  // A header set on the request once it is built, replacing the request
  // core's own (so "Authorization" can carry another credential).
  Op& header(std::string name, std::string value);
  // A relation list as the body: absent when the list was never given,
  // empty when it was given without elements; the list is sent otherwise.
  template <class E>
  Op& relations(const std::optional<std::vector<E>>& list, const errors::Error& absent, const errors::Error& empty) {
    if (!list.has_value()) {
      fail(absent);
    } else if (list->empty()) {
      fail(empty);
    } else {
      options(&*list);
    }
    return *this;
  }
  // A list of related records as the body, every entry checked in order: the
  // first absent entry, or the first whose ID fails validStringID, gives
  // badEntry. An empty list passes and is sent as an empty data list.
  template <class E>
  Op& relations(const std::vector<std::shared_ptr<E>>& list, const errors::Error& badEntry) {
    if (firstBadEntry(list) < list.size()) fail(badEntry);
    return options(&list);
  }
  // The same with a message whose "%s" is filled with the failing entry's
  // ID as the caller gave it (empty for an absent entry).
  template <class E>
  Op& relations(const std::vector<std::shared_ptr<E>>& list, const char* format) {
    if (size_t i = firstBadEntry(list); i < list.size()) fail(entryError(format, list[i] ? list[i]->ID : ""));
    return options(&list);
  }
  // Runs fn on the decoded record of a successful send, before it is
  // returned: fn takes the record (T&) and returns nothing or an error.
  template <class F>
  Op& map(F fn) {
    using T = std::remove_cvref_t<typename detail::firstArg<decltype(&F::operator())>::type>;
    mapType_ = &typeid(T);
    map_ = [fn = std::move(fn)](void* record) -> errors::Error {
      if constexpr (std::is_void_v<decltype(fn(*static_cast<T*>(record)))>) {
        fn(*static_cast<T*>(record));
        return nullptr;
      } else {
        return fn(*static_cast<T*>(record));
      }
    };
    return *this;
  }

  // Sends and decodes a JSON:API answer into a T.
  template <class T>
  errors::Result<T> send() {
    T out{};
    if (auto err = run(&out, false); !err.ok()) return err;
    if (auto err = mapped(out); !err.ok()) return err;
    return out;
  }
  // Sends, decodes a list answer into an L and returns only its Items.
  template <class L>
  errors::Result<decltype(L::Items)> sendItems() {
    auto list = send<L>();
    if (!list.ok()) return list.error();
    return std::move(list->Items);
  }
  // Sends, decodes a JSON:API answer into a W (the service's wire shape) and
  // returns to(W) (the record callers see).
  template <class W, class F>
  errors::Result<std::invoke_result_t<F, const W&>> sendAs(F to) {
    auto wire = send<W>();
    if (!wire.ok()) return wire.error();
    return to(*wire);
  }
  // Sends and decodes a plain JSON answer into a T.
  template <class T>
  errors::Result<T> sendJSON() {
    T out{};
    if (auto err = run(&out, true); !err.ok()) return err;
    if (auto err = mapped(out); !err.ok()) return err;
    return out;
  }
  // Sends with Do and returns the answer's body as it is.
  errors::Result<std::string> sendBytes();
  // Sends with DoRaw and returns the open body, for the caller to close.
  errors::Result<std::shared_ptr<http::ReadCloser>> sendRaw();
  // Sends and reads nothing of the answer.
  errors::Error send() { return run(Model(), false); }
  // Sends and decodes a JSON:API answer into into (absent: nothing read).
  errors::Error sendTo(Model into) { return run(std::move(into), false); }

 private:
  errors::Result<ClientRequest> build();
  errors::Error run(Model model, bool plainJSON);
  void fail(errors::Error err) {
    if (err_.ok()) err_ = std::move(err);
  }
  // The place of the first absent entry or entry with a bad ID; the size
  // when every entry is good.
  template <class E>
  static size_t firstBadEntry(const std::vector<std::shared_ptr<E>>& list) {
    for (size_t i = 0; i < list.size(); i++) {
      if (list[i] == nullptr || !validStringID(list[i]->ID)) return i;
    }
    return list.size();
  }
  static errors::Error entryError(const char* format, const std::string& id);
  template <class T>
  errors::Error mapped(T& out) {
    if (!map_) return nullptr;
    // A map written for another record than the one sent is a fault of the
    // operation itself.
    if (*mapType_ != typeid(T)) abort();
    return map_(&out);
  }

  const Client& client_;
  const context::Context& ctx_;
  std::string method_;
  std::string path_;
  std::vector<std::string> segments_;
  RequestOptions options_;
  url::Values extra_;
  bool hasExtra_ = false;
  bool literal_ = false;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::function<errors::Error(void*)> map_;
  const std::type_info* mapType_ = nullptr;
  errors::Error err_;
};

// Every present item of a wire list converted by to at its place; an
// absent item stays absent.
template <class W, class F>
auto convertItems(const std::vector<std::shared_ptr<W>>& in, F to) {
  using T = std::remove_cvref_t<std::invoke_result_t<F, const W&>>;
  std::vector<std::shared_ptr<T>> out;
  out.reserve(in.size());
  for (const auto& item : in) out.push_back(item != nullptr ? std::make_shared<T>(to(*item)) : nullptr);
  return out;
}

// The list record L of a wire list: the same paging, the items converted.
template <class L, class WL, class F>
L convertList(const WL& in, F to) {
  L out;
  out.Pagination = in.Pagination;
  out.Items = convertItems(in.Items, to);
  return out;
}

inline Op op(const Client& c, const context::Context& ctx, std::string_view method, std::string_view path) {
  return Op(c, ctx, method, path);
}

}  // namespace zve
