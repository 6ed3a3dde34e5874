/*
 * Builds the JSON:API resources of the stack family, turns them into sequences of replies, and
 * filters lists by a request's query. The builders start from Resource with its attributes and add
 * relationships with Relate, so a resource points at others by type and id without checking that
 * they exist. The reply sequences are meant for Service::Script, which hands them out one per
 * request. Nothing here keeps state: each function works on its arguments and returns new values.
 */
#include "tests/fakezve/stacks.h"

#include "platform/strings/strings.h"
#include "tests/fakezve/fakezve.h"

namespace fakezve {

namespace {

// Follows the keys down from v. A missing key, a step that is not an object and an end that is not
// a string all give "", so callers cannot tell an absent value from an empty one.
std::string stringAt(const json::Value& v, std::initializer_list<const char*> path) {
  const json::Value* cur = &v;
  for (const char* key : path) {
    if (!cur->is_object()) return "";
    cur = cur->find(key);
    if (cur == nullptr) return "";
  }
  return cur->is_string() ? cur->as_string() : "";
}

}  // namespace

json::Value StackResource(const StackSpec& s) {
  json::Value::Object attrs = {{"name", s.name}, {"created-at", s.createdAt}, {"updated-at", s.createdAt}};
  // The attribute is left out altogether without vcs; with it, a stack named "web" gets the
  // identifier "acme/web".
  if (s.vcs) attrs.emplace_back("vcs-repo", json::Value(json::Value::Object{{"identifier", "acme/" + s.name}}));
  json::Value r = Resource("stacks", s.id, std::move(attrs));
  // Without a project the relationship is absent, not null, so such a stack drops out of any list
  // filtered by project id.
  if (!s.project.empty()) r = Relate(std::move(r), "project", Ref("projects", s.project));
  if (!s.latestConfiguration.empty()) {
    r = Relate(std::move(r), "latest-stack-configuration", Ref("stack-configurations", s.latestConfiguration));
  }
  return r;
}

json::Value ProjectResource(const std::string& id, const std::string& name, const std::string& org) {
  json::Value r = Resource("projects", id, {{"name", name}});
  if (!org.empty()) r = Relate(std::move(r), "organization", Ref("organizations", org));
  return r;
}

json::Value ConfigurationResource(const std::string& id, const std::string& status, int sequence,
                                  const std::string& stack) {
  json::Value r = Resource("stack-configurations", id,
                           {{"status", status},
                            {"sequence-number", sequence},
                            {"created-at", "2024-05-01T10:00:00Z"},
                            {"updated-at", "2024-05-01T10:05:00Z"},
                            {"speculative", false}});
  if (!stack.empty()) r = Relate(std::move(r), "stack", Ref("stacks", stack));
  return r;
}

json::Value DiagnosticResource(const std::string& id, const std::string& severity,
                               const std::vector<std::string>& nestedSeverities) {
  // Starts as an array, so "diags" is an empty list when there are no nested severities.
  json::Value diags = json::Value::MakeArray();
  for (size_t i = 0; i < nestedSeverities.size(); i++) {
    // Entries are numbered from 1: the first nested entry of "sd-1" has the summary "sd-1 entry
    // 1". The outer severity is set by the caller and is not worked out from these.
    diags.push_back(json::Value(json::Value::Object{{"severity", nestedSeverities[i]},
                                                    {"summary", id + " entry " + std::to_string(i + 1)},
                                                    {"detail", ""},
                                                    {"origin", "component"}}));
  }
  return Resource("stack-diagnostics", id,
                  {{"severity", severity}, {"summary", "summary of " + id}, {"detail", ""}, {"diags", diags}});
}

json::Value DeploymentGroupResource(const std::string& id, const std::string& name, const std::string& status,
                                    const std::string& configuration) {
  json::Value r = Resource("stack-deployment-groups", id,
                           {{"name", name},
                            {"status", status},
                            {"created-at", "2024-05-01T10:00:00Z"},
                            {"updated-at", "2024-05-01T10:04:00Z"}});
  // Unlike the optional relations of stacks and projects, this one is added even when
  // configuration is empty.
  return Relate(std::move(r), "stack-configuration", Ref("stack-configurations", configuration));
}

json::Value DeploymentRunResource(const std::string& id, const std::string& status, const std::string& group) {
  json::Value r = Resource("stack-deployment-runs", id,
                           {{"status", status},
                            {"created-at", "2024-05-01T10:00:00Z"},
                            {"updated-at", "2024-05-01T10:03:00Z"}});
  return Relate(std::move(r), "stack-deployment-group", Ref("stack-deployment-groups", group));
}

json::Value DeploymentStepResource(const std::string& id, const std::string& status, const std::string& operation,
                                   const json::Value::Object& links) {
  json::Value r = Resource("stack-deployment-steps", id,
                           {{"status", status},
                            {"operation-type", operation},
                            {"created-at", "2024-05-01T10:00:00Z"},
                            {"updated-at", "2024-05-01T10:02:30Z"}});
  // The links go on the resource itself, beside "attributes", and the member is missing when there
  // are none.
  if (!links.empty()) r.set("links", json::Value(links));
  return r;
}

json::Value StateVersionResource(const std::string& id, const std::string& downloadURL) {
  return Resource("state-versions", id, {{"hosted-state-download-url", downloadURL}});
}

namespace {

// Takes r by value, so the caller's resource keeps its own status and can be used again for the
// next one.
json::Value withStatus(json::Value r, const std::string& status) {
  // Works on a copy of the attributes, or on a new object when the resource has none, and puts it
  // back whole; the other attributes stay.
  json::Value attrs = r.find("attributes") != nullptr ? *r.find("attributes") : json::Value::MakeObject();
  attrs.set("status", status);
  r.set("attributes", std::move(attrs));
  return r;
}

}  // namespace

// Gives one reply per status: {"pending", "running"} answers two reads. Once Script has used them
// up, the route's normal answer returns, so the last status does not stay as it does with
// AddTestRun.
std::vector<httpserver::Reply> StatusReads(const json::Value& resource, const std::vector<std::string>& statuses) {
  std::vector<httpserver::Reply> out;
  for (const auto& status : statuses) out.push_back(Document(withStatus(resource, status)));
  return out;
}

std::vector<httpserver::Reply> StatusListReads(const std::vector<json::Value>& resources,
                                               const std::vector<std::string>& statuses) {
  std::vector<httpserver::Reply> out;
  for (const auto& status : statuses) {
    std::vector<json::Value> items;
    for (const auto& r : resources) items.push_back(withStatus(r, status));
    // All items go on a single page, and the total is taken from them: three resources give a
    // total of 3, none gives an empty list with 0.
    out.push_back(ListDocument(items, {.current = 1, .pages = 1, .total = int(items.size())}));
  }
  return out;
}

// An item must pass both the name and the project test; a criterion that is empty or absent lets
// everything through. The order of items is kept.
std::vector<json::Value> searched(const url::Values& query, const std::vector<json::Value>& items) {
  std::string name = query.Get("search[name]");
  // "filter[names]" counts only when "search[name]" is empty, and its value is one piece of text:
  // "a,b" is not split at the comma.
  if (name.empty()) name = query.Get("filter[names]");
  name = strings::ToLowerASCII(name);
  const std::string project = query.Get("filter[project][id]");
  std::vector<json::Value> out;
  for (const auto& item : items) {
    // Both sides are in lower case, so "WEB" keeps "web", "Web-App" and "cobweb". An item without
    // a name compares as "" and is dropped.
    if (!name.empty() && strings::ToLowerASCII(stringAt(item, {"attributes", "name"})).find(name) == std::string::npos) continue;
    // The project id must match exactly, letter case included.
    if (!project.empty() && stringAt(item, {"relationships", "project", "data", "id"}) != project) continue;
    out.push_back(item);
  }
  return out;
}

}  // namespace fakezve
