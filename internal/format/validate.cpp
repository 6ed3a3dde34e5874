/*
 * Renders a validation's diagnostics and verdict through the view that NewValidateView picks. Both
 * Summary methods pass the diagnostics to their inner view before writing the verdict, and errors
 * alone make that verdict negative.
 */
#include "internal/format/validate.h"

#include "internal/format/json_error.h"
#include "platform/json/json.h"
#include "platform/text/format.h"

namespace format {

void humanValidateView::Diagnostics(const diagnostics::Diagnostics& diags) { view.Diagnostics(diags); }

void humanValidateView::Summary(const diagnostics::Diagnostics& diags) {
  // The whole list is passed on here, so diagnostics already given to Diagnostics reach the inner
  // view a second time.
  view.Diagnostics(diags);
  // Errors are tested first, so a mixed list fails. The next branch takes a list with no errors,
  // whatever its other severities, and still mentions warnings.
  if (diags.HasErrors()) {
    view.View->Output(
        "[red][bold]Failure![reset] Zorvath Stacks configuration is not valid, please check and fix the errors "
        "printed above.");
  } else if (!diags.empty()) {
    view.View->Output(
        "[green][bold]Success![reset] Zorvath Stacks configuration is valid and ready for use within QCP "
        "Zorvath.\n\nSome warnings were produced by the validation process, and are rendered above.");
  } else {
    view.View->Output(
        "[green][bold]Success![reset] Zorvath Stacks configuration is valid and ready for use within QCP Zorvath.");
  }
}

void jsonValidateView::Diagnostics(const diagnostics::Diagnostics& diags) { view.Diagnostics(diags); }

void jsonValidateView::Summary(const diagnostics::Diagnostics& diags) {
  int64_t errorCount = 0, warningCount = 0;
  for (const auto& d : diags) {
    if (d->Severity() == diagnostics::Error) ++errorCount;
    if (d->Severity() == diagnostics::Warning) ++warningCount;
  }
  // Two errors and one warning write their diagnostics first, then error_count 2, valid false and
  // warning_count 1.
  view.Diagnostics(diags);
  json::Value summary(json::Value::Object{
      {"error_count", json::Value(static_cast<long long>(errorCount))},
      {"format_version", json::Value("1.0")},
      {"valid", json::Value(errorCount == 0)},
      {"warning_count", json::Value(static_cast<long long>(warningCount))},
  });
  auto out = json::Marshal(summary);
  // The fallback object is formatted by hand because marshalling has just failed; the error text
  // is escaped to fit inside its JSON string.
  if (!out.ok()) {
    view.View->ErrorJSON(
        text::Sprintf("{\"error\": \"Failed to marshal validation summary: %s\"}", JSONEscaped(out.error().Text())));
    return;
  }
  view.View->OutputJSON(*out);
}

std::unique_ptr<ValidateView> NewValidateView(bool json, std::shared_ptr<View> view,
                                              std::shared_ptr<configs::Files> files) {
  if (json) return std::make_unique<jsonValidateView>(jsonView{std::move(view), std::move(files)});
  return std::make_unique<humanValidateView>(humanView{std::move(view), std::move(files)});
}

}  // namespace format
