// Pages and a stand-in for the live program, shared by the tests of the
// list, show and watch views.
#pragma once

#include <string>
#include <vector>

#include "internal/client/records.h"
#include "internal/format/live.h"
#include "internal/format/view_test_util.h"

namespace format::testutil {

// The paging record of page of total records in pages of size.
inline client::Pagination pageOf(int page, int total, int size) {
  int pages = total == 0 ? 1 : (total + size - 1) / size;
  client::Pagination p;
  p.CurrentPage = page;
  p.NextPage = page < pages ? page + 1 : 0;
  p.PrevPage = page > 1 ? page - 1 : 0;
  p.TotalCount = total;
  p.TotalPages = pages;
  return p;
}

// Stands in for the terminal program: starts the model, keeps its first
// frame, then plays the script (a key, or "tick" for a refresh), keeping
// the frame after each step, and stops when the model has failed.
struct fakeProgram {
  bool started = false;
  std::vector<std::string> script;
  std::vector<std::string> frames;
  timing::Duration interval{};
  errors::Error fails;  // returned instead of running, when set

  LiveProgram func() {
    return [this](LiveViewModel& m, const View&, const context::Context&) -> errors::Error {
      started = true;
      if (!fails.ok()) return fails;
      interval = m.tickInterval;
      // A page fetch runs to its end and reaches the model, as on the
      // loop; the refresh timer the model then asks for is never run here.
      auto settle = [&m](tui::Cmd cmd) {
        if (!cmd) return;
        tui::Msg msg = cmd(context::Context::Background());
        if (std::any_cast<pageFetched>(&msg) != nullptr) (void)m.Update(msg);
      };
      settle(m.Init());
      if (!m.errorState.ok()) return nullptr;
      frames.push_back(m.View());
      for (const auto& step : script) {
        if (step == "tick") {
          settle(m.Update(tickMsg{}));
        } else {
          settle(m.Update(tui::KeyMsg{tui::KeyType::Runes, step}));
        }
        if (!m.errorState.ok()) return nullptr;
        frames.push_back(m.View());
      }
      return nullptr;
    };
  }
};

// Every message written, joined.
inline std::string all(messages& m) {
  std::string out;
  for (const auto& x : m.get()) out += x;
  return out;
}

// The lines of text, the last one after the final line break included.
inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  for (size_t i = 0; i <= text.size();) {
    size_t j = text.find('\n', i);
    if (j == std::string::npos) j = text.size();
    out.push_back(text.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

}  // namespace format::testutil
