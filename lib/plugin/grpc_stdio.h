// The standard-stream service: what the plugin writes to its replaced
// standard output and standard error goes to the host as StdioData chunks.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/plugin/callstream.h"
#include "lib/plugin/internal/plugin/services.h"
#include "lib/qvlog/logger.h"
#include "platform/timing/timing.h"

namespace plugin {

class grpcStdioServer : public GRPCStdioServer {
 public:
  // Starts the two copy loops over the read ends of the standard-output and
  // standard-error pipes (not owned).
  grpcStdioServer(qvlog::LoggerPtr logger, int stdout_fd, int stderr_fd);
  // Stops the copy loops.
  ~grpcStdioServer() override;

  grpc::ServerWriteReactor<StdioData>* StreamStdio(grpc::CallbackServerContext* ctx,
                                                   const google::protobuf::Empty* req) override;

  // Waits, until deadline on clock at most, for everything written to the
  // pipes so far to have been sent to the host; true when it has. Before
  // the process ends.
  bool Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline);

 private:
  static constexpr int kOut = 0;
  static constexpr int kErr = 1;

  // Reads chunks of at most 1024 bytes from fd and hands each to a
  // StreamStdio call, waiting until one takes it.
  void copyChan(int which, int fd);
  // One StreamStdio call: sends the chunks taken until the call ends.
  grpc::Status serve(CallWriter<StdioData>& stream);

  qvlog::LoggerPtr logger_;
  std::mutex mu_;
  std::condition_variable cv_;
  // The chunk each copy loop offers; the loop waits until it is taken.
  std::optional<std::string> offered_[2];
  // A chunk taken by a call whose send then failed: the next call sends it first.
  std::optional<StdioData> unsent_;
  int next_ = kOut;
  // A copy loop between the pipe's readiness and its chunk being offered.
  bool reading_[2] = {false, false};
  // A call is writing a chunk.
  bool sending_ = false;
  int fds_[2] = {-1, -1};
  bool stop_ = false;
  int wake_ = -1;
  std::thread loops_[2];
};

}  // namespace plugin
