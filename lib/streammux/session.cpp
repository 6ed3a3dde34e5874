/*
 * Runs a multiplexed session with separate threads for receiving, sending, timers and, if enabled,
 * keep-alive. Outgoing frames become requests in sendCh, which the send loop writes one at a time
 * so that they do not interleave. The receive loop reads each header from bufRead and passes the
 * frame to its stream or to the ping and go-away handlers. A loop that fails hands its error to
 * exitErr, which keeps the first reason and calls Close; Close wakes the waiters, ends the streams
 * and then waits for the threads.
 */
#include "lib/streammux/session.h"

#include <thread>
#include <utility>

#include "lib/streammux/stream.h"

namespace streammux {

namespace {
constexpr size_t sendQueueSize = 64;
// The session whose thread is running, so Close does not wait for itself.
thread_local const Session* currentWorker = nullptr;
}  // namespace

errors::Result<std::shared_ptr<Session>> newSession(std::shared_ptr<Config> config, std::shared_ptr<Conn> conn,
                                                    bool client) {
  if (!config) config = DefaultConfig();
  if (auto err = VerifyConfig(*config); !err.ok()) return err;
  // Construction and start are separate steps because spawn calls shared_from_this, which needs an
  // owning shared_ptr to exist already.
  std::shared_ptr<Session> s(new Session(std::move(config), std::move(conn), client));
  s->start();
  return s;
}

errors::Result<std::shared_ptr<Session>> Server(std::shared_ptr<Conn> conn, std::shared_ptr<Config> config) {
  return newSession(std::move(config), std::move(conn), false);
}

errors::Result<std::shared_ptr<Session>> Client(std::shared_ptr<Conn> conn, std::shared_ptr<Config> config) {
  return newSession(std::move(config), std::move(conn), true);
}

// clock and bufRead refer into config and conn, so those two must stay declared before them.
// AcceptBacklog sets both the limit on our unacknowledged opens and the room for streams waiting
// to be accepted.
Session::Session(std::shared_ptr<Config> cfg, std::shared_ptr<Conn> c, bool client)
    : config(std::move(cfg)),
      clock(*config->Clock),
      conn(std::move(c)),
      bufRead(*conn),
      synCh(config->AcceptBacklog),
      acceptCh(static_cast<size_t>(config->AcceptBacklog)),
      sendCh(sendQueueSize) {
  logger = config->Logger;
  if (!logger) logger = std::make_shared<StdLogger>(std::make_shared<stdlog::Logger>(config->LogOutput, "", stdlog::LstdFlags));
  // Ids advance by 2, so a client's 1, 3, 5 and a server's 2, 4, 6 cannot collide.
  nextStreamID.store(client ? 1 : 2);
}

Session::~Session() = default;

void Session::start() {
  spawn([this] { recv(); });
  spawn([this] { send(); });
  if (config->EnableKeepAlive) spawn([this] { keepalive(); });
  spawn([this] { timers.run(); });
}

void Session::spawn(std::function<void()> f) {
  {
    std::lock_guard<std::mutex> lock(workersLock);
    // Counted before the thread exists, so Close cannot see zero while a thread is still on its
    // way.
    ++workers;
  }
  // The captured self keeps the session alive until the thread is over, which is what allows the
  // thread to be detached.
  std::thread([self = shared_from_this(), f = std::move(f)]() mutable {
    currentWorker = self.get();
    f();
    // Whatever f captured is destroyed before the count drops, and so before a waiting Close can
    // return.
    f = nullptr;
    currentWorker = nullptr;
    std::lock_guard<std::mutex> lock(self->workersLock);
    --self->workers;
    self->workersDone.notify_all();
  }).detach();
}

bool Session::IsClosed() const { return shutdownCh.IsClosed(); }

int Session::NumStreams() const {
  std::lock_guard<std::mutex> lock(streamLock);
  return static_cast<int>(streams.size());
}

std::shared_ptr<const Addr> Session::LocalAddr() const {
  if (auto a = conn->LocalAddr()) return a;
  return std::make_shared<streammuxAddr>("local");
}

std::shared_ptr<const Addr> Session::RemoteAddr() const {
  if (auto a = conn->RemoteAddr()) return a;
  return std::make_shared<streammuxAddr>("remote");
}

// ---- opening and accepting ----

errors::Result<std::shared_ptr<Stream>> Session::OpenStream() {
  if (IsClosed()) return ErrSessionShutdown;
  if (remoteGoAway.load() == 1) return ErrRemoteGoAway;

  // Wait while too many opened streams await their acknowledgement.
  if (!synCh.acquire()) return ErrSessionShutdown;

  uint32_t id = nextStreamID.load();
  for (;;) {
    // Stops before id + 2 could wrap to a used id. A client's last id is 4294967293 and a server's
    // 4294967292; the value after either fails this test, and since the counter no longer moves,
    // so does every later call.
    if (id >= UINT32_MAX - 1) {
      synCh.tryRelease();  // the slot would otherwise be lost for good
      return ErrStreamsExhausted;
    }
    // A failed exchange loads the current value into id, so the limit is checked again on the next
    // pass.
    if (nextStreamID.compare_exchange_weak(id, id + 2)) break;
  }

  // The stream enters the table before its first frame is sent, because the receive loop may get
  // the peer's answer before sendWindowUpdate returns.
  auto stream = Stream::newStream(shared_from_this(), id, streamInit);
  {
    std::lock_guard<std::mutex> lock(streamLock);
    streams[id] = stream;
    inflight.insert(id);
  }
  if (config->StreamOpenTimeout > Duration::zero()) setOpenTimeout(stream);

  if (auto err = stream->sendWindowUpdate(); !err.ok()) {
    if (!synCh.tryRelease()) logger->Printf("[ERR] streammux: aborted stream open without inflight syn semaphore");
    return err;
  }
  return stream;
}

errors::Result<std::shared_ptr<Conn>> Session::Open() {
  auto s = OpenStream();
  if (!s.ok()) return s.error();
  return std::shared_ptr<Conn>(std::move(*s));
}

void Session::setOpenTimeout(const std::shared_ptr<Stream>& stream) {
  // The callback sits in the session's own timer queue, so a strong pointer here would make the
  // session keep itself alive.
  std::weak_ptr<Session> weak = weak_from_this();
  uint64_t id = timers.schedule(config->StreamOpenTimeout, [weak] {
    auto s = weak.lock();
    if (!s) return;
    s->logger->Printf("[ERR] streammux: aborted stream open (destination=%s): %v", s->RemoteAddr()->String(),
                      ErrTimeout);
    (void)s->Close();  // the time-out is already logged
  });
  stream->openTimer.store(id);
}

errors::Result<std::shared_ptr<Stream>> Session::AcceptStream() {
  return AcceptStreamWithContext(context::Context::Background());
}

errors::Result<std::shared_ptr<Conn>> Session::Accept() {
  auto s = AcceptStream();
  if (!s.ok()) return s.error();
  return std::shared_ptr<Conn>(std::move(*s));
}

errors::Result<std::shared_ptr<Stream>> Session::AcceptStreamWithContext(const context::Context& ctx) {
  std::shared_ptr<Stream> stream;
  std::weak_ptr<Session> weak = weak_from_this();
  // Cancelling only wakes the queue; pop then finds out through the predicate that ctx is done.
  // The weak pointer turns a callback that comes after the session's end into a no-op.
  context::Registration reg = ctx.OnCancel([weak] {
    if (auto s = weak.lock()) s->acceptCh.wake();
  });
  auto r = acceptCh.pop(stream, [&] { return ctx.Done(); });
  reg.Stop();
  if (r != chanQueue<std::shared_ptr<Stream>>::Result::ok) {
    // When the session is closed and ctx has ended too, the session's exit error takes precedence.
    if (!IsClosed() && ctx.Done()) return ctx.Err();
    return exitError();
  }
  if (auto err = stream->sendWindowUpdate(); !err.ok()) return err;
  return stream;
}

// ---- pings and go away ----

errors::Result<Duration> Session::Ping() {
  auto waiter = std::make_shared<pingWaiter>();
  uint32_t id;
  {
    // The waiter is registered before the frame is sent, since the reply can arrive before
    // waitForSend returns.
    std::lock_guard<std::mutex> lock(pingLock);
    id = pingID++;
    pings[id] = waiter;
  }
  header hdr;
  hdr.encode(typePing, flagSYN, 0, id);
  if (auto err = waitForSend(hdr, {}); !err.ok()) {
    std::lock_guard<std::mutex> lock(pingLock);
    pings.erase(id);
    return err;
  }
  // Timing starts once the frame is written, so time in the send queue is not part of the result.
  // The reply gets its own full time-out, so one call can take about twice ConnectionWriteTimeout.
  auto start = clock.Monotonic();
  std::unique_lock<std::mutex> lock(waiter->mu);
  bool woke = clock.WaitUntil(lock, waiter->cv, start + config->ConnectionWriteTimeout,
                              [&] { return waiter->replied || waiter->shutdown; });
  if (woke && waiter->replied) return std::chrono::duration_cast<Duration>(clock.Monotonic() - start);
  if (woke) return ErrSessionShutdown;
  lock.unlock();
  {
    std::lock_guard<std::mutex> plock(pingLock);
    pings.erase(id);  // a late reply is ignored
  }
  return ErrTimeout;
}

void Session::keepalive() {
  for (;;) {
    // The pause is a wait on the shutdown signal, so Close does not have to sit out the interval.
    if (shutdownCh.WaitFor(clock, config->KeepAliveInterval)) return;
    auto rtt = Ping();
    if (rtt.ok()) continue;
    // A ping cut off by the shutdown is no keep-alive failure; any other error ends the session.
    if (rtt.error() != ErrSessionShutdown) {
      logger->Printf("[ERR] streammux: keepalive failed: %v", rtt.error());
      exitErr(ErrKeepAliveTimeout);
    }
    return;
  }
}

header Session::goAway(uint32_t reason) {
  // This takes effect before the frame is queued: from here on incomingStream answers new streams
  // with a reset, even if the go away itself cannot be sent.
  localGoAway.store(1);
  header hdr;
  hdr.encode(typeGoAway, 0, 0, reason);
  return hdr;
}

errors::Error Session::GoAway() { return waitForSend(goAway(goAwayNormal), {}); }

void Session::sendGoAwayNoWait(uint32_t reason) {
  auto req = std::make_shared<sendReady>();
  req->Hdr = goAway(reason);
  if (auto err = enqueue(req, clock.Monotonic() + config->ConnectionWriteTimeout); !err.ok()) {
    logger->Printf("[WARN] streammux: failed to send go away: %v", err);
    return;
  }
  // Remembered only once it is queued, since recv waits for this request to be reported before it
  // ends the session.
  goAwaySent = req;
}

// ---- sending ----

void Session::report(const sendPtr& req, bool byLoop, errors::Error err) {
  std::lock_guard<std::mutex> lock(req->mu);
  // Close and the send loop can both report the same frame; the first outcome stands.
  if (req->done) return;
  req->done = true;
  req->byLoop = byLoop;
  req->Err = std::move(err);
  req->cv.notify_all();
}

errors::Error Session::enqueue(const sendPtr& req, Clock::time_point deadline) {
  if (IsClosed()) return ErrSessionShutdown;
  switch (sendCh.push(req, clock, deadline)) {
    case chanQueue<sendPtr>::Result::ok:
      return nullptr;
    case chanQueue<sendPtr>::Result::closed:
      return ErrSessionShutdown;
    case chanQueue<sendPtr>::Result::timeout:
      break;
  }
  return ErrConnectionWriteTimeout;
}

errors::Error Session::waitForSend(const header& hdr, std::string_view body) {
  // One deadline bounds queueing and writing.
  auto deadline = clock.Monotonic() + config->ConnectionWriteTimeout;
  auto req = std::make_shared<sendReady>();
  req->Hdr = hdr;
  req->Body = body;
  req->wantResult = true;
  if (auto err = enqueue(req, deadline); !err.ok()) return err;

  std::unique_lock<std::mutex> lock(req->mu);
  bool done = clock.WaitUntil(lock, req->cv, deadline, [&] { return req->done; });
  // A report from the loop means that it is finished with the body. A report from Close does not:
  // the loop may have popped the request without having copied the body yet.
  if (done && req->byLoop) return req->Err;
  // Gave up: if the send loop has not taken the body yet, it gets a private
  // copy, so the caller may reuse its buffer at once.
  if (!req->Body.empty()) {
    req->own.assign(req->Body);
    req->Body = req->own;
  }
  return done ? req->Err : ErrConnectionWriteTimeout;
}

errors::Error Session::sendNoWait(const header& hdr) {
  auto deadline = clock.Monotonic() + config->ConnectionWriteTimeout;
  auto req = std::make_shared<sendReady>();
  req->Hdr = hdr;
  return enqueue(req, deadline);
}

void Session::send() {
  auto err = sendLoop();
  // Raised before exitErr, because the Close called there waits for this signal and would
  // otherwise wait for its own thread.
  sendDoneCh.Close();
  if (!err.ok()) exitErr(err);
}

errors::Error Session::sendLoop() {
  std::vector<char> buf;
  for (;;) {
    sendPtr req;
    // A closed queue is the normal end of the loop, so it yields no error and send does not call
    // exitErr.
    if (sendCh.pop(req) != chanQueue<sendPtr>::Result::ok) return nullptr;
    {
      std::lock_guard<std::mutex> lock(sendingLock);
      sending = req;
    }
    buf.clear();
    buf.insert(buf.end(), req->Hdr.data(), req->Hdr.data() + headerSize);
    {
      // The body is copied under the request's lock, so a sender that gives up either replaces it
      // before this point or finds it already empty. The write itself needs neither the lock nor
      // the sender's buffer.
      std::lock_guard<std::mutex> lock(req->mu);
      buf.insert(buf.end(), req->Body.begin(), req->Body.end());
      req->Body = {};
      req->own.clear();
    }
    auto wr = conn->Write(std::string_view(buf.data(), buf.size()));
    {
      std::lock_guard<std::mutex> lock(sendingLock);
      sending.reset();
    }
    if (!wr.err.ok()) {
      // wr.n counts from the start of the 12-byte header: a failure after 5 bytes is the header's,
      // one after 20 the body's.
      if (wr.n < headerSize) logger->Printf("[ERR] streammux: Failed to write header: %v", wr.err);
      else logger->Printf("[ERR] streammux: Failed to write body: %v", wr.err);
      report(req, true, wr.err);
      return wr.err;
    }
    report(req, true, {});
  }
}

// ---- receiving ----

void Session::recv() {
  auto err = recvLoop();
  // A go away queued for the peer's protocol error goes out before the
  // session ends (within the write time-out).
  if (auto req = std::move(goAwaySent)) {
    std::unique_lock<std::mutex> lock(req->mu);
    (void)clock.WaitUntil(lock, req->cv, clock.Monotonic() + config->ConnectionWriteTimeout,
                          [&] { return req->done; });  // a late go away is not waited for
  }
  // As in send, the signal must come before exitErr, since Close waits for it.
  recvDoneCh.Close();
  if (!err.ok()) exitErr(err);
}

errors::Error Session::recvLoop() {
  for (;;) {
    header hdr;
    if (auto err = bufRead.ReadFull(reinterpret_cast<char*>(hdr.data()), headerSize); !err.ok()) {
      std::string msg = err.Text();
      // A plain end of input and a closed or reset connection are routine and stay out of the log.
      // An end inside a header arrives as ErrUnexpectedEOF and is logged.
      if (!errors::Is(err, errors::ErrEOF) && msg.find("closed") == std::string::npos &&
          msg.find("reset by peer") == std::string::npos) {
        logger->Printf("[ERR] streammux: Failed to read header: %v", err);
      }
      return err;
    }
    if (hdr.Version() != protoVersion) {
      logger->Printf("[ERR] streammux: Invalid protocol version: %d", hdr.Version());
      return ErrInvalidVersion;
    }
    errors::Error err;
    switch (hdr.MsgType()) {
      case typeData:
      case typeWindowUpdate:
        err = handleStreamMessage(hdr);
        break;
      case typePing:
        err = handlePing(hdr);
        break;
      case typeGoAway:
        err = handleGoAway(hdr);
        break;
      default:
        return ErrInvalidMsgType;
    }
    if (!err.ok()) return err;
  }
}

errors::Error Session::handleStreamMessage(const header& hdr) {
  uint32_t id = hdr.StreamID();
  uint16_t flags = hdr.Flags();
  // SYN is handled first so that the rest of the same frame finds the new stream. A refused stream
  // is not in the table, so its frame takes the missing-stream path below and any body is still
  // consumed.
  if (flags & flagSYN) {
    if (auto err = incomingStream(id); !err.ok()) return err;
  }

  // The pointer is copied out so that the stream's methods run without streamLock.
  std::shared_ptr<Stream> stream;
  {
    std::lock_guard<std::mutex> lock(streamLock);
    auto it = streams.find(id);
    if (it != streams.end()) stream = it->second;
  }

  if (!stream) {
    // An unwanted body must still be read, or its bytes would be taken for the next header.
    if (hdr.MsgType() == typeData && hdr.Length() > 0) {
      logger->Printf("[WARN] streammux: Discarding data for stream: %d", id);
      if (auto err = bufRead.Discard(hdr.Length()); !err.ok()) logger->Printf("[ERR] streammux: Failed to discard data: %v", err);
    } else {
      logger->Printf("[WARN] streammux: frame for missing stream: %v", hdr.String());
    }
    return nullptr;
  }

  errors::Error err = hdr.MsgType() == typeWindowUpdate ? stream->incrSendWindow(hdr, flags)
                                                        : stream->readData(hdr, flags, bufRead);
  if (!err.ok()) {
    sendGoAwayNoWait(goAwayProtoErr);
    return err;
  }
  return nullptr;
}

errors::Error Session::incomingStream(uint32_t id) {
  header rst;
  rst.encode(typeWindowUpdate, flagRST, id, 0);
  if (localGoAway.load() == 1) return sendNoWait(rst);

  auto stream = Stream::newStream(shared_from_this(), id, streamSYNReceived);
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(streamLock);
    if (streams.count(id)) {
      logger->Printf("[ERR] streammux: duplicate stream declared");
      sendGoAwayNoWait(goAwayProtoErr);
      return ErrDuplicateStream;
    }
    streams[id] = stream;
    // tryPush does not wait for room, so a slow accepter cannot stall the receive loop. Holding
    // streamLock across the push and the erase hides a refused stream from other users of the
    // table.
    if (!acceptCh.tryPush(stream)) {
      logger->Printf("[WARN] streammux: backlog exceeded, forcing connection reset");
      streams.erase(id);
      refused = true;
    }
  }
  if (refused) return sendNoWait(rst);
  return nullptr;
}

errors::Error Session::handlePing(const header& hdr) {
  uint16_t flags = hdr.Flags();
  uint32_t pingID = hdr.Length();
  if (flags & flagSYN) {
    // The reply gets its own thread because sendNoWait can wait on a full queue for up to the
    // write time-out, and the receive loop must keep reading meanwhile.
    spawn([this, pingID] {
      header reply;
      reply.encode(typePing, flagACK, 0, pingID);
      if (auto err = sendNoWait(reply); !err.ok()) logger->Printf("[WARN] streammux: failed to send ping reply: %v", err);
    });
    return nullptr;
  }
  std::shared_ptr<pingWaiter> waiter;
  {
    std::lock_guard<std::mutex> lock(pingLock);
    auto it = pings.find(pingID);
    // Taking the entry out means that a repeated reply, like one with an unknown id, finds no
    // waiter and is ignored.
    if (it != pings.end()) {
      waiter = it->second;
      pings.erase(it);
    }
  }
  if (waiter) {
    std::lock_guard<std::mutex> lock(waiter->mu);
    waiter->replied = true;
    waiter->cv.notify_all();
  }
  return nullptr;
}

errors::Error Session::handleGoAway(const header& hdr) {
  switch (hdr.Length()) {
    case goAwayNormal:
      // A normal go away is no error: existing streams carry on, and only OpenStream starts to
      // refuse.
      remoteGoAway.store(1);
      return nullptr;
    case goAwayProtoErr:
      logger->Printf("[ERR] streammux: received protocol error go away");
      return ErrProtocolGoAway;
    case goAwayInternalErr:
      logger->Printf("[ERR] streammux: received internal error go away");
      return ErrInternalGoAway;
    default:
      logger->Printf("[ERR] streammux: received unexpected go away");
      return ErrUnexpectedGoAway;
  }
}

// ---- stream accounting ----

void Session::establishStream(uint32_t id) {
  std::lock_guard<std::mutex> lock(streamLock);
  // Removing the id here keeps closeStream from releasing the same synCh slot again.
  if (!inflight.erase(id)) logger->Printf("[ERR] streammux: established stream without inflight SYN (no tracking entry)");
  if (!synCh.tryRelease())
    logger->Printf("[ERR] streammux: established stream without inflight SYN (didn't have semaphore)");
}

void Session::closeStream(uint32_t id) {
  std::shared_ptr<Stream> removed;  // released outside the lock
  std::lock_guard<std::mutex> lock(streamLock);
  // An id still in flight was never acknowledged, so the slot taken in OpenStream is given back
  // here.
  if (inflight.erase(id)) {
    if (!synCh.tryRelease()) logger->Printf("[ERR] streammux: SYN tracking out of sync");
  }
  auto it = streams.find(id);
  if (it != streams.end()) {
    removed = std::move(it->second);
    streams.erase(it);
  }
}

// ---- shutting down ----

errors::Error Session::exitError() const {
  std::lock_guard<std::mutex> lock(shutdownErrLock);
  return shutdownErr;
}

void Session::exitErr(errors::Error err) {
  {
    std::lock_guard<std::mutex> lock(shutdownErrLock);
    // The first reason stays. If Close ran earlier, that is already ErrSessionShutdown.
    if (shutdownErr.ok()) shutdownErr = std::move(err);
  }
  (void)Close();  // err is kept as the reason of the shutdown
}

errors::Error Session::Close() {
  std::unordered_map<uint32_t, std::shared_ptr<Stream>> closed;
  std::deque<std::shared_ptr<Stream>> unaccepted;
  {
    std::lock_guard<std::mutex> lock(shutdownLock);
    // A concurrent second call waits on shutdownLock for the first to finish this block, then
    // returns without waiting for the threads. A worker that arrives here through exitErr can
    // therefore end and be counted out.
    if (shutdown) return nullptr;
    shutdown = true;
    {
      std::lock_guard<std::mutex> elock(shutdownErrLock);
      // A reason left by exitErr is kept. One must be in place before the signal and the queues
      // close, because a woken accept returns exitError.
      if (shutdownErr.ok()) shutdownErr = ErrSessionShutdown;
    }
    shutdownCh.Close();

    // Wake everything that waits on the session.
    for (auto& req : sendCh.close()) report(req, false, ErrSessionShutdown);
    {
      std::lock_guard<std::mutex> slock(sendingLock);
      // The frame being written has left the queue, so its sender has to be woken separately.
      if (sending) report(sending, false, ErrSessionShutdown);
    }
    unaccepted = acceptCh.close();
    synCh.close();
    {
      std::lock_guard<std::mutex> plock(pingLock);
      // The shutdown signal is already raised, so a ping registered after this pass fails in
      // enqueue instead of waiting for a wake-up that has passed.
      for (auto& [id, w] : pings) {
        std::lock_guard<std::mutex> wlock(w->mu);
        w->shutdown = true;
        w->cv.notify_all();
      }
      pings.clear();
    }
    timers.stop();

    (void)conn->Close();  // the session is over; its connection goes either way
    // The connection is closed first, since that is what wakes a blocked read. Waiting here keeps
    // the receive loop from feeding a stream while it is being force-closed.
    recvDoneCh.Wait();
    {
      std::lock_guard<std::mutex> slock(streamLock);
      closed.swap(streams);
      inflight.clear();
    }
    // Outside streamLock: a stream's state lock is never taken under it.
    for (auto& [id, stream] : closed) stream->forceClose();
    sendDoneCh.Wait();
  }
  // The session's own threads end promptly now; wait for them (but not for
  // the one running this).
  std::unique_lock<std::mutex> lock(workersLock);
  // A worker can be the caller, as when keepalive fails and goes through exitErr. It is itself
  // counted in workers, so it waits for 1; waiting for 0 would never end.
  int self = currentWorker == this ? 1 : 0;
  workersDone.wait(lock, [&] { return workers == self; });
  return nullptr;
}

}  // namespace streammux
