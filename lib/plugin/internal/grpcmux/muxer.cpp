/*
 * Accepts one connection on a background thread, runs the server side of a streammux session over
 * it and hands out that session's streams. The thread publishes its outcome under mu_ and signals
 * cv_; AcceptStream, Accept, Dial and Close reach the session through session(), which waits for
 * that outcome. Accept also bridges its stream to a socket and keeps a weak reference to the
 * bridge's Outbound, which Drain later waits on.
 */
#include "lib/plugin/internal/grpcmux/muxer.h"

#include "lib/plugin/internal/grpcmux/bridge.h"
#include "platform/text/format.h"

namespace grpcmux {

std::shared_ptr<streammux::Config> sessionConfig(const qvlog::LoggerPtr& logger) {
  auto cfg = streammux::DefaultConfig();
  qvlog::StandardLoggerOptions opts;
  opts.InferLevels = true;
  cfg->Logger = std::make_shared<streammux::StdLogger>(logger->Named("streammux")->StandardLogger(&opts));
  cfg->LogOutput = nullptr;
  return cfg;
}

GRPCServerMuxer::GRPCServerMuxer(qvlog::LoggerPtr logger, std::shared_ptr<SocketListener> ln, timing::Clock& clock,
                                 timing::Duration wait)
    : addr_(std::move(ln)), logger_(std::move(logger)), clock_(clock), wait_(wait) {
  setup_ = std::thread([this] { acceptSession(); });
}

GRPCServerMuxer::~GRPCServerMuxer() {
  (void)addr_->Close();  // a destructor: nobody to tell
  // The listener is closed first because that ends an AcceptConn still blocked in the thread;
  // otherwise this join could wait forever.
  setup_.join();
  std::shared_ptr<streammux::Session> sess;
  {
    std::lock_guard<std::mutex> lock(mu_);
    sess = sess_;
  }
  if (sess) (void)sess->Close();  // a destructor: nobody to tell
}

void GRPCServerMuxer::acceptSession() {
  std::optional<errors::Error> failed;
  std::shared_ptr<streammux::Session> sess;
  logger_->Debug("accepting initial connection", "addr", addr_->Address());
  // Blocks without holding mu_, so callers in session() can still time out meanwhile.
  auto conn = addr_->AcceptConn();
  if (!conn.ok()) {
    failed = conn.error();
  } else {
    logger_->Debug("initial server connection accepted", "addr", addr_->Address());
    auto s = streammux::Server(*conn, sessionConfig(logger_));
    if (s.ok()) {
      sess = *s;
    } else {
      (void)(*conn)->Close();  // the set-up already failed; that error is the one kept
      failed = s.error();
    }
  }
  std::lock_guard<std::mutex> lock(mu_);
  sessionErr_ = std::move(failed);
  sess_ = std::move(sess);
  // Set in the same locked section as the outcome, so a waiter that sees true also sees the
  // session or the error.
  setupDone_ = true;
  cv_.notify_all();
}

errors::Result<std::shared_ptr<streammux::Session>> GRPCServerMuxer::session() {
  std::unique_lock<std::mutex> lock(mu_);
  // The deadline counts from each call: a caller that retries after a timeout waits up to wait_
  // again.
  if (!clock_.WaitUntil(lock, cv_, clock_.Monotonic() + wait_, [&] { return setupDone_; }))
    return errors::New("timed out waiting for connection to be established");
  if (sessionErr_) {
    // The set-up's error goes to one caller only.
    auto err = std::move(*sessionErr_);
    // A moved-from optional still holds a value; without the reset the next caller would get the
    // moved-from error instead of the message below.
    sessionErr_.reset();
    return err;
  }
  if (sess_) return sess_;
  return errors::New("no connection established and no error received");
}

errors::Result<std::shared_ptr<streammux::Stream>> GRPCServerMuxer::AcceptStream() {
  auto sess = session();
  if (!sess.ok()) return text::Errorf("error establishing streammux session: %w", sess.error());
  auto stream = (*sess)->AcceptStream();
  logger_->Debug("sending conn to default listener");
  return stream;
}

errors::Result<int> GRPCServerMuxer::Accept() {
  auto stream = AcceptStream();
  if (!stream.ok()) return stream.error();
  std::shared_ptr<Outbound> out;
  auto fd = Bridge(std::move(*stream), &out);
  if (out) {
    std::lock_guard<std::mutex> lock(mu_);
    std::erase_if(outbound_, [](const std::weak_ptr<Outbound>& o) { return o.expired(); });
    outbound_.push_back(out);
  }
  return fd;
}

bool GRPCServerMuxer::Drain(timing::Clock& clock, std::chrono::steady_clock::time_point deadline) {
  std::vector<std::shared_ptr<Outbound>> live;
  {
    // Strong references are taken under mu_, but the waiting happens after its release, so Accept
    // can go on adding bridges.
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& o : outbound_) {
      if (auto l = o.lock()) live.push_back(std::move(l));
    }
  }
  bool drained = true;
  // Drain stands left of && so that it runs for each bridge even after one returned false. The
  // deadline is one point in time for the whole loop, not an allowance per bridge.
  for (const auto& o : live) drained = o->Drain(clock, deadline) && drained;
  return drained;
}

errors::Result<std::shared_ptr<streammux::Conn>> GRPCServerMuxer::Dial() {
  auto sess = session();
  if (!sess.ok()) return sess.error();
  auto stream = (*sess)->OpenStream();
  if (!stream.ok()) return text::Errorf("error dialling new server stream: %w", stream.error());
  return std::shared_ptr<streammux::Conn>(std::move(*stream));
}

errors::Error GRPCServerMuxer::Close() {
  // With no host this waits out wait_ before the listener is closed.
  auto sess = session();
  // The socket file goes with the muxer, whether or not a session came up.
  (void)addr_->Close();  // the session's outcome is the answer; the socket file goes either way
  if (!sess.ok()) return sess.error();
  return (*sess)->Close();
}

}  // namespace grpcmux
