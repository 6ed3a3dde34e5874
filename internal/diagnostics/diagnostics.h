// The program's one ordered list of problems found in the user's input or
// environment.
//
// Diagnostics of every origin are appended to a Diagnostics list, which
// turns each into a Diagnostic of this package so that views render one
// kind of thing and HasErrors decides a command's exit code:
//   - configuration-language diagnostics (vexl::Diagnostic, one or a list);
//   - engine diagnostics (zorvath1::Diagnostic messages, one or a list, a
//     repeated field included);
//   - diagnostics of stacks in the hosted service (StackDiagnosticRecord);
//   - source-bundle diagnostics (BundleDiagnostic);
//   - diagnostics of the engine's diagnostics library (zvdiags), one or a
//     list, kept as severity, summary and detail alone;
//   - other Diagnostics lists and diagnostics of this package, one or a
//     list (a vector of DiagnosticPtr, so that a long run of problems is
//     gathered first and added in one step).
// A value of any other type does not compile; an absent one (a null
// pointer) stops the program with "unrecognized diagnostic: <nil>".
//
// Lists and diagnostics belong to the thread that builds them; nothing here
// locks.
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
#include <vector>

#include "internal/diagnostics/zvdiags/zvdiags.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/zorvath1.pb.h"

namespace diagnostics {

// A diagnostic's severity code. Other codes than these two occur only where
// noted.
enum Severity : int32_t {
  Error = 'E',
  Warning = 'W',
};

// "Error", "Warning", or "Severity(<code>)" for any other code.
std::string String(Severity s);
// %s and %v print String; %d the code.
std::string FormatValue(Severity s, const text::Spec& spec);

class Diagnostic {
 public:
  virtual ~Diagnostic() = default;
  // The wider source range that encloses the subject.
  virtual std::optional<vexl::Range> Context() const = 0;
  virtual std::string Detail() const = 0;
  // Extra information for renderers; empty when there is none. For a
  // configuration-language diagnostic it holds its
  // std::shared_ptr<vexl::DiagnosticExtra>.
  virtual std::any Extra() const = 0;
  virtual diagnostics::Severity Severity() const = 0;
  // The source range the diagnostic is about.
  virtual std::optional<vexl::Range> Subject() const = 0;
  virtual std::string Summary() const = 0;
};

using DiagnosticPtr = std::shared_ptr<Diagnostic>;

// ---- shapes of other packages ----

// The hosted service's stack diagnostic record (zve::StackDiagnostic):
// text fields Severity ("error" or "warning"), Summary and Detail.
// SEAM: stated as a concept so the record is taken as soon as lib/zve
// defines it; nothing else here depends on its other fields.
template <class T>
concept StackDiagnosticRecord = requires(const T& d) {
  { d.Severity } -> std::convertible_to<std::string>;
  { d.Summary } -> std::convertible_to<std::string>;
  { d.Detail } -> std::convertible_to<std::string>;
};

// A source range of the bundle library: Filename, Start and End, each
// position with Line, Column and Byte.
template <class T>
concept BundleSourceRange = requires(const T& r) {
  { r.Filename } -> std::convertible_to<std::string>;
  { r.Start.Line } -> std::convertible_to<int64_t>;
  { r.Start.Column } -> std::convertible_to<int64_t>;
  { r.Start.Byte } -> std::convertible_to<int64_t>;
  { r.End.Line } -> std::convertible_to<int64_t>;
};

// A diagnostic of the source-bundle library (sourcebundle::Diagnostic):
// Description() with Summary and Detail, ExtraInfo(), Severity() ('E' or
// 'W') and Source() with optional Subject and Context ranges.
// SEAM: lib/sourcebundle does not exist yet; this states the shape its
// diagnostics have, so they are taken once it lands (held by shared_ptr,
// one at a time or in a list). The engine library's diagnostics have a
// similar shape and are told apart by their base class.
template <class T>
concept BundleDiagnostic = !std::derived_from<T, zvdiags::Diagnostic> && requires(const T& d) {
  { d.Description().Summary } -> std::convertible_to<std::string>;
  { d.Description().Detail } -> std::convertible_to<std::string>;
  { d.Severity() } -> std::convertible_to<int32_t>;
  d.ExtraInfo();
  d.Source().Subject;
  d.Source().Context;
};

namespace internal {

[[noreturn]] void Stop(const std::string& message);
[[noreturn]] void StopUnrecognized();

std::optional<vexl::Range> RangeOf(const zorvath1::SourceRange& r);

class vexlDiagnostic : public Diagnostic {
 public:
  explicit vexlDiagnostic(std::shared_ptr<const vexl::Diagnostic> d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return diag_->Context; }
  std::string Detail() const override { return diag_->Detail; }
  std::any Extra() const override;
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
  bool valid() const;
  std::shared_ptr<const zorvath1::Diagnostic> diag_;
};

template <StackDiagnosticRecord T>
class zveDiagnostic : public Diagnostic {
 public:
  explicit zveDiagnostic(T d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return std::nullopt; }
  std::string Detail() const override { return diag_.Detail; }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override {
    return std::string(diag_.Severity) == "warning" ? Warning : Error;
  }
  std::optional<vexl::Range> Subject() const override { return std::nullopt; }
  std::string Summary() const override { return diag_.Summary; }

 private:
  T diag_;
};

template <class R>
std::optional<vexl::Range> BundleRange(const R& r) {
  if constexpr (requires { r.has_value(); *r; }) {  // std::optional
    if (!r.has_value()) return std::nullopt;
    return BundleRange(*r);
  } else if constexpr (requires { r == nullptr; *r; }) {  // a pointer
    if (r == nullptr) return std::nullopt;
    return BundleRange(*r);
  } else {
    static_assert(BundleSourceRange<R>, "not a source range of the bundle library");
    vexl::Range out;
    out.Filename = r.Filename;
    out.Start = vexl::PosFrom(r.Start.Line, r.Start.Column, r.Start.Byte);
    out.End = vexl::PosFrom(r.End.Line, r.End.Column, r.End.Byte);
    return out;
  }
}

template <BundleDiagnostic T>
class sourcebundleDiagnostic : public Diagnostic {
 public:
  explicit sourcebundleDiagnostic(std::shared_ptr<const T> d) : diag_(std::move(d)) {}
  std::optional<vexl::Range> Context() const override { return BundleRange(diag_->Source().Context); }
  std::string Detail() const override { return diag_->Description().Detail; }
  std::any Extra() const override { return std::any(diag_->ExtraInfo()); }
  diagnostics::Severity Severity() const override {
    int32_t s = diag_->Severity();
    if (s != Error && s != Warning) Stop(text::Sprintf("unrecognized sourebundle severity: %d", s));
    return static_cast<diagnostics::Severity>(s);
  }
  std::optional<vexl::Range> Subject() const override { return BundleRange(diag_->Source().Subject); }
  std::string Summary() const override { return diag_->Description().Summary; }

 private:
  std::shared_ptr<const T> diag_;
};

template <class T>
struct isSharedPtr : std::false_type {};
template <class T>
struct isSharedPtr<std::shared_ptr<T>> : std::true_type {
  using element = T;
};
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
  if constexpr (std::same_as<U, T>) {
    return std::make_shared<const T>(v);
  } else if constexpr (std::is_pointer_v<U>) {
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

template <class E>
struct isProtoRef : std::bool_constant<RefTo<E, zorvath1::Diagnostic>> {};
template <class E>
struct isOwnPtr : std::bool_constant<OwnDiagnosticPtr<E>> {};
template <class E>
struct isStackRecordRef {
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

DiagnosticPtr Vexl(const vexl::DiagnosticPtr& d);
DiagnosticPtr Vexl(std::shared_ptr<const vexl::Diagnostic> d);
DiagnosticPtr Proto(std::shared_ptr<const zorvath1::Diagnostic> d);
DiagnosticPtr WrapDiagnostic(diagnostics::Severity severity, DiagnosticPtr diag);
DiagnosticPtr ZvDiag(const zvdiags::Diagnostic* d);

}  // namespace internal

class Diagnostics {
 public:
  using value_type = DiagnosticPtr;
  using const_iterator = std::vector<DiagnosticPtr>::const_iterator;

  Diagnostics() = default;

  // The list with the converted values added in argument order; this list
  // stays as it is (unlike vexl::Diagnostics::Append, which adds in place).
  // An empty list value adds nothing. Severities are not looked at here.
  template <class... V>
  [[nodiscard]] Diagnostics Append(const V&... values) const {
    Diagnostics out = *this;
    (out.add(values), ...);
    return out;
  }

  // True as soon as one entry, asked in list order, is an error.
  bool HasErrors() const;

  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  const DiagnosticPtr& operator[](size_t i) const { return list_[i]; }

 private:
  template <class V>
  void add(const V& v);

  std::vector<DiagnosticPtr> list_;
};

// A new diagnostic without a source.
DiagnosticPtr Sourceless(Severity severity, std::string summary, std::string detail);
// A list of one error without a source.
Diagnostics SourcelessError(std::string summary, std::string detail);
template <class... A>
DiagnosticPtr Sourcelessf(Severity severity, std::string summary, std::string_view format, const A&... args) {
  return Sourceless(severity, std::move(summary), text::Sprintf(format, args...));
}

// A new diagnostic without a source yet, to be given one by AttachSource.
DiagnosticPtr SourceAttachable(Severity severity, std::string summary, std::string detail);
template <class... A>
DiagnosticPtr SourceAttachablef(Severity severity, std::string summary, std::string_view format, const A&... args) {
  return SourceAttachable(severity, std::move(summary), text::Sprintf(format, args...));
}

// The list with the same entries in the same order, where every
// source-attachable diagnostic that still has no source is given range. The
// entries themselves change, so every list holding them sees it.
Diagnostics AttachSource(const Diagnostics& diags, const std::optional<vexl::Range>& range);

// A diagnostic of another origin with its severity replaced; it keeps the
// summary, detail, ranges and extra information. Takes an engine
// diagnostic, a configuration-language diagnostic, a diagnostic of this
// package or a bundle diagnostic.
template <class V>
[[nodiscard]] DiagnosticPtr Wrap(Severity severity, const V& value) {
  using U = std::remove_cvref_t<V>;
  if constexpr (internal::RefTo<U, zorvath1::Diagnostic>) {
    return internal::WrapDiagnostic(severity, internal::Proto(internal::Share<zorvath1::Diagnostic>(value)));
  } else if constexpr (internal::RefTo<U, vexl::Diagnostic>) {
    return internal::WrapDiagnostic(severity, internal::Vexl(internal::Share<vexl::Diagnostic>(value)));
  } else if constexpr (internal::OwnDiagnosticPtr<U>) {
    if (value == nullptr) internal::StopUnrecognized();
    return internal::WrapDiagnostic(severity, value);
  } else if constexpr (internal::BundleDiagnosticPtr<U>) {
    if (value == nullptr) internal::StopUnrecognized();
    using T = std::remove_cv_t<typename internal::isSharedPtr<U>::element>;
    return internal::WrapDiagnostic(severity, std::make_shared<internal::sourcebundleDiagnostic<T>>(value));
  } else {
    static_assert(sizeof(U) == 0, "unrecognized diagnostic");
  }
}

// A new sourceless diagnostic with the severity ('E' and 'W' kept, any
// other code 0), summary and detail of d; its address, ranges, expression
// and extra information are dropped.
DiagnosticPtr zvDiagToDiagnostic(const zvdiags::Diagnostic& d);

// ---- templates ----

template <class V>
void Diagnostics::add(const V& v) {
  using U = std::remove_cvref_t<V>;
  if constexpr (internal::ListOf<U, internal::isZvDiagPtr>) {
    for (const auto& d : v) list_.push_back(internal::ZvDiag(d.get()));
  } else if constexpr (std::same_as<U, vexl::Diagnostics>) {
    for (const auto& d : v) list_.push_back(internal::Vexl(d));
  } else if constexpr (internal::RefTo<U, zorvath1::Diagnostic>) {
    list_.push_back(internal::Proto(internal::Share<zorvath1::Diagnostic>(v)));
  } else if constexpr (internal::ListOf<U, internal::isStackRecordRef>) {
    for (const auto& d : v) {
      using R = std::remove_cvref_t<decltype(internal::Deref(d))>;
      list_.push_back(std::make_shared<internal::zveDiagnostic<R>>(internal::Deref(d)));
    }
  } else if constexpr (internal::RefTo<U, vexl::Diagnostic>) {
    list_.push_back(internal::Vexl(internal::Share<vexl::Diagnostic>(v)));
  } else if constexpr (internal::ListOf<U, internal::isProtoRef>) {
    for (const auto& d : v) list_.push_back(internal::Proto(internal::Share<zorvath1::Diagnostic>(d)));
  } else if constexpr (StackDiagnosticRecord<U>) {
    list_.push_back(std::make_shared<internal::zveDiagnostic<U>>(v));
  } else if constexpr (std::same_as<U, Diagnostics>) {
    list_.insert(list_.end(), v.list_.begin(), v.list_.end());
  } else if constexpr (internal::ListOf<U, internal::isOwnPtr>) {
    for (const auto& d : v) {
      if (d == nullptr) internal::StopUnrecognized();
      list_.push_back(d);
    }
  } else if constexpr (internal::ListOf<U, internal::isBundlePtr>) {
    for (const auto& d : v) {
      if (d == nullptr) internal::StopUnrecognized();
      using T = std::remove_cv_t<typename internal::isSharedPtr<std::remove_cvref_t<decltype(d)>>::element>;
      list_.push_back(std::make_shared<internal::sourcebundleDiagnostic<T>>(d));
    }
  } else if constexpr (internal::OwnDiagnosticPtr<U>) {
    if (v == nullptr) internal::StopUnrecognized();
    list_.push_back(v);
  } else if constexpr (internal::BundleDiagnosticPtr<U>) {
    if (v == nullptr) internal::StopUnrecognized();
    using T = std::remove_cv_t<typename internal::isSharedPtr<U>::element>;
    list_.push_back(std::make_shared<internal::sourcebundleDiagnostic<T>>(v));
  } else if constexpr (internal::ZvDiagnosticPtr<U>) {
    list_.push_back(internal::ZvDiag(v.get()));
  } else {
    static_assert(sizeof(U) == 0, "unrecognized diagnostic");
  }
}

}  // namespace diagnostics
