// The live terminal view: one page of service data, fetched again at a
// fixed interval, paged with "<" and ">", ended with "q" or ctrl+c.
//
// LiveViewModel knows nothing of stacks or deployments. A live view wraps
// it together with its page's data and hands it two functions: one that
// fetches a page (updateModelFunc) and one that builds a renderer over the
// page's data (viewDisplayRenderer). The terminal loop (platform/tui)
// calls Init, Update and View one at a time. Page fetches run on tasks of
// the program, so keys are handled and frames drawn while a page is on its
// way: "q" and ctrl+c end the view at once, cancelling the fetch's context.
// Each frame fits the terminal: lines cut to its width, no more lines than
// it has rows.
//
// Example:
//   format::LiveViewModel m(colorize, std::chrono::seconds(10));  // the view's expander
//   m.updateModelFunc = [&](const context::Context& ctx, int page) -> format::PageUpdate {
//     auto cfg = fetch(ctx, page);                  // on a task of the program
//     return [&, cfg]() -> errors::Error {          // on the loop
//       if (!cfg.ok()) return text::Errorf("failed to list stacks: %w", cfg.error());
//       config = *cfg;
//       m.hasNextPage = config.Pagination.HasNextPage();
//       m.hasPrevPage = config.Pagination.HasPrevPage();
//       return {};
//     };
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

// What a page fetch hands back to the loop: the step that stores the page
// into the wrapping model and sets hasNextPage and hasPrevPage, or gives
// the fetch's failure wrapped in the view's message.
using PageUpdate = std::function<errors::Error()>;

// Delivered by a page fetch. seq tells a fetch that a later one replaced
// (a page change during a refresh) from the current one.
struct pageFetched {
  uint64_t seq = 0;
  bool refresh = false;  // a timer's refresh: the next timer runs on the same context
  PageUpdate update;
};

// The timed command: waits interval on clock, then delivers a tickMsg; or
// delivers nothing once ctx (or the program) ends first. It reads only what
// it captured, so it may outlive the model that made it.
tui::Cmd tick(context::Context ctx, timing::Duration interval, timing::Clock& clock);

class LiveViewModel : public tui::Model {
 public:
  // interval: 10 s for the lists, 3 s for the watches. clock must outlive
  // every command the model hands out.
  LiveViewModel(markup::Colorize colorize, timing::Duration interval, timing::Clock& clock = timing::SystemClock());

  // Fetches page pageNum; when it has arrived (pageFetched) the refresh
  // timer starts, or the view quits on failure.
  tui::Cmd Init() override;
  // tickMsg: fetch the page again; when it has arrived, time the next
  // refresh on the same context (quit on failure). Keys: "q" and ctrl+c
  // cancel the timer and any fetch on its way and quit without error; "<"
  // and ">" page when there is a page that way (and no page change is on
  // its way already), and the page that arrives
  // starts a fresh timer (quit on failure); anything else does nothing.
  // WindowSizeMsg: the frame is fitted to the new size.
  tui::Cmd Update(const tui::Msg& msg) override;
  // The empty text after a failure and before the first page has arrived;
  // otherwise a fresh renderer's frame, filled to the widest line of the
  // frame before, then fitted to the terminal (fitToTerminal).
  std::string View() override;

  // A new timer context (from the background, not the command's context)
  // and the timed command on it.
  tui::Cmd InitTicker();
  // The timed command on the current timer context.
  tui::Cmd Tick();
  // Cancel the pending timer, move one page and fetch it: the fetch's
  // command.
  tui::Cmd NextPage();
  tui::Cmd PrevPage();
  // Fetches page pageNum again: the fetch's command.
  tui::Cmd RefreshModel();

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
  // Reads the page on a task of the program with a context that ends when
  // the view does (and with fetchParent); must not touch the model.
  std::function<PageUpdate(const context::Context& ctx, int page)> updateModelFunc;
  // What every fetch's context derives from: the command's context
  // (RunLiveView sets it).
  context::Context fetchParent = context::Context::Background();
  // The terminal's size in cells; 0 while unknown (nothing is cut).
  int termWidth = 0;
  int termHeight = 0;

 private:
  // The command that fetches page pageNum; any fetch still on its way is
  // cancelled (its result would be stale).
  tui::Cmd fetch(bool refresh);

  timing::Clock& clock_;
  uint64_t fetchSeq_ = 0;
  context::CancelFunc cancelFetch_ = [] {};
  bool loaded_ = false;  // a page has arrived
  bool paging_ = false;  // a page change is on its way: "<" and ">" wait for it
};

// The frame fitted to a terminal of width by height cells: every line cut
// to width visible characters (cutToWidth), and only the first height
// lines kept, so that drawing it never scrolls. A size of 0 cuts nothing.
std::string fitToTerminal(std::string_view frame, int width, int height);

// Runs the model on the process's terminal until it ends: keys from
// standard input, frames on the alternate screen through the view's
// standard-output writer (GetWriter). The program also ends when ctx does;
// the fetches run on contexts derived from ctx.
// Returns the terminal framework's failure ("could not set up the terminal:
// ...", ctx's error, ...); a fetch failure that ended the view is left in
// the model's errorState.
errors::Error RunLiveView(LiveViewModel& model, const View& view, const context::Context& ctx);

// How a view starts its live program: RunLiveView, or in tests a stand-in
// that drives the model without a terminal and tells whether it started.
using LiveProgram = std::function<errors::Error(LiveViewModel& model, const View& view, const context::Context& ctx)>;

// Whether a live view can run here: it needs a terminal at both ends, keys
// from standard input and frames to a terminal. The host says whether its
// output is one (metadata "terminal-output"); when it does not say, a
// terminal on standard input stands for both.
using TerminalCheck = std::function<bool(const View& view)>;
bool BothEndsAreTerminals(const View& view);

}  // namespace format
