// The view of the diagnostics command: the diagnostics the hosted service
// recorded for a stack configuration or a deployment step, as boxes on
// standard output (plain under -no-color) or as one JSON document, and the
// command's own problems through the shared diagnostic renderers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "internal/client/records.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace format {

class DiagnosticsView {
 public:
  virtual ~DiagnosticsView() = default;
  // The command's own diagnostics (a missing flag, a failed request), as
  // every view renders them; always no error.
  virtual errors::Error Diags(const diagnostics::Diagnostics& diags) = 0;
  // The service's diagnostics.
  virtual errors::Error Render(const std::vector<client::ConfigurationDiagnostic>& diags) = 0;
};

// Render: "No diagnostics found." for an empty list, else one Output call
// per diagnostic with renderHumanDiagnostic's text. Never fails.
struct humanDiagnosticsView : DiagnosticsView {
  humanDiagnosticsView(humanView view, context::Context ctx) : view(std::move(view)), ctx(std::move(ctx)) {}
  errors::Error Diags(const diagnostics::Diagnostics& diags) override;
  errors::Error Render(const std::vector<client::ConfigurationDiagnostic>& diags) override;

  humanView view;
  context::Context ctx;  // not read by the rendering
};

// Render: one document {"configuration_id" (when set), "deployment_step_id"
// (when set), "diagnostics": [...], "format_version": "1.0"}, each entry
// {"detail" as the service gave it, "range" {"end" only when its line or
// column is above 0, "filename", "start"}, "severity" trimmed and in lower
// case ("error" when empty), "snippet" {"code", "context" when set},
// "summary"}; lines and columns only, no bytes. When the document cannot be
// encoded nothing is written and the error is
// {"error": "failed to marshal diagnostics: ..."}, which the command prints.
struct jsonDiagnosticsView : DiagnosticsView {
  jsonDiagnosticsView(jsonView view, context::Context ctx, std::string configurationID, std::string stepID)
      : view(std::move(view)),
        ctx(std::move(ctx)),
        configurationID(std::move(configurationID)),
        stepID(std::move(stepID)) {}
  errors::Error Diags(const diagnostics::Diagnostics& diags) override;
  errors::Error Render(const std::vector<client::ConfigurationDiagnostic>& diags) override;

  jsonView view;
  context::Context ctx;         // not read by the rendering
  std::string configurationID;  // the "stc-" identifier asked for, else empty
  std::string stepID;           // the "sds-" identifier asked for, else empty
  Encoder encode = Encode;
};

// The JSON view (with the two identifiers) when json is set, else the human
// one; both over view and files.
std::unique_ptr<DiagnosticsView> NewDiagnosticsView(context::Context ctx, std::shared_ptr<View> view,
                                                    std::shared_ptr<configs::Files> files, bool json,
                                                    std::string configurationID, std::string stepID);

// One service diagnostic for people, still holding its colour markup (Output
// expands it): the plain form when colourDisabled, else the boxed one. The
// severity is trimmed and lower-cased; only "warning" is a warning, every
// other word (the empty one too) is shown as an error. Service texts have
// their control characters made visible (VisibleText).
//
// Example (an error with a range, a snippet and a detail, plain form):
//   //
//   // Error: Invalid reference
//   //
//   //   on main.zvcomponent.vexl line 3, in component "db":
//   //      3:   region = var.regoin
//   //
//   // A variable named "regoin" is not declared.
std::string renderHumanDiagnostic(const client::ConfigurationDiagnostic& diag, bool colourDisabled);
std::string renderHumanDiagnosticPlain(const client::ConfigurationDiagnostic& diag, bool warning);
// The boxed form: the body split at every "\n", so the box always ends with
// a line that holds only the frame before its bottom.
std::string renderHumanDiagnosticColor(const client::ConfigurationDiagnostic& diag, bool warning);

}  // namespace format
