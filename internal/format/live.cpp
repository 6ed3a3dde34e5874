#include "internal/format/live.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>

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

tui::Cmd LiveViewModel::Init() {
  if (errors::Error err = updateModelFunc(pageNum); !err.ok()) {
    errorState = err;
    return tui::Quit();
  }
  return InitTicker();
}

tui::Cmd LiveViewModel::Update(const tui::Msg& msg) {
  if (std::any_cast<tickMsg>(&msg) != nullptr) {
    if (errors::Error err = updateModelFunc(pageNum); !err.ok()) {
      errorState = err;
      return tui::Quit();
    }
    return Tick();
  }
  const auto* key = std::any_cast<tui::KeyMsg>(&msg);
  if (key == nullptr) return nullptr;
  if (key->Type == tui::KeyType::CtrlC || (key->Type == tui::KeyType::Runes && key->Text == "q")) {
    cancelTickerCtx();
    return tui::Quit();
  }
  errors::Error err;
  if (key->Type == tui::KeyType::Runes && key->Text == "<" && hasPrevPage) {
    err = PrevPage();
  } else if (key->Type == tui::KeyType::Runes && key->Text == ">" && hasNextPage) {
    err = NextPage();
  } else {
    return nullptr;
  }
  if (!err.ok()) {
    errorState = err;
    return tui::Quit();
  }
  return InitTicker();
}

std::string LiveViewModel::View() {
  if (!errorState.ok()) return "";
  std::unique_ptr<LiveViewRenderer> r = viewDisplayRenderer();
  auto [text, widest] = r->Render(viewWidth);
  viewWidth = widest;
  return text;
}

tui::Cmd LiveViewModel::InitTicker() {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  tickerCtx = ctx;
  cancelTickerCtx = cancel;
  return tick(tickerCtx, tickInterval, clock_);
}

tui::Cmd LiveViewModel::Tick() { return tick(tickerCtx, tickInterval, clock_); }

errors::Error LiveViewModel::NextPage() {
  cancelTickerCtx();
  pageNum += 1;
  return updateModelFunc(pageNum);
}

errors::Error LiveViewModel::PrevPage() {
  cancelTickerCtx();
  pageNum -= 1;
  return updateModelFunc(pageNum);
}

errors::Error LiveViewModel::RefreshModel() { return updateModelFunc(pageNum); }

errors::Error RunLiveView(LiveViewModel& model, const View& view, const context::Context& ctx) {
  std::shared_ptr<io::Writer> out = view.GetWriter();
  if (out == nullptr) return errors::New("could not set up the terminal: the view has no output writer");
  tui::Program program(model, std::move(out), STDIN_FILENO, ctx, tui::Options{.AltScreen = true});
  return program.Run();
}

}  // namespace format
