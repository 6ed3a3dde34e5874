// The host side of the plugin protocol, for running the plugin without the
// host tool: start the plugin with the handshake environment, read its
// handshake line, connect over its socket (with mutual TLS when asked),
// serve the broker's side with the engine's three services (the scripted
// fake engine), call Execute, forward the standard-stream service, collect
// the plugin's log lines, and shut the plugin down through its controller.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <grpcpp/grpcpp.h>

#include "lib/plugin/internal/grpcmux/bridge.h"
#include "lib/plugin/internal/plugin/grpc_broker.pb.h"
#include "lib/streammux/session.h"
#include "lib/plugin/internal/plugin/grpc_stdio.pb.h"
#include "platform/errors/errors.h"
#include "plugin/stacksproto1/stacksproto1.pb.h"

namespace fakeengine {
class Engine;
}

namespace zvhost {

// Which certificate the host shows when it connects with mutual TLS.
enum class ClientCert {
  Host,   // the one passed to the plugin in PLUGIN_CLIENT_CERT
  Other,  // a certificate the plugin was never told about
  None,   // no client certificate at all
};

struct Options {
  std::string plugin;  // path of the plugin executable
  bool tls = false;    // automatic mutual TLS
  ClientCert client_cert = ClientCert::Host;
  // Environment of the plugin on top of the host's own (later entries win).
  std::vector<std::pair<std::string, std::string>> env;
  // Called with each line the plugin writes to its standard error (its
  // JSON log lines), from a reader thread.
  std::function<void(const std::string&)> on_log_line;
  // Called with each standard-stream chunk (channel STDOUT or STDERR).
  std::function<void(plugin::StdioData::Channel, const std::string&)> on_stdio;
  std::chrono::milliseconds handshake_timeout{30000};
  // gRPC multiplexing: PLUGIN_MULTIPLEX_GRPC=true, one connection to the
  // plugin run as the client side of a multiplexer session; knocks of the
  // broker are answered and their streams go to the engine.
  bool mux = false;
  // With mux, each knock for id is answered for id + knock_answer_offset.
  uint32_t knock_answer_offset = 0;
};

// The fields of the plugin's handshake line.
struct Handshake {
  std::string line;  // without the line feed
  int core_version = 0;
  int app_version = 0;
  std::string network;
  std::string address;
  std::string protocol;
  std::string cert_base64;
};

// The broker ids of one command call.
struct EngineIds {
  uint32_t dependencies = 0;
  uint32_t packages = 0;
  uint32_t stacks = 0;
};

struct CallResult {
  std::vector<stacksproto1::CommandResponse> responses;
  std::optional<int> exit_code;  // from the last response, when it carries one
  grpc::Status status;
};

// The plugin's certificate from the handshake line's sixth field, as PEM.
errors::Result<std::string> certPEMFromHandshake(const std::string& base64);

// Splits and checks a handshake line.
errors::Result<Handshake> parseHandshake(const std::string& line);

class Host {
 public:
  // Starts the plugin and reads its handshake line. On failure the plugin
  // is stopped (and its exit status, when it ended by itself, is in the error).
  // The system kills the plugin when the thread that called Start ends, or
  // the whole process however it ends: call it from a thread that outlives
  // the Host. The plugin's sockets go into the host's directory unless
  // PLUGIN_UNIX_SOCKET_DIR is set in the environment or in opts.env.
  static errors::Result<std::unique_ptr<Host>> Start(Options opts);
  // Ends the plugin if it still runs (through the controller when
  // connected, then by a kill), and removes the host's directory.
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const Handshake& handshake() const { return handshake_; }
  // The host's channel to the plugin, once connected.
  const std::shared_ptr<grpc::Channel>& channel() const { return channel_; }
  pid_t pid() const { return pid_; }
  // The host's own temporary directory (under TMPDIR, or /tmp).
  const std::string& dir() const { return dir_; }

  // Connects to the plugin's socket, checks its health service, opens the
  // broker's control channel and the standard-stream call.
  errors::Error Connect();
  // The health status of a service name ("SERVING", ...) or the call's error.
  errors::Result<std::string> Health(const std::string& service);

  // Three fresh broker ids for a call.
  EngineIds NextIds();
  // Announces one brokered server on the control channel.
  errors::Error Announce(uint32_t id, const std::string& network, const std::string& address);
  // Announces the fake engine's socket under the three ids of a call.
  errors::Error AnnounceEngine(const EngineIds& ids, const std::string& network = "unix");

  // One command call; on_response sees every response as it arrives.
  CallResult Execute(const std::vector<std::string>& args, const std::multimap<std::string, std::string>& md,
                     const EngineIds& ids,
                     const std::function<void(const stacksproto1::CommandResponse&)>& on_response = nullptr);

  // Cancels every Execute call under way, as a host does when its user
  // gives up on a command.
  void CancelCalls();

  // Waits until the standard-stream call has been quiet for a while (at
  // most max): output that a command wrote to the plugin's streams may
  // still be on its way when the call's exit code arrives.
  void DrainStdio(std::chrono::milliseconds quiet, std::chrono::milliseconds max);
  // Waits until n bytes in all have come through the standard-stream call
  // and been handed to on_stdio (at most timeout); whether they have.
  bool WaitStdioBytes(size_t n, std::chrono::milliseconds timeout);

  // Calls the controller's Shutdown; the answer may never come, so its
  // error is not reported. Then ends the host's own calls.
  void Shutdown();
  // Waits for the plugin to end; its exit status (128+signal when killed),
  // or none when the time ran out.
  std::optional<int> WaitExit(std::chrono::milliseconds timeout);
  // Sends the plugin an interrupt signal.
  void Interrupt();
  // Kills the plugin.
  void Kill();

  // With mux: what the broker side saw, in order: "knock <id>" when a knock
  // arrived, "ack <id>" when its answer went out, "stream <stream id> for
  // <id>" when the plugin opened the stream that followed.
  std::vector<std::string> MuxEvents() const;
  // With mux: closes the one connection to the plugin.
  void CloseConnection();

  // The engine the broker announces; null before Connect.
  fakeengine::Engine* engine() const { return engine_.get(); }

  // The lines the plugin wrote to its standard error so far.
  std::vector<std::string> LogLines() const;
  // Waits until a log line contains every one of the texts.
  bool WaitForLogLine(const std::vector<std::string>& texts, std::chrono::milliseconds timeout) const;

 private:
  Host() = default;
  void readStderr(int fd);
  void addLogLine(std::string line);
  void stopCalls();

  Options opts_;
  std::string tmpDir_;  // TMPDIR, or /tmp
  std::string dir_;     // the host's own temporary directory
  pid_t pid_ = -1;
  std::optional<int> exitStatus_;
  Handshake handshake_;
  std::string hostCertPEM_, hostKeyPEM_;
  std::string pluginCertPEM_;

  std::unique_ptr<fakeengine::Engine> engine_;
  std::shared_ptr<grpc::Channel> channel_;

  std::thread stderrReader_;
  std::thread stdoutDrain_;
  mutable std::mutex logMu_;
  mutable std::condition_variable logCv_;
  std::vector<std::string> logLines_;

  std::mutex brokerMu_;
  std::unique_ptr<grpc::ClientContext> brokerCtx_;
  std::unique_ptr<grpc::ClientReaderWriter<plugin::ConnInfo, plugin::ConnInfo>> broker_;
  std::thread brokerReader_;
  uint32_t nextId_ = 0;

  errors::Error connectMux();
  void answerKnock(uint32_t id);
  void acceptMuxStreams();
  std::shared_ptr<streammux::Session> mux_;
  std::unique_ptr<grpcmux::DialBridge> bridge_;
  grpcmux::DialBridge::Target muxTarget_;
  std::thread muxAcceptor_;
  mutable std::mutex muxMu_;
  std::deque<uint32_t> acked_;  // answered knocks whose stream has not come
  std::vector<std::string> muxEvents_;

  std::mutex callsMu_;
  std::set<grpc::ClientContext*> calls_;  // the Execute calls under way

  std::unique_ptr<grpc::ClientContext> stdioCtx_;
  std::mutex stdioMu_;
  std::chrono::steady_clock::time_point lastChunk_;
  size_t stdioBytes_ = 0;
  std::condition_variable stdioCv_;
  std::thread stdioReader_;
};

}  // namespace zvhost
