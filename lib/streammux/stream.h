// One ordered, full-duplex, flow-controlled byte stream of a session.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "lib/streammux/conn.h"
#include "lib/streammux/const.h"
#include "lib/streammux/sync.h"
#include "platform/errors/errors.h"

namespace streammux {

class Session;

enum streamState : int {
  streamInit = 0,
  streamSYNSent = 1,
  streamSYNReceived = 2,
  streamEstablished = 3,
  streamLocalClose = 4,
  streamRemoteClose = 5,
  streamClosed = 6,
  streamReset = 7,
};

class Stream : public Conn, public std::enable_shared_from_this<Stream> {
 public:
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Buffered bytes, or waits for them. 0 and errors::ErrEOF once the peer
  // half-closed (or the stream was closed by force) and the buffer is empty.
  io::ReadResult Read(char* buf, size_t len) override;
  // Sends all of b unless an error stops it.
  io::WriteResult Write(std::string_view b) override;
  // Half-closes this side; always succeeds.
  errors::Error Close() override;

  // Deadlines for waiting reads and writes, on the Monotonic time of the
  // session's clock; the zero time_point clears one.
  void SetDeadline(Clock::time_point t);
  void SetReadDeadline(Clock::time_point t);
  void SetWriteDeadline(Clock::time_point t);

  std::shared_ptr<streammux::Session> Session() const { return session; }
  uint32_t StreamID() const { return id; }
  std::shared_ptr<const Addr> LocalAddr() const override;
  std::shared_ptr<const Addr> RemoteAddr() const override;
  // Releases the receive buffer while it is empty.
  void Shrink();

 private:
  friend class streammux::Session;
  friend struct sessionTestPeer;
  struct token {};

 public:
  Stream(token, std::shared_ptr<streammux::Session> session, uint32_t id, streamState state);

 private:
  static std::shared_ptr<Stream> newStream(std::shared_ptr<streammux::Session> session, uint32_t id,
                                           streamState state);

  uint16_t sendFlags();  // stateLock held
  errors::Error sendWindowUpdate();
  void sendClose();
  io::WriteResult write(std::string_view b);
  errors::Error incrSendWindow(const header& hdr, uint16_t flags);
  errors::Error readData(const header& hdr, uint16_t flags, bufReader& conn);
  errors::Error processFlags(uint16_t flags);
  void forceClose();
  void closeTimeout();
  void notifyWaiting();
  void establishNotify();
  size_t bufferedLocked() const { return recvBuf.size() - recvOff; }  // recvLock held

  uint32_t recvWindow;
  std::atomic<uint32_t> sendWindow;
  uint32_t id;
  std::shared_ptr<streammux::Session> session;

  // Lock order: controlHdrLock, recvLock, stateLock, then the session's.
  streamState state;
  uint64_t closeTimer = 0;
  std::mutex stateLock;

  std::vector<char> recvBuf;  // unread bytes start at recvOff
  size_t recvOff = 0;
  std::mutex recvLock;

  std::mutex controlHdrLock;
  std::mutex sendLock;

  notifier recvNotifyCh;
  notifier sendNotifyCh;
  std::atomic<int64_t> readDeadline{0};  // Clock ticks; 0: none
  std::atomic<int64_t> writeDeadline{0};
  // The pending open time-out; the establish signal withdraws it.
  std::atomic<uint64_t> openTimer{0};
};

}  // namespace streammux
