// Error values.
//
// An Error is a cheap, immutable handle: either empty (no error) or pointing
// at an ErrorImpl that gives the text and, optionally, a wrapped cause.
// Identity matters for sentinel errors: two handles compare equal only when
// they share the same ErrorImpl, and Is walks the wrap chain looking for it.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace errors {

class Error;

// The body of one error. Custom error types derive from it.
class ErrorImpl {
 public:
  virtual ~ErrorImpl() = default;
  // The error's full text.
  virtual std::string Text() const = 0;
  // The wrapped cause; empty when there is none.
  virtual Error Unwrap() const;
  // Further wrapped causes (errors joined together); empty by default.
  virtual std::vector<Error> UnwrapAll() const;
  // Lets an error claim equivalence with a sentinel it does not wrap
  // (an errno value matching ErrNotExist, for example).
  virtual bool Is(const Error& target) const;
  // The type name printed by %T.
  virtual std::string TypeName() const { return "*errors.errorString"; }
};

// Must-use: an Error that nobody looks at is a dropped failure. Where
// dropping one is meant, say so: (void)f();  // and the reason
class [[nodiscard]] Error {
 public:
  Error() = default;
  Error(std::nullptr_t) {}
  explicit Error(std::shared_ptr<const ErrorImpl> impl) : impl_(std::move(impl)) {}

  // True when this holds no error: the one truth test, as on Result.
  bool ok() const { return impl_ == nullptr; }

  // The text; "" for no error.
  std::string Text() const { return impl_ ? impl_->Text() : std::string(); }
  Error Unwrap() const;
  std::string TypeName() const { return impl_ ? impl_->TypeName() : "<nil>"; }
  const ErrorImpl* impl() const { return impl_.get(); }
  const std::shared_ptr<const ErrorImpl>& shared() const { return impl_; }

  friend bool operator==(const Error& a, const Error& b) { return a.impl_ == b.impl_; }
  friend bool operator!=(const Error& a, const Error& b) { return a.impl_ != b.impl_; }

 private:
  std::shared_ptr<const ErrorImpl> impl_;
};

// A new error with a fixed text and no cause.
Error New(std::string text);

// An error with the text given and a wrapped cause (used by formatted
// wrapping: the text already contains the cause's text).
Error Wrapped(std::string text, Error cause);

// An error that joins several errors; its text is their texts, one per line.
Error Join(std::vector<Error> errs);

// Is reports whether err or any error it wraps is target.
bool Is(const Error& err, const Error& target);

// As finds the first error in the chain whose body is a T.
template <class T>
const T* As(const Error& err);

// Result carries either a value or an error.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error err) : v_(std::in_place_index<1>, std::move(err)) {
    if (std::get<1>(v_).ok()) std::abort();  // a Result built from "no error" carries nothing
  }
  template <class U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::decay_t<U>, T> &&
             !std::is_same_v<std::decay_t<U>, Error> && !std::is_same_v<std::decay_t<U>, std::nullptr_t>)
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}

  bool ok() const { return v_.index() == 0; }
  const Error& error() const {
    static const Error none;
    return ok() ? none : std::get<1>(v_);
  }
  T& value() & { return checked(); }
  const T& value() const& { return const_cast<Result*>(this)->checked(); }
  T&& value() && { return std::move(checked()); }
  T& operator*() & { return checked(); }
  const T& operator*() const& { return const_cast<Result*>(this)->checked(); }
  T* operator->() { return &checked(); }
  const T* operator->() const { return &const_cast<Result*>(this)->checked(); }
  T value_or(T other) const { return ok() ? std::get<0>(v_) : std::move(other); }

 private:
  T& checked() {
    if (!ok()) std::abort();  // reading the value of a failed result is a programming error
    return std::get<0>(v_);
  }
  std::variant<T, Error> v_;
};

// ---- operating-system errors ----

// Sentinels for the common conditions.
extern const Error ErrNotExist;    // "file does not exist"
extern const Error ErrExist;       // "file already exists"
extern const Error ErrPermission;  // "permission denied"
extern const Error ErrClosed;      // "file already closed"
extern const Error ErrEOF;         // "EOF"

// An errno value as an error; its text is the lower-case system text
// ("no such file or directory"). It is ErrNotExist, ErrExist or ErrPermission
// where the value means that.
class ErrnoError : public ErrorImpl {
 public:
  explicit ErrnoError(int code) : code_(code) {}
  int code() const { return code_; }
  std::string Text() const override;
  bool Is(const Error& target) const override;
  std::string TypeName() const override { return "syscall.Errno"; }

 private:
  int code_;
};
Error FromErrno(int code);

// "op path: cause", as in "chdir /x: no such file or directory".
class PathError : public ErrorImpl {
 public:
  PathError(std::string op, std::string path, Error cause)
      : op(std::move(op)), path(std::move(path)), cause(std::move(cause)) {}
  std::string Text() const override { return op + " " + path + ": " + cause.Text(); }
  Error Unwrap() const override { return cause; }
  std::string TypeName() const override { return "*fs.PathError"; }

  std::string op;
  std::string path;
  Error cause;
};
Error NewPathError(std::string op, std::string path, Error cause);
// The PathError for the current errno.
Error PathErrno(std::string op, std::string path, int code);

// ---- templates ----

template <class T>
const T* As(const Error& err) {
  Error cur = err;
  while (!cur.ok()) {
    if (auto p = dynamic_cast<const T*>(cur.impl())) return p;
    cur = cur.Unwrap();
  }
  return nullptr;
}

}  // namespace errors
