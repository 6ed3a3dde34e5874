/*
 * Builds the JSON of workspaces, runs and variables and registers the routes that answer with it.
 * AddWorkspace ties the builders together: it makes the documents once, from the spec as it is at
 * the call, and the handlers keep their own copies, so changing the spec later changes no answer.
 * The run's id is derived from the workspace's in two places, which have to agree.
 */
#include "tests/fakezve/workspaces.h"

#include "tests/fakezve/fakezve.h"

namespace fakezve {

json::Value WorkspaceResource(const WorkspaceSpec& s) {
  json::Value::Object attrs = {{"name", s.name}, {"locked", s.locked}};
  if (s.permissions) {
    attrs.emplace_back("permissions",
                       json::Value(json::Value::Object{{"can-read-state-versions", s.readState},
                                                       {"can-read-variable", s.readVariables}}));
  }
  json::Value r = Resource("workspaces", s.id, std::move(attrs));
  // An empty status leaves out the relation, just as AddWorkspace then leaves out the run. For the
  // id "ws-a" the relation names "run-ws-a".
  if (!s.runStatus.empty()) r = Relate(std::move(r), "current-run", Ref("runs", "run-" + s.id));
  return r;
}

json::Value RunResource(const std::string& id, const std::string& status) {
  return Resource("runs", id, {{"status", status}});
}

json::Value VariableResource(const std::string& id, const std::string& key, const std::string& value,
                             const std::string& category, bool sensitive, bool vexl) {
  return Resource("vars", id,
                  {{"key", key},
                   {"value", sensitive ? json::Value() : json::Value(value)},
                   {"category", category},
                   {"vexl", vexl},
                   {"sensitive", sensitive}});
}

void AddWorkspace(Service& svc, const WorkspaceSpec& s, const std::vector<json::Value>& variables,
                  Service& stateHost, const std::string& state) {
  const json::Value ws = WorkspaceResource(s);
  std::vector<json::Value> included;
  if (!s.runStatus.empty()) included.push_back(RunResource("run-" + s.id, s.runStatus));
  svc.Handle("GET /api/v2/workspaces/" + s.id, [ws, included](const Request&) { return Document(ws, included); });
  const std::string vars = "workspaces/" + s.id + "/vars";
  if (variables.empty()) {
    // The loop below adds nothing when there are no variables, so the empty list needs a handler
    // of its own.
    svc.Handle("GET /api/v2/" + vars, [](const Request&) { return ListDocument({}, {}); });
  }
  for (const auto& v : variables) svc.AddResource(vars, v);
  const std::string download = stateHost.URL() + "/state/" + s.id;
  // Copies the id, since s is a reference that may be gone when a request arrives.
  svc.Handle("GET /api/v2/workspaces/" + s.id + "/current-state-version", [download, id = s.id](const Request&) {
    return Document(StateVersionResource("sv-" + id, download));
  });
  stateHost.Handle("GET /state/" + s.id, [state](const Request&) { return Status(200, state); });
}

}  // namespace fakezve
