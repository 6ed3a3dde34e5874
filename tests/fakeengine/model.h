// A working model of the engine objects that state translation uses, served
// through standing handlers of a fake Engine: source bundles, stack
// configurations, dependency locks, provider caches and states, each opened
// under a fresh handle and closed once.
//
//   auto fake = fakeengine::Engine::Start().value();
//   auto model = fakeengine::Model::Install(*fake);
//   model->AddDiagnostic(fakeengine::kMigrateZorvathState, zorvath1::Diagnostic::WARNING, "Careful");
//   model->Fail(fakeengine::kOpenProviderPluginCache, grpc::Status(grpc::StatusCode::UNAVAILABLE, "gone"));
//   ... run the code under test against fake->NewClient() ...
//   EXPECT_EQ(model->Verify(), "");
//
// What the model answers:
// - OpenSourceBundle reads "zorvath-sources.json" in local_path (resolved
//   from this process's working directory, where the host runs) and keeps
//   it under the new handle; a directory without a readable manifest fails
//   the call with NOT_FOUND.
// - OpenStackConfiguration needs an open bundle whose manifest lists the
//   source address as a package; OpenDependencyLockFile needs an open
//   bundle; ValidateStackConfiguration and MigrateZorvathState need open
//   handles of the right kinds. A handle that is not open fails the call
//   with FAILED_PRECONDITION.
// - MigrateZorvathState echoes the mapping: per resource_address_map entry
//   (in key order) one applied change with a raw entry and a resource
//   instance description under the key "RSRC" + the stack address, then one
//   applied change with a component instance description ("CMPT" + the
//   component address) per component the stack addresses name.
// A scripted Expect on the same engine still comes first; the model then
// knows nothing of the handles the script issued.
#pragma once

#include <grpcpp/grpcpp.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakeengine/fakeengine.h"
#include "zorvath/rpcapi/zorvath1/zorvath1.pb.h"

namespace fakeengine {

// The type URL of the raw values the model's migration sends; their bytes
// are the workspace address the entry came from.
inline constexpr std::string_view kModelRawTypeURL = "type.zvstacks.invalid/fakeengine.MigratedResource";

class Model : public std::enable_shared_from_this<Model> {
 public:
  // Answers every call of state translation on engine; the model lives as
  // long as the engine's handlers hold it.
  static std::shared_ptr<Model> Install(Engine& engine);

  // Every later call of method fails with status (after its events, for
  // the streaming MigrateZorvathState when afterEvents is set).
  void Fail(std::string_view method, grpc::Status status, bool afterEvents = false);
  // Every later call of method waits until its caller cancels.
  void Hang(std::string_view method);
  // Every later answer of method carries one more diagnostic (for the
  // migration: one diagnostic event before the changes).
  void AddDiagnostic(std::string_view method, zorvath1::Diagnostic::Severity severity, std::string summary,
                     std::string detail = "");

  // The manifest text each OpenSourceBundle read, in order.
  std::vector<std::string> OpenedManifests() const;
  // Handles never closed, closed more than once, and closes of handles the
  // model never issued (or of another kind), one per line; empty when every
  // handle was closed exactly once.
  std::string Verify() const;
  // Waits until every handle issued so far was closed at least once, or
  // bound has passed (a bound only, so a broken build cannot hang); whether
  // they were.
  bool WaitUntilClosed(std::chrono::milliseconds bound) const;

  Reply Answer(const Call& call);  // the handlers' common entry

 private:
  struct fault {
    std::optional<grpc::Status> status;
    bool afterEvents = false;
    bool hang = false;
    std::vector<zorvath1::Diagnostic> diagnostics;
  };
  struct handle {
    std::string kind;
    int closes = 0;
    std::string manifest;  // of a source bundle
  };

  Model() = default;
  // Under mu_: the handle when open and of this kind.
  const handle* openHandle(int64_t id, std::string_view kind) const;
  int64_t issue(std::string kind, std::string manifest = "");
  Reply close(int64_t id, std::string_view kind);
  Reply migrate(const Call& call, const fault& f);

  mutable std::mutex mu_;
  mutable std::condition_variable closed_;  // notified under mu_ at every close
  std::map<std::string, fault, std::less<>> faults_;
  std::map<int64_t, handle> handles_;
  std::vector<std::string> strayCloses_;
  std::vector<std::string> manifests_;
  int64_t next_ = 100;
};

}  // namespace fakeengine
