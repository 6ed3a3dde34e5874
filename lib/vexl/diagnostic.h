// Diagnostics: reports of problems found in configuration, each with an
// optional source range.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/vexl/pos.h"
#include "platform/errors/errors.h"

namespace vexl {

// Defined with the expression model.
class Expression;
class EvalContext;

enum DiagnosticSeverity : int {
  DiagInvalid = 0,
  DiagError = 1,
  DiagWarning = 2,
};

// Extra information a diagnostic carries for a particular consumer. Consumers
// recognise what they need by dynamic_cast.
class DiagnosticExtra {
 public:
  virtual ~DiagnosticExtra() = default;
};

// One problem report: a plain record, built by whoever finds the problem and
// shared by pointer once it is in a list. Every field has a default, so
// designated initializers may leave any of them out.
struct Diagnostic {
  DiagnosticSeverity Severity = DiagInvalid;
  std::string Summary{};            // short, sentence case, no final full stop
  std::string Detail{};             // full sentences; may be empty
  std::optional<Range> Subject{};   // the construct at fault
  std::optional<Range> Context{};   // a larger construct around the subject
  std::shared_ptr<const vexl::Expression> Expression{};    // the expression that produced it
  std::shared_ptr<const vexl::EvalContext> EvalContext{};  // the context it was evaluated in
  std::shared_ptr<DiagnosticExtra> Extra{};

  // "<subject>: <summary>; <detail>", with "<nil>" for a missing subject.
  std::string Error() const;
};

// The error for a source that reaches past MaxSourceBytes from start's byte
// offset (its positions would not fit a Pos); nothing when it fits. The
// readers report it and read the source as if it were empty.
std::optional<Diagnostic> SourceSizeError(std::string_view src, const SourceName& filename, const Pos& start);
// The same error for a file of size bytes that was not read at all (the
// file reader refused it, osfs::TooLargeError).
Diagnostic SourceTooLarge(int64_t size, const SourceName& filename, const Pos& start = Pos{1, 1, 0});

using DiagnosticPtr = std::shared_ptr<Diagnostic>;

// A diagnostic as an error value; errors::As<DiagnosticError> gives back the
// very diagnostic.
class DiagnosticError : public errors::ErrorImpl {
 public:
  explicit DiagnosticError(std::shared_ptr<const vexl::Diagnostic> d) : diag_(std::move(d)) {}
  std::string Text() const override { return diag_->Error(); }
  std::string TypeName() const override { return "*vexl.Diagnostic"; }
  const std::shared_ptr<const vexl::Diagnostic>& Diagnostic() const { return diag_; }

 private:
  std::shared_ptr<const vexl::Diagnostic> diag_;
};

// An ordered list of diagnostics, in the order of discovery. Nothing here
// removes or reorders an entry.
class Diagnostics {
 public:
  using value_type = DiagnosticPtr;
  using const_iterator = std::vector<DiagnosticPtr>::const_iterator;

  Diagnostics() = default;
  Diagnostics(std::initializer_list<DiagnosticPtr> diags) : list_(diags) {}

  // Adds one entry at the end and returns the list.
  Diagnostics& Append(DiagnosticPtr d);
  Diagnostics& Append(Diagnostic d) { return Append(std::make_shared<Diagnostic>(std::move(d))); }
  // Adds all entries of other at the end, in their order, and returns the list.
  Diagnostics& Extend(const Diagnostics& other);

  // Whether some entry is an error (warnings and invalid entries do not count).
  bool HasErrors() const;
  // One error value per error entry, in list order; each is the diagnostic
  // itself (a DiagnosticError).
  std::vector<errors::Error> Errs() const;
  // "no diagnostics", the one entry's text, or "<first>, and N other
  // diagnostic(s)".
  std::string Error() const;
  // The list as one error value (a DiagnosticsError) with the text of Error.
  errors::Error AsError() const;

  size_t size() const { return list_.size(); }
  bool empty() const { return list_.empty(); }
  const_iterator begin() const { return list_.begin(); }
  const_iterator end() const { return list_.end(); }
  const DiagnosticPtr& operator[](size_t i) const { return list_[i]; }
  const DiagnosticPtr& front() const { return list_.front(); }
  const DiagnosticPtr& back() const { return list_.back(); }

 private:
  std::vector<DiagnosticPtr> list_;
};

// A list of diagnostics as one error value.
class DiagnosticsError : public errors::ErrorImpl {
 public:
  explicit DiagnosticsError(vexl::Diagnostics d) : diags_(std::move(d)) {}
  std::string Text() const override { return diags_.Error(); }
  std::string TypeName() const override { return "vexl.Diagnostics"; }
  const vexl::Diagnostics& Diagnostics() const { return diags_; }

 private:
  vexl::Diagnostics diags_;
};

}  // namespace vexl
