// The output sink of one command call. Everything a command shows goes
// through Output (its standard output) or Error (its standard error), with
// the bracketed colour markup expanded, or removed when colour is off.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "internal/format/ui.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/markup/markup.h"

namespace format {

class View {
 public:
  View(std::shared_ptr<format::Ui> ui, markup::Colorize colorize)
      : ui_(std::move(ui)), colorize_(std::move(colorize)) {}

  // The text with its markup expanded (and the escape marks of outside
  // text removed, see Literal), then "\n": two writes on the
  // standard-error writer, under the console's lock. Never fails.
  void Error(std::string_view text);
  // An error value on standard error: its text as ErrorText shows it (the
  // text literally; the program's own markup only in a MarkupError).
  void Error(const errors::Error& err);
  // format, the program's own text with one verb ("%s" or "%v") for the
  // error, filled with the error as ErrorText shows it.
  void Error(std::string_view format, const errors::Error& err);
  // The standard-error writer of the console, or nullptr when the console
  // is not a (lock-guarded) basic console.
  std::shared_ptr<io::Writer> GetErrorWriter() const;
  // The standard-output writer, likewise. Writes through it take neither
  // the lock nor the markup expansion (live views, the command logger).
  std::shared_ptr<io::Writer> GetWriter() const;
  // As Error, to the standard-output writer.
  void Output(std::string_view text);
  // The text as it is, then "\n", on the standard-output writer under the
  // console's lock: the one way JSON lines and documents go out. JSON never
  // holds intended markup, and expanding it would put raw escape bytes into
  // string values (or drop bracketed words under -no-color).
  void OutputJSON(std::string_view text);
  // As OutputJSON, to the standard-error writer (the JSON failure lines that
  // a command sends there).
  void ErrorJSON(std::string_view text);

  // The markup expander of the call; Disable is set under -no-color.
  const markup::Colorize& Colorizer() const { return colorize_; }

  // Whether the host's standard output is a terminal, when the host said
  // so (metadata "terminal-output"); the live views read it.
  std::optional<bool> OutputTerminal;

 private:
  const BasicUi* basic() const;

  std::shared_ptr<format::Ui> ui_;
  markup::Colorize colorize_;
};

std::shared_ptr<View> NewView(std::shared_ptr<Ui> ui, markup::Colorize colorize);

}  // namespace format
