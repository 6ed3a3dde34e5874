/*
 * Feeds generated records to the list, watch, live and artifact views of the format namespace, so
 * that each can be driven with a chosen amount of data and no service behind it. Live parses the
 * kind and the count, then hands record kinds to liveList or liveWatch, whose page callbacks build
 * a page when the view asks for it. For its two page kinds it wires a LiveViewModel itself, with
 * one current page shared between the update and the drawing callbacks. Artifact makes a text of a
 * given size and shows it. Both entry points return an exit code: 0 on success, 1 when the view
 * reports an error, 2 for a bad argument.
 */
#include "tests/e2e/testplugin/live.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "internal/format/list_render.h"
#include "internal/format/list_views.h"
#include "internal/format/live.h"
#include "internal/format/show_render.h"
#include "internal/format/show_views.h"
#include "internal/format/visible.h"
#include "platform/text/format.h"

namespace testplugin {

namespace {

// makePage walks these three by index and the other builders cycle through them with % 3, so a
// change in their number has to be carried into those places.
const char* const kStatuses[] = {"succeeded", "failed", "deploying"};

// Page p of n: three runs named after their page, and the paging record.
struct page {
  client::DeploymentRunCollection runs;
};

// Ids carry both page and position, so a screen shows which page it was drawn from: page 2 of 3
// holds run-2-1 to run-2-3. The caller checks that p lies in 1..n.
page makePage(int p, int n) {
  page out;
  for (int i = 1; i <= 3; ++i) {
    auto r = std::make_shared<client::DeploymentRun>();
    r->Id = text::Sprintf("run-%d-%d", p, i);
    r->Status = client::DeploymentRunStatus(kStatuses[i - 1]);
    // Fixed times, so that every call builds the same records; the two lie 65 seconds apart.
    r->CreatedAt = "2024-05-01T10:00:00Z";
    r->UpdatedAt = "2024-05-01T10:01:05Z";
    out.runs.Runs.push_back(r);
  }
  out.runs.Pagination.CurrentPage = p;
  // 0 stands for no neighbour: page 1 of 3 gets next 2 and previous 0, page 3 gets next 0 and
  // previous 2.
  out.runs.Pagination.NextPage = p < n ? p + 1 : 0;
  out.runs.Pagination.PrevPage = p > 1 ? p - 1 : 0;
  out.runs.Pagination.TotalPages = n;
  out.runs.Pagination.TotalCount = 3 * n;
  return out;
}

// A flat table of the page's runs with two columns, each computed from the item by its function.
// The leading line repeats the page number from the paging record, so it agrees with the pager.
std::unique_ptr<format::LiveViewRenderer> listRenderer(const page& pg, const markup::Colorize& colorize) {
  auto r = std::make_unique<format::ListRenderer>();
  r->Collection = {pg.runs.ToStackItems(), "Deployment Run"};
  r->Columns = {
      {"ID", [](const client::StackItem& i) { return format::LiteralLine(i.Identifer()); }},
      {"Status", [](const client::StackItem& i) { return format::LiteralLine(i.ItemStatus()->ToString()); }},
  };
  r->Pagination = pg.runs.Pagination;
  r->Colorize = colorize;
  r->LeadingLines = {text::Sprintf("Page %d of %d", pg.runs.Pagination.CurrentPage, pg.runs.Pagination.TotalPages)};
  return r;
}

// Two nested levels: a root collection with the single group and a child node with the page's
// runs. The paging record is that of the runs, since the group is the same on each page.
std::unique_ptr<format::LiveViewRenderer> watchRenderer(const page& pg, const markup::Colorize& colorize) {
  auto group = std::make_shared<client::DeploymentGroup>();
  group->Name = "production";
  group->Status = std::make_shared<client::DeploymentGroupStatus>("deploying");
  group->CreatedAt = "2024-05-01T10:00:00Z";
  group->UpdatedAt = "2024-05-01T10:00:30Z";
  auto r = std::make_unique<format::WatchRenderer>();
  r->Header = text::Sprintf("Deployment group production, page %d of %d", pg.runs.Pagination.CurrentPage,
                            pg.runs.Pagination.TotalPages);
  r->RootNode.Collection = {{group}, "Deployment Group"};
  r->RootNode.Child = std::make_shared<format::WatchNode>();
  r->RootNode.Child->Collection = {pg.runs.ToStackItems(), "Deployment Run"};
  r->Pagination = pg.runs.Pagination;
  r->Colorize = colorize;
  return r;
}

// Page p (in pages of 20) of n generated records, as the list commands'
// page functions build them.
constexpr int kPageSize = 20;

// The page count rounds up, so 41 records in pages of 20 give (41 + 19) / 20 = 3 pages. No records
// still count as one page, which keeps the current page 1 within the total. The size must be above
// zero, as it is the divisor.
client::Pagination paging(int p, int n, int size = kPageSize) {
  client::Pagination pg;
  int pages = n == 0 ? 1 : (n + size - 1) / size;
  pg.CurrentPage = p;
  pg.NextPage = p < pages ? p + 1 : 0;
  pg.PrevPage = p > 1 ? p - 1 : 0;
  pg.TotalPages = pages;
  pg.TotalCount = n;
  return pg;
}

errors::Result<format::StackListRenderConfig> stackPage(int p, int n) {
  // max(n, 1) lets page 1 through when there are no records, giving an empty list instead of an
  // error. With 40 records page 2 passes (20 < 40) and page 3 is refused (40 >= 40).
  if (p < 1 || (p - 1) * kPageSize >= std::max(n, 1)) return text::Errorf("failed to read page %d: no such page", p);
  auto c = std::make_shared<client::StackCollection>();
  // Record numbers start at 1 and run on across pages; of 45 records page 3 holds 41 to 45, where
  // min cuts the last page short.
  for (int i = (p - 1) * kPageSize + 1; i <= std::min(n, p * kPageSize); ++i) {
    auto s = std::make_shared<client::Stack>();
    s->Id = text::Sprintf("st-%d", i);
    s->Name = text::Sprintf("stack-%d", i);
    s->CreatedAt = "2025-03-07T14:05:00Z";
    s->UpdatedAt = "2025-03-08T09:30:00Z";
    c->Stacks.push_back(s);
  }
  c->Pagination = paging(p, n);
  return format::StackListRenderConfig{c};
}

// Follows the same page bounds as stackPage, and adds the configuration that the groups belong to;
// each group refers to it by its id.
errors::Result<format::DeploymentGroupListRenderConfig> groupPage(int p, int n) {
  if (p < 1 || (p - 1) * kPageSize >= std::max(n, 1)) return text::Errorf("failed to read page %d: no such page", p);
  format::DeploymentGroupListRenderConfig cfg;
  auto conf = std::make_shared<client::Configuration>();
  conf->Id = "stc-e2e";
  conf->SequenceNumber = 3;
  conf->Status = client::ConfigurationStatus("completed");
  cfg.StackConfiguration = conf;
  auto c = std::make_shared<client::DeploymentGroupCollection>();
  for (int i = (p - 1) * kPageSize + 1; i <= std::min(n, p * kPageSize); ++i) {
    auto g = std::make_shared<client::DeploymentGroup>();
    g->Id = text::Sprintf("sdg-%d", i);
    g->Name = text::Sprintf("group-%d", i);
    // The status depends on the record number and not on the place in the page: group 21, the
    // first of page 2, gets index 20 % 3 = 2, deploying.
    g->Status = std::make_shared<client::DeploymentGroupStatus>(kStatuses[(i - 1) % 3]);
    g->CreatedAt = "2025-03-07T14:05:00Z";
    g->UpdatedAt = "2025-03-07T14:15:00Z";
    g->StackConfigurationId = conf->Id;
    c->DeploymentGroups.push_back(g);
  }
  c->Pagination = paging(p, n);
  cfg.DeploymentGroups = c;
  return cfg;
}

// Returns a new object on each call, so the configuration watch can overwrite id, name and status
// for one group without changing another.
std::shared_ptr<client::DeploymentGroup> watchedGroup() {
  auto g = std::make_shared<client::DeploymentGroup>();
  g->Id = "sdg-e2e";
  g->Name = "production";
  g->Status = std::make_shared<client::DeploymentGroupStatus>("deploying");
  g->CreatedAt = "2025-03-07T14:05:00Z";
  g->UpdatedAt = "2025-03-07T14:06:00Z";
  g->StackConfigurationId = "stc-e2e";
  return g;
}

// The configuration or deployment run watch view over n records.
int liveWatch(const std::string& kind, int n, const std::shared_ptr<format::View>& view,
              const context::Context& ctx) {
  // Both branches leave their outcome here, so that a failed watch is printed and turned into exit
  // code 1 in one place.
  errors::Error err;
  if (kind == "config-watch") {
    err = format::NewConfigurationWatchView(view, nullptr, ctx)
              ->Watch({}, [n](const context::Context&, int p) -> errors::Result<format::ConfigurationWatchRenderConfig> {
                auto conf = std::make_shared<client::Configuration>();
                conf->Id = "stc-e2e";
                conf->SequenceNumber = 3;
                conf->Status = client::ConfigurationStatus("completed");
                conf->CreatedAt = "2025-03-07T14:00:00Z";
                conf->UpdatedAt = "2025-03-07T14:04:00Z";
                auto c = std::make_shared<client::DeploymentGroupCollection>();
                // Pages hold 10 records here, and the same 10 must go to paging below. A page past
                // the end is no error: for 15 records page 3 would start at 21, and the loop adds
                // nothing.
                for (int i = (p - 1) * 10 + 1; i <= std::min(n, p * 10); ++i) {
                  auto g = watchedGroup();
                  g->Id = text::Sprintf("sdg-%d", i);
                  g->Name = text::Sprintf("group-%d", i);
                  g->Status = std::make_shared<client::DeploymentGroupStatus>(kStatuses[(i - 1) % 3]);
                  c->DeploymentGroups.push_back(g);
                }
                c->Pagination = paging(p, n, 10);
                return format::ConfigurationWatchRenderConfig{conf, c};
              });
  } else {
    err = format::NewDeploymentRunsWatchView(view, nullptr, ctx)
              ->Watch({}, [n, held = kind == "held-watch"](const context::Context& pageCtx,
                                                            int p) -> errors::Result<format::DeploymentRunWatchRenderConfig> {
                // held-watch: every page after the first is held until the
                // view lets it go (a service that never answers).
                static std::atomic<int> fetches{0};
                // fetch_add returns the count before the increment, so the first fetch sees 0 and
                // is answered, and later ones are held. The counter is static and so lasts for the
                // whole process, not for one view. For run-watch the test stops at held and
                // nothing is counted.
                if (held && fetches.fetch_add(1) > 0) {
                  (void)context::Sleep(pageCtx, std::chrono::hours(1));
                  // Reached however the sleep ends, so a held page never delivers records.
                  return errors::New("the held page was let go");
                }
                auto run = std::make_shared<client::DeploymentRun>();
                run->Id = "sdr-e2e";
                run->Status = client::DeploymentRunStatus("deploying");
                run->CreatedAt = "2025-03-07T14:05:00Z";
                run->UpdatedAt = "2025-03-07T14:06:00Z";
                auto c = std::make_shared<client::DeploymentStepCollection>();
                for (int i = (p - 1) * 10 + 1; i <= std::min(n, p * 10); ++i) {
                  auto st = std::make_shared<client::DeploymentStep>();
                  st->Id = text::Sprintf("sds-%d", i);
                  // Odd steps succeed and even ones fail, so a page with two or more steps shows
                  // both outcomes.
                  st->Status = client::DeploymentStepStatus(i % 2 == 1 ? "succeeded" : "failed");
                  st->OperationType = "plan";
                  st->CreatedAt = "2025-03-07T14:05:00Z";
                  st->UpdatedAt = "2025-03-07T14:05:30Z";
                  c->Steps.push_back(st);
                }
                c->Pagination = paging(p, n, 10);
                return format::DeploymentRunWatchRenderConfig{watchedGroup(), run, c};
              });
  }
  if (!err.ok()) {
    view->Error(err.Text());
    return 1;
  }
  return 0;
}

// The human list view of stacks or groups over n records.
int liveList(const std::string& kind, int n, const std::shared_ptr<format::View>& view, const context::Context& ctx) {
  // The page callbacks take n by value and pass on the bounds error of stackPage or groupPage,
  // which reaches the view as the result of the fetch.
  errors::Error err;
  if (kind == "stacks") {
    err = format::NewListView(ctx, view, false, "", "e2e")->List([n](const context::Context&, int p) { return stackPage(p, n); });
  } else {
    err = format::NewDeploymentGroupListView(ctx, view, nullptr, false, "stc-e2e")->List([n](const context::Context&, int p) {
      return groupPage(p, n);
    });
  }
  if (!err.ok()) {
    view->Error(err.Text());
    return 1;
  }
  return 0;
}

}  // namespace

int Live(const std::string& kind, const std::string& pages, const std::shared_ptr<format::View>& viewPtr,
         const context::Context& ctx) {
  format::View& view = *viewPtr;
  // atoi gives 0 for text that is no number. The record kinds take that as an empty collection,
  // while list and watch need at least one page and answer with the usage text.
  int n = std::atoi(pages.c_str());
  if (kind == "stacks" || kind == "groups" || kind == "config-watch" || kind == "run-watch" || kind == "held-watch") {
    if (n < 0) {
      view.Error("usage: live stacks|groups|config-watch|run-watch|held-watch RECORDS");
      return 2;
    }
    if (kind != "stacks" && kind != "groups") return liveWatch(kind, n, viewPtr, ctx);
    return liveList(kind, n, viewPtr, ctx);
  }
  if ((kind != "list" && kind != "watch") || n < 1) {
    view.Error("usage: live list|watch PAGES | live stacks|groups|config-watch|run-watch RECORDS");
    return 2;
  }
  bool list = kind == "list";
  markup::Colorize colorize;
  format::LiveViewModel model(colorize, list ? std::chrono::seconds(10) : std::chrono::seconds(3));
  // Declared outside the callbacks because both refer to it: the update replaces it and the
  // renderer reads it. It has to outlive RunLiveView, as do n, list, colorize and the model.
  page current;
  model.updateModelFunc = [&](const context::Context&, int p) -> format::PageUpdate {
    // The fetch is a second closure that runs after the outer call has returned, so p is copied
    // into it; a reference to that parameter would dangle.
    return [&, p]() -> errors::Error {
      // Checked before anything is assigned, so a refused page leaves the current page and both
      // flags as they were.
      if (p < 1 || p > n) return text::Errorf("failed to read page %d: no such page", p);
      current = makePage(p, n);
      model.hasNextPage = current.runs.Pagination.HasNextPage();
      model.hasPrevPage = current.runs.Pagination.HasPrevPage();
      return nullptr;
    };
  };
  // Builds a new renderer from whatever page is current at the time of the call, so a finished
  // update shows at the next drawing.
  model.viewDisplayRenderer = [&] { return list ? listRenderer(current, colorize) : watchRenderer(current, colorize); };
  if (errors::Error err = format::RunLiveView(model, view, ctx); !err.ok()) {
    view.Error("error running program: " + err.Text());
    return 1;
  }
  // A run can end without an error of its own and still leave one in the model, so both are
  // checked before success is returned.
  if (!model.errorState.ok()) {
    view.Error(model.errorState.Text());
    return 1;
  }
  return 0;
}

int Artifact(const std::string& bytes, const std::shared_ptr<format::View>& view, const context::Context& ctx) {
  long long n = std::atoll(bytes.c_str());
  // The sign is checked before the cast to size_t, which would turn a negative count into a huge
  // length. Zero is allowed and gives an empty artifact.
  if (n < 0) {
    view->Error("usage: artifact BYTES");
    return 2;
  }
  std::string text(static_cast<size_t>(n), '\0');
  // Lines of 99 digits and a newline, so each full line takes 100 bytes. 250 bytes make two full
  // lines and a last one of 50 digits without a newline.
  for (size_t i = 0; i < text.size(); ++i) text[i] = i % 100 == 99 ? '\n' : static_cast<char>('0' + i % 10);
  errors::Error err = format::NewDeploymentStepArtifactsView(view, nullptr, ctx)->Show([&]() -> errors::Result<std::string> {
    return text;
  });
  return err.ok() ? 0 : 1;
}

}  // namespace testplugin
