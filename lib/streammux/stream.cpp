/*
 * Moves one stream's bytes between its callers and the frames of a session. readData fills
 * recvBuf, Read drains it and sendWindowUpdate gives the freed room back to the peer, while Write
 * cuts its input into frames that fit sendWindow, which incrSendWindow refills. Read and write
 * check the state under stateLock, wait on a notifier and check again, so a change has to be
 * stored before its notification.
 */
#include "lib/streammux/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "lib/streammux/session.h"

namespace streammux {

namespace {
int64_t ticks(Clock::time_point t) { return t.time_since_epoch().count(); }
// Tick count 0 means no deadline, so a default time_point clears one.
std::optional<Clock::time_point> deadlineOf(int64_t t) {
  if (t == 0) return std::nullopt;
  return Clock::time_point(Clock::duration(t));
}
}  // namespace

Stream::Stream(token, std::shared_ptr<streammux::Session> s, uint32_t streamID, streamState st)
    : recvWindow(initialStreamWindow),
      sendWindow(initialStreamWindow),
      id(streamID),
      session(std::move(s)),
      state(st) {}

std::shared_ptr<Stream> Stream::newStream(std::shared_ptr<streammux::Session> s, uint32_t id, streamState st) {
  return std::make_shared<Stream>(token{}, std::move(s), id, st);
}

std::shared_ptr<const Addr> Stream::LocalAddr() const { return session->LocalAddr(); }
std::shared_ptr<const Addr> Stream::RemoteAddr() const { return session->RemoteAddr(); }

// ---- reading ----

io::ReadResult Stream::Read(char* buf, size_t len) {
  // A notification wakes one reader and is then used up, so each return passes one on. With nobody
  // waiting, it costs the next wait one extra lap.
  struct renotify {
    notifier& n;
    ~renotify() { n.notify(); }  // another waiting reader re-checks
  } again{recvNotifyCh};

  for (;;) {
    std::unique_lock<std::mutex> rlock(recvLock);
    {
      std::lock_guard<std::mutex> slock(stateLock);
      switch (state) {
        case streamRemoteClose:
        case streamClosed:
          // Bytes that came before the FIN are still handed out; after a reset they are withheld.
          if (bufferedLocked() == 0) return {0, errors::ErrEOF};
          break;
        case streamReset:
          return {0, ErrConnectionReset};
        default:
          break;
      }
    }
    size_t avail = bufferedLocked();
    if (avail > 0) {
      size_t n = std::min(avail, len);
      std::memcpy(buf, recvBuf.data() + recvOff, n);
      recvOff += n;
      if (recvOff == recvBuf.size()) {
        recvBuf.clear();
        recvOff = 0;
      }
      // Released first because sendWindowUpdate locks controlHdrLock and then recvLock itself;
      // keeping it would deadlock.
      rlock.unlock();
      auto err = sendWindowUpdate();
      // The bytes are already copied out, so a session shutdown must not fail this read.
      if (errors::Is(err, ErrSessionShutdown)) err = {};
      return {n, err};
    }
    rlock.unlock();

    auto deadline = deadlineOf(readDeadline.load());
    if (deadline && *deadline <= session->clock.Monotonic()) return {0, ErrTimeout};
    if (!recvNotifyCh.wait(session->clock, deadline)) return {0, ErrTimeout};
  }
}

errors::Error Stream::readData(const header& hdr, uint16_t flags, bufReader& conn) {
  {
    // The flags are taken under recvLock too, so a reader never sees the
    // FIN of a frame before that frame's data.
    std::lock_guard<std::mutex> lock(recvLock);
    if (auto err = processFlags(flags); !err.ok()) return err;
    uint32_t length = hdr.Length();
    if (length == 0) return nullptr;

    if (length > recvWindow) {
      session->logger->Printf("[ERR] streammux: receive window exceeded (stream: %d, remain: %d, recv: %d)", id,
                              recvWindow, length);
      return ErrRecvWindowExceeded;
    }
    if (recvBuf.capacity() == 0) recvBuf.reserve(length);
    // Reuses the space of bytes already read before the vector has to grow. With capacity 100,
    // size 90, recvOff 60 and length 20, 110 exceeds 100, so 60 bytes go and 30 stay.
    if (recvOff > 0 && recvBuf.size() + length > recvBuf.capacity()) {
      recvBuf.erase(recvBuf.begin(), recvBuf.begin() + static_cast<ptrdiff_t>(recvOff));
      recvOff = 0;
    }
    size_t old = recvBuf.size();
    recvBuf.resize(old + length);
    auto rr = conn.ReadUpTo(recvBuf.data() + old, length);
    recvBuf.resize(old + rr.n);
    if (!rr.err.ok()) {
      session->logger->Printf("[ERR] streammux: Failed to read stream data: %v", rr.err);
      return rr.err;
    }
    recvWindow -= static_cast<uint32_t>(rr.n);
  }
  recvNotifyCh.notify();
  return nullptr;
}

void Stream::Shrink() {
  std::lock_guard<std::mutex> lock(recvLock);
  if (bufferedLocked() == 0) {
    // clear() would keep the capacity; swapping with a temporary frees it.
    std::vector<char>().swap(recvBuf);
    recvOff = 0;
  }
}

// ---- control frames ----

uint16_t Stream::sendFlags() {
  std::lock_guard<std::mutex> lock(stateLock);
  switch (state) {
    case streamInit:
      state = streamSYNSent;
      return flagSYN;
    case streamSYNReceived:
      state = streamEstablished;
      return flagACK;
    default:
      return 0;
  }
}

// The delta brings buffered bytes plus recvWindow back up to max. With max 262144 and nothing
// buffered, a recvWindow of 200000 gives 62144, under half, so no frame goes out; at 100000 the
// delta is 162144 and is sent. An owed SYN or ACK forces a frame whatever the delta.
errors::Error Stream::sendWindowUpdate() {
  std::lock_guard<std::mutex> clock(controlHdrLock);
  uint32_t delta;
  uint16_t flags;
  {
    std::lock_guard<std::mutex> lock(recvLock);
    uint32_t max = session->config->MaxStreamWindowSize;
    uint32_t buffered = static_cast<uint32_t>(bufferedLocked());
    delta = max - buffered - recvWindow;
    flags = sendFlags();
    if (delta < max / 2 && flags == 0) return nullptr;
    // Raised before the frame goes out: the peer may use the room at once, and readData would
    // refuse that data otherwise.
    recvWindow += delta;
  }
  header hdr;
  hdr.encode(typeWindowUpdate, flags, id, delta);
  return session->waitForSend(hdr, {});
}

// Carries the FIN on a window update of 0, which grants no room.
void Stream::sendClose() {
  std::lock_guard<std::mutex> clock(controlHdrLock);
  uint16_t flags = sendFlags() | flagFIN;
  header hdr;
  hdr.encode(typeWindowUpdate, flags, id, 0);
  (void)session->waitForSend(hdr, {});  // the close timer still bounds the wait for the peer
}

errors::Error Stream::incrSendWindow(const header& hdr, uint16_t flags) {
  if (auto err = processFlags(flags); !err.ok()) return err;
  sendWindow.fetch_add(hdr.Length());
  sendNotifyCh.notify();
  return nullptr;
}

// ACK is handled before FIN, so a frame with both takes streamSYNSent through streamEstablished to
// streamRemoteClose. The session is called with stateLock held, so it must not wait for stateLock
// while holding a lock those calls need.
errors::Error Stream::processFlags(uint16_t flags) {
  std::lock_guard<std::mutex> lock(stateLock);
  bool finished = false;
  if (flags & flagACK) {
    if (state == streamSYNSent) state = streamEstablished;
    establishNotify();
    session->establishStream(id);
  }
  if (flags & flagFIN) {
    switch (state) {
      case streamSYNSent:
      case streamSYNReceived:
      case streamEstablished:
        state = streamRemoteClose;
        notifyWaiting();
        break;
      case streamLocalClose:
        state = streamClosed;
        finished = true;
        notifyWaiting();
        break;
      default:
        session->logger->Printf("[ERR] streammux: unexpected FIN flag in state %d", static_cast<int>(state));
        return ErrUnexpectedFlag;
    }
  }
  if (flags & flagRST) {
    state = streamReset;
    finished = true;
    notifyWaiting();
  }
  if (finished) {
    session->timers.cancel(closeTimer);
    closeTimer = 0;
    session->closeStream(id);
  }
  return nullptr;
}

// exchange(0) hands the timer id to one caller; later calls cancel nothing.
void Stream::establishNotify() { session->timers.cancel(openTimer.exchange(0)); }

void Stream::notifyWaiting() {
  recvNotifyCh.notify();
  sendNotifyCh.notify();
  establishNotify();
}

// ---- writing ----

io::WriteResult Stream::Write(std::string_view b) {
  std::lock_guard<std::mutex> lock(sendLock);
  size_t total = 0;
  while (total < b.size()) {
    auto wr = write(b.substr(total));
    total += wr.n;
    if (!wr.err.ok()) return {total, wr.err};
  }
  return {total, {}};
}

// Sends at most one frame and may take only part of b. Write holds sendLock around it, so no other
// Write spends the window between the load and the fetch_sub.
io::WriteResult Stream::write(std::string_view b) {
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(stateLock);
      switch (state) {
        case streamLocalClose:
        case streamClosed:
          return {0, ErrStreamClosed};
        case streamReset:
          return {0, ErrConnectionReset};
        default:
          break;
      }
    }
    uint32_t window = sendWindow.load();
    if (window == 0) {
      auto deadline = deadlineOf(writeDeadline.load());
      if (deadline && *deadline <= session->clock.Monotonic()) return {0, ErrTimeout};
      if (!sendNotifyCh.wait(session->clock, deadline)) return {0, ErrTimeout};
      continue;
    }
    uint16_t flags = sendFlags();
    uint32_t n = static_cast<uint32_t>(std::min<size_t>(window, b.size()));
    header hdr;
    hdr.encode(typeData, flags, id, n);
    // A frame whose sender gave up may still go out later: the request
    // carries its own copy of the header, and of the body once given up.
    if (auto err = session->waitForSend(hdr, b.substr(0, n)); !err.ok()) return {0, err};
    sendWindow.fetch_sub(n);
    return {n, {}};
  }
}

// ---- closing ----

errors::Error Stream::Close() {
  bool finished = false;
  {
    std::lock_guard<std::mutex> lock(stateLock);
    switch (state) {
      case streamSYNSent:
      case streamSYNReceived:
      case streamEstablished:
        state = streamLocalClose;
        break;
      case streamLocalClose:
      case streamClosed:
      case streamReset:
        return nullptr;
      case streamRemoteClose:
        state = streamClosed;
        finished = true;
        break;
      case streamInit:
        fprintf(stderr, "unhandled state\n");
        std::abort();
    }
    session->timers.cancel(closeTimer);
    closeTimer = 0;
    if (!finished && session->config->StreamCloseTimeout > Duration::zero()) {
      std::weak_ptr<Stream> weak = weak_from_this();
      closeTimer = session->timers.schedule(session->config->StreamCloseTimeout, [weak] {
        auto s = weak.lock();
        if (!s) return;
        // closeTimeout can block on sendLock, so it is spawned instead of holding up the timer
        // callback. The captured s keeps the stream alive until then.
        s->session->spawn([s] { s->closeTimeout(); });
      });
    }
  }
  sendClose();
  notifyWaiting();
  if (finished) session->closeStream(id);
  return nullptr;
}

void Stream::closeTimeout() {
  // Comes before taking sendLock, because a Write waiting for window holds that lock and returns
  // only once this wakes it.
  forceClose();
  session->closeStream(id);
  std::lock_guard<std::mutex> lock(sendLock);
  header hdr;
  hdr.encode(typeWindowUpdate, flagRST, id, 0);
  (void)session->sendNoWait(hdr);
}

void Stream::forceClose() {
  {
    std::lock_guard<std::mutex> lock(stateLock);
    state = streamClosed;
  }
  notifyWaiting();
}

// ---- deadlines ----

void Stream::SetDeadline(Clock::time_point t) {
  SetReadDeadline(t);
  SetWriteDeadline(t);
}

void Stream::SetReadDeadline(Clock::time_point t) {
  // Stored before the notification, so a Read woken by it loads the new deadline.
  readDeadline.store(ticks(t));
  recvNotifyCh.notify();
}

void Stream::SetWriteDeadline(Clock::time_point t) {
  writeDeadline.store(ticks(t));
  sendNotifyCh.notify();
}

}  // namespace streammux
