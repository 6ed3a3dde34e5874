#include "tests/fakezve/stacks.h"

#include <algorithm>
#include <cctype>

namespace fakezve {

namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

std::string stringAt(const json::Value& v, std::initializer_list<const char*> path) {
  const json::Value* cur = &v;
  for (const char* key : path) {
    if (!cur->is_object()) return "";
    cur = cur->find(key);
    if (cur == nullptr) return "";
  }
  return cur->is_string() ? cur->as_string() : "";
}

json::Value resource(const std::string& type, const std::string& id, json::Value attributes,
                     json::Value relationships = json::Value()) {
  json::Value r = json::Value::MakeObject();
  r.set("type", type);
  r.set("id", id);
  r.set("attributes", std::move(attributes));
  if (relationships.is_object()) r.set("relationships", std::move(relationships));
  return r;
}

}  // namespace

json::Value Relation(const std::string& type, const std::string& id) {
  json::Value data = json::Value::MakeObject();
  data.set("type", type);
  data.set("id", id);
  json::Value rel = json::Value::MakeObject();
  rel.set("data", std::move(data));
  return rel;
}

json::Value StackResource(const StackSpec& s) {
  json::Value attrs = json::Value::MakeObject();
  attrs.set("name", s.name);
  attrs.set("created-at", s.createdAt);
  attrs.set("updated-at", s.createdAt);
  if (s.vcs) {
    json::Value repo = json::Value::MakeObject();
    repo.set("identifier", "acme/" + s.name);
    attrs.set("vcs-repo", std::move(repo));
  }
  json::Value rels = json::Value::MakeObject();
  if (!s.project.empty()) rels.set("project", Relation("projects", s.project));
  if (!s.latestConfiguration.empty()) {
    rels.set("latest-stack-configuration", Relation("stack-configurations", s.latestConfiguration));
  }
  return resource("stacks", s.id, std::move(attrs), std::move(rels));
}

json::Value ProjectResource(const std::string& id, const std::string& name, const std::string& org) {
  json::Value attrs = json::Value::MakeObject();
  attrs.set("name", name);
  json::Value rels = json::Value::MakeObject();
  if (!org.empty()) rels.set("organization", Relation("organizations", org));
  return resource("projects", id, std::move(attrs), std::move(rels));
}

json::Value ConfigurationResource(const std::string& id, const std::string& status, int sequence,
                                  const std::string& stack) {
  json::Value attrs = json::Value::MakeObject();
  attrs.set("status", status);
  attrs.set("sequence-number", sequence);
  attrs.set("created-at", "2024-05-01T10:00:00Z");
  attrs.set("updated-at", "2024-05-01T10:05:00Z");
  attrs.set("speculative", false);
  json::Value rels = json::Value::MakeObject();
  if (!stack.empty()) rels.set("stack", Relation("stacks", stack));
  return resource("stack-configurations", id, std::move(attrs), std::move(rels));
}

json::Value DiagnosticResource(const std::string& id, const std::string& severity,
                               const std::vector<std::string>& nestedSeverities) {
  json::Value attrs = json::Value::MakeObject();
  attrs.set("severity", severity);
  attrs.set("summary", "summary of " + id);
  attrs.set("detail", "");
  json::Value diags = json::Value::MakeArray();
  for (size_t i = 0; i < nestedSeverities.size(); i++) {
    json::Value d = json::Value::MakeObject();
    d.set("severity", nestedSeverities[i]);
    d.set("summary", id + " entry " + std::to_string(i + 1));
    d.set("detail", "");
    d.set("origin", "component");
    diags.push_back(std::move(d));
  }
  attrs.set("diags", std::move(diags));
  return resource("stack-diagnostics", id, std::move(attrs));
}

json::Value StateVersionResource(const std::string& id, const std::string& downloadURL) {
  json::Value attrs = json::Value::MakeObject();
  attrs.set("hosted-state-download-url", downloadURL);
  return resource("state-versions", id, std::move(attrs));
}

std::vector<httpserver::Reply> StatusReads(const json::Value& resource, const std::vector<std::string>& statuses) {
  std::vector<httpserver::Reply> out;
  for (const auto& status : statuses) {
    json::Value r = resource;
    json::Value attrs = r.find("attributes") != nullptr ? *r.find("attributes") : json::Value::MakeObject();
    attrs.set("status", status);
    r.set("attributes", std::move(attrs));
    out.push_back(DocumentWithIncluded(r, {}));
  }
  return out;
}

httpserver::Reply DocumentWithIncluded(const json::Value& data, const std::vector<json::Value>& included) {
  json::Value doc = json::Value::MakeObject();
  doc.set("data", data);
  json::Value inc = json::Value::MakeArray();
  for (const auto& i : included) inc.push_back(i);
  doc.set("included", std::move(inc));
  httpserver::Reply r;
  r.headers = {{"Content-Type", "application/vnd.api+json"}};
  auto body = json::Marshal(doc);
  r.body = body.ok() ? *body : "null";
  return r;
}

std::vector<json::Value> searched(const url::Values& query, const std::vector<json::Value>& items) {
  std::string name = query.Get("search[name]");
  if (name.empty()) name = query.Get("filter[names]");
  name = lower(name);
  const std::string project = query.Get("filter[project][id]");
  std::vector<json::Value> out;
  for (const auto& item : items) {
    if (!name.empty() && lower(stringAt(item, {"attributes", "name"})).find(name) == std::string::npos) continue;
    if (!project.empty() && stringAt(item, {"relationships", "project", "data", "id"}) != project) continue;
    out.push_back(item);
  }
  return out;
}

}  // namespace fakezve
