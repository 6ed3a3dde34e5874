// The workspace parts of the fake service: resource builders for
// workspaces with their current run and permissions, runs and variables,
// and one call that serves a workspace the way the migration reads it.
//
// Example:
//   fakezve::AddWorkspace(*svc, {.id = "ws-a", .name = "a"},
//                         {fakezve::VariableResource("var-1", "region", "eu", "zorvath")}, *svc, "{\"version\":4}");
#pragma once

#include <string>
#include <vector>

#include "platform/json/json.h"

namespace fakezve {

class Service;

struct WorkspaceSpec {
  std::string id = {};
  std::string name = {};
  bool locked = true;
  std::string runStatus = "applied";  // empty: no current run
  bool permissions = true;            // false: no permissions block
  bool readState = true;
  bool readVariables = true;
};
// The workspace with its current run as a relation to "run-<id>".
json::Value WorkspaceResource(const WorkspaceSpec& s);
json::Value RunResource(const std::string& id, const std::string& status);
json::Value VariableResource(const std::string& id, const std::string& key, const std::string& value,
                             const std::string& category, bool sensitive = false, bool vexl = false);

// Serves the workspace at "/api/v2/workspaces/<id>" with its current run
// included, its variables at "workspaces/<id>/vars" (paged as any list; an
// empty list without variables), and its current state version, whose
// download address is stateHost's "/state/<id>", answering state. A
// sensitive variable's value is sent as null, as the service does.
void AddWorkspace(Service& svc, const WorkspaceSpec& s, const std::vector<json::Value>& variables,
                  Service& stateHost, const std::string& state);

}  // namespace fakezve
