// A small terminal UI loop: a model, its update and its view, on a
// terminal in raw mode.
//
// The program owns nothing of the screen but a writer: every frame is one
// Write of text and ANSI sequences (cursor home, each line followed by
// clear-to-end-of-line, lines joined by "\r\n", clear-to-end-of-screen), so
// a frame travels whole to whoever prints it (the host, for a plugin
// command). Keys come from a terminal file descriptor (the process's
// standard input), put into raw mode for the length of Run: no echo, no
// line editing, no signals (ctrl+c arrives as a key) and no output
// translation. Its settings are restored on every way out. The terminal's
// size is read from the same descriptor, at the start and on every SIGWINCH
// (a handler that only writes to a pipe the key reader also waits on; the
// handler before it comes back when Run ends).
//
// The model runs on the program's event loop: Init once, then Update for
// every message, each followed by View and a redraw when the frame changed.
// A message is a key (KeyMsg) or whatever a command returned. Commands run
// on tasks of the program; the loop joins every task before Run returns.
//
// Example:
//   tui::Program p(model, view.GetWriter(), STDIN_FILENO, ctx, {.AltScreen = true});
//   if (auto err = p.Run(); !err.ok()) return text::Errorf("error running program: %w", err);
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/io/io.h"
#include "platform/tui/keys.h"

namespace tui {

// What the model's Update receives: a KeyMsg, a QuitMsg, or the value a
// command returned. An empty Msg is never delivered.
using Msg = std::any;

// Work that runs on a task of the program and may hand one message back
// (an empty Msg hands back nothing). done ends when the program does:
// a command that waits must stop waiting then. An empty Cmd is no command.
using Cmd = std::function<Msg(const context::Context& done)>;

// Delivered by Quit: the program ends when it reaches the loop.
struct QuitMsg {};

// The terminal's size in character cells: delivered once when the program
// starts and again whenever the terminal is resized (SIGWINCH), each time
// followed at once by a full redraw. Not delivered when the terminal does
// not tell its size.
struct WindowSizeMsg {
  int Width = 0;
  int Height = 0;
};

// The command that ends the program.
Cmd Quit();

class Model {
 public:
  virtual ~Model() = default;
  // The first command, run before the first frame is drawn.
  virtual Cmd Init() = 0;
  // Handles one message. The program goes on with this same model.
  virtual Cmd Update(const Msg& msg) = 0;
  // The frame: lines joined by "\n".
  virtual std::string View() = 0;
};

struct Options {
  // Draw on the terminal's alternate screen, so the shell's screen comes
  // back as it was when the program ends.
  bool AltScreen = false;
};

// The bytes of one frame for the view text: cursor home, every line
// followed by clear-to-end-of-line, lines joined by "\r\n" (raw mode turns
// off the translation of "\n"), then clear-to-end-of-screen.
std::string Frame(std::string_view view);

// The sequences written when the program starts and when it ends.
std::string EnterSequence(const Options& opts);
std::string LeaveSequence(const Options& opts);

class Program {
 public:
  // model must outlive Run; input is a terminal's descriptor that Run
  // reads but does not own. The program ends when ctx does.
  Program(Model& model, std::shared_ptr<io::Writer> out, int input, context::Context ctx, Options opts = {});

  // Runs the model until a QuitMsg, the end of ctx, a failure to read the
  // terminal or to write a frame, or an exception out of the model. The
  // terminal's settings are restored and every task has ended when it
  // returns. The error is empty after a quit; otherwise:
  //   "could not set up the terminal: standard input is not a terminal"
  //   "could not set up the terminal: another program is using it"
  //   "could not set up the terminal: %w"   (a terminal call failed)
  //   ctx's error                          (the context ended)
  //   "error reading input: %w"            (also "EOF": the terminal hung up)
  //   "error writing output: %w"
  //   "program stopped by an exception: %s"
  // Only one program runs at a time in a process: standard input and the
  // terminal are the process's.
  errors::Error Run();

 private:
  Model& model_;
  std::shared_ptr<io::Writer> out_;
  int input_;
  context::Context ctx_;
  Options opts_;
};

}  // namespace tui
