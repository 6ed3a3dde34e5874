// What the list, show and watch views share: reading the pages of a JSON
// document, writing it, and the Diags of the human and JSON views.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "internal/client/records.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/encode.h"
#include "internal/format/human.h"
#include "internal/format/json_error.h"
#include "internal/format/json_view.h"
#include "internal/format/view.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/json/json.h"

namespace format {

// The page function of a list: the render configuration of page n (from
// 1), its collection present, or the service's error. It reads the service
// on ctx: a live view hands it a context that ends when the view does.
template <class Config>
using PageFunc = std::function<errors::Result<Config>(const context::Context& ctx, int page)>;

// The JSON lists of stacks and configurations, the configuration show and
// the run show stop once this many items are gathered (the page that
// reaches it is taken whole); the others read every page.
inline constexpr size_t kJSONListCap = 500;
inline constexpr size_t kNoCap = 0;

// Whether a walk over every page reads the page after page n: page n held
// items and names a next page after itself, and with a cap, fewer than cap
// items are gathered so far.
inline bool readsPageAfter(const client::Pagination& p, int64_t n, size_t held, size_t cap, size_t gathered) {
  return p.HasPageAfter(n, held) && (cap == kNoCap || gathered < cap);
}

// Reads pages 1, 2, … while the page read held records and names a next
// page after itself and, with a cap, while fewer than cap objects are
// gathered; records gives a page's
// records (null for an absent collection), object turns each present one
// into its JSON object. A page is a render configuration (its
// pagination()) or a collection itself. Returns the last page read, or on
// a failure the JSON error object of fetchFailure followed by the
// failure's text (and the caller drops what was gathered).
template <class Config, class Records, class Object>
errors::Result<Config> readPages(const context::Context& ctx, const PageFunc<Config>& page, size_t cap, std::string_view fetchFailure,
                                 json::Value::Array& gathered, Records records, Object object) {
  for (int n = 1;; ++n) {
    auto cfg = page(ctx, n);
    if (!cfg.ok()) return errors::New(JSONErrorText(std::string(fetchFailure) + cfg.error().Text()));
    size_t held = 0;
    if (const auto* list = records(*cfg)) {
      held = list->size();
      for (const auto& r : *list) {
        if (r != nullptr) gathered.push_back(object(*r));
      }
    }
    client::Pagination p;
    if constexpr (requires { cfg->pagination(); }) {
      p = cfg->pagination();
    } else {
      p = *cfg != nullptr ? (*cfg)->Pagination : client::Pagination{};
    }
    if (!readsPageAfter(p, n, held, cap, gathered.size())) return std::move(*cfg);
  }
}

// The document compactly encoded as one line on standard output, or the
// JSON error object of marshalFailure followed by the encoder's error.
errors::Error writeDocument(View& view, Encoder encode, const json::Value& doc, std::string_view marshalFailure);

// An array, or null when nothing was gathered.
json::Value arrayOrNull(json::Value::Array items);

// Diags of the human views: the diagnostics through the base view, then
// the failure line once when any is an error, on standard error or
// (toOutput) standard output.
void renderDiags(const humanView& base, const diagnostics::Diagnostics& diags, std::string_view failureLine,
                 bool toOutput = false);

// The same for the JSON views: JSON lines, and the failure object as it is
// on standard error.
void renderDiags(const jsonView& base, const diagnostics::Diagnostics& diags, std::string_view failureObject);

// The "configuration_diagnostics_count" of the JSON documents: the
// summary's total (0 without a summary), or null when the summary was
// wanted and could not be read.
json::Value diagnosticsCount(const client::DiagnosticsSummary* summary, bool unavailable);

// The service's own status text of a group; null without a status (the
// service left it out, so the record's is empty), or with a status of
// another kind, which records from the service never hold.
json::Value groupStatus(const client::DeploymentGroup& g);

}  // namespace format
