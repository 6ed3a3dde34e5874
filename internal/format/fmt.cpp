/*
 * Prints the diagnostics through the humanView, then stops before the failure line when none of
 * them is an error.
 */
#include "internal/format/fmt.h"

namespace format {

void humanFmtView::Summary(const diagnostics::Diagnostics& diags) {
  view.Diagnostics(diags);
  if (!diags.HasErrors()) return;
  view.View->Output(
      "[red][bold]Formatting Failed![reset] The Zorvath Stacks configuration could not be formatted to the canonical "
      "format. Please review the errors above and correct them.");
}

}  // namespace format
