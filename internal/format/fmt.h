// The view of the fmt command: it only closes a run that failed, with the
// run's diagnostics and one failure line.
#pragma once

#include "internal/diagnostics/diagnostics.h"
#include "internal/format/human.h"

namespace format {

class FmtView {
 public:
  virtual ~FmtView() = default;
  // Renders every diagnostic of the run; then, when one is an error, the
  // failure line on standard output.
  virtual void Summary(const diagnostics::Diagnostics& diags) = 0;
};

// The only FmtView: fmt has no JSON form.
//
// Example:
//   format::humanFmtView v{format::humanView{meta->View, files}};
//   if (diags.HasErrors()) v.Summary(diags);
//   // (boxed diagnostics on standard error)
//   // Formatting Failed! The Zorvath Stacks configuration could not be ...
class humanFmtView : public FmtView {
 public:
  explicit humanFmtView(humanView view) : view(std::move(view)) {}
  void Summary(const diagnostics::Diagnostics& diags) override;

  humanView view;
};

}  // namespace format
