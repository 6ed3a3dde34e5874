// The live terminal view: one page of service data, fetched again at a
// fixed interval, paged with "<" and ">", ended with "q" or ctrl+c.
//
// LiveViewModel knows nothing of stacks or deployments. A live view wraps
// it together with its page's data and hands it two functions: one that
// fetches a page into that data (updateModelFunc) and one that builds a
// renderer over it (viewDisplayRenderer). The terminal loop (platform/tui)
// calls Init, Update and View one at a time; page fetches run inside them,
// so no key is handled and no frame drawn while a page is on its way.
//
// Example:
//   format::LiveViewModel m(colorize, std::chrono::seconds(10));  // the view's expander
//   m.updateModelFunc = [&](int page) -> errors::Error {
//     auto cfg = fetch(page);
//     if (!cfg.ok()) return text::Errorf("failed to list stacks: %w", cfg.error());
//     config = *cfg;
//     m.hasNextPage = config.Pagination.HasNextPage();
//     m.hasPrevPage = config.Pagination.HasPrevPage();
//     return {};
//   };
//   m.viewDisplayRenderer = [&] { return config.Renderer(m.colorize); };
//   if (auto err = format::RunLiveView(m, view, ctx); !err.ok()) return text::Errorf("error running program: %w", err);
//   return m.errorState;
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "internal/format/view.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/markup/markup.h"
#include "platform/timing/timing.h"
#include "platform/tui/tui.h"

namespace format {

// What the live model draws with: the list, show and watch renderers.
class LiveViewRenderer {
 public:
  virtual ~LiveViewRenderer() = default;
  // One frame: lines joined by "\n", each filled with trailing spaces up
  // to width visible characters (a longer line stays as it is), and the
  // visible width of the widest line before that filling.
  virtual std::pair<std::string, int> Render(int width) = 0;
};

// Delivered by the refresh timer.
struct tickMsg {};

// The timed command: waits interval on clock, then delivers a tickMsg; or
// delivers nothing once ctx (or the program) ends first. It reads only what
// it captured, so it may outlive the model that made it.
tui::Cmd tick(context::Context ctx, timing::Duration interval, timing::Clock& clock);

class LiveViewModel : public tui::Model {
 public:
  // interval: 10 s for the lists, 3 s for the watches. clock must outlive
  // every command the model hands out.
  LiveViewModel(markup::Colorize colorize, timing::Duration interval, timing::Clock& clock = timing::SystemClock());

  // Fetches page pageNum and starts the refresh timer, or quits on failure.
  tui::Cmd Init() override;
  // tickMsg: fetch the page again (quit on failure), then time the next
  // refresh on the same context. Keys: "q" and ctrl+c quit without error;
  // "<" and ">" page when there is a page that way (quit on failure),
  // starting a fresh timer; anything else does nothing.
  tui::Cmd Update(const tui::Msg& msg) override;
  // The empty text after a failure; otherwise a fresh renderer's frame,
  // filled to the widest line of the frame before.
  std::string View() override;

  // A new timer context (from the background, not the command's context)
  // and the timed command on it.
  tui::Cmd InitTicker();
  // The timed command on the current timer context.
  tui::Cmd Tick();
  // Cancel the pending timer, move one page and fetch it.
  errors::Error NextPage();
  errors::Error PrevPage();
  // Fetches page pageNum again.
  errors::Error RefreshModel();

  markup::Colorize colorize;
  int pageNum = 1;
  bool hasNextPage = false;  // set by updateModelFunc
  bool hasPrevPage = false;  // set by updateModelFunc
  context::Context tickerCtx;
  context::CancelFunc cancelTickerCtx = [] {};
  int viewWidth = 0;
  timing::Duration tickInterval;
  errors::Error errorState;  // the fetch failure that ended the view
  std::function<std::unique_ptr<LiveViewRenderer>()> viewDisplayRenderer;
  std::function<errors::Error(int page)> updateModelFunc;

 private:
  timing::Clock& clock_;
};

// Runs the model on the process's terminal until it ends: keys from
// standard input, frames on the alternate screen through the view's
// standard-output writer (GetWriter). The program also ends when ctx does.
// Returns the terminal framework's failure ("could not set up the terminal:
// ...", ctx's error, ...); a fetch failure that ended the view is left in
// the model's errorState.
errors::Error RunLiveView(LiveViewModel& model, const View& view, const context::Context& ctx);

// How a view starts its live program: RunLiveView, or in tests a stand-in
// that drives the model without a terminal and tells whether it started.
using LiveProgram = std::function<errors::Error(LiveViewModel& model, const View& view, const context::Context& ctx)>;

}  // namespace format
