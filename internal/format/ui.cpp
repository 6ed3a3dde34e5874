/*
 * Writes console messages through one helper that does nothing for a null writer, with a wrapper
 * that serialises calls to another output.
 */
#include "internal/format/ui.h"

namespace format {

namespace {

void writeLine(io::Writer* w, std::string_view message) {
  if (!w) return;
  w->Write(message);
  w->Write("\n");
}

}  // namespace

void BasicUi::Output(std::string_view message) { writeLine(Writer.get(), message); }

void BasicUi::Error(std::string_view message) { writeLine(ErrorWriter ? ErrorWriter.get() : Writer.get(), message); }

void ConcurrentUi::Output(std::string_view message) {
  // Output and Error share this non-recursive mutex, so Wrapped must not call back into this
  // object.
  std::lock_guard<std::mutex> lock(mu_);
  Wrapped->Output(message);
}

void ConcurrentUi::Error(std::string_view message) {
  std::lock_guard<std::mutex> lock(mu_);
  Wrapped->Error(message);
}

}  // namespace format
