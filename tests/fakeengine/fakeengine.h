// A scripted stand-in for the host's configuration engine, for tests.
//
// The fake serves the engine's Dependencies, Packages and Stacks services
// (every method path, on one gRPC server) in process and, when asked, on
// Unix socket paths. A test scripts which calls it expects, in which order,
// and what each one gets back; afterwards it reads back the calls that
// arrived and checks that the script was met:
//
//   auto fake = fakeengine::Engine::Start().value();     // in process only
//   OpenSourceBundle_Response opened;
//   opened.set_source_bundle_handle(7);
//   fake->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(opened));
//   fake->Expect(fakeengine::kValidateStackConfiguration,
//                fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
//   fake->Expect(fakeengine::kMigrateZorvathState,
//                fakeengine::Reply().Send(event1).Wait(50ms).Send(event2));
//   std::shared_ptr<rpcapi::Client> client = fake->NewClient();
//   ... run the code under test ...
//   EXPECT_EQ(fake->Verify(), "");
//   auto req = fake->Calls()[0].Request<OpenSourceBundle_Request>();
//
// For a real process (the test host), start it on socket paths and hand
// their targets ("unix:<path>") to whoever dials them:
//
//   auto fake = fakeengine::Engine::Start({.unix_sockets = {dir + "/engine.sock"}}).value();
//   announce(fake->Target(0));
//
// The handle ledger: every handle that a successful reply of an open method
// (source bundle, stack configuration, dependency locks, provider cache)
// issued must be closed exactly once; Verify names each other handle
// (closes of handles no open issued are not counted). A test that means a
// close to go missing says so with ExpectUnclosed.
//
// Matching: a call is matched against the head of the script; when the head
// names another method (or the script is used up), a standing handler for
// the call's method (Handle) answers it; otherwise the call is unexpected:
// it fails with FAILED_PRECONDITION and Verify reports it. Handlers suit
// calls made in no fixed order, from several threads at once.
//
// A Reply is played on a thread of its own, so waits never hold up other
// calls. A call whose client cancels (or whose deadline passes) while the
// reply waits ends at once. Destroying the Engine stops the server; calls
// still waiting end as cancelled.
#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/grpcpp.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/errors/errors.h"
#include "zorvath/rpcapi/client.h"

namespace fakeengine {

// Method paths of the engine services.
inline constexpr std::string_view kOpenSourceBundle = "/zorvath1.dependencies.Dependencies/OpenSourceBundle";
inline constexpr std::string_view kCloseSourceBundle = "/zorvath1.dependencies.Dependencies/CloseSourceBundle";
inline constexpr std::string_view kOpenDependencyLockFile =
    "/zorvath1.dependencies.Dependencies/OpenDependencyLockFile";
inline constexpr std::string_view kCloseDependencyLocks = "/zorvath1.dependencies.Dependencies/CloseDependencyLocks";
inline constexpr std::string_view kOpenProviderPluginCache =
    "/zorvath1.dependencies.Dependencies/OpenProviderPluginCache";
inline constexpr std::string_view kCloseProviderPluginCache =
    "/zorvath1.dependencies.Dependencies/CloseProviderPluginCache";
inline constexpr std::string_view kProviderPackageVersions = "/zorvath1.packages.Packages/ProviderPackageVersions";
inline constexpr std::string_view kFetchProviderPackage = "/zorvath1.packages.Packages/FetchProviderPackage";
inline constexpr std::string_view kModulePackageVersions = "/zorvath1.packages.Packages/ModulePackageVersions";
inline constexpr std::string_view kModulePackageSourceAddr = "/zorvath1.packages.Packages/ModulePackageSourceAddr";
inline constexpr std::string_view kFetchModulePackage = "/zorvath1.packages.Packages/FetchModulePackage";
inline constexpr std::string_view kOpenStackConfiguration = "/zorvath1.stacks.Stacks/OpenStackConfiguration";
inline constexpr std::string_view kCloseStackConfiguration = "/zorvath1.stacks.Stacks/CloseStackConfiguration";
inline constexpr std::string_view kValidateStackConfiguration = "/zorvath1.stacks.Stacks/ValidateStackConfiguration";
inline constexpr std::string_view kOpenZorvathState = "/zorvath1.stacks.Stacks/OpenZorvathState";
inline constexpr std::string_view kCloseZorvathState = "/zorvath1.stacks.Stacks/CloseZorvathState";
inline constexpr std::string_view kMigrateZorvathState = "/zorvath1.stacks.Stacks/MigrateZorvathState";

// What the fake does for one call: its steps in order, then the final
// status. For a unary method send exactly one message; for a streaming one,
// one message per event.
class Reply {
 public:
  // Sends one response or event.
  Reply& Send(const google::protobuf::Message& message);
  // Sends these bytes as one response or event, as they are (they need not
  // parse as the method's message).
  Reply& SendBytes(std::string bytes);
  // Pauses before the next step.
  Reply& Wait(std::chrono::milliseconds d);
  // Pauses until the client cancels the call (or its deadline passes, or
  // the engine stops); the call then ends as cancelled.
  Reply& Hang();
  // The status the call ends with once every step is done (default OK).
  Reply& Finish(grpc::Status status);

  struct Pause {
    std::chrono::milliseconds d;
    bool forever = false;
  };
  using Step = std::variant<std::string, Pause>;
  const std::vector<Step>& steps() const { return steps_; }
  const grpc::Status& status() const { return status_; }

 private:
  std::vector<Step> steps_;
  grpc::Status status_;
};

// A reply of one message (a unary response).
Reply Respond(const google::protobuf::Message& message);
// A reply that sends nothing and ends with this status.
Reply Fail(grpc::StatusCode code, std::string message);

// One call the fake received.
struct Call {
  std::string method;                              // method path
  std::string request;                             // the request message's bytes
  std::multimap<std::string, std::string> metadata;  // the client's metadata

  // The request parsed as M; a request that does not parse stops the test
  // program with a message.
  template <class M>
  M Request() const {
    M m;
    if (!m.ParseFromString(request)) {
      std::fprintf(stderr, "fakeengine: request of %s does not parse as %s\n", method.c_str(),
                   m.GetTypeName().c_str());
      std::abort();
    }
    return m;
  }
};

// Answers a call from what it asks; runs on the call's own thread.
using Handler = std::function<Reply(const Call&)>;

// A stand-in download of FetchProviderPackage: makes the request's
// cache_dir (relative to this process's working directory, where the host
// runs) with its parents, writes one file per platform under
// <cache_dir>/<source_addr>/<version>/<platform>/, and answers one
// PlatformResult per platform whose provider carries the two checksums
// ProviderHash("h1", ...) and ProviderHash("zh", ...). A directory or file
// that cannot be made is an error diagnostic of that platform's result.
Reply FetchProviderPackage(const Call& call);
// "<prefix>:" and 16 hexadecimal digits, fixed for the provider address,
// version and platform.
std::string ProviderHash(std::string_view prefix, std::string_view sourceAddr, std::string_view version,
                         std::string_view platform);

// Fixture trees of FetchModulePackage: the request's url ("git::https://...")
// to the directory whose contents are the package.
using PackageTrees = std::map<std::string, std::string>;
// A stand-in download of FetchModulePackage: makes the request's cache_dir,
// which must be absolute (the engine runs in another directory), with its
// parents and copies into it the tree that trees names for the request's
// url. A relative cache_dir, an url without a tree and a failed copy are
// error diagnostics of the answer, as the engine reports a failed download.
Handler FetchModulePackage(PackageTrees trees);

struct Options {
  // Unix socket paths to listen on, besides the in-process channel.
  std::vector<std::string> unix_sockets = {};
  // Credentials of the socket listeners; insecure when empty.
  std::shared_ptr<grpc::ServerCredentials> credentials = nullptr;
};

class Engine {
 public:
  // Starts serving. Fails when a socket cannot be listened on.
  static errors::Result<std::unique_ptr<Engine>> Start(Options options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Appends to the script: the next unmatched call must be to method, and
  // gets reply.
  void Expect(std::string_view method, Reply reply);
  // The same, the reply made by handler from the call when it comes.
  void ExpectCall(std::string_view method, Handler handler);
  // Answers every call to method that the script's head does not match.
  void Handle(std::string_view method, Handler handler);

  // A new connection to the fake inside this process.
  std::shared_ptr<grpc::Channel> InProcessChannel();
  // An engine client whose three services use in-process connections.
  std::shared_ptr<rpcapi::Client> NewClient();
  // "unix:<path>" of the i-th socket of Options.
  std::string Target(size_t i) const;

  // The calls received so far, in order of arrival.
  std::vector<Call> Calls() const;
  // Waits until at least n calls have arrived; false when the time ran out.
  bool WaitForCalls(size_t n, std::chrono::milliseconds timeout) const;
  // The close of the handle that a reply of openMethod issued is expected
  // not to arrive.
  void ExpectUnclosed(std::string_view openMethod, int64_t handle);

  // Every departure from the script, one per line: unexpected calls,
  // expectations never met, and the ledger's handles. Empty when everything
  // went as scripted.
  std::string Verify() const;

  struct State;

 private:
  Engine() = default;
  std::shared_ptr<State> state_;
  std::unique_ptr<grpc::CallbackGenericService> service_;
  std::unique_ptr<grpc::Server> server_;
  std::vector<std::string> targets_;
};

}  // namespace fakeengine
