// Throughput of decoding one page of the workspace list as the client does
// it (unmarshalResponse into a WorkspaceList: the JSON read, the document,
// the paging record and 100 workspaces, each with its current run resolved
// through "included") on a generated answer of about 1.5 MB, against
// nlohmann-json's parse of the same bytes into a document in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/json_peers.h"
#include "lib/zve/response.h"
#include "lib/zve/workspace.h"

namespace {

// Sets both how many workspaces the page holds and how many the decode must return. The paging
// record in page() is fixed text, so a change here must be carried over to its "page-size" by
// hand. The check on Items[7] needs at least 8.
constexpr int kWorkspaces = 100;

// Builds the inside of a JSON array of n resource identifiers and leaves the brackets to the
// caller, so n = 0 gives an empty array. For example, refs("tags", "tag-", 2) yields
// {"type":"tags","id":"tag-0"},{"type":"tags","id":"tag-1"}. Nothing is escaped: type and prefix
// must not contain quotes or backslashes.
std::string refs(const std::string& type, const std::string& prefix, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    // The std::string around the separator is what makes the chain compile, since two character
    // pointers cannot be added.
    out += std::string(i > 0 ? "," : "") + R"({"type":")" + type + R"(","id":")" + prefix + std::to_string(i) + R"("})";
  }
  return out;
}

// Like refs, but for plain strings: texts("team:platform-", 2) yields
// "team:platform-0","team:platform-1", again without brackets or escaping.
std::string texts(const std::string& prefix, int n) {
  std::string out;
  // The separator carries the opening quote of the element, so both of its branches must end in
  // one.
  for (int i = 0; i < n; ++i) out += std::string(i > 0 ? ",\"" : "\"") + prefix + std::to_string(i) + "\"";
  return out;
}

// One workspace as the service sends it in a list: every attribute, the
// nested records, its relations (outputs and variables by reference) and
// links; its current run goes to "included".
std::string workspace(int i, std::string& included) {
  // The index ties the records together: workspace 7 is "ws-7", and its current run "run-7" must
  // have the same type and id in "included" to be resolved. It is also written unquoted as
  // "resource-count", so it has to stay a plain number. The dash after it in the output and
  // variable prefixes keeps ids distinct across workspaces: "wsout-1-11" against "wsout-11-1".
  const std::string id = std::to_string(i);
  std::string out =
      R"({"type":"workspaces","id":"ws-)" + id + R"(","attributes":{"name":"workspace-)" + id +
      R"(","actions":{"is-destroyable":true},"allow-destroy-plan":true,"assessments-enabled":false,)"
      R"("auto-apply":false,"auto-apply-run-trigger":false,"auto-destroy-at":null,)"
      R"("auto-destroy-activity-duration":"14d","can-queue-destroy-plan":true,)"
      R"("created-at":"2024-05-01T12:30:45.250Z","updated-at":"2024-06-01T08:00:00.000Z",)"
      R"("description":"A generated workspace used to measure the list decode. It keeps the state of one )"
      R"(deployment of the platform's front end in one region, and its runs are queued by pushes to the )"
      R"(main branch of its repository and by the run triggers of the workspaces it reads outputs from.",)"
      R"("environment":"default","execution-mode":"remote","file-triggers-enabled":true,)"
      R"("global-remote-state":false,"project-remote-state":true,"inherits-project-auto-destroy":true,)"
      R"("locked":false,"migration-environment":"","no-code-upgrade-available":false,"operations":true,)"
      R"("permissions":{"can-destroy":true,"can-force-unlock":true,"can-lock":true,)"
      R"("can-manage-run-tasks":true,"can-manage-hyok":false,"can-queue-apply":true,"can-queue-destroy":true,)"
      R"("can-queue-run":true,"can-read-settings":true,"can-read-state-versions":true,"can-read-variable":true,)"
      R"("can-unlock":true,"can-update":true,"can-update-variable":true,"can-force-delete":true},)"
      R"("queue-all-runs":false,"speculative-enabled":true,"source":"zve-api","source-name":"",)"
      R"("source-url":"","structured-run-output-enabled":true,"zorvath-version":"1.9.4",)"
      R"("trigger-prefixes":[],"trigger-patterns":[)" + texts("modules/component-", 12) +
      R"(],"vcs-repo":{"branch":"main","display-identifier":"org/repo-)" + id +
      R"(","identifier":"org/repo-)" + id +
      R"(","ingress-submodules":false,"oauth-token-id":"ot-abcdefgh12345678",)"
      R"("repository-http-url":"https://vcs.example/org/repo-)" + id +
      R"(","service-provider":"github","tags":false,"tags-regex":null,)"
      R"("webhook-url":"https://app.example/webhooks/vcs/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"},)"
      R"("working-directory":"stacks/front-end","resource-count":)" + id +
      R"(,"apply-duration-average":91000,"plan-duration-average":34000,"policy-check-failures":0,)"
      R"("run-failures":2,"workspace-kpis-runs-count":120,"tag-names":[)" + texts("team:platform-", 16) +
      R"(],"setting-overwrites":{"execution-mode":false,"agent-pool":false},"hyok-enabled":false},)"
      R"("relationships":{"organization":{"data":{"type":"organizations","id":"org"}},)"
      R"("current-run":{"data":{"type":"runs","id":"run-)" + id +
      R"("},"links":{"related":"/api/v2/runs/run-)" + id + R"("}},)"
      R"("current-state-version":{"data":{"type":"state-versions","id":"sv-)" + id + R"("}},)"
      R"("current-configuration-version":{"data":{"type":"configuration-versions","id":"cv-)" + id + R"("}},)"
      R"("project":{"data":{"type":"projects","id":"prj-1"}},)"
      R"("agent-pool":{"data":null},"ssh-key":{"data":null},)"
      R"("locked-by":{"data":null},"readme":{"data":{"type":"workspace-readme","id":"wsr-)" + id + R"("}},)"
      R"("outputs":{"data":[)" + refs("workspace-outputs", "wsout-" + id + "-", 115) + R"(]},)"
      R"("vars":{"data":[)" + refs("vars", "var-" + id + "-", 115) + R"(]},)"
      R"("tags":{"data":[)" + refs("tags", "tag-", 16) + R"(]},)"
      R"("tag-bindings":{"data":[)" + refs("tag-bindings", "tb-" + id + "-", 20) + R"(]},)"
      R"("data-retention-policy":{"data":{"type":"data-retention-policy-delete-olders","id":"drp-1"}}},)"
      R"("links":{"self":"/api/v2/organizations/org/workspaces/workspace-)" + id +
      R"(","self-html":"/app/org/workspaces/workspace-)" + id + R"("}})";
  // The comma depends on what has been gathered so far and not on i, so the caller must start with
  // an empty string and pass the same one for each workspace. The run's attributes, such as its
  // status, appear only here; the workspace itself holds just the type and id.
  included += (included.empty() ? "" : ",") + std::string(R"({"type":"runs","id":"run-)") + id +
              R"(","attributes":{"status":"applied","message":"Triggered via the API","source":"zve-api",)"
              R"("created-at":"2024-06-01T08:00:00.000Z","has-changes":true,"is-destroy":false,)"
              R"("plan-only":false,"refresh":true,"auto-apply":false,"position-in-queue":0,)"
              R"("status-timestamps":{"applied-at":"2024-06-01T08:03:00+00:00",)"
              R"("planned-at":"2024-06-01T08:01:30+00:00",)"
              R"("queued-at":"2024-06-01T08:00:01+00:00"},)"
              R"("permissions":{"can-apply":true,"can-cancel":true,"can-discard":true,"can-force-execute":true}},)"
              R"("relationships":{"workspace":{"data":{"type":"workspaces","id":"ws-)" + id + R"("}},)"
              R"("plan":{"data":{"type":"plans","id":"plan-)" + id + R"("}},)"
              R"("apply":{"data":{"type":"applies","id":"apply-)" + id + R"("}}},)"
              R"("links":{"self":"/api/v2/runs/run-)" + id + R"("}})";
  return out;
}

std::string page() {
  std::string data, included;
  // Each call returns one workspace and appends its run to included as a side effect, so the loop
  // has to finish before the page is put together.
  for (int i = 0; i < kWorkspaces; ++i) data += std::string(i > 0 ? "," : "") + workspace(i, included);
  // The paging numbers agree with each other: 1180 entries at 100 a page make 12 pages, and page 1
  // has no previous page.
  return R"({"data":[)" + data + R"(],"included":[)" + included +
         R"(],"links":{"self":"/api/v2/organizations/org/workspaces?page%5Bnumber%5D=1"},)"
         R"("meta":{"pagination":{"current-page":1,"page-size":100,"prev-page":null,"next-page":2,)"
         R"("total-pages":12,"total-count":1180}}})";
}

// The page is built once, on the first call, and both benchmarks then read the same bytes. Each
// calls this before its timed loop starts, which keeps the generation out of the figures.
const std::string& doc() {
  static const std::string d = page();
  return d;
}

void BM_DecodeWorkspaceList(benchmark::State& state) {
  const std::string& src = doc();
  for (auto _ : state) {
    // A fresh list per iteration means that no decode reuses an earlier result, and that freeing
    // the list is part of the measured time.
    zve::WorkspaceList list;
    auto err = zve::unmarshalResponse(src, &list);
    // The order of the tests matters: the size is checked before Items[7] is indexed, and
    // CurrentRun before it is followed. The status "applied" comes only from the "included" entry,
    // so it proves that the run was resolved and not merely named.
    if (!err.ok() || list.Items.size() != kWorkspaces || list.Items[7]->CurrentRun == nullptr ||
        list.Items[7]->CurrentRun->Status.String() != "applied" || list.Pagination == nullptr)
      state.SkipWithError("the generated page does not decode");
    benchmark::DoNotOptimize(list);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
  // A plain value, not a rate: the size of the page, against which the throughput can be read.
  state.counters["bytes"] = static_cast<double>(src.size());
}
BENCHMARK(BM_DecodeWorkspaceList)->Unit(benchmark::kMillisecond);

void BM_NlohmannParse(benchmark::State& state) { jsonpeers::nlohmannParse(state, doc()); }
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);

}  // namespace
