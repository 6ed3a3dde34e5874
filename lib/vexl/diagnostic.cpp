#include "lib/vexl/diagnostic.h"

#include "platform/text/format.h"

namespace vexl {

std::string Diagnostic::Error() const {
  std::string subject = Subject ? Subject->String() : "<nil>";
  return text::Sprintf("%s: %s; %s", subject, Summary, Detail);
}

Diagnostic SourceTooLarge(int64_t size, const SourceName& filename, const Pos& start) {
  return Diagnostic{
      .Severity = DiagError,
      .Summary = "Source too large",
      .Detail = text::Sprintf("The configuration source is %d bytes long; at most %d bytes can be read.", size,
                              MaxSourceBytes),
      .Subject = Range{filename, start, start},
  };
}

std::optional<Diagnostic> SourceSizeError(std::string_view src, const SourceName& filename, const Pos& start) {
  if (start.Byte >= 0 && static_cast<uint64_t>(src.size()) <= static_cast<uint64_t>(MaxSourceBytes - start.Byte)) {
    return std::nullopt;
  }
  return SourceTooLarge(static_cast<int64_t>(src.size()), filename, start);
}

Diagnostics& Diagnostics::Append(DiagnosticPtr d) {
  list_.push_back(std::move(d));
  return *this;
}

Diagnostics& Diagnostics::Extend(const Diagnostics& other) {
  // Most lists a parse or an evaluation joins are empty.
  if (other.list_.empty()) return *this;
  if (&other == this) {
    std::vector<DiagnosticPtr> copy = list_;
    list_.insert(list_.end(), copy.begin(), copy.end());
  } else {
    list_.insert(list_.end(), other.list_.begin(), other.list_.end());
  }
  return *this;
}

bool Diagnostics::HasErrors() const {
  for (const auto& d : list_) {
    if (d && d->Severity == DiagError) return true;
  }
  return false;
}

std::vector<errors::Error> Diagnostics::Errs() const {
  std::vector<errors::Error> errs;
  for (const auto& d : list_) {
    if (d && d->Severity == DiagError) errs.emplace_back(std::make_shared<DiagnosticError>(d));
  }
  return errs;
}

std::string Diagnostics::Error() const {
  auto text = [](const DiagnosticPtr& d) { return d ? d->Error() : std::string("<nil>"); };
  switch (list_.size()) {
    case 0:
      return "no diagnostics";
    case 1:
      return text(list_[0]);
    default:
      return text::Sprintf("%s, and %d other diagnostic(s)", text(list_[0]), list_.size() - 1);
  }
}

errors::Error Diagnostics::AsError() const { return errors::Error(std::make_shared<DiagnosticsError>(*this)); }

}  // namespace vexl
