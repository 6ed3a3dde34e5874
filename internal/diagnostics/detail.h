// The conversions behind Diagnostics::Append and Wrap: one adapter per
// origin and the traits that pick it; not part of the API.
#pragma once

#include <google/protobuf/repeated_ptr_field.h>

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <type_traits>
#include <utility>

#include "internal/diagnostics/diagnostic.h"
#include "internal/diagnostics/zvdiags/zvdiags.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/zorvath1.pb.h"

namespace diagnostics::detail {

// Writes the message and a newline to stderr, flushes and aborts. Because it does not return, an
// adapter may call it in a branch that yields no value.
[[noreturn]] void Stop(const std::string& message);
// Stop with the fixed text for a null pointer. The conversions call it before they build an
// adapter, so an adapter dereferences its pointer without a check of its own.
[[noreturn]] void StopUnrecognized();

// Copies a range field by field. An absent range would come out as zeros, so callers ask
// has_subject or has_context first.
std::optional<vexl::Range> RangeOf(const zorvath1::SourceRange& r);

// Shares the diagnostic and reads it again on each call, so a change made through another holder
// of the same object shows here.
class vexlDiagnostic : public Diagnostic {
 public:
  explicit vexlDiagnostic(std::shared_ptr<const vexl::Diagnostic> d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return diag_->Context; }
  std::string Detail() const override { return diag_->Detail; }
  std::any Extra() const override;
  // Stops the program for a code that is neither error nor warning. That happens when the severity
  // is asked for, not when the diagnostic is appended.
  diagnostics::Severity Severity() const override;
  std::optional<vexl::Range> Subject() const override { return diag_->Subject; }
  std::string Summary() const override { return diag_->Summary; }

 private:
  std::shared_ptr<const vexl::Diagnostic> diag_;
};

// An engine diagnostic. One whose severity is neither ERROR nor WARNING is
// shown as an error whose summary says so, keeping its own summary, detail
// and ranges: the engine's data must not stop the process.
class protoDiagnostic : public Diagnostic {
 public:
  explicit protoDiagnostic(std::shared_ptr<const zorvath1::Diagnostic> d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override;
  std::string Detail() const override { return diag_->detail(); }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override;
  std::optional<vexl::Range> Subject() const override;
  std::string Summary() const override;

 private:
  // True for ERROR and WARNING. Summary uses it to decide whether the notice about the severity
  // goes in front.
  bool valid() const;
  std::shared_ptr<const zorvath1::Diagnostic> diag_;
};

// Keeps its own copy of the record, so the caller's record may change or go away afterwards. T is
// the record type itself even when the list held pointers, because add dereferences them first.
template <StackDiagnosticRecord T>
class zveDiagnostic : public Diagnostic {
 public:
  explicit zveDiagnostic(T d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return std::nullopt; }
  std::string Detail() const override { return diag_.Detail; }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override {
    // An exact match: "Warning" or an empty text gives Error. The conversion to std::string makes
    // this a comparison of contents even for a character pointer.
    return std::string(diag_.Severity) == "warning" ? Warning : Error;
  }
  std::optional<vexl::Range> Subject() const override { return std::nullopt; }
  std::string Summary() const override { return diag_.Summary; }

 private:
  T diag_;
};

// Takes off one optional or pointer per call until a plain range is left; an empty or null layer
// at any depth gives no range. An optional holding a pointer to a range takes two such steps.
template <class R>
std::optional<vexl::Range> BundleRange(const R& r) {
  // This test must come before the pointer test. An optional of a pointer also compares with
  // nullptr, and an empty one compares unequal, so the pointer branch would dereference it.
  if constexpr (requires { r.has_value(); *r; }) {  // std::optional
    if (!r.has_value()) return std::nullopt;
    return BundleRange(*r);
  } else if constexpr (requires { r == nullptr; *r; }) {  // a pointer
    if (r == nullptr) return std::nullopt;
    return BundleRange(*r);
  } else {
    // Asserted here and not on the template, since an optional or pointer around a range does not
    // have the shape itself.
    static_assert(BundleSourceRange<R>, "not a source range of the bundle library");
    vexl::Range out;
    out.Filename = r.Filename;
    out.Start = vexl::PosFrom(r.Start.Line, r.Start.Column, r.Start.Byte);
    out.End = vexl::PosFrom(r.End.Line, r.End.Column, r.End.Byte);
    return out;
  }
}

// Asks the shared diagnostic anew on every call and caches nothing.
template <BundleDiagnostic T>
class sourcebundleDiagnostic : public Diagnostic {
 public:
  explicit sourcebundleDiagnostic(std::shared_ptr<const T> d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return BundleRange(diag_->Source().Context); }
  std::string Detail() const override { return diag_->Description().Detail; }
  // The value is stored under the type ExtraInfo returns, and a reader must any_cast to exactly
  // that type. A std::any is copied as it is, not nested.
  std::any Extra() const override { return std::any(diag_->ExtraInfo()); }
  diagnostics::Severity Severity() const override {
    int32_t s = diag_->Severity();
    // The code is compared as a number before the cast, because a cast to the enum checks nothing.
    // 'X' stops with 88 in the message.
    if (s != Error && s != Warning) Stop(text::Sprintf("unrecognized sourebundle severity: %d", s));
    return static_cast<diagnostics::Severity>(s);
  }
  std::optional<vexl::Range> Subject() const override { return BundleRange(diag_->Source().Subject); }
  std::string Summary() const override { return diag_->Description().Summary; }

 private:
  std::shared_ptr<const T> diag_;
};

// Recognizes a shared_ptr and names its element. Other types have no element, so the concepts
// below test value first and their && stops there.
template <class T>
struct isSharedPtr : std::false_type {};
template <class T>
struct isSharedPtr<std::shared_ptr<T>> : std::true_type {
  using element = T;
};
// The type behind a raw or smart pointer without its const: both R* and shared_ptr<const R> give
// R.
template <class T>
using pointee = std::remove_cv_t<std::remove_pointer_t<typename std::pointer_traits<T>::element_type>>;

// A reference to one T: T itself, a pointer to it or a shared_ptr to it.
template <class V, class T>
concept RefTo = std::same_as<std::remove_cvref_t<V>, T> || std::same_as<std::remove_cvref_t<V>, T*> ||
                std::same_as<std::remove_cvref_t<V>, const T*> ||
                std::same_as<std::remove_cvref_t<V>, std::shared_ptr<T>> ||
                std::same_as<std::remove_cvref_t<V>, std::shared_ptr<const T>>;

// Shares the referenced value: a shared_ptr as it is, anything else copied.
template <class T, class V>
std::shared_ptr<const T> Share(const V& v) {
  using U = std::remove_cvref_t<V>;
  // A value may be a temporary of the caller, so the adapter gets a copy that it owns.
  if constexpr (std::same_as<U, T>) {
    return std::make_shared<const T>(v);
  } else if constexpr (std::is_pointer_v<U>) {
    // A raw pointer says nothing about ownership or lifetime, so its target is copied too, after
    // the null check.
    if (v == nullptr) StopUnrecognized();
    return std::make_shared<const T>(*v);
  } else {
    if (v == nullptr) StopUnrecognized();
    return v;
  }
}

// A shared_ptr to a diagnostic of this package.
template <class V>
concept OwnDiagnosticPtr = isSharedPtr<std::remove_cvref_t<V>>::value &&
                           std::derived_from<typename isSharedPtr<std::remove_cvref_t<V>>::element, Diagnostic>;

// A shared_ptr to a bundle diagnostic.
template <class V>
concept BundleDiagnosticPtr =
    isSharedPtr<std::remove_cvref_t<V>>::value &&
    BundleDiagnostic<std::remove_cv_t<typename isSharedPtr<std::remove_cvref_t<V>>::element>>;

// A list (other than a text) whose elements satisfy P.
template <class V, template <class> class P>
concept ListOf = std::ranges::range<std::remove_cvref_t<V>> &&
                 !std::convertible_to<std::remove_cvref_t<V>, std::string> &&
                 P<std::ranges::range_value_t<std::remove_cvref_t<V>>>::value;

// ListOf takes a class template as P, so the concepts are wrapped in traits like this one to be
// passed to it.
template <class E>
struct isProtoRef : std::bool_constant<RefTo<E, zorvath1::Diagnostic>> {};
template <class E>
struct isOwnPtr : std::bool_constant<OwnDiagnosticPtr<E>> {};
template <class E>
struct isStackRecordRef {
  // The branches keep pointee<U> from being formed for a type that is no pointer, which would not
  // compile.
  static constexpr bool value = [] {
    using U = std::remove_cvref_t<E>;
    if constexpr (StackDiagnosticRecord<U>) {
      return true;
    } else if constexpr (requires { typename std::pointer_traits<U>::element_type; }) {
      return StackDiagnosticRecord<pointee<U>>;
    } else {
      return false;
    }
  }();
};
template <class E>
struct isBundlePtr : std::bool_constant<BundleDiagnosticPtr<E>> {};

// A shared_ptr to a diagnostic of the engine's diagnostics library.
template <class V>
concept ZvDiagnosticPtr =
    isSharedPtr<std::remove_cvref_t<V>>::value &&
    std::derived_from<typename isSharedPtr<std::remove_cvref_t<V>>::element, zvdiags::Diagnostic>;
template <class E>
struct isZvDiagPtr : std::bool_constant<ZvDiagnosticPtr<E>> {};

// The result refers into v or to what v points to and lives no longer than that; add copies the
// record at once.
template <class V>
const auto& Deref(const V& v) {
  using U = std::remove_cvref_t<V>;
  if constexpr (StackDiagnosticRecord<U>) {
    return v;
  } else {
    if (v == nullptr) StopUnrecognized();
    return *v;
  }
}

// Elements of a vexl list arrive here, results of Share in the overload for const; both end in the
// same adapter.
DiagnosticPtr Vexl(const vexl::DiagnosticPtr& d);
DiagnosticPtr Vexl(std::shared_ptr<const vexl::Diagnostic> d);
DiagnosticPtr Proto(std::shared_ptr<const zorvath1::Diagnostic> d);
// Does not check diag for null: Wrap must do so first.
DiagnosticPtr WrapDiagnostic(diagnostics::Severity severity, DiagnosticPtr diag);
// A raw pointer is enough, because the conversion copies the texts and keeps no reference to d.
DiagnosticPtr ZvDiag(const zvdiags::Diagnostic* d);

}  // namespace diagnostics::detail
