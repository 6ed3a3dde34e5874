// The testplugin's `live KIND PAGES` command: a live view over PAGES
// generated pages, drawn by the list renderer (KIND "list", refreshed
// every 10 s) or the watch renderer (KIND "watch", every 3 s), on the
// call's real View and terminal. `live stacks N` and `live groups N` run
// the human stack and deployment group list views over N generated
// records in pages of 20 (printed once when they fit one page);
// `live config-watch N` and `live run-watch N` run the configuration and
// deployment run watch views over N generated groups or steps.
#pragma once

#include <memory>
#include <string>

#include "internal/format/view.h"
#include "platform/context/context.h"

namespace testplugin {

// The exit code: 0 after a quit by key, 1 after any failure (written on
// the view's error stream), 2 for bad arguments.
int Live(const std::string& kind, const std::string& pages, const std::shared_ptr<format::View>& view,
         const context::Context& ctx);

// The testplugin's `artifact N` command: the deployment step artifact view
// over a text of N bytes, "0123456789" repeated with a line break ending
// every 100 bytes. The exit code: 0, or 2 for bad arguments.
int Artifact(const std::string& bytes, const std::shared_ptr<format::View>& view, const context::Context& ctx);

}  // namespace testplugin
