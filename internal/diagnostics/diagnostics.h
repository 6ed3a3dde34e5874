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

#include "internal/diagnostics/detail.h"
#include "internal/diagnostics/diagnostic.h"
#include "internal/diagnostics/zvdiags/zvdiags.h"
#include "lib/vexl/diagnostic.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/zorvath1.pb.h"

namespace diagnostics {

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
  if constexpr (detail::RefTo<U, zorvath1::Diagnostic>) {
    return detail::WrapDiagnostic(severity, detail::Proto(detail::Share<zorvath1::Diagnostic>(value)));
  } else if constexpr (detail::RefTo<U, vexl::Diagnostic>) {
    return detail::WrapDiagnostic(severity, detail::Vexl(detail::Share<vexl::Diagnostic>(value)));
  } else if constexpr (detail::OwnDiagnosticPtr<U>) {
    if (value == nullptr) detail::StopUnrecognized();
    return detail::WrapDiagnostic(severity, value);
  } else if constexpr (detail::BundleDiagnosticPtr<U>) {
    if (value == nullptr) detail::StopUnrecognized();
    using T = std::remove_cv_t<typename detail::isSharedPtr<U>::element>;
    return detail::WrapDiagnostic(severity, std::make_shared<detail::sourcebundleDiagnostic<T>>(value));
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
  if constexpr (detail::ListOf<U, detail::isZvDiagPtr>) {
    for (const auto& d : v) list_.push_back(detail::ZvDiag(d.get()));
  } else if constexpr (std::same_as<U, vexl::Diagnostics>) {
    for (const auto& d : v) list_.push_back(detail::Vexl(d));
  } else if constexpr (detail::RefTo<U, zorvath1::Diagnostic>) {
    list_.push_back(detail::Proto(detail::Share<zorvath1::Diagnostic>(v)));
  } else if constexpr (detail::ListOf<U, detail::isStackRecordRef>) {
    for (const auto& d : v) {
      using R = std::remove_cvref_t<decltype(detail::Deref(d))>;
      list_.push_back(std::make_shared<detail::zveDiagnostic<R>>(detail::Deref(d)));
    }
  } else if constexpr (detail::RefTo<U, vexl::Diagnostic>) {
    list_.push_back(detail::Vexl(detail::Share<vexl::Diagnostic>(v)));
  } else if constexpr (detail::ListOf<U, detail::isProtoRef>) {
    for (const auto& d : v) list_.push_back(detail::Proto(detail::Share<zorvath1::Diagnostic>(d)));
  } else if constexpr (StackDiagnosticRecord<U>) {
    list_.push_back(std::make_shared<detail::zveDiagnostic<U>>(v));
  } else if constexpr (std::same_as<U, Diagnostics>) {
    list_.insert(list_.end(), v.list_.begin(), v.list_.end());
  } else if constexpr (detail::ListOf<U, detail::isOwnPtr>) {
    for (const auto& d : v) {
      if (d == nullptr) detail::StopUnrecognized();
      list_.push_back(d);
    }
  } else if constexpr (detail::ListOf<U, detail::isBundlePtr>) {
    for (const auto& d : v) {
      if (d == nullptr) detail::StopUnrecognized();
      using T = std::remove_cv_t<typename detail::isSharedPtr<std::remove_cvref_t<decltype(d)>>::element>;
      list_.push_back(std::make_shared<detail::sourcebundleDiagnostic<T>>(d));
    }
  } else if constexpr (detail::OwnDiagnosticPtr<U>) {
    if (v == nullptr) detail::StopUnrecognized();
    list_.push_back(v);
  } else if constexpr (detail::BundleDiagnosticPtr<U>) {
    if (v == nullptr) detail::StopUnrecognized();
    using T = std::remove_cv_t<typename detail::isSharedPtr<U>::element>;
    list_.push_back(std::make_shared<detail::sourcebundleDiagnostic<T>>(v));
  } else if constexpr (detail::ZvDiagnosticPtr<U>) {
    list_.push_back(detail::ZvDiag(v.get()));
  } else {
    static_assert(sizeof(U) == 0, "unrecognized diagnostic");
  }
}

}  // namespace diagnostics
