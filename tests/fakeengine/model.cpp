/*
 * Keeps one table of handles for the objects a client opens and answers calls from it. Install
 * routes the listed engine methods to Answer, which looks up the method's fault, counts a close if
 * the call is one, and then lets the fault decide or goes on to the method's own answer. Opens add
 * handles through issue, later calls check them with openHandle, and closes only raise a counter,
 * so Verify can still report on handles long closed. One mutex guards handles, faults, stray
 * closes and manifests; openHandle, issue, close and migrate rely on their caller holding it.
 */
#include "tests/fakeengine/model.h"

#include <set>

#include "platform/io/io.h"
#include "platform/json/json.h"
#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace fakeengine {

namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

namespace {

// These kinds are stored with each handle and compared on lookup, and they also appear word for
// word in error messages and in the lines of Verify, so a changed word changes what tests compare
// against.
constexpr std::string_view kBundle = "source bundle", kConfig = "stack configuration", kLocks = "dependency locks",
                           kCache = "provider cache", kState = "state";

// The prefix tells a failure the model decided on from a status that a test set with Model::Fail,
// which is passed on unchanged.
Reply failed(grpc::StatusCode code, std::string message) { return Fail(code, "fakeengine model: " + message); }

// Whether the bundle manifest lists address as a package.
bool listsPackage(const std::string& manifest, const std::string& address) {
  auto doc = json::Parse(manifest);
  if (!doc.ok() || !doc->is_object()) return false;
  const json::Value* packages = doc->find("packages");
  if (packages == nullptr || !packages->is_array()) return false;
  for (const auto& p : packages->array()) {
    const json::Value* source = p.is_object() ? p.find("source") : nullptr;
    if (source != nullptr && source->is_string() && source->as_string() == address) return true;
  }
  return false;
}

// "component.<name>" of a stack address, and what follows it.
std::pair<std::string, std::string> splitComponent(const std::string& address) {
  const std::string prefix = "component.";
  if (!address.starts_with(prefix)) return {"", address};
  size_t dot = address.find('.', prefix.size());
  if (dot == std::string::npos) return {address, ""};
  return {address.substr(0, dot), address.substr(dot + 1)};
}

// The resource type of a resource address below a component:
// module.a["k"].aws_vpc.main[0] gives aws_vpc, data.x_y.z gives x_y.
std::string resourceType(const std::string& rest) {
  std::vector<std::string> parts;
  std::string cur;
  // Dots inside an index key belong to the key, so the address is split only at bracket depth
  // zero.
  int depth = 0;
  for (char c : rest) {
    if (c == '[') ++depth;
    if (c == ']') --depth;
    if (c == '.' && depth == 0) {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  // Module steps come in pairs, the word and the module's name, so each is skipped by two. For
  // module.a["k"].aws_vpc.main[0] the index goes from 0 to 2 and stops at aws_vpc. An address that
  // ends too early gives an empty type.
  size_t i = 0;
  while (i + 1 < parts.size() && parts[i] == "module") i += 2;
  if (i < parts.size() && parts[i] == "data") ++i;
  return i < parts.size() ? parts[i] : "";
}

}  // namespace

std::shared_ptr<Model> Model::Install(Engine& engine) {
  std::shared_ptr<Model> m(new Model());
  for (std::string_view method :
       {kOpenSourceBundle, kCloseSourceBundle, kOpenStackConfiguration, kCloseStackConfiguration,
        kOpenDependencyLockFile, kCloseDependencyLocks, kOpenProviderPluginCache, kCloseProviderPluginCache,
        kValidateStackConfiguration, kOpenZorvathState, kCloseZorvathState, kMigrateZorvathState}) {
    // Each handler holds its own shared pointer, so the model outlives a test that drops the
    // returned one. The constructor is private, which is why Install uses new and not make_shared.
    engine.Handle(method, [m](const Call& call) { return m->Answer(call); });
  }
  return m;
}

void Model::Fail(std::string_view method, grpc::Status status, bool afterEvents) {
  std::lock_guard lk(mu_);
  // The entry is created on first use and shared with Hang and AddDiagnostic, so a hang or
  // diagnostics set earlier stay in force. A second Fail replaces the status of the first. Nothing
  // removes a fault again.
  auto& f = faults_[std::string(method)];
  f.status = std::move(status);
  f.afterEvents = afterEvents;
}

void Model::Hang(std::string_view method) {
  std::lock_guard lk(mu_);
  // A hang wins over a status for the same method, because Answer tests it first.
  faults_[std::string(method)].hang = true;
}

void Model::AddDiagnostic(std::string_view method, zorvath1::Diagnostic::Severity severity, std::string summary,
                          std::string detail) {
  zorvath1::Diagnostic d;
  d.set_severity(severity);
  d.set_summary(std::move(summary));
  d.set_detail(std::move(detail));
  std::lock_guard lk(mu_);
  faults_[std::string(method)].diagnostics.push_back(std::move(d));
}

std::vector<std::string> Model::OpenedManifests() const {
  std::lock_guard lk(mu_);
  return manifests_;
}

std::string Model::Verify() const {
  std::lock_guard lk(mu_);
  std::string out;
  // The map is ordered by id and ids only grow, so lines come in the order the handles were
  // issued, with the stray closes after them in order of arrival.
  for (const auto& [id, h] : handles_) {
    if (h.closes == 0) out += text::Sprintf("%s handle %d never closed\n", h.kind, id);
    if (h.closes > 1) out += text::Sprintf("%s handle %d closed %d times\n", h.kind, id, h.closes);
  }
  for (const auto& s : strayCloses_) out += s + "\n";
  return out;
}

bool Model::WaitUntilClosed(std::chrono::milliseconds bound) const {
  std::unique_lock lk(mu_);
  // The condition is tested before the first wait, so with no handles issued, or all closed
  // already, this returns true at once. When the time runs out the result is the condition's last
  // value.
  return closed_.wait_for(lk, bound, [this] {
    for (const auto& [id, h] : handles_) {
      if (h.closes == 0) return false;
    }
    return true;
  });
}

// The pointer leads into handles_ and is good only while mu_ is held. An unknown id, another kind
// and a closed handle all give null, so callers can't tell these cases apart.
const Model::handle* Model::openHandle(int64_t id, std::string_view kind) const {
  auto it = handles_.find(id);
  if (it == handles_.end() || it->second.kind != kind || it->second.closes > 0) return nullptr;
  return &it->second;
}

int64_t Model::issue(std::string kind, std::string manifest) {
  // The counter starts at 100 and is raised before use, so the first handle is 101. Ids are shared
  // by all kinds and never reused, and 0, the value of an unset protobuf field, is never a valid
  // handle.
  int64_t id = ++next_;
  handles_[id] = handle{std::move(kind), 0, std::move(manifest)};
  return id;
}

Reply Model::close(int64_t id, std::string_view kind) {
  auto it = handles_.find(id);
  // A close naming the wrong kind is booked as stray and leaves the real handle's count alone, so
  // that handle still shows up as never closed.
  if (it == handles_.end() || it->second.kind != kind) {
    strayCloses_.push_back(text::Sprintf("close of %s handle %d, which was never issued", kind, id));
    return failed(grpc::StatusCode::FAILED_PRECONDITION, text::Sprintf("no %s handle %d", kind, id));
  }
  // A repeated close also succeeds here; the count above one is what Verify reports.
  ++it->second.closes;
  closed_.notify_all();
  return Reply().SendBytes("");  // every close answers an empty message
}

Reply Model::Answer(const Call& call) {
  std::unique_lock lk(mu_);
  // The fault is copied, and a method without one gets the defaults: no status, no hang, no
  // diagnostics.
  fault f;
  if (auto it = faults_.find(call.method); it != faults_.end()) f = it->second;
  const std::string& m = call.method;
  auto addTo = [&](auto* list) {
    for (const auto& d : f.diagnostics) *list->Add() = d;
  };

  // Closes are counted even when they are made to fail: the close arrived.
  std::optional<Reply> closed;
  if (m == kCloseSourceBundle) {
    closed = close(call.Request<deps::CloseSourceBundle_Request>().source_bundle_handle(), kBundle);
  } else if (m == kCloseStackConfiguration) {
    closed = close(call.Request<stacks::CloseStackConfiguration_Request>().stack_config_handle(), kConfig);
  } else if (m == kCloseDependencyLocks) {
    closed = close(call.Request<deps::CloseDependencyLocks_Request>().dependency_locks_handle(), kLocks);
  } else if (m == kCloseProviderPluginCache) {
    closed = close(call.Request<deps::CloseProviderPluginCache_Request>().provider_cache_handle(), kCache);
  } else if (m == kCloseZorvathState) {
    closed = close(call.Request<stacks::CloseZorvathState_Request>().state_handle(), kState);
  }
  if (f.hang) return Reply().Hang();
  // Only the migration sends events, so afterEvents puts off the status for that method alone; for
  // others the flag has no effect. The put-off status is sent at the end of migrate.
  if (f.status.has_value() && !(f.afterEvents && m == kMigrateZorvathState)) return Reply().Finish(*f.status);
  if (closed.has_value()) return *closed;

  if (m == kOpenSourceBundle) {
    auto req = call.Request<deps::OpenSourceBundle_Request>();
    auto manifest = io::ReadFile(req.local_path() + "/zorvath-sources.json");
    if (!manifest.ok()) {
      return failed(grpc::StatusCode::NOT_FOUND,
                    text::Sprintf("no source bundle at %s: %s", req.local_path(), manifest.error().Text()));
    }
    // Recorded only after a successful read, so OpenedManifests has no entry for failed opens.
    manifests_.push_back(*manifest);
    deps::OpenSourceBundle_Response resp;
    resp.set_source_bundle_handle(issue(std::string(kBundle), *manifest));
    return Respond(resp);
  }
  if (m == kOpenStackConfiguration) {
    auto req = call.Request<stacks::OpenStackConfiguration_Request>();
    // The bundle's stored manifest is used here, not the directory, which may be gone by now.
    const handle* bundle = openHandle(req.source_bundle_handle(), kBundle);
    if (bundle == nullptr) {
      return failed(grpc::StatusCode::FAILED_PRECONDITION,
                    text::Sprintf("no source bundle handle %d", req.source_bundle_handle()));
    }
    if (!listsPackage(bundle->manifest, req.source_address().source())) {
      return failed(grpc::StatusCode::NOT_FOUND,
                    text::Sprintf("the source bundle has no package %s", req.source_address().source()));
    }
    stacks::OpenStackConfiguration_Response resp;
    resp.set_stack_config_handle(issue(std::string(kConfig)));
    addTo(resp.mutable_diagnostics());
    return Respond(resp);
  }
  if (m == kOpenDependencyLockFile) {
    auto req = call.Request<deps::OpenDependencyLockFile_Request>();
    if (openHandle(req.source_bundle_handle(), kBundle) == nullptr) {
      return failed(grpc::StatusCode::FAILED_PRECONDITION,
                    text::Sprintf("no source bundle handle %d", req.source_bundle_handle()));
    }
    deps::OpenDependencyLockFile_Response resp;
    resp.set_dependency_locks_handle(issue(std::string(kLocks)));
    addTo(resp.mutable_diagnostics());
    return Respond(resp);
  }
  if (m == kOpenProviderPluginCache) {
    deps::OpenProviderPluginCache_Response resp;
    resp.set_provider_cache_handle(issue(std::string(kCache)));
    return Respond(resp);
  }
  if (m == kValidateStackConfiguration) {
    auto req = call.Request<stacks::ValidateStackConfiguration_Request>();
    if (openHandle(req.stack_config_handle(), kConfig) == nullptr ||
        openHandle(req.dependency_locks_handle(), kLocks) == nullptr ||
        openHandle(req.provider_cache_handle(), kCache) == nullptr) {
      return failed(grpc::StatusCode::FAILED_PRECONDITION, "validation needs open handles");
    }
    stacks::ValidateStackConfiguration_Response resp;
    addTo(resp.mutable_diagnostics());
    return Respond(resp);
  }
  if (m == kOpenZorvathState) {
    stacks::OpenZorvathState_Response resp;
    resp.set_state_handle(issue(std::string(kState)));
    addTo(resp.mutable_diagnostics());
    return Respond(resp);
  }
  if (m == kMigrateZorvathState) return migrate(call, f);
  return failed(grpc::StatusCode::UNIMPLEMENTED, "no model of " + m);
}

Reply Model::migrate(const Call& call, const fault& f) {
  auto req = call.Request<stacks::MigrateZorvathState_Request>();
  // All four handles are checked before any event is queued, so a bad handle gives a bare failure,
  // even when diagnostics or a later status are set.
  if (openHandle(req.state_handle(), kState) == nullptr || openHandle(req.config_handle(), kConfig) == nullptr ||
      openHandle(req.dependency_locks_handle(), kLocks) == nullptr ||
      openHandle(req.provider_cache_handle(), kCache) == nullptr) {
    return failed(grpc::StatusCode::FAILED_PRECONDITION, "migration needs open handles");
  }
  Reply reply;
  for (const auto& d : f.diagnostics) {
    stacks::MigrateZorvathState_Event event;
    *event.mutable_diagnostic() = d;
    reply.Send(event);
  }
  // protobuf maps have no order of their own: the entries by key.
  const auto& map = req.simple().resource_address_map();
  std::map<std::string, std::string> entries(map.begin(), map.end());
  // Collects each component once, however many resources it holds, for the closing event.
  std::set<std::string> components;
  for (const auto& [from, to] : entries) {
    auto [component, rest] = splitComponent(to);
    if (!component.empty()) components.insert(component);
    stacks::MigrateZorvathState_Event event;
    auto* change = event.mutable_applied_change();
    auto* raw = change->add_raw();
    raw->set_key("RSRC" + to);
    raw->mutable_value()->set_type_url(std::string(kModelRawTypeURL));
    raw->mutable_value()->set_value(from);
    auto* desc = change->add_descriptions();
    desc->set_key("RSRC" + to);
    auto* ri = desc->mutable_resource_instance();
    // For component.b.aws_vpc.v[0] the component instance is component.b and the resource instance
    // aws_vpc.v[0].
    ri->mutable_addr()->set_component_instance_addr(component);
    ri->mutable_addr()->set_resource_instance_addr(rest);
    // A data resource is recognised at the start of the address or below a module:
    // module.a.data.x_y.z matches on the inner .data. and aws_vpc.v[0] matches neither test.
    ri->set_resource_mode(rest.find("data.") == 0 || rest.find(".data.") != std::string::npos
                              ? stacks::DATA
                              : stacks::MANAGED);
    std::string type = resourceType(rest);
    ri->set_resource_type(type);
    // The provider is the type up to its first underscore, so aws_vpc gives aws; a type without
    // one is used whole, because substr takes npos as the rest of the string.
    ri->set_provider_addr("zorvath.invalid/fake/" + type.substr(0, type.find('_')));
    reply.Send(event);
  }
  // All components share a single event, sent after the resources, and no event is sent when no
  // address names a component.
  if (!components.empty()) {
    stacks::MigrateZorvathState_Event event;
    for (const auto& c : components) {
      auto* desc = event.mutable_applied_change()->add_descriptions();
      desc->set_key("CMPT" + c);
      desc->mutable_component_instance()->set_component_instance_addr(c);
      desc->mutable_component_instance()->set_component_addr(c);
    }
    reply.Send(event);
  }
  // A status gets this far only with afterEvents set, as Answer has already returned for the
  // others.
  if (f.status.has_value()) reply.Finish(*f.status);
  return reply;
}

}  // namespace fakeengine
