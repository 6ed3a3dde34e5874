/*
 * Sends a command's text to its console in two ways. Human text has its markup expanded by the
 * colorizer and only then its escape marks removed, so that escaped brackets are not taken for
 * tags; JSON text skips both steps. The writer getters reach past the Ui to the basic console's
 * own writers.
 */
#include "internal/format/view.h"

#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace format {

std::shared_ptr<View> NewView(std::shared_ptr<Ui> ui, markup::Colorize colorize) {
  return std::make_shared<View>(std::move(ui), std::move(colorize));
}

void View::Error(std::string_view text) { ui_->Error(markup::Unescape(colorize_.Color(text))); }

void View::Error(const errors::Error& err) { Error(ErrorText(err)); }

void View::Error(std::string_view format, const errors::Error& err) { Error(text::Sprintf(format, ErrorText(err))); }

void View::Output(std::string_view text) { ui_->Output(markup::Unescape(colorize_.Color(text))); }

void View::OutputJSON(std::string_view text) { ui_->Output(text); }

void View::ErrorJSON(std::string_view text) { ui_->Error(text); }

const BasicUi* View::basic() const {
  const format::Ui* ui = ui_.get();
  // Only one level is unwrapped: a ConcurrentUi around anything but a BasicUi gives nullptr, and
  // so do both getters.
  if (auto c = dynamic_cast<const ConcurrentUi*>(ui)) ui = c->Wrapped.get();
  return dynamic_cast<const BasicUi*>(ui);
}

std::shared_ptr<io::Writer> View::GetErrorWriter() const {
  auto b = basic();
  return b ? b->ErrorWriter : nullptr;
}

std::shared_ptr<io::Writer> View::GetWriter() const {
  auto b = basic();
  return b ? b->Writer : nullptr;
}

}  // namespace format
