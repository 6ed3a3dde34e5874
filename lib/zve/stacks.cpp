/*
 * Implements the stack services on top of the client. A simple call is one op chain that names the
 * method and path, adds the ID and options and sends. CreateAndUpload takes longer: it creates a
 * configuration, polls for its upload URL and then uploads a directory. The status waits run a
 * polling thread that hands over one result at a time, through a state guarded by a mutex, to the
 * channel's Receive; destroying the channel stops and joins that thread.
 */
#include "lib/zve/stacks.h"

#include <chrono>

#include "lib/zve/check_errors.h"
#include "lib/zve/internal.h"
#include "lib/zve/logreader.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"
#include "platform/text/format.h"

namespace zve {

namespace {

using namespace std::chrono_literals;

class stacks : public zve::Stacks {
 public:
  explicit stacks(const Client& c) : client(c) {}

  errors::Result<StackList> List(const context::Context& ctx, const std::string& organization,
                                 const StackListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/stacks").segment(organization).options(options).send<StackList>();
  }
  errors::Result<Stack> Read(const context::Context& ctx, const std::string& stackID) override {
    return op(client, ctx, "GET", "stacks/%s").segment(stackID).send<Stack>();
  }
  errors::Result<Stack> Create(const context::Context& ctx, const StackCreateOptions& options) override {
    static const errors::Error nameRequired = errors::New("name is required");
    // The name is checked before the project. The && tests the pointer before its ID, so a null
    // Project and one with an empty ID give the same error.
    return op(client, ctx, "POST", "stacks")
        .required(options.Name, nameRequired)
        .check([&] { return options.Project && !options.Project->ID.empty() ? errors::Error() : kProjectRequired; })
        .options(&options)
        .send<Stack>();
  }
  errors::Result<Stack> Update(const context::Context& ctx, const std::string& stackID,
                               const StackUpdateOptions& options) override {
    return op(client, ctx, "PATCH", "stacks/%s").segment(stackID).options(&options).send<Stack>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& stackID) override {
    return op(client, ctx, "DELETE", "stacks/%s").segment(stackID).send();
  }
  errors::Error ForceDelete(const context::Context& ctx, const std::string& stackID) override {
    // The query force=true is the only difference from the request that Delete sends.
    url::Values force;
    force.Set("force", "true");
    return op(client, ctx, "DELETE", "stacks/%s").segment(stackID).extra(std::move(force)).send();
  }
  errors::Result<Stack> FetchLatestFromVcs(const context::Context& ctx, const std::string& stackID) override {
    return op(client, ctx, "POST", "stacks/%s/fetch-latest-from-vcs").segment(stackID).send<Stack>();
  }

  const Client& client;
};

class stackConfigurations : public zve::StackConfigurations {
 public:
  explicit stackConfigurations(const Client& c) : client(c) {}

  errors::Result<StackConfiguration> Read(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-configurations/%s").segment(id).send<StackConfiguration>();
  }
  errors::Result<StackConfigurationList> List(const context::Context& ctx, const std::string& stackID,
                                              const StackConfigurationListOptions* options) override {
    // Used in place of null options. It is a named local because the chain takes its address,
    // which must stay valid until send has run.
    const StackConfigurationListOptions none;
    return op(client, ctx, "GET", "stacks/%s/stack-configurations")
        .segment(stackID)
        .options(options != nullptr ? options : &none)
        .send<StackConfigurationList>();
  }
  // Asks for plain JSON and returns the body as it came; nothing is decoded into a record.
  errors::Result<std::string> JSONSchemas(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-configurations/%s/json-schemas")
        .segment(id)
        .header("Accept", "application/json")
        .sendBytes();
  }
  errors::Result<StackDiagnosticsList> Diagnostics(const context::Context& ctx, const std::string& id) override {
    return op(client, ctx, "GET", "stack-configurations/%s/stack-diagnostics").segment(id).send<StackDiagnosticsList>();
  }

  // The order is fixed: the create gives the ID, the ID gives the upload URL, and the URL takes
  // the directory at path. A failure in a later step does not undo the create. The record returned
  // is the answer to the create, so its Status predates the upload; AwaitCompleted can follow it
  // from there.
  errors::Result<StackConfiguration> CreateAndUpload(const context::Context& ctx, const std::string& stackID,
                                                     const std::string& path,
                                                     const CreateStackConfigurationOptions* options) override {
    const CreateStackConfigurationOptions none;
    if (options == nullptr) options = &none;
    // The path is formatted by hand here, so PathEscape has to keep a character such as ? inside
    // its segment.
    auto req = client.NewRequest("POST", text::Sprintf("stacks/%s/stack-configurations", PathEscape(stackID)), options);
    if (!req.ok()) return text::Errorf("error creating stack configuration request for stack %q: %w", stackID, req.error());
    StackConfiguration sc;
    if (auto err = req->Do(ctx, &sc); !err.ok()) {
      return text::Errorf("error creating stack configuration for stack %q: %w", stackID, err);
    }
    auto uploadURL = pollForUploadURL(ctx, sc.ID);
    if (!uploadURL.ok()) {
      return text::Errorf("error retrieving upload URL for stack configuration %q: %w", sc.ID, uploadURL.error());
    }
    if (auto err = detail::uploadDirectory(client, ctx, *uploadURL, path); !err.ok()) return err;
    return sc;
  }

  // Sends an archive that the caller has already packed, while CreateAndUpload starts from a
  // directory. The body is moved on into the request.
  errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                              retryhttp::RawBody archive) override {
    return client.doForeignPUTRequest(ctx, uploadURL, std::move(archive));
  }

  WaitForStatusChannel AwaitCompleted(const context::Context& ctx, const std::string& id) override {
    return awaitPoll(ctx, client, id, reader(id), {"completed", "failed"});
  }
  // "failed" joins the wanted set so that the wait also ends when the configuration fails before
  // it reaches status. Quit is true in both cases, so the caller has to look at Status to tell
  // them apart.
  WaitForStatusChannel AwaitStatus(const context::Context& ctx, const std::string& id,
                                   const std::string& status) override {
    return awaitPoll(ctx, client, id, reader(id), {status, "failed"});
  }

 private:
  // The closure copies id but keeps this, and it runs on the polling thread, so the service must
  // outlive the channel that the wait returns. It reads with the ctx it is handed, the one that
  // the channel's stop cancels.
  StatusReader reader(const std::string& id) {
    return [this, id](const context::Context& ctx) -> errors::Result<std::string> {
      auto sc = Read(ctx, id);
      if (!sc.ok()) return sc.error();
      return sc->Status.String();
    };
  }

  // Asks for the upload URL at every tick of 2 s until it is given, the
  // 15 s limit has passed (noticed at the next wait) or ctx ends. Ticks
  // missed during a slow answer are dropped, as a ticker drops them.
  errors::Result<std::string> pollForUploadURL(const context::Context& ctx, const std::string& id) {
    constexpr timing::Duration tick = 2s;
    constexpr timing::Duration limit = 15s;
    timing::Clock& clock = client.clock();
    const auto start = clock.Monotonic();
    for (;;) {
      const auto elapsed = clock.Monotonic() - start;
      if (elapsed >= limit) return text::Errorf("timeout waiting for upload URL for stack configuration %q", id);
      // Ticks are counted from start and not from the last answer. At 4.5 s elapsed, 4.5 / 2
      // truncates to 2, so the next tick is (2 + 1) * 2 = 6 s and the sleep is 1.5 s. At 0 s the
      // next tick is 2 s, so the first request is not immediate.
      const auto nextTick = (elapsed / tick + 1) * tick;
      // The last tick inside the limit is at 14 s. At 14.3 s the next would be 16 s, so the
      // remaining 0.7 s is slept and no further request is made.
      if (nextTick >= limit) {
        if (auto err = clock.Sleep(ctx, limit - elapsed); !err.ok()) return err;
        return text::Errorf("timeout waiting for upload URL for stack configuration %q", id);
      }
      if (auto err = clock.Sleep(ctx, nextTick - elapsed); !err.ok()) return err;
      auto req = client.NewRequest("GET", text::Sprintf("stack-configurations/%s/upload-url", PathEscape(id)));
      if (!req.ok()) return text::Errorf("error creating upload URL request for stack configuration %q: %w", id, req.error());
      UploadURLResponse resp;
      // The answer is plain JSON and not a resource document, hence DoJSON. An error ends the
      // polling at once; only a null URL leads to another round.
      if (auto err = req->DoJSON(ctx, &resp); !err.ok()) {
        return text::Errorf("error getting upload URL for stack configuration %q: %w", id, err);
      }
      if (resp.Data.SourceUploadURL.has_value()) return *resp.Data.SourceUploadURL;
    }
  }

  const Client& client;
};

class stackConfigurationSummaries : public zve::StackConfigurationSummaries {
 public:
  explicit stackConfigurationSummaries(const Client& c) : client(c) {}

  errors::Result<StackConfigurationSummaryList> List(const context::Context& ctx, const std::string& stackID,
                                                     const StackConfigurationSummaryListOptions* options) override {
    const StackConfigurationSummaryListOptions none;
    // The ID is passed with its own message text here, where the other services in this file use
    // segment.
    return op(client, ctx, "GET", "stacks/%s/stack-configuration-summaries")
        .id(stackID, "invalid stack ID: %s")
        .options(options != nullptr ? options : &none)
        .send<StackConfigurationSummaryList>();
  }

  const Client& client;
};

// Hands one result to the receiver: waits until it was taken or the
// receiver was dropped, and, when untilDone, until ctx ends. False when it
// was not taken.
bool sendResult(WaitForStatusChannel::State& st, const context::Context& ctx, WaitForStatusResult r,
                bool untilDone = true) {
  // Registered before the lock is taken, because the callback locks the same mutex, and declared
  // before it, so that the mutex is released first on return. Locking in the callback keeps the
  // wake-up from falling between the wait's test of ctx and its sleep.
  auto wake = ctx.OnCancel([&st] {
    std::lock_guard<std::mutex> lock(st.mu);
    st.cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(st.mu);
  st.slot = std::move(r);
  st.taken = false;
  st.cv.notify_all();
  st.cv.wait(lock, [&] { return st.taken || st.dropped || (untilDone && ctx.Done()); });
  const bool taken = st.taken;
  // If Receive took the result, the slot is already empty. Otherwise this withdraws it, so that a
  // later Receive cannot return it.
  st.slot.reset();
  return taken;
}

}  // namespace

// The order matters. Setting dropped frees a thread waiting in sendResult, even with a final
// result that does not give up when ctx ends; stop_ then cancels the context that the thread
// sleeps and reads with; the join comes last, since it blocks until the thread has left its loop.
WaitForStatusChannel::~WaitForStatusChannel() {
  if (state_) {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->dropped = true;
    state_->cv.notify_all();
  }
  if (stop_) stop_();
  if (task_.joinable()) task_.join();
}

// Blocks until a result is waiting or the polling thread has closed the state. Each result is
// returned once, and nullopt means that no more will come, so a caller can loop until then.
std::optional<WaitForStatusResult> WaitForStatusChannel::Receive() {
  std::unique_lock<std::mutex> lock(state_->mu);
  state_->cv.wait(lock, [&] { return (state_->slot.has_value() && !state_->taken) || state_->closed; });
  if (!state_->slot.has_value() || state_->taken) return std::nullopt;
  WaitForStatusResult r = std::move(*state_->slot);
  state_->slot.reset();
  // This is what sendResult is waiting for: it returns true, and the thread goes on to its next
  // step.
  state_->taken = true;
  state_->cv.notify_all();
  return r;
}

// Starts the polling thread and returns without waiting for a status. The thread and the channel
// share state, and taskCtx derives from ctx, so the wait ends with the caller's context or when
// the channel calls stop. The clock is captured by reference and must outlive the thread.
WaitForStatusChannel awaitPoll(const context::Context& ctx, const Client& c, std::string id, StatusReader read,
                               std::set<std::string> wanted) {
  auto state = std::make_shared<WaitForStatusChannel::State>();
  auto [taskCtx, stop] = context::WithCancel(ctx);
  timing::Clock& clock = c.clock();
  std::thread task([state, ctx = taskCtx, &clock, id = std::move(id), read = std::move(read),
                    wanted = std::move(wanted)] {
    std::string last;
    for (int n = 0;; n++) {
      // The sleep comes before each read, the first included. When it fails because ctx ended, the
      // result is sent with untilDone false; otherwise sendResult would give up at once instead of
      // waiting for the receiver.
      if (auto err = clock.Sleep(ctx, backoff(3000, 5000, n)); !err.ok()) {
        // The receiver still gets why the wait ended.
        sendResult(*state, ctx, {.ID = id, .Error = text::Errorf("context canceled: %w", err), .Quit = false}, false);
        break;
      }
      auto status = read(ctx);
      // A failed read is final: it is reported with Quit true and not retried in this loop.
      if (!status.ok()) {
        sendResult(*state, ctx, {.ID = id, .Error = status.error(), .Quit = true});
        break;
      }
      const bool quit = wanted.count(*status) > 0;
      // Only a changed status is sent. Reading "pending", "pending", "completed" while "completed"
      // is wanted gives two results: ReadAttempts 1 with Quit false, then 3 with Quit true.
      // Polling pauses in sendResult until a result is taken, and one that is not taken ends the
      // loop.
      if (*status != last &&
          !sendResult(*state, ctx, {.ID = id, .Status = *status, .ReadAttempts = n + 1, .Quit = quit})) {
        break;
      }
      if (quit) break;
      last = *status;
    }
    // By now the last result was taken or withdrawn, so closing cannot hide one from Receive.
    std::lock_guard<std::mutex> lock(state->mu);
    state->closed = true;
    state->cv.notify_all();
  });
  return WaitForStatusChannel(std::move(state), std::move(stop), std::move(task));
}

// The factories hand ownership to the caller, but each service keeps only a reference to c, so the
// client must outlive it.
std::unique_ptr<zve::Stacks> newStacks(const Client& c) { return std::make_unique<stacks>(c); }
std::unique_ptr<zve::StackConfigurations> newStackConfigurations(const Client& c) {
  return std::make_unique<stackConfigurations>(c);
}
std::unique_ptr<zve::StackConfigurationSummaries> newStackConfigurationSummaries(const Client& c) {
  return std::make_unique<stackConfigurationSummaries>(c);
}

}  // namespace zve
