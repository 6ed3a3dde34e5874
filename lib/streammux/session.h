// A session carries many ordered, flow-controlled byte streams over one
// connection. It frames every stream's data, runs a receive loop, a send
// loop and a keep-alive loop, opens and accepts streams, answers pings and
// handles go-away.
//
// Sessions and streams are shared objects: the session's own threads keep it
// alive until it shuts down, so a session must be closed (or its connection
// must end) for its memory to be released.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "lib/streammux/config.h"
#include "lib/streammux/conn.h"
#include "lib/streammux/const.h"
#include "lib/streammux/sync.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace streammux {

class Stream;
struct sessionTestPeer;

class Session : public std::enable_shared_from_this<Session> {
 public:
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // A new outgoing stream, acknowledged or not.
  errors::Result<std::shared_ptr<Stream>> OpenStream();
  // OpenStream as a connection.
  errors::Result<std::shared_ptr<Conn>> Open();
  // The next incoming stream; the session's exit error once it has shut down.
  errors::Result<std::shared_ptr<Stream>> AcceptStream();
  // AcceptStream as a connection.
  errors::Result<std::shared_ptr<Conn>> Accept();
  // AcceptStream that also ends, with the context's error, when ctx ends.
  errors::Result<std::shared_ptr<Stream>> AcceptStreamWithContext(const context::Context& ctx);
  // The round-trip time of one ping.
  errors::Result<Duration> Ping();
  // Tells the peer that no new incoming streams are wanted.
  errors::Error GoAway();
  // Shuts the session down: closes the connection and every stream. It
  // sends nothing and always succeeds; a second call does nothing.
  errors::Error Close();
  bool IsClosed() const;
  // Raised when the session shuts down.
  const Signal& CloseChan() const { return shutdownCh; }
  // The size of the stream table.
  int NumStreams() const;
  std::shared_ptr<const streammux::Addr> Addr() const { return LocalAddr(); }
  std::shared_ptr<const streammux::Addr> LocalAddr() const;
  std::shared_ptr<const streammux::Addr> RemoteAddr() const;

 private:
  friend class Stream;
  friend struct sessionTestPeer;
  friend errors::Result<std::shared_ptr<Session>> newSession(std::shared_ptr<Config>, std::shared_ptr<Conn>, bool);

  // One frame for the send loop.
  struct sendReady {
    header Hdr;
    std::mutex mu;  // guards Body and the outcome
    std::string_view Body;
    std::string own;  // the body's private copy once its sender gave up
    bool wantResult = false;
    std::condition_variable cv;
    bool done = false;
    bool byLoop = false;
    errors::Error Err;
  };
  using sendPtr = std::shared_ptr<sendReady>;

  struct pingWaiter {
    std::mutex mu;
    std::condition_variable cv;
    bool replied = false;
    bool shutdown = false;
  };

  Session(std::shared_ptr<Config> config, std::shared_ptr<Conn> conn, bool client);
  void start();
  // Runs f on a new session thread; Close waits for such threads.
  void spawn(std::function<void()> f);

  // sending
  errors::Error waitForSend(const header& hdr, std::string_view body);
  errors::Error sendNoWait(const header& hdr);
  errors::Error enqueue(const sendPtr& req, Clock::time_point deadline);
  static void report(const sendPtr& req, bool byLoop, errors::Error err);
  void send();
  errors::Error sendLoop();

  // receiving
  void recv();
  errors::Error recvLoop();
  errors::Error handleStreamMessage(const header& hdr);
  errors::Error incomingStream(uint32_t id);
  errors::Error handlePing(const header& hdr);
  errors::Error handleGoAway(const header& hdr);
  void sendGoAwayNoWait(uint32_t reason);

  void keepalive();
  header goAway(uint32_t reason);
  void exitErr(errors::Error err);
  errors::Error exitError() const;
  void setOpenTimeout(const std::shared_ptr<Stream>& stream);

  // used by streams
  void establishStream(uint32_t id);
  void closeStream(uint32_t id);

  std::atomic<uint32_t> remoteGoAway{0};
  std::atomic<uint32_t> localGoAway{0};
  std::atomic<uint32_t> nextStreamID{0};

  std::shared_ptr<Config> config;
  timing::Clock& clock;  // config's
  std::shared_ptr<streammux::Logger> logger;
  std::shared_ptr<Conn> conn;
  bufReader bufRead;

  std::map<uint32_t, std::shared_ptr<pingWaiter>> pings;
  uint32_t pingID = 0;
  std::mutex pingLock;

  std::unordered_map<uint32_t, std::shared_ptr<Stream>> streams;
  std::unordered_set<uint32_t> inflight;
  mutable std::mutex streamLock;

  semaphore synCh;
  chanQueue<std::shared_ptr<Stream>> acceptCh;
  chanQueue<sendPtr> sendCh;
  sendPtr sending;     // the frame the send loop is writing
  sendPtr goAwaySent;  // the receive loop's go away for a protocol error
  std::mutex sendingLock;

  Signal recvDoneCh;
  Signal sendDoneCh;

  bool shutdown = false;
  errors::Error shutdownErr;
  Signal shutdownCh;
  std::mutex shutdownLock;
  mutable std::mutex shutdownErrLock;

  timerQueue timers{clock};

  std::mutex workersLock;
  std::condition_variable workersDone;
  int workers = 0;
};

// The server side of a session over conn (this side opens even stream ids).
// A null configuration means DefaultConfig(); the session keeps the record
// it is given. The session's loops start at once.
errors::Result<std::shared_ptr<Session>> Server(std::shared_ptr<Conn> conn, std::shared_ptr<Config> config = nullptr);
// The client side (odd stream ids), as the host speaks it.
errors::Result<std::shared_ptr<Session>> Client(std::shared_ptr<Conn> conn, std::shared_ptr<Config> config = nullptr);

}  // namespace streammux
