/*
 * Builds the adapters and the package's own diagnostics, and answers the questions a list is
 * asked. The factories in detail check for null once; the adapters then read the object they hold
 * when a view or HasErrors asks. An invalid configuration-language severity therefore stops the
 * program at the first Severity call, not on append, while an invalid engine severity turns into
 * an error. Entries are shared between lists by pointer, and AttachSource relies on this when it
 * sets a range in place on the source-attachable ones.
 */
#include "internal/diagnostics/diagnostics.h"

#include <cstdio>
#include <cstdlib>

namespace diagnostics {

// Both kinds of severity use the same codes and text forms.
static_assert(static_cast<int32_t>(Error) == zvdiags::Error && static_cast<int32_t>(Warning) == zvdiags::Warning);

// The cast relies on the assertion above. A code without a name keeps its number: 65 gives
// "Severity(65)".
std::string String(Severity s) { return zvdiags::String(static_cast<zvdiags::Severity>(s)); }

std::string FormatValue(Severity s, const text::Spec& spec) {
  return zvdiags::FormatValue(static_cast<zvdiags::Severity>(s), spec);
}

namespace detail {

void Stop(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  // std::abort need not flush open streams, so the message is pushed out before it.
  std::fflush(stderr);
  std::abort();
}

void StopUnrecognized() { Stop("unrecognized diagnostic: <nil>"); }

std::optional<vexl::Range> RangeOf(const zorvath1::SourceRange& r) {
  // Absent positions read as zero, as the message's accessors give them.
  vexl::Range out;
  out.Filename = r.source_addr();
  // An absent start or end yields the message's default instance, so a range with just an end line
  // of 7 starts at 0, 0, 0 and ends at 7, 0, 0.
  out.Start = vexl::PosFrom(r.start().line(), r.start().column(), r.start().byte());
  out.End = vexl::PosFrom(r.end().line(), r.end().column(), r.end().byte());
  return out;
}

// ---- vexlDiagnostic ----

std::any vexlDiagnostic::Extra() const {
  // An any holding a null pointer would still report has_value, so a missing extra is returned as
  // an empty any.
  if (!diag_->Extra) return {};
  return std::any(diag_->Extra);
}

diagnostics::Severity vexlDiagnostic::Severity() const {
  switch (diag_->Severity) {
    case vexl::DiagError: return Error;
    case vexl::DiagWarning: return Warning;
    // Stop does not return, so this branch needs no value.
    default: Stop(text::Sprintf("invalid severity: %d", static_cast<int>(diag_->Severity)));
  }
}

// ---- protoDiagnostic ----

bool protoDiagnostic::valid() const {
  // The field can carry numbers that have no name in the enum, such as 7 or -3, so both accepted
  // values are tested by name.
  return diag_->severity() == zorvath1::Diagnostic::ERROR || diag_->severity() == zorvath1::Diagnostic::WARNING;
}

diagnostics::Severity protoDiagnostic::Severity() const {
  // Whatever is not WARNING is an error, so a message with severity 0 or 7 counts in HasErrors.
  return diag_->severity() == zorvath1::Diagnostic::WARNING ? Warning : Error;
}

std::string protoDiagnostic::Summary() const {
  if (valid()) return diag_->summary();
  // Severity 7 with the summary "Original summary" gives "Invalid diagnostic severity 7 from the
  // configuration engine: Original summary". With an empty summary the colon is left out as well.
  std::string s = text::Sprintf("Invalid diagnostic severity %d from the configuration engine",
                                static_cast<int>(diag_->severity()));
  if (!diag_->summary().empty()) s += ": " + diag_->summary();
  return s;
}

std::optional<vexl::Range> protoDiagnostic::Subject() const {
  // Without this test an absent subject would read as a range of zeros and look like a real
  // position.
  if (!diag_->has_subject()) return std::nullopt;
  return RangeOf(diag_->subject());
}

std::optional<vexl::Range> protoDiagnostic::Context() const {
  if (!diag_->has_context()) return std::nullopt;
  return RangeOf(diag_->context());
}

DiagnosticPtr Vexl(const vexl::DiagnosticPtr& d) {
  if (d == nullptr) StopUnrecognized();
  return std::make_shared<vexlDiagnostic>(d);
}

DiagnosticPtr Vexl(std::shared_ptr<const vexl::Diagnostic> d) {
  if (d == nullptr) StopUnrecognized();
  return std::make_shared<vexlDiagnostic>(std::move(d));
}

DiagnosticPtr Proto(std::shared_ptr<const zorvath1::Diagnostic> d) {
  if (d == nullptr) StopUnrecognized();
  return std::make_shared<protoDiagnostic>(std::move(d));
}

// ---- the package's own kinds ----

class sourcelessDiagnostic : public Diagnostic {
 public:
  // Takes any severity code unchecked; zvDiagToDiagnostic passes 0 for codes it does not know.
  sourcelessDiagnostic(diagnostics::Severity severity, std::string summary, std::string detail)
      : severity_(severity), summary_(std::move(summary)), detail_(std::move(detail)) {}
  std::optional<vexl::Range> Context() const override { return std::nullopt; }
  std::string Detail() const override { return detail_; }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override { return severity_; }
  std::optional<vexl::Range> Subject() const override { return std::nullopt; }
  std::string Summary() const override { return summary_; }

 private:
  diagnostics::Severity severity_;
  std::string summary_;
  std::string detail_;
};

// A sourceless diagnostic whose subject can be set later. It is a class of its own so that
// AttachSource can find it with dynamic_cast and leave plain sourceless ones alone.
class sourceAttachableDiagnostic : public Diagnostic {
 public:
  explicit sourceAttachableDiagnostic(std::shared_ptr<sourcelessDiagnostic> sourceless)
      : sourceless_(std::move(sourceless)) {}
  std::optional<vexl::Range> Context() const override { return std::nullopt; }
  std::string Detail() const override { return sourceless_->Detail(); }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override { return sourceless_->Severity(); }
  std::optional<vexl::Range> Subject() const override { return source_; }
  std::string Summary() const override { return sourceless_->Summary(); }

  bool HasSource() const { return source_.has_value(); }
  // Overwrites without asking, so the caller checks HasSource first. Setting nullopt leaves the
  // diagnostic open for a later range.
  void SetSource(std::optional<vexl::Range> r) { source_ = std::move(r); }

 private:
  std::shared_ptr<sourcelessDiagnostic> sourceless_;
  std::optional<vexl::Range> source_;
};

// Passes everything but the severity on to the held diagnostic, which must not be null. The held
// severity is not asked, so an invalid one does not stop the program here. AttachSource does not
// look inside the wrapper, but a range set on the held diagnostic through another list shows.
class wrappedDiagnostic : public Diagnostic {
 public:
  wrappedDiagnostic(diagnostics::Severity severity, DiagnosticPtr diag)
      : severity_(severity), diag_(std::move(diag)) {}
  std::optional<vexl::Range> Context() const override { return diag_->Context(); }
  std::string Detail() const override { return diag_->Detail(); }
  std::any Extra() const override { return diag_->Extra(); }
  diagnostics::Severity Severity() const override { return severity_; }
  std::optional<vexl::Range> Subject() const override { return diag_->Subject(); }
  std::string Summary() const override { return diag_->Summary(); }

 private:
  diagnostics::Severity severity_;
  DiagnosticPtr diag_;
};

DiagnosticPtr WrapDiagnostic(diagnostics::Severity severity, DiagnosticPtr diag) {
  return std::make_shared<wrappedDiagnostic>(severity, std::move(diag));
}

DiagnosticPtr ZvDiag(const zvdiags::Diagnostic* d) {
  if (d == nullptr) StopUnrecognized();
  return zvDiagToDiagnostic(*d);
}

}  // namespace detail

DiagnosticPtr zvDiagToDiagnostic(const zvdiags::Diagnostic& d) {
  // Stays 0 for a code such as 'X', which HasErrors does not count as an error.
  Severity severity = static_cast<Severity>(0);
  switch (d.Severity()) {
    case zvdiags::Error: severity = Error; break;
    case zvdiags::Warning: severity = Warning; break;
  }
  zvdiags::Description desc = d.Description();
  // desc is a local copy, so its strings can be moved out.
  return Sourceless(severity, std::move(desc.Summary), std::move(desc.Detail));
}

bool Diagnostics::HasErrors() const {
  for (const auto& d : list_) {
    // Entries after the first error are not asked; an entry before it with an invalid severity can
    // still stop the program.
    if (d->Severity() == Error) return true;
  }
  return false;
}

DiagnosticPtr Sourceless(Severity severity, std::string summary, std::string detail) {
  return std::make_shared<detail::sourcelessDiagnostic>(severity, std::move(summary), std::move(detail));
}

Diagnostics SourcelessError(std::string summary, std::string detail) {
  return Diagnostics().Append(Sourceless(Error, std::move(summary), std::move(detail)));
}

DiagnosticPtr SourceAttachable(Severity severity, std::string summary, std::string detail) {
  return std::make_shared<detail::sourceAttachableDiagnostic>(
      std::make_shared<detail::sourcelessDiagnostic>(severity, std::move(summary), std::move(detail)));
}

Diagnostics AttachSource(const Diagnostics& diags, const std::optional<vexl::Range>& range) {
  for (const auto& d : diags) {
    // The cast gives null for other kinds. A range that is already set stays, so when callers
    // attach from the inside out, the innermost range wins.
    if (auto* a = dynamic_cast<detail::sourceAttachableDiagnostic*>(d.get()); a && !a->HasSource()) {
      a->SetSource(range);
    }
  }
  // A new list, but with the same pointers as diags.
  return diags;
}

}  // namespace diagnostics
