// The validate views: the diagnostics of a validation and its verdict, as
// coloured human text or as JSON lines.
#pragma once

#include <memory>

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"

namespace format {

class ValidateView {
 public:
  virtual ~ValidateView() = default;
  // Renders diagnostics found while the validation runs.
  virtual void Diagnostics(const diagnostics::Diagnostics& diags) = 0;
  // Renders the whole result of the run, then the verdict.
  virtual void Summary(const diagnostics::Diagnostics& diags) = 0;
};

// Human: each diagnostic on standard error, then one line on standard
// output: "Failure!" when any diagnostic is an error, else "Success!", with
// a second sentence after a blank line when there were other diagnostics.
class humanValidateView : public ValidateView {
 public:
  explicit humanValidateView(humanView view) : view(std::move(view)) {}
  void Diagnostics(const diagnostics::Diagnostics& diags) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  humanView view;
};

// JSON: one line per diagnostic, then the summary object
// {"error_count":N,"format_version":"1.0","valid":B,"warning_count":M}.
// Diagnostics of other severities are in neither count.
class jsonValidateView : public ValidateView {
 public:
  explicit jsonValidateView(jsonView view) : view(std::move(view)) {}
  void Diagnostics(const diagnostics::Diagnostics& diags) override;
  void Summary(const diagnostics::Diagnostics& diags) override;

  jsonView view;
};

// The JSON view (without context entries) when json is set, else the human
// one; both over view and files.
std::unique_ptr<ValidateView> NewValidateView(bool json, std::shared_ptr<View> view,
                                              std::shared_ptr<configs::Files> files);

}  // namespace format
