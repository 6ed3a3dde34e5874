// The stack parts of the fake service: resource builders for stacks,
// projects, configurations, diagnostics and state versions, and the
// searches and filters its lists answer.
//
// Example:
//   svc->AddResource("organizations/org/projects", fakezve::ProjectResource("prj-1", "web", "org"));
//   svc->AddResource("organizations/org/stacks",
//                    fakezve::StackResource({.id = "st-1", .name = "web", .project = "prj-1"}));
//   svc->SetListShape("organizations/org/stacks", {.pagination = false});
#pragma once

#include <string>
#include <vector>

#include "platform/json/json.h"
#include "platform/url/url.h"
#include "tests/httpserver/httpserver.h"

namespace fakezve {

struct StackSpec {
  std::string id = {};
  std::string name = {};
  std::string project = {};  // empty: no project relation
  bool vcs = false;     // with a "vcs-repo" attribute
  std::string latestConfiguration = {};  // empty: none
  std::string createdAt = "2024-05-01T10:00:00.987+02:00";
};
json::Value StackResource(const StackSpec& s);
// A project of organization org (empty: no organization relation).
json::Value ProjectResource(const std::string& id, const std::string& name, const std::string& org);
json::Value ConfigurationResource(const std::string& id, const std::string& status, int sequence,
                                  const std::string& stack = "");
// A stack diagnostic with nested entries of these severities.
json::Value DiagnosticResource(const std::string& id, const std::string& severity,
                               const std::vector<std::string>& nestedSeverities);
// A deployment group of configuration, and a deployment run of group, with
// fixed times.
json::Value DeploymentGroupResource(const std::string& id, const std::string& name, const std::string& status,
                                    const std::string& configuration);
json::Value DeploymentRunResource(const std::string& id, const std::string& status, const std::string& group);
// A deployment step with its operation type and, when links is not empty,
// the links the service offers its artifacts under ({"plan-description":
// URL, ...}).
json::Value DeploymentStepResource(const std::string& id, const std::string& status, const std::string& operation,
                                   const json::Value::Object& links = {});
json::Value StateVersionResource(const std::string& id, const std::string& downloadURL);

// Answers for Script: one document of resource per read, its "status"
// attribute set to each of statuses in turn.
std::vector<httpserver::Reply> StatusReads(const json::Value& resource, const std::vector<std::string>& statuses);
// The same for a list: one page per read holding every one of resources,
// all with the "status" attribute set to each of statuses in turn.
std::vector<httpserver::Reply> StatusListReads(const std::vector<json::Value>& resources,
                                               const std::vector<std::string>& statuses);

// What a list's paging record says comes next: the pages the service
// counted; a next page after every page, past the items too (empty pages,
// "total-pages" 2147483647); or the page just read named as the next one
// (same "total-pages").
enum class NextPage { counted, endless, same };

// How a list answers: with a paging record or without, with the total page
// count the service counted or 0, and its default page size.
struct ListShape {
  bool pagination = true;
  bool zeroPages = false;
  int pageSize = 20;  // when the request names none
  NextPage next = NextPage::counted;
};

// The items a list request lets through: "search[name]" and "filter[names]"
// keep names that contain the text in any letter case (so near misses come
// back as well), "filter[project][id]" keeps the project relation's id.
std::vector<json::Value> searched(const url::Values& query, const std::vector<json::Value>& items);

}  // namespace fakezve
