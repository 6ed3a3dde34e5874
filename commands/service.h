// What every service command shares: the trace line, the page sizes, the
// rules that name a command's target (each gives an id and diagnostics),
// and the four shapes in which a body talks to its view.
//
// Example (a list command's body):
//   traceCommand(logger, "configuration list", args);
//   Target t = stackTarget(meta->CommandContext, flags.stackId);
//   auto v = format::NewConfigurationListView(ctx, view, flags.json, t.id);
//   useLiveSeams(*meta, v.get());
//   return listShape(*v, t.diags, "Failed to list stack configurations", [&] { return v->List(page); });
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "commands/execution_context.h"
#include "commands/meta.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/format/list_views.h"
#include "internal/format/view.h"
#include "lib/qvlog/logger.h"
#include "platform/errors/errors.h"
#include "platform/text/format.h"

namespace commands {

// ---- page sizes ----

// The lists (and the groups of configuration show): 20 rows for people,
// 100 per request when the JSON view gathers the pages.
int listPageSize(bool json);
// The runs of deployment-group show, in either view.
inline constexpr int kGroupRunsPageSize = 100;
// The pages the configuration and deployment-group watches show.
inline constexpr int kWatchPageSize = 10;

// ---- the trace line ----

// "Executing `zorvath stacks KEY`" at trace level, with "args".
void traceCommand(const qvlog::LoggerPtr& logger, std::string_view key, const std::vector<std::string>& args);

// ---- target rules ----

// A command's target: the id (empty when it could not be named) and the
// diagnostics of naming it.
struct Target {
  std::string id;
  diagnostics::Diagnostics diags;
};

// The stack rule: the -stack-id value when given; else, when a name is set,
// the stack the names resolve to; else the insufficient-arguments error.
Target stackTarget(const ExecutionContext& ec, const std::string& stackId);
// The configuration rule: as the stack rule, with the stack's latest
// configuration.
Target configurationTarget(const ExecutionContext& ec, const std::string& configurationId);
// The deployment group rule: the insufficient-arguments error when both
// flags are empty; the id when given; else the group of that name (empty
// too) in the latest configuration, so that neither flag gives two errors.
Target deploymentGroupTarget(const ExecutionContext& ec, const std::string& groupId, const std::string& groupName);
// The single id rule: an empty id is the error "Missing required flag
// `FLAG`" with detail; nothing is resolved by name.
Target singleIdTarget(const std::string& id, std::string_view flag, const std::string& detail);

// An error diagnostic "summary" with the detail "Error: <err>".
diagnostics::DiagnosticPtr failureDiagnostic(const std::string& summary, const errors::Error& err);

// ---- the live views ----

// Gives a human list or watch view the call's live program and clock (a
// JSON view, which has neither, is left alone).
template <class V>
void useLiveSeams(const Meta& meta, V* view) {
  if (auto* seams = dynamic_cast<format::humanListSeams*>(view)) *seams = meta.Live;
}

// Gives a human show view (of type Human) the call's clock, which its
// elapsed times are counted on.
template <class Human, class V>
void useShowClock(const Meta& meta, V* view) {
  if (auto* human = dynamic_cast<Human*>(view)) human->clock = meta.Live.clock;
}

// ---- shapes ----

// The opening step of every shape that starts from diagnostics: with an
// error among diags they go to the view's Diags and the result is true,
// and the command ends with 1.
template <class V>
bool diagsFailed(V& view, const diagnostics::Diagnostics& diags) {
  if (!diags.HasErrors()) return false;
  view.Diags(diags);
  return true;
}

// A failed read of the service: failureDiagnostic(failure, err) is added to
// diags and all go to the view's Diags; the result is 1.
template <class V>
int fetchFailed(V& view, const diagnostics::Diagnostics& diags, const std::string& failure, const errors::Error& err) {
  view.Diags(diags.Append(failureDiagnostic(failure, err)));
  return 1;
}

// The fetch step of the list and show shapes: fetch runs (the view's List
// or Show with the command's fetch functions); its failure ends as
// fetchFailed(view, diags, failure, err); else the result is 0.
template <class V, class F>
int fetchShape(V& view, const diagnostics::Diagnostics& diags, const std::string& failure, F&& fetch) {
  if (errors::Error err = fetch(); !err.ok()) return fetchFailed(view, diags, failure, err);
  return 0;
}

// The list and show shapes: diagsFailed, then fetchShape. A command that
// reads the service between the two opens with diagsFailed itself and ends
// with fetchShape.
template <class V, class F>
int listShape(V& view, const diagnostics::Diagnostics& diags, const std::string& failure, F&& fetch) {
  if (diagsFailed(view, diags)) return 1;
  return fetchShape(view, diags, failure, std::forward<F>(fetch));
}

// The end of the show shape of deployment-run and deployment-step show: a
// failed Show's error is the JSON view's error object, written on standard
// output as it is, or for people "HUMANPREFIX<err>" on standard error,
// the error's text (the service's message in it) shown as written.
int showFailure(format::View& out, bool json, const errors::Error& err, std::string_view humanPrefix);

// The action shape. Each step but call returns the view's error, which is
// written on standard error and ends the command with 1: diags (the view's
// Diags of the collected diagnostics), inProgress, then failure (with the
// service error's text) or success, after call (the Client operation).
// The result is 1 when call failed, else 0.
struct ActionSteps {
  std::function<errors::Error()> diags;
  std::function<errors::Error()> inProgress;
  std::function<errors::Error()> call;
  std::function<errors::Error(const std::string& serviceError)> failure;
  std::function<errors::Error()> success;
};
int actionShape(format::View& out, const ActionSteps& steps);

// The end of the watch shape: a failed Watch writes failureFormat (one %v
// for the error) on standard error, result 1; else 0.
int watchShape(format::View& out, const errors::Error& err, std::string_view failureFormat);

// One read of a shown page or a live refresh: a failed read writes
// failureFormat (one verb for the error) on standard error and gives true,
// and the caller ends the page with the read's error.
template <class T>
bool readFailed(format::View& out, const errors::Result<T>& read, std::string_view failureFormat) {
  if (read.ok()) return false;
  out.Error(failureFormat, read.error());
  return true;
}

}  // namespace commands
