#include "internal/format/live.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "internal/format/list_render.h"

namespace format {

tui::Cmd tick(context::Context ctx, timing::Duration interval, timing::Clock& clock) {
  return [ctx = std::move(ctx), interval, &clock](const context::Context& done) -> tui::Msg {
    // What the timer and the two contexts tell the waiting task. Shared:
    // a callback may still run after the task has moved on.
    struct signal {
      std::mutex mu;
      std::condition_variable cv;
      bool woken = false;
    };
    auto s = std::make_shared<signal>();
    auto wake = [s] {
      std::lock_guard<std::mutex> lock(s->mu);
      s->woken = true;
      s->cv.notify_all();
    };
    std::unique_ptr<timing::Timer> timer = clock.AfterFunc(interval, wake);
    context::Registration onCancel = ctx.OnCancel(wake);
    context::Registration onDone = done.OnCancel(wake);
    {
      std::unique_lock<std::mutex> lock(s->mu);
      s->cv.wait(lock, [&] { return s->woken; });
    }
    timer->Stop();
    // A cancel wins over a timer that fired at the same time: a page change
    // has started a timer of its own, and a second tick would double it.
    if (ctx.Done() || done.Done()) return {};
    return tickMsg{};
  };
}

LiveViewModel::LiveViewModel(markup::Colorize colorize, timing::Duration interval, timing::Clock& clock)
    : colorize(std::move(colorize)), tickInterval(interval), clock_(clock) {}

tui::Cmd LiveViewModel::Init() { return fetch(false); }

tui::Cmd LiveViewModel::fetch(bool refresh) {
  cancelFetch_();
  auto [ctx, cancel] = context::WithCancel(fetchParent);
  cancelFetch_ = cancel;
  uint64_t seq = ++fetchSeq_;
  return [f = updateModelFunc, ctx = ctx, cancel = cancel, page = pageNum, seq, refresh](
             const context::Context& done) -> tui::Msg {
    // The fetch ends with the program too: nobody waits for a page then.
    context::Registration onDone = done.OnCancel(cancel);
    PageUpdate update = f(ctx, page);
    return pageFetched{seq, refresh, std::move(update)};
  };
}

tui::Cmd LiveViewModel::Update(const tui::Msg& msg) {
  if (const auto* got = std::any_cast<pageFetched>(&msg)) {
    if (got->seq != fetchSeq_) return nullptr;  // replaced by a later fetch
    paging_ = false;
    if (errors::Error err = got->update(); !err.ok()) {
      errorState = err;
      return tui::Quit();
    }
    loaded_ = true;
    return got->refresh ? Tick() : InitTicker();
  }
  if (std::any_cast<tickMsg>(&msg) != nullptr) return fetch(true);
  if (const auto* size = std::any_cast<tui::WindowSizeMsg>(&msg)) {
    termWidth = size->Width;
    termHeight = size->Height;
    return nullptr;
  }
  const auto* key = std::any_cast<tui::KeyMsg>(&msg);
  if (key == nullptr) return nullptr;
  if (key->Type == tui::KeyType::CtrlC || (key->Type == tui::KeyType::Runes && key->Text == "q")) {
    cancelTickerCtx();
    cancelFetch_();
    ++fetchSeq_;  // a page that still arrives before the quit is not taken
    return tui::Quit();
  }
  // While a page change is on its way, the pages either side are not known.
  if (paging_) return nullptr;
  if (key->Type == tui::KeyType::Runes && key->Text == "<" && hasPrevPage) return PrevPage();
  if (key->Type == tui::KeyType::Runes && key->Text == ">" && hasNextPage) return NextPage();
  return nullptr;
}

std::string LiveViewModel::View() {
  if (!errorState.ok() || !loaded_) return "";
  std::unique_ptr<LiveViewRenderer> r = viewDisplayRenderer();
  auto [text, widest] = r->Render(viewWidth);
  viewWidth = widest;
  return markup::Unescape(fitToTerminal(text, termWidth, termHeight));
}

tui::Cmd LiveViewModel::InitTicker() {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  tickerCtx = ctx;
  cancelTickerCtx = cancel;
  return tick(tickerCtx, tickInterval, clock_);
}

tui::Cmd LiveViewModel::Tick() { return tick(tickerCtx, tickInterval, clock_); }

tui::Cmd LiveViewModel::NextPage() {
  cancelTickerCtx();
  paging_ = true;
  pageNum += 1;
  return fetch(false);
}

tui::Cmd LiveViewModel::PrevPage() {
  cancelTickerCtx();
  paging_ = true;
  pageNum -= 1;
  return fetch(false);
}

tui::Cmd LiveViewModel::RefreshModel() { return fetch(false); }

std::string fitToTerminal(std::string_view frame, int width, int height) {
  std::string out;
  int row = 0;
  for (size_t start = 0;;) {
    size_t nl = frame.find('\n', start);
    std::string_view line = frame.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
    if (row > 0) out += '\n';
    out += width > 0 ? cutToWidth(line, width) : std::string(line);
    ++row;
    if (nl == std::string_view::npos || (height > 0 && row >= height)) break;
    start = nl + 1;
  }
  return out;
}

bool BothEndsAreTerminals(const View& view) {
  if (::isatty(STDIN_FILENO) != 1) return false;
  return view.OutputTerminal.value_or(true);
}

errors::Error RunLiveView(LiveViewModel& model, const View& view, const context::Context& ctx) {
  std::shared_ptr<io::Writer> out = view.GetWriter();
  if (out == nullptr) return errors::New("could not set up the terminal: the view has no output writer");
  model.fetchParent = ctx;
  tui::Program program(model, std::move(out), STDIN_FILENO, ctx, tui::Options{.AltScreen = true});
  return program.Run();
}

}  // namespace format
