// One diagnostic of the program's list (diagnostics.h): its severity, the
// interface every origin's diagnostic is turned into, and the shapes of the
// other packages' diagnostics that the list takes.
#pragma once

#include <any>
#include <concepts>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "internal/diagnostics/zvdiags/zvdiags.h"
#include "lib/vexl/pos.h"
#include "platform/text/format.h"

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

// The hosted service's stack diagnostic records, zve::StackDiagnostic and
// zve::StackDiagnosticSummary (lib/zve/stackrecords.h): text fields Severity
// ("error" or "warning"), Summary and Detail. Stated as the shape of the
// three fields read, so that the list does not depend on the service
// client; the package's test asserts that both records have it.
template <class T>
concept StackDiagnosticRecord = requires(const T& d) {
  { d.Severity } -> std::convertible_to<std::string>;
  { d.Summary } -> std::convertible_to<std::string>;
  { d.Detail } -> std::convertible_to<std::string>;
};

// A source range of the bundle library (sourcebundle::SourceRange):
// Filename, Start and End, each position with Line, Column and Byte.
template <class T>
concept BundleSourceRange = requires(const T& r) {
  { r.Filename } -> std::convertible_to<std::string>;
  { r.Start.Line } -> std::convertible_to<int64_t>;
  { r.Start.Column } -> std::convertible_to<int64_t>;
  { r.Start.Byte } -> std::convertible_to<int64_t>;
  { r.End.Line } -> std::convertible_to<int64_t>;
};

// A diagnostic of the source-bundle library, sourcebundle::Diagnostic
// (lib/sourcebundle/diagnostics.h): Description() with Summary and Detail,
// ExtraInfo(), Severity() ('E' or 'W') and Source() with optional Subject
// and Context ranges (sourcebundle::SourceRange), held by shared_ptr, one at
// a time or in a list (sourcebundle::Diagnostics). Stated as a shape for the
// same reason as StackDiagnosticRecord, and asserted the same way. The
// engine library's diagnostics have a similar shape and are told apart by
// their base class.
template <class T>
concept BundleDiagnostic = !std::derived_from<T, zvdiags::Diagnostic> && requires(const T& d) {
  { d.Description().Summary } -> std::convertible_to<std::string>;
  { d.Description().Detail } -> std::convertible_to<std::string>;
  { d.Severity() } -> std::convertible_to<int32_t>;
  d.ExtraInfo();
  d.Source().Subject;
  d.Source().Context;
};

}  // namespace diagnostics
