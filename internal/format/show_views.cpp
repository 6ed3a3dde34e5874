/*
 * Turns the page and record functions handed in by the commands into output of three kinds. Human
 * shows read at most one item and one page of children, build a render config and print its text
 * once. JSON shows with children let readPages turn the children into JSON values through a
 * callback, then build the document around the gathered array and write it once all reading has
 * succeeded. Watches build a model in their own stack frame and pass it to runWatch, which either
 * drives it live or prints a single frame. Failures of the service travel back as return values,
 * while the Diags methods render diagnostics under a fixed failure line.
 */
#include "internal/format/show_views.h"

#include "internal/format/event.h"
#include "internal/format/json_error.h"
#include "internal/format/list_render.h"
#include "internal/format/visible.h"
#include "platform/json/json.h"
#include "platform/moment/moment.h"
#include "platform/text/format.h"

namespace format {

namespace {

// The elapsed-time text of an item, as the tables and trees show it.
std::string elapsed(const client::StackItem& item, const moment::Time& now) {
  client::Timestamps ts = item.Timestamps();
  const client::ItemStatus* s = item.ItemStatus();
  // An item without a status counts as not final, so it is timed like one still in progress.
  return liveTimeDisplay(ts.LowerLimit, ts.UpperLimit, s != nullptr && s->IsFinal(), now);
}

// The clock is dereferenced without a check, so the views must hold a non-null one.
moment::Time nowOf(const timing::Clock* clock) { return moment::Time::FromSystem(clock->Now()); }

// A child page function bound to its item's id.
template <class Collection>
PageFunc<std::shared_ptr<const Collection>> childPages(const ChildPageFunc<Collection>& pages, std::string id) {
  // The id is moved into the closure, but pages is held by reference, so the returned function
  // must not outlive the caller's ChildPageFunc. The callers below use it only as an argument of a
  // readPages call, while their own parameter is still alive. The context is ignored because a
  // ChildPageFunc takes none; whoever wrote that function has to bind a context to it.
  return [&pages, id = std::move(id)](const context::Context&, int n) { return pages(id, n); };
}

// A record function's result: its failure, or the record (an absent one
// stands for a record with nothing filled).
template <class Record>
errors::Result<std::shared_ptr<const Record>> fetchItem(const ItemFunc<Record>& item) {
  auto r = item();
  if (!r.ok()) return r.error();
  // Callers write (*g)->Id and **g without a null check, and this branch is what allows it: a
  // successful result from here holds a record, if need be a default-constructed one.
  if (*r == nullptr) return std::shared_ptr<const Record>(std::make_shared<Record>());
  return std::move(*r);
}

// The watches' start: the live program on the model, its failure returned
// wrapped in programFailure (one %w; empty: unchanged), else the fetch
// failure that ended the model. Without a terminal at both ends the current
// frame is printed once instead (or the fetch's failure returned).
errors::Error runWatch(const humanListSeams& seams, LiveViewModel& model, View& view, const context::Context& ctx,
                       std::string_view programFailure) {
  // The choice is made before the program starts, so output that is piped or redirected gets plain
  // text rather than a refreshing screen.
  if (!seams.liveTerminal(view)) {
    // Two calls in one: updateModelFunc(ctx, page) does the fetch and returns a second function,
    // and the trailing () runs that one to store the page in the model. Both must come before
    // viewDisplayRenderer, which dereferences the model's config, and that is null until a first
    // page has been stored.
    if (errors::Error err = model.updateModelFunc(ctx, model.pageNum)(); !err.ok()) return err;
    // Only the text of the frame is used. The widest-line number that Render also returns serves
    // the next frame, and here there is none.
    view.Output(model.viewDisplayRenderer()->Render(0).first);
    return nullptr;
  }
  // A failure of the program itself takes precedence over a fetch failure kept in the model. Only
  // this kind is wrapped in programFailure; fetch failures already carry the wording given to the
  // model.
  if (errors::Error err = seams.runProgram(model, view, ctx); !err.ok()) {
    return programFailure.empty() ? err : text::Errorf(programFailure, err);
  }
  // A program that ended without a failure of its own may still have stopped because a fetch
  // failed, so the model's state has to be looked at last.
  return model.errorState;
}

}  // namespace

// ---- configuration show ----

errors::Error humanConfigurationShowView::Show(const PageFunc<ConfigurationShowRenderConfig>& page) {
  // The page function is called once, with page 1, however many pages the service has.
  auto cfg = page(ctx, 1);
  if (!cfg.ok()) return cfg.error();
  View& out = *view.View;
  ShowRenderer r = cfg->Renderer(out.Colorizer(), *clock);
  // The renderer takes its truncation notice from this field, so it must be reset before Render is
  // called.
  r.Pagination = client::Pagination{};  // the first page only, never the notice that there are more
  out.Output(r.Render(0).first);
  return nullptr;
}

void humanConfigurationShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not show configuration");
}

errors::Error jsonConfigurationShowView::Show(const PageFunc<ConfigurationShowRenderConfig>& page) {
  json::Value::Array groups;
  // The time is read once, before any page is fetched, so that the elapsed times of all groups
  // refer to the same instant even when reading the pages takes a while.
  moment::Time now = nowOf(view.clock);
  auto last = readPages(
      ctx, page, kJSONListCap, "Failed to fetch stack configuration list: ", groups,
      [](const ConfigurationShowRenderConfig& cfg) {
        // A page may come without a group collection; null then stands for a page with no groups.
        // Otherwise the pointer leads into the page itself, so nothing is copied.
        return cfg.DeploymentGroups ? &cfg.DeploymentGroups->DeploymentGroups : nullptr;
      },
      [&now](const client::DeploymentGroup& g) {
        return json::Value(json::Value::Object{
            {"name", g.Name}, {"id", g.Id}, {"status", groupStatus(g)}, {"elapsed", elapsed(g, now)}});
      });
  // Nothing has been written up to here, so a failure on a later page leaves no partial document
  // behind.
  if (!last.ok()) return last.error();
  // This stands in when the page has no configuration, giving the document the same keys with
  // default values. It is a named local because cfg below is a reference and may be bound to it
  // for the rest of the method.
  const client::Configuration none;
  const client::Configuration& cfg = last->Configuration ? *last->Configuration : none;
  // Both the summary, which may be null, and the flag that diagnostics are unavailable go into
  // this value. It is worked out beforehand so that it can be moved into the object below.
  json::Value count =
      diagnosticsCount(last->ConfigurationDiagnosticsSummary.get(), last->ConfigurationDiagnosticsUnavailable);
  // The keys are listed in the order the document is meant to show them, so a new key should be
  // placed with care. The groups are moved out here and must not be used afterwards.
  json::Value::Object doc{
      {"stack_id", stackId},
      {"configuration", json::Value(json::Value::Object{{"configuration_diagnostics_count", std::move(count)},
                                                        {"created_at", cfg.CreatedAt},
                                                        {"sequence_number", json::Value(cfg.SequenceNumber)},
                                                        {"speculative", json::Value(cfg.Speculative)},
                                                        {"status", cfg.Status.Value},
                                                        {"updated_at", cfg.UpdatedAt}})},
      {"deployment_groups", arrayOrNull(std::move(groups))},
      {"format_version", std::string(kFormatVersion)}};
  // The key is added only when the attributes exist, so readers find it missing rather than null.
  // Being appended last, it follows format_version.
  if (const client::IngressAttributes* in = cfg.IngressAttributes.get()) {
    doc.push_back({"ingress_attributes", json::Value(json::Value::Object{
                                             {"id", in->Id},
                                             {"commit_message", in->CommitMessage},
                                             {"branch", in->Branch},
                                             {"commit_sha", in->CommitSHA},
                                             {"commit_url", in->CommitURL},
                                             {"on_default_branch", json::Value(in->OnDefaultBranch)},
                                             {"is_pull_request", json::Value(in->IsPullRequest)},
                                             {"pull_request_body", in->PullRequestBody},
                                             {"sender_username", in->SenderUsername}})});
  }
  // The encoder is a member so that it can be replaced; the text given here introduces the error
  // if encoding fails.
  return writeDocument(*view.View, encode, json::Value(std::move(doc)), "Failed to marshal stack configuration list: ");
}

void jsonConfigurationShowView::Diags(const diagnostics::Diagnostics& diags) {
  // The failure line is a JSON object written out by hand, so its quotes must stay escaped and
  // balanced when the wording changes.
  renderDiags(view, diags, "{\"error\": \"failed to show stack configuration\"}");
}

// ---- deployment group show ----

errors::Error humanDeploymentGroupShowView::Show(const ItemFunc<client::DeploymentGroup>& group,
                                                 const ChildPageFunc<client::DeploymentRunCollection>& runs) {
  auto g = fetchItem(group);
  if (!g.ok()) return g.error();
  // The runs can be asked for only after the group has been read, since its own Id is used rather
  // than an argument of the command.
  auto page = runs((*g)->Id, 1);
  if (!page.ok()) return page.error();
  View& out = *view.View;
  out.Output(DeploymentGroupShowRenderConfig{*g, *page}.RenderStatic(out.Colorizer(), *clock));
  return nullptr;
}

void humanDeploymentGroupShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not show deployment group");
}

errors::Error jsonDeploymentGroupShowView::Show(const ItemFunc<client::DeploymentGroup>& group,
                                                const ChildPageFunc<client::DeploymentRunCollection>& runs) {
  auto g = fetchItem(group);
  // Unlike the human view, which returns the failure as it came, this one builds a new error from
  // its text in JSON form. Only the text carries over, so callers cannot unwrap the original
  // error.
  if (!g.ok()) return errors::New(JSONErrorText("Failed to fetch deployment group: " + g.error().Text()));
  moment::Time now = nowOf(view.clock);
  // These tallies are filled by the conversion callback below, which captures them by reference.
  // They hold their final values only after readPages has returned.
  int64_t total = 0, succeeded = 0, failed = 0, pending = 0;
  json::Value::Array gathered;
  // No cap is set because the summary is counted while the runs are gathered: with a cap,
  // total_runs would give the number of runs read and not the number the group has.
  auto last = readPages(
      ctx, childPages(runs, (*g)->Id), kNoCap, "Failed to fetch deployment runs: ", gathered,
      [](const std::shared_ptr<const client::DeploymentRunCollection>& c) { return c ? &c->Runs : nullptr; },
      [&](const client::DeploymentRun& r) {
        // Counting is a side effect of converting a run, so the callback has to run exactly once
        // per run for the summary to match the list.
        ++total;
        // A status that is neither good nor bad counts as pending, so the three tallies always add
        // up to the total. Five runs, of which three are good, one is bad and one is neither, give
        // total 5, succeeded 3, failed 1, pending 1.
        if (r.Status.IsGood()) {
          ++succeeded;
        } else if (r.Status.IsBad()) {
          ++failed;
        } else {
          ++pending;
        }
        return json::Value(json::Value::Object{{"id", r.Id}, {"status", r.Status.Value}, {"elapsed", elapsed(r, now)}});
      });
  if (!last.ok()) return last.error();
  // The first star opens the result and the second the shared pointer, which fetchItem has made
  // non-null.
  const client::DeploymentGroup& grp = **g;
  // The stack_id comes from the group record, so this view needs no id from the command, unlike
  // the configuration view.
  json::Value doc(json::Value::Object{
      {"stack_id", grp.StackConfigurationId},
      {"deployment_group", json::Value(json::Value::Object{{"id", grp.Id},
                                                           {"name", grp.Name},
                                                           {"status", groupStatus(grp)},
                                                           {"created_at", grp.CreatedAt},
                                                           {"updated_at", grp.UpdatedAt}})},
      {"deployment_runs", arrayOrNull(std::move(gathered))},
      {"summary", json::Value(json::Value::Object{{"total_runs", json::Value(total)},
                                                  {"succeeded", json::Value(succeeded)},
                                                  {"failed", json::Value(failed)},
                                                  {"pending", json::Value(pending)}})},
      {"format_version", std::string(kFormatVersion)}});
  // The document is encoded in full before anything reaches the view, so an encoding failure
  // prints nothing. Here the cause is wrapped with %w and stays reachable for the caller.
  auto text = encode(doc);
  if (!text.ok()) return text::Errorf("failed to marshal deployment group show output: %w", text.error());
  view.View->OutputJSON(*text);
  return nullptr;
}

void jsonDeploymentGroupShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to show deployment group\"}");
}

// ---- deployment run show ----

errors::Error humanDeploymentRunShowView::Show(const ItemFunc<client::DeploymentRun>& run,
                                               const ChildPageFunc<client::DeploymentStepCollection>& steps) {
  auto r = fetchItem(run);
  if (!r.ok()) return r.error();
  // As with the group, the Id comes from the record just read, and only the first page of steps is
  // requested.
  auto page = steps((*r)->Id, 1);
  if (!page.ok()) return page.error();
  View& out = *view.View;
  out.Output(DeploymentRunShowRenderConfig{*r, *page}.RenderStatic(out.Colorizer(), *clock));
  return nullptr;
}

void humanDeploymentRunShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not show deployment run");
}

errors::Error jsonDeploymentRunShowView::Show(const ItemFunc<client::DeploymentRun>& run,
                                              const ChildPageFunc<client::DeploymentStepCollection>& steps) {
  auto r = fetchItem(run);
  if (!r.ok()) return errors::New(JSONErrorText("Failed to fetch deployment run: " + r.error().Text()));
  moment::Time now = nowOf(view.clock);
  json::Value::Array gathered;
  // Here the list is capped, unlike the runs of a group. The document has no total and no paging
  // field, so once the cap is reached the length of deployment_steps must not be taken for the
  // number of steps in the run.
  auto last = readPages(
      ctx, childPages(steps, (*r)->Id), kJSONListCap, "Failed to fetch deployment steps: ", gathered,
      [](const std::shared_ptr<const client::DeploymentStepCollection>& c) { return c ? &c->Steps : nullptr; },
      [&now](const client::DeploymentStep& s) {
        return json::Value(json::Value::Object{{"id", s.Id},
                                               {"status", s.Status.Value},
                                               {"operation_type", s.OperationType},
                                               {"elapsed", elapsed(s, now)}});
      });
  if (!last.ok()) return last.error();
  const client::DeploymentRun& rec = **r;
  json::Value doc(json::Value::Object{{"deployment_run", json::Value(json::Value::Object{{"id", rec.Id},
                                                                                        {"status", rec.Status.Value},
                                                                                        {"created_at", rec.CreatedAt},
                                                                                        {"updated_at", rec.UpdatedAt}})},
                                      {"deployment_steps", arrayOrNull(std::move(gathered))},
                                      {"format_version", std::string(kFormatVersion)}});
  return writeDocument(*view.View, encode, doc, "Failed to marshal deployment run: ");
}

void jsonDeploymentRunShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to show deployment run\"}");
}

// ---- deployment step show ----

errors::Error humanDeploymentStepShowView::Show(const ItemFunc<client::DeploymentStep>& step) {
  auto s = fetchItem(step);
  if (!s.ok()) return s.error();
  View& out = *view.View;
  // No clock is passed, unlike for groups and runs, which is why this view has no clock member.
  out.Output(DeploymentStepShowRenderConfig{*s}.RenderStatic(out.Colorizer()));
  return nullptr;
}

void humanDeploymentStepShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not show deployment step");
}

errors::Error jsonDeploymentStepShowView::Show(const ItemFunc<client::DeploymentStep>& step) {
  auto s = fetchItem(step);
  if (!s.ok()) return errors::New(JSONErrorText("Failed to fetch deployment step: " + s.error().Text()));
  const client::DeploymentStep& rec = **s;
  // The object is built piece by piece so that the optional operation_type lands between status
  // and created_at. The step entries of a run's document differ: they write operation_type even
  // when it is empty.
  json::Value::Object detail{{"id", rec.Id}, {"status", rec.Status.Value}};
  if (!rec.OperationType.empty()) detail.push_back({"operation_type", rec.OperationType});
  detail.push_back({"created_at", rec.CreatedAt});
  detail.push_back({"updated_at", rec.UpdatedAt});
  json::Value::Object doc{{"deployment_step", json::Value(std::move(detail))}};
  std::vector<std::string> artifacts = availableArtifacts(rec);
  // This check guards front() below, which is undefined on an empty vector. Without artifacts
  // neither key appears. A first name starting with "plan-" files the whole list under
  // plan_artifacts, and any other first name files it under apply_artifacts.
  if (!artifacts.empty()) {
    // The names are copied rather than moved, since artifacts.front() is still read when the key
    // is chosen.
    json::Value::Array names(artifacts.begin(), artifacts.end());
    // Only "plan" and "apply" steps offer artifacts; the first name tells which.
    doc.push_back({artifacts.front().starts_with("plan-") ? "plan_artifacts" : "apply_artifacts",
                   json::Value(std::move(names))});
  }
  // This is appended after the optional artifacts so that it stays the last key in both cases.
  doc.push_back({"format_version", std::string(kFormatVersion)});
  return writeDocument(*view.View, encode, json::Value(std::move(doc)), "Failed to marshal deployment step: ");
}

void jsonDeploymentStepShowView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "{\"error\": \"failed to show deployment step\"}");
}

// ---- watches ----

errors::Error humanConfigurationWatchView::Watch(const diagnostics::Diagnostics& /*diags*/,
                                                 const PageFunc<ConfigurationWatchRenderConfig>& page) {
  View& out = *view.View;
  // The model's functions capture its address, so it has to stay in this frame until runWatch
  // returns. It keeps its own copy of the page function. The failure text needs exactly one %w,
  // where the cause of a failed fetch is inserted on a line of its own.
  configWatchModel model(page, "error fetching configuration watch config:\n %w", out.Colorizer(), *clock);
  // The empty text means that a failure of the program comes back unchanged.
  return runWatch(*this, model, out, ctx, "");
}

errors::Error humanConfigurationWatchView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not watch configuration", /*toOutput=*/true);
  // Warnings alone are rendered but give an empty error, so the command can go on to Watch.
  return diags.HasErrors() ? errors::New("failed to watch configuration") : errors::Error{};
}

errors::Error humanDeploymentGroupWatchView::Watch(const diagnostics::Diagnostics& diags,
                                                   const PageFunc<DeploymentGroupWatchRenderConfig>& page) {
  // Rendering comes before the check, so warnings are shown even when the watch then starts.
  view.Diagnostics(diags);
  // The returned error carries the failure line as markup. The page function has not been called
  // at this point.
  if (diags.HasErrors()) return MarkupError("[red][bold]Failure![reset] Could not watch deployment group");
  View& out = *view.View;
  groupWatchModel model(page, "error fetching deployment group watch config:\n %w", out.Colorizer(), *clock);
  return runWatch(*this, model, out, ctx, "");
}

errors::Error humanDeploymentRunsWatchView::Watch(const diagnostics::Diagnostics& diags,
                                                  const PageFunc<DeploymentRunWatchRenderConfig>& page) {
  view.Diagnostics(diags);
  if (diags.HasErrors()) return MarkupError("[red][bold]Failure![reset] Could not watch deployment run");
  View& out = *view.View;
  runWatchModel model(page, "error fetching deployment run watch config:\n %w", out.Colorizer(), *clock);
  // Only this watch adds a prefix to a failure of the program. A failed fetch keeps the model's
  // wording, with or without a terminal.
  return runWatch(*this, model, out, ctx, "Error running program: %w");
}

// ---- artifacts ----

errors::Error humanDeploymentStepArtifactsView::Show(const ArtifactFunc& artifact) {
  // The whole artifact is in memory before the first byte is written, so a failed download prints
  // nothing.
  auto body = artifact();
  if (!body.ok()) return body.error();
  // The bytes as received: no markup expansion, no visible controls, no
  // added line end. Pieces of 64 KiB, each one message to the host.
  std::shared_ptr<io::Writer> out = view.View->GetWriter();
  if (out == nullptr) return errors::New("the view has no output writer");
  constexpr size_t kPiece = 64 * 1024;
  // This is a view into body, which must stay alive and unchanged until the loop ends.
  std::string_view rest = *body;
  while (!rest.empty()) {
    // substr stops at the end of the text, so the last piece may be shorter: 150000 bytes go out
    // as 65536, 65536 and 18928. An empty artifact skips the loop and succeeds without any write.
    std::string_view piece = rest.substr(0, kPiece);
    if (auto r = out->Write(piece); !r.err.ok()) return text::Errorf("error writing the artifact: %w", r.err);
    rest.remove_prefix(piece.size());
  }
  return nullptr;
}

void humanDeploymentStepArtifactsView::Diags(const diagnostics::Diagnostics& diags) {
  renderDiags(view, diags, "[red][bold]Failure![reset] Could not retrieve deployment step artifact");
}

// ---- constructors ----

std::unique_ptr<ConfigurationShowView> NewConfigurationShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                std::shared_ptr<configs::Files> files, bool json,
                                                                std::string stackId) {
  // Each branch moves the arguments away, which works because only one of them runs. The stackId
  // is used by the JSON form alone, as the human page does not take it.
  if (json) {
    return std::make_unique<jsonConfigurationShowView>(jsonView{std::move(view), std::move(files)}, std::move(ctx),
                                                       std::move(stackId));
  }
  return std::make_unique<humanConfigurationShowView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

std::unique_ptr<DeploymentGroupShowView> NewDeploymentGroupShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                    std::shared_ptr<configs::Files> files, bool json) {
  // No stack id is asked for here; the JSON form reads it from the group record.
  if (json) {
    return std::make_unique<jsonDeploymentGroupShowView>(jsonView{std::move(view), std::move(files)}, std::move(ctx));
  }
  return std::make_unique<humanDeploymentGroupShowView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

std::unique_ptr<DeploymentRunShowView> NewDeploymentRunShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                std::shared_ptr<configs::Files> files, bool json) {
  if (json) {
    return std::make_unique<jsonDeploymentRunShowView>(jsonView{std::move(view), std::move(files)}, std::move(ctx));
  }
  return std::make_unique<humanDeploymentRunShowView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

std::unique_ptr<DeploymentStepShowView> NewDeploymentStepShowView(context::Context ctx, std::shared_ptr<View> view,
                                                                  std::shared_ptr<configs::Files> files, bool json) {
  if (json) {
    return std::make_unique<jsonDeploymentStepShowView>(jsonView{std::move(view), std::move(files)}, std::move(ctx));
  }
  return std::make_unique<humanDeploymentStepShowView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

std::unique_ptr<humanDeploymentStepArtifactsView> NewDeploymentStepArtifactsView(std::shared_ptr<View> view,
                                                                                 std::shared_ptr<configs::Files> files,
                                                                                 context::Context ctx) {
  // There is a single form, without a JSON variant, so the concrete type is returned instead of an
  // interface. Note that the context is the last parameter here and in the watch constructors, but
  // the first in the show constructors.
  return std::make_unique<humanDeploymentStepArtifactsView>(humanView{std::move(view), std::move(files)},
                                                            std::move(ctx));
}

std::unique_ptr<humanConfigurationWatchView> NewConfigurationWatchView(std::shared_ptr<View> view,
                                                                       std::shared_ptr<configs::Files> files,
                                                                       context::Context ctx) {
  // Returning the concrete type also keeps the public members inherited from humanListSeams within
  // reach, so a caller can replace them before calling Watch.
  return std::make_unique<humanConfigurationWatchView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

std::unique_ptr<humanDeploymentGroupWatchView> NewDeploymentGroupWatchView(std::shared_ptr<View> view,
                                                                           std::shared_ptr<configs::Files> files,
                                                                           context::Context ctx) {
  return std::make_unique<humanDeploymentGroupWatchView>(humanView{std::move(view), std::move(files)},
                                                         std::move(ctx));
}

std::unique_ptr<humanDeploymentRunsWatchView> NewDeploymentRunsWatchView(std::shared_ptr<View> view,
                                                                         std::shared_ptr<configs::Files> files,
                                                                         context::Context ctx) {
  return std::make_unique<humanDeploymentRunsWatchView>(humanView{std::move(view), std::move(files)}, std::move(ctx));
}

}  // namespace format
