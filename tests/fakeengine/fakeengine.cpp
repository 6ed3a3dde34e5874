/*
 * Runs a gRPC server that plays the engine for tests: it accepts a call of any method name and
 * answers it from a script or from registered handlers. Service creates a CallReactor for each
 * call; the reactor reads the request, lets Engine::State choose the answer and plays the reply's
 * steps on a worker thread. The state is shared by the Engine and its reactors, and its mutex
 * guards the script, the record of calls and the ledger of opened and closed handles. A test sets
 * up its expectations first, runs its client and finally asks Verify for what did not match.
 */
#include "tests/fakeengine/fakeengine.h"

#include <grpcpp/generic/async_generic_service.h>
#include <grpcpp/support/byte_buffer.h>

#include <sys/stat.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <list>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/text/format.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/packages/packages.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace fakeengine {

// ---- Reply ----

Reply& Reply::Send(const google::protobuf::Message& message) {
  // The message is serialized right here, so later changes to it do not reach the reply. Steps
  // play in the order they were added: Send(a).Wait(50ms).Send(b) pauses between the two messages.
  steps_.emplace_back(message.SerializeAsString());
  return *this;
}

// Takes the bytes as they are, without a check that they form a message, so a test can also send
// something its client cannot parse.
Reply& Reply::SendBytes(std::string bytes) {
  steps_.emplace_back(std::move(bytes));
  return *this;
}

Reply& Reply::Wait(std::chrono::milliseconds d) {
  steps_.emplace_back(Pause{d, false});
  return *this;
}

// The duration is ignored once the forever flag is set. Play leaves this step only when the call
// is cancelled, so steps added after it are not sent.
Reply& Reply::Hang() {
  steps_.emplace_back(Pause{std::chrono::milliseconds(0), true});
  return *this;
}

// The status is kept apart from the steps, so it goes out last wherever Finish stands in the
// chain; a second Finish replaces the first.
Reply& Reply::Finish(grpc::Status status) {
  status_ = std::move(status);
  return *this;
}

Reply Respond(const google::protobuf::Message& message) { return Reply().Send(message); }

Reply Fail(grpc::StatusCode code, std::string message) {
  return Reply().Finish(grpc::Status(code, std::move(message)));
}

// ---- the stand-in provider download ----

std::string ProviderHash(std::string_view prefix, std::string_view sourceAddr, std::string_view version,
                         std::string_view platform) {
  // FNV-1a: the same digits on every machine and every run.
  uint64_t h = 1469598103934665603ull;
  for (std::string_view part : {prefix, sourceAddr, version, platform}) {
    // Going through unsigned char matters: where char is signed, a byte from 0x80 up would be
    // sign-extended and change the high bits, giving other digits on other platforms.
    for (unsigned char c : part) h = (h ^ c) * 1099511628211ull;
    // Ends each part with a byte that does not occur in UTF-8 text, so that "ab" followed by "c"
    // hashes differently from "a" followed by "bc".
    h = (h ^ 0xff) * 1099511628211ull;
  }
  return text::Sprintf("%s:%016x", prefix, h);
}

namespace {

// Makes dir and its missing parents.
std::string makeDirs(const std::string& dir) {
  // Creates one level at each slash and a last one at the end: /a/b gives /a at i = 2 and /a/b at
  // i = 4. Starting at 1 skips the leading slash, which would otherwise yield an empty name. An
  // empty dir creates nothing and counts as success, which is reported as an empty string.
  for (size_t i = 1; i <= dir.size(); ++i) {
    if (i != dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
      return text::Sprintf("mkdir %s: %s", part, std::strerror(errno));
  }
  return "";
}

void addError(google::protobuf::RepeatedPtrField<zorvath1::Diagnostic>* to, std::string summary, std::string detail) {
  auto* d = to->Add();
  d->set_severity(zorvath1::Diagnostic::ERROR);
  d->set_summary(std::move(summary));
  d->set_detail(std::move(detail));
}

}  // namespace

// Failures travel as diagnostics inside a response whose gRPC status is OK. If the cache directory
// itself cannot be made, the response has no results; a failure for one platform stays in that
// platform's result and the others still go ahead.
Reply FetchProviderPackage(const Call& call) {
  auto req = call.Request<zorvath1::packages::FetchProviderPackage_Request>();
  zorvath1::packages::FetchProviderPackage_Response resp;
  if (std::string why = makeDirs(req.cache_dir()); !why.empty()) {
    addError(resp.mutable_diagnostics(), "Failed to create the provider cache", why);
    return Respond(resp);
  }
  for (const auto& platform : req.platforms()) {
    auto* result = resp.add_results();
    // With source a/b/c, version 1.0.0 and platform linux_amd64 the package lands in
    // a/b/c/1.0.0/linux_amd64 below the cache directory.
    std::string dir = req.cache_dir() + "/" + req.source_addr() + "/" + req.version() + "/" + platform;
    std::string why = makeDirs(dir);
    if (why.empty()) {
      std::ofstream f(dir + "/zorvath-provider", std::ios::binary | std::ios::trunc);
      f << req.source_addr() << " " << req.version() << " " << platform << "\n";
      if (!f) why = "writing " + dir + "/zorvath-provider failed";
    }
    if (!why.empty()) {
      addError(result->mutable_diagnostics(), "Failed to install provider", why);
      // The result stays in the response with its diagnostic and without a provider, so results
      // keep matching the requested platforms by position.
      continue;
    }
    auto* pkg = result->mutable_provider();
    pkg->set_source_addr(req.source_addr());
    pkg->set_version(req.version());
    pkg->add_hashes(ProviderHash("h1", req.source_addr(), req.version(), platform));
    pkg->add_hashes(ProviderHash("zh", req.source_addr(), req.version(), platform));
  }
  return Respond(resp);
}

// The returned handler owns the map from package URL to local directory and just reads it, so
// calls on several worker threads can use it at once.
Handler FetchModulePackage(PackageTrees trees) {
  return [trees = std::move(trees)](const Call& call) {
    auto req = call.Request<zorvath1::packages::FetchModulePackage_Request>();
    zorvath1::packages::FetchModulePackage_Response resp;
    const std::string& dir = req.cache_dir();
    // A relative path would be resolved against the working directory of this process, which need
    // not be the caller's.
    if (dir.empty() || dir[0] != '/') {
      addError(resp.mutable_diagnostics(), "Failed to fetch package", "cache_dir " + dir + " is not absolute");
      return Respond(resp);
    }
    auto tree = trees.find(req.url());
    if (tree == trees.end()) {
      addError(resp.mutable_diagnostics(), "Failed to fetch package", "no package at " + req.url());
      return Respond(resp);
    }
    if (std::string why = makeDirs(dir); !why.empty()) {
      addError(resp.mutable_diagnostics(), "Failed to fetch package", why);
      return Respond(resp);
    }
    std::error_code ec;
    // Copies the contents of the tree into dir, not the tree's own directory. Overwriting lets a
    // second fetch into the same place succeed, and the error_code overload turns a failure into a
    // diagnostic instead of an exception on the worker thread.
    std::filesystem::copy(tree->second, dir,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    if (ec) addError(resp.mutable_diagnostics(), "Failed to fetch package", "copying " + tree->second + ": " + ec.message());
    return Respond(resp);
  };
}

// ---- the handle ledger ----

namespace {

namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

// One kind of engine object: how its open reply names the handle and how
// its close request does.
struct handleKind {
  std::string_view name;
  std::string_view open, close;
  std::function<std::optional<int64_t>(const std::string&)> issued;  // from the open reply's bytes
  std::function<std::optional<int64_t>(const std::string&)> closed;  // from the close request's bytes
};

// Builds a reader for one message type: it parses the bytes as M and applies get to the result.
// Bytes that do not parse give nullopt, which the ledger skips.
template <class M, class F>
std::function<std::optional<int64_t>(const std::string&)> field(F get) {
  return [get](const std::string& bytes) -> std::optional<int64_t> {
    M m;
    if (!m.ParseFromString(bytes)) return std::nullopt;
    return get(m);
  };
}

// Issued, Closed and ExpectUnclosed all walk this table, so a new kind of handle needs just a new
// row. Handles of a kind without a row are not counted.
const std::vector<handleKind>& handleKinds() {
  static const std::vector<handleKind> kinds = {
      {"source bundle", kOpenSourceBundle, kCloseSourceBundle,
       field<deps::OpenSourceBundle_Response>([](const auto& m) { return m.source_bundle_handle(); }),
       field<deps::CloseSourceBundle_Request>([](const auto& m) { return m.source_bundle_handle(); })},
      {"stack configuration", kOpenStackConfiguration, kCloseStackConfiguration,
       field<stacks::OpenStackConfiguration_Response>([](const auto& m) { return m.stack_config_handle(); }),
       field<stacks::CloseStackConfiguration_Request>([](const auto& m) { return m.stack_config_handle(); })},
      {"dependency locks", kOpenDependencyLockFile, kCloseDependencyLocks,
       field<deps::OpenDependencyLockFile_Response>([](const auto& m) { return m.dependency_locks_handle(); }),
       field<deps::CloseDependencyLocks_Request>([](const auto& m) { return m.dependency_locks_handle(); })},
      {"provider cache", kOpenProviderPluginCache, kCloseProviderPluginCache,
       field<deps::OpenProviderPluginCache_Response>([](const auto& m) { return m.provider_cache_handle(); }),
       field<deps::CloseProviderPluginCache_Request>([](const auto& m) { return m.provider_cache_handle(); })},
  };
  return kinds;
}

}  // namespace

// ---- shared state ----

struct Engine::State {
  struct Expectation {
    std::string method;
    std::variant<Reply, Handler> reply;
  };
  struct Worker {
    std::thread thread;
    // Lives on the heap and is shared with the thread, so the Worker can be moved into the list
    // while the thread still holds the flag.
    std::shared_ptr<std::atomic<bool>> done;
  };

  // Guards the members from here down to unclosedExpected. It is not recursive, so code that
  // already holds it must not call Issued, which locks it itself.
  mutable std::mutex mu;
  mutable std::condition_variable calls_cv;
  // The front is the one expectation that the next call can meet; later entries are not searched.
  std::deque<Expectation> script;
  std::map<std::string, Handler, std::less<>> handlers;
  std::vector<Call> calls;
  std::vector<std::string> problems;

  // (kind, handle) -> how often it was issued and closed; and the closes a
  // test expects to be missing.
  struct handleCount {
    int issued = 0;
    int closed = 0;
  };
  // The kind is part of the key because handle numbers may repeat across kinds: source bundle 1
  // and provider cache 1 are two entries.
  std::map<std::pair<std::string, int64_t>, handleCount> ledger;
  std::set<std::pair<std::string, int64_t>> unclosedExpected;

  // A successful reply of an open method issued its handle.
  void Issued(const std::string& method, const Reply& reply) {
    // A failed open hands no handle to its client, so there is nothing to close later.
    if (!reply.status().ok()) return;
    for (const auto& kind : handleKinds()) {
      if (kind.open != method) continue;
      for (const auto& step : reply.steps()) {
        const auto* bytes = std::get_if<std::string>(&step);
        if (bytes == nullptr) continue;
        if (auto h = kind.issued(*bytes)) {
          std::lock_guard lk(mu);
          ++ledger[{std::string(kind.name), *h}].issued;
        }
        // Stops after the first message, since an open call has a single response; pauses before
        // it were skipped above.
        return;
      }
    }
  }

  // Called under mu for every call.
  void Closed(const Call& call) {
    for (const auto& kind : handleKinds()) {
      if (kind.close != call.method) continue;
      // Counts the request itself, whatever answer it gets. A close of an unknown handle creates
      // an entry with issued at 0, which LedgerProblems passes over.
      if (auto h = kind.closed(call.request)) ++ledger[{std::string(kind.name), *h}].closed;
    }
  }

  // Called under mu.
  std::string LedgerProblems() const {
    // A handle issued once and closed once adds nothing; with no close it is reported as never
    // closed, with two as closed 2 times. An excused handle is reported if it was closed after
    // all.
    std::string out;
    for (const auto& [key, n] : ledger) {
      const auto& [kind, handle] = key;
      const bool excused = unclosedExpected.count(key) != 0;
      if (n.issued == 0) continue;  // only what an open issued is accounted for
      if (n.closed == 0 && !excused) {
        out += text::Sprintf("%s handle %d never closed\n", kind, handle);
      } else if (n.closed > 1) {
        out += text::Sprintf("%s handle %d closed %d times\n", kind, handle, n.closed);
      } else if (n.closed == 1 && excused) {
        out += text::Sprintf("%s handle %d closed, though expected to stay open\n", kind, handle);
      }
    }
    return out;
  }

  std::mutex workers_mu;
  std::list<Worker> workers;

  // Records the call and finds what answers it: a reply, or a handler to
  // ask on the call's thread.
  std::variant<Reply, Handler> Dispatch(const Call& call) {
    // Recording the call, matching it and removing the expectation happen under one lock, so two
    // calls arriving together cannot both take the same script entry.
    std::lock_guard lk(mu);
    calls.push_back(call);
    calls_cv.notify_all();
    Closed(call);
    // The script comes before the handlers, but just its front counts. With A and B scripted, an
    // early B goes to its handler if there is one and otherwise fails with "expected A"; in both
    // cases A stays at the front.
    if (!script.empty() && script.front().method == call.method) {
      auto r = std::move(script.front().reply);
      script.pop_front();
      return r;
    }
    // Returns a copy of the handler, so that it runs later without the lock and may take its time
    // or use the Engine.
    if (auto it = handlers.find(call.method); it != handlers.end()) return it->second;
    std::string why = script.empty() ? text::Sprintf("unexpected call %s: the script is used up", call.method)
                                     : text::Sprintf("unexpected call %s: expected %s", call.method,
                                                     script.front().method);
    // Kept for Verify as well as sent to the client, so the mismatch shows up even if the code
    // under test swallows the error.
    problems.push_back(why);
    return Fail(grpc::StatusCode::FAILED_PRECONDITION, "fakeengine: " + why);
  }

  void Spawn(std::function<void()> f) {
    std::lock_guard lk(workers_mu);
    // Collects the threads that have finished, so a long test does not pile them up. The join
    // hardly waits, because setting done is the last thing a thread does.
    for (auto it = workers.begin(); it != workers.end();) {
      if (it->done->load()) {
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers.push_back(Worker{std::thread([f = std::move(f), done] {
                               f();
                               done->store(true);
                             }),
                             done});
  }

  // Takes the list out under the lock and joins without it, so a slow reply does not block
  // workers_mu. It waits for each reply to end, so hanging calls have to be cancelled first.
  void JoinAll() {
    std::list<Worker> all;
    {
      std::lock_guard lk(workers_mu);
      all.swap(workers);
    }
    for (auto& w : all) w.thread.join();
  }
};

namespace {

// A received message may be spread over several slices, which are joined here. If the buffer
// cannot be dumped, the result is empty, just like that of an empty message.
std::string Flatten(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok()) return out;
  for (const auto& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
  return out;
}

// One call: reads the request, then plays its reply on a thread of its own.
class CallReactor : public grpc::ServerGenericBidiReactor {
 public:
  CallReactor(std::shared_ptr<Engine::State> state, grpc::GenericCallbackServerContext* ctx)
      : state_(std::move(state)) {
    call_.method = ctx->method();
    // Copies names and values, because the metadata refers to memory that belongs to the call's
    // context.
    for (const auto& [k, v] : ctx->client_metadata()) {
      call_.metadata.emplace(std::string(k.data(), k.size()), std::string(v.data(), v.size()));
    }
    HandOff();
    // Comes last, since OnReadDone may run on another thread as soon as the read starts and needs
    // call_ filled in.
    StartRead(&request_);
  }

  void OnReadDone(bool ok) override {
    HandOff();
    if (!ok) {
      Finish(grpc::Status(grpc::StatusCode::CANCELLED, "fakeengine: no request received"));
      return;
    }
    call_.request = Flatten(request_);
    auto answer = state_->Dispatch(call_);
    // Replies block while they pause or wait for a write, so they must not run on gRPC's callback
    // threads. From here on call_ is no longer changed, and a handler can read it without a lock.
    state_->Spawn([this, answer = std::move(answer)]() mutable {
      if (auto* h = std::get_if<Handler>(&answer)) {
        Play((*h)(call_));
      } else {
        Play(std::get<Reply>(answer));
      }
    });
  }

  // Passes the outcome of the write to Play, which waits for it on the worker thread.
  void OnWriteDone(bool ok) override {
    std::lock_guard lk(mu_);
    write_done_ = true;
    write_ok_ = ok;
    cv_.notify_all();
  }

  // The flag stays set, so a cancellation that arrives between two steps is still noticed at the
  // next pause.
  void OnCancel() override {
    std::lock_guard lk(mu_);
    cancelled_ = true;
    cv_.notify_all();
  }

  void OnDone() override {
    HandOff();
    // The reactor was made with new in CreateReactor and owns itself; OnDone is gRPC's last
    // callback, so this is the place to free it.
    delete this;
  }

 private:
  // gRPC runs the reactor's callbacks in order, but orders them with locks
  // of its own that race detectors do not see; taking mu_ at each hand-off
  // (construction, the request, the end) states that order in our code.
  void HandOff() { std::lock_guard lk(mu_); }
  void End(const grpc::Status& status) {
    HandOff();
    Finish(status);
  }

  // Runs on the call's thread. Nothing touches the reactor after Finish.
  void Play(const Reply& reply) {
    static const grpc::Status cancelled(grpc::StatusCode::CANCELLED, "fakeengine: call cancelled");
    for (const auto& step : reply.steps()) {
      if (const auto* pause = std::get_if<Reply::Pause>(&step)) {
        std::unique_lock lk(mu_);
        if (pause->forever) {
          // The predicate covers both spurious wakeups and a cancellation that came before the
          // wait began. The timed wait below also ends early on a cancellation.
          cv_.wait(lk, [&] { return cancelled_; });
        } else {
          cv_.wait_for(lk, pause->d, [&] { return cancelled_; });
        }
        if (cancelled_) {
          // The lock must be released before End, which takes mu_ again. It also must not outlive
          // Finish, after which the reactor and its mutex may be gone.
          lk.unlock();
          End(cancelled);
          return;
        }
        continue;
      }
      const std::string& bytes = std::get<std::string>(step);
      grpc::Slice slice(bytes.data(), bytes.size());
      // A member and not a local, because gRPC needs the buffer until OnWriteDone reports the
      // write finished.
      response_ = grpc::ByteBuffer(&slice, 1);
      {
        std::lock_guard lk(mu_);
        // Reset before the write starts. Done afterwards, it could erase the signal of a write
        // that finished quickly, and the wait below would not end.
        write_done_ = false;
      }
      StartWrite(&response_);
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return write_done_; });
      if (!write_ok_) {
        lk.unlock();
        End(cancelled);
        return;
      }
    }
    // Must come before End, as the reactor may be deleted once the call is finished. It also puts
    // the handle in the ledger before the client can see the open succeed. A cancelled reply
    // returns earlier and issues nothing.
    state_->Issued(call_.method, reply);
    End(reply.status());
  }

  std::shared_ptr<Engine::State> state_;
  Call call_;
  grpc::ByteBuffer request_;
  grpc::ByteBuffer response_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool write_done_ = false;
  bool write_ok_ = false;
  bool cancelled_ = false;
};

class Service : public grpc::CallbackGenericService {
 public:
  explicit Service(std::shared_ptr<Engine::State> state) : state_(std::move(state)) {}
  grpc::ServerGenericBidiReactor* CreateReactor(grpc::GenericCallbackServerContext* ctx) override {
    return new CallReactor(state_, ctx);
  }

 private:
  std::shared_ptr<Engine::State> state_;
};

}  // namespace

// ---- Engine ----

errors::Result<std::unique_ptr<Engine>> Engine::Start(Options options) {
  std::unique_ptr<Engine> e(new Engine());
  e->state_ = std::make_shared<State>();
  e->service_ = std::make_unique<Service>(e->state_);
  grpc::ServerBuilder builder;
  builder.SetMaxReceiveMessageSize(rpcapi::kMaxMessageSize);
  builder.SetMaxSendMessageSize(rpcapi::kMaxMessageSize);
  auto creds = options.credentials ? options.credentials : grpc::InsecureServerCredentials();
  // Has its full size from the start because the builder keeps pointers to the elements and fills
  // them in BuildAndStart; growing the vector in between would leave those pointers dangling.
  std::vector<int> ports(options.unix_sockets.size(), 0);
  for (size_t i = 0; i < options.unix_sockets.size(); i++) {
    std::string target = "unix:" + options.unix_sockets[i];
    builder.AddListeningPort(target, creds, &ports[i]);
    e->targets_.push_back(target);
  }
  builder.RegisterCallbackGenericService(e->service_.get());
  e->server_ = builder.BuildAndStart();
  if (!e->server_) return errors::New("fakeengine: cannot start the server");
  for (size_t i = 0; i < ports.size(); i++) {
    // A port still at 0 means that its address could not be bound, even though the server as a
    // whole has started. Returning here destroys the engine, which shuts the server down again.
    if (ports[i] == 0) {
      return text::Errorf("fakeengine: cannot listen on %s", e->targets_[i]);
    }
  }
  return e;
}

Engine::~Engine() {
  // A deadline of now cancels the calls still running, which wakes replies stuck in Hang. Joining
  // the workers first would wait for those forever.
  if (server_) server_->Shutdown(std::chrono::system_clock::now());
  if (state_) state_->JoinAll();
  server_.reset();
}

// Adds to the end of the script; each entry answers one call and is then gone.
void Engine::Expect(std::string_view method, Reply reply) {
  std::lock_guard lk(state_->mu);
  state_->script.push_back(State::Expectation{std::string(method), std::move(reply)});
}

void Engine::ExpectCall(std::string_view method, Handler handler) {
  std::lock_guard lk(state_->mu);
  state_->script.push_back(State::Expectation{std::string(method), std::move(handler)});
}

// Answers any number of calls that the front of the script does not claim. A second handler for
// the same method replaces the first.
void Engine::Handle(std::string_view method, Handler handler) {
  std::lock_guard lk(state_->mu);
  state_->handlers[std::string(method)] = std::move(handler);
}

std::shared_ptr<grpc::Channel> Engine::InProcessChannel() {
  return server_->InProcessChannel(rpcapi::ChannelArgs());
}

std::shared_ptr<rpcapi::Client> Engine::NewClient() {
  return rpcapi::NewGRPCClient(InProcessChannel(), InProcessChannel(), InProcessChannel());
}

// The index follows the order of unix_sockets in the options; one past the end gives an empty
// string.
std::string Engine::Target(size_t i) const { return i < targets_.size() ? targets_[i] : std::string(); }

// Excuses one handle from the check for missing closes, named by the method that opened it. A
// method that opens no tracked kind matches no row and changes nothing.
void Engine::ExpectUnclosed(std::string_view openMethod, int64_t handle) {
  std::lock_guard lk(state_->mu);
  for (const auto& kind : handleKinds())
    if (kind.open == openMethod) state_->unclosedExpected.insert({std::string(kind.name), handle});
}

std::vector<Call> Engine::Calls() const {
  std::lock_guard lk(state_->mu);
  return state_->calls;
}

// Counts all calls since the engine started, not just those after this one, so n is a running
// total. Returns false if the total is not reached in time.
bool Engine::WaitForCalls(size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock lk(state_->mu);
  return state_->calls_cv.wait_for(lk, timeout, [&] { return state_->calls.size() >= n; });
}

// An empty result means that the script was used up, no call was unexpected and the handles
// balance. Ask after the client has closed its handles, since one still open is reported as never
// closed.
std::string Engine::Verify() const {
  std::lock_guard lk(state_->mu);
  std::string out;
  for (const auto& p : state_->problems) out += p + "\n";
  for (const auto& e : state_->script) out += "expected call " + e.method + " never came\n";
  out += state_->LedgerProblems();
  return out;
}

}  // namespace fakeengine
