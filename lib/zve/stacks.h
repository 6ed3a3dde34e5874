// The services of stacks and of the configurations uploaded to them.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "lib/zve/retryhttp/retryhttp.h"
#include "lib/zve/stackrecords.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

class Stacks {
 public:
  virtual ~Stacks() = default;
  virtual errors::Result<StackList> List(const context::Context& ctx, const std::string& organization,
                                         const StackListOptions* options) = 0;
  virtual errors::Result<Stack> Read(const context::Context& ctx, const std::string& stackID) = 0;
  // Failures before sending: "name is required"; "project is required".
  virtual errors::Result<Stack> Create(const context::Context& ctx, const StackCreateOptions& options) = 0;
  virtual errors::Result<Stack> Update(const context::Context& ctx, const std::string& stackID,
                                       const StackUpdateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& stackID) = 0;
  virtual errors::Error ForceDelete(const context::Context& ctx, const std::string& stackID) = 0;
  virtual errors::Result<Stack> FetchLatestFromVcs(const context::Context& ctx, const std::string& stackID) = 0;
};

// The receiving end of a wait for a configuration's status. Dropping it
// ends the waiting task (its waits, its reads and its sends) and joins it.
class WaitForStatusChannel {
 public:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    std::optional<WaitForStatusResult> slot;
    bool closed = false;
    bool taken = false;
    bool dropped = false;
  };

  WaitForStatusChannel(std::shared_ptr<State> state, context::CancelFunc stop, std::thread task)
      : state_(std::move(state)), stop_(std::move(stop)), task_(std::move(task)) {}
  WaitForStatusChannel(WaitForStatusChannel&& o) noexcept
      : state_(std::move(o.state_)), stop_(std::exchange(o.stop_, nullptr)), task_(std::move(o.task_)) {}
  WaitForStatusChannel& operator=(WaitForStatusChannel&&) = delete;
  ~WaitForStatusChannel();

  // The next result; none once the task closed the channel.
  std::optional<WaitForStatusResult> Receive();

 private:
  std::shared_ptr<State> state_;
  context::CancelFunc stop_;
  std::thread task_;
};

class StackConfigurations {
 public:
  virtual ~StackConfigurations() = default;
  virtual errors::Result<StackConfiguration> Read(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Result<StackConfigurationList> List(const context::Context& ctx, const std::string& stackID,
                                                      const StackConfigurationListOptions* options) = 0;
  // The answer's bytes as they are.
  virtual errors::Result<std::string> JSONSchemas(const context::Context& ctx, const std::string& id) = 0;
  virtual errors::Result<StackDiagnosticsList> Diagnostics(const context::Context& ctx, const std::string& id) = 0;
  // Creates a configuration of the stack, waits for its upload URL (polled
  // every 2 s for up to 15 s) and uploads the directory packed; returns the
  // configuration as created. A configuration made before a later failure
  // is left in place.
  virtual errors::Result<StackConfiguration> CreateAndUpload(const context::Context& ctx, const std::string& stackID,
                                                             const std::string& path,
                                                             const CreateStackConfigurationOptions* options) = 0;
  virtual errors::Error UploadTarGzip(const context::Context& ctx, const std::string& uploadURL,
                                      retryhttp::RawBody archive) = 0;
  // Results until "completed" or "failed", a failed read or the end of ctx.
  virtual WaitForStatusChannel AwaitCompleted(const context::Context& ctx, const std::string& id) = 0;
  // Results until status or "failed", a failed read or the end of ctx.
  virtual WaitForStatusChannel AwaitStatus(const context::Context& ctx, const std::string& id,
                                           const std::string& status) = 0;
};

class StackConfigurationSummaries {
 public:
  virtual ~StackConfigurationSummaries() = default;
  // Failure before sending: "invalid stack ID: %s".
  virtual errors::Result<StackConfigurationSummaryList> List(const context::Context& ctx, const std::string& stackID,
                                                             const StackConfigurationSummaryListOptions* options) = 0;
};

std::unique_ptr<zve::Stacks> newStacks(const Client& c);
std::unique_ptr<zve::StackConfigurations> newStackConfigurations(const Client& c);
std::unique_ptr<zve::StackConfigurationSummaries> newStackConfigurationSummaries(const Client& c);

// The wait for a status of awaitPoll: reads with read until one of wanted
// is seen, a read fails or ctx ends; each new status is one result.
using StatusReader = std::function<errors::Result<std::string>(const context::Context& ctx)>;
WaitForStatusChannel awaitPoll(const context::Context& ctx, const Client& c, std::string id, StatusReader read,
                               std::set<std::string> wanted);

}  // namespace zve
