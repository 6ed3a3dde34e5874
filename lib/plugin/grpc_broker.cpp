/*
 * Lets the plugin open gRPC channels to host servers known to it by an id. Messages read in serve
 * pass through incoming_ to Recv, and Run files them in per-id slots where dials wait; outgoing
 * messages go through sends_ to a sender thread. A plain dial takes an address from its slot and
 * connects there, while a multiplexed dial sends a knock, waits for its acknowledgement in such a
 * slot and then opens a stream on the muxer. Run has to be active on another thread for either
 * answer to arrive.
 */
#include "lib/plugin/grpc_broker.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <climits>

#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"

namespace plugin {

namespace {
const errors::Error& errBrokerClosed() {
  static const errors::Error err = errors::New("broker closed");
  return err;
}
}  // namespace

// ---- the control channel ----

grpc::ServerBidiReactor<ConnInfo, ConnInfo>* gRPCBrokerServer::StartStream(grpc::CallbackServerContext*) {
  return ServeBidiCall<ConnInfo, ConnInfo>(
      [this](CallReaderWriter<ConnInfo, ConnInfo>& stream) { return serve(stream); });
}

grpc::Status gRPCBrokerServer::serve(CallReaderWriter<ConnInfo, ConnInfo>& stream) {
  const context::Context& call = stream.Context();
  auto woken = call.OnCancel([this] {
    // Taking mu_ keeps the wake-up from falling between a waiter's check of call.Done() and its
    // sleep, where it would be lost.
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  });

  // The sender: hands the broker's messages to the stream, one at a time.
  std::thread sender([this, &call, &stream] {
    std::unique_lock<std::mutex> lock(mu_);
    for (;;) {
      cv_.wait(lock, [&] { return quit_ || call.Done() || !sends_.empty(); });
      if (quit_ || call.Done()) return;
      sendReq* req = sends_.front();
      sends_.pop_front();
      // From here the sender holds a pointer into the stack of the waiting SendContext, which may
      // not return until answered is set.
      req->taken = true;
      // Write may block, so the lock is released meanwhile; Recv, Close and further sends can go
      // on.
      lock.unlock();
      bool ok = stream.Write(req->info);
      lock.lock();
      if (!ok) req->err = errors::New("failed to send on the broker stream: the call has ended");
      // Set even when the write failed, since SendContext waits for this flag alone once its
      // request is taken. The request is not touched after this.
      req->answered = true;
      cv_.notify_all();
    }
  });

  grpc::Status status = grpc::Status::OK;
  ConnInfo msg;
  for (;;) {
    if (!stream.Read(&msg)) {
      // A read that fails ends the call with this status; a close or cancellation noticed in the
      // waits below leaves it OK.
      status = grpc::Status(grpc::StatusCode::UNKNOWN, "EOF");
      break;
    }
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return quit_ || call.Done() || !incoming_; });
    if (quit_ || call.Done()) break;
    incoming_ = msg;
    cv_.notify_all();
    // The next read starts only after Recv has emptied the slot, so at most one message of the
    // host is held here.
    cv_.wait(lock, [&] { return quit_ || call.Done() || !incoming_; });
    if (quit_ || call.Done()) {
      incoming_.reset();
      break;
    }
  }
  // Closing comes before the join: after a failed read the sender may still be asleep with nothing
  // to send, and quit_ is what ends it. The join comes before the return because the sender uses
  // stream by reference.
  Close();
  sender.join();
  return status;
}

errors::Error gRPCBrokerServer::Send(const ConnInfo& info) {
  return SendContext(info, context::Context::Background());
}

errors::Error gRPCBrokerServer::SendContext(const ConnInfo& info, const context::Context& ctx) {
  auto woken = ctx.OnCancel([this] {
    std::lock_guard<std::mutex> lock(mu_);
    cv_.notify_all();
  });
  std::unique_lock<std::mutex> lock(mu_);
  if (quit_) return errBrokerClosed();
  sendReq req;
  req.info = info;
  // The queue holds a pointer to a local. Each way out below either follows the sender's answer or
  // first takes the pointer out of the queue.
  sends_.push_back(&req);
  cv_.notify_all();
  cv_.wait(lock, [&] { return quit_ || req.taken || ctx.Done(); });
  // A request still in the queue can be withdrawn. When the channel has closed and ctx has ended
  // too, the closed error wins.
  if (!req.taken) {
    sends_.erase(std::find(sends_.begin(), sends_.end(), &req));
    return quit_ ? errBrokerClosed() : ctx.Err();
  }
  // Neither quit_ nor ctx ends this wait, because the sender is using req until it answers.
  cv_.wait(lock, [&] { return req.answered; });
  return req.err;
}

errors::Result<ConnInfo> gRPCBrokerServer::Recv() {
  std::unique_lock<std::mutex> lock(mu_);
  cv_.wait(lock, [&] { return quit_ || incoming_.has_value(); });
  // Closing takes precedence over a message still in the slot, which is then not delivered.
  if (quit_) return errBrokerClosed();
  ConnInfo msg = std::move(*incoming_);
  incoming_.reset();
  cv_.notify_all();
  return msg;
}

void gRPCBrokerServer::Close() {
  std::lock_guard<std::mutex> lock(mu_);
  // Nothing sets this back to false, so a closed channel cannot be opened again on the same
  // object.
  quit_ = true;
  cv_.notify_all();
}

// ---- the broker ----

GRPCBroker::GRPCBroker(std::shared_ptr<streamer> s, std::optional<TLSConfig> tls, UnixSocketConfig cfg,
                       std::shared_ptr<GRPCMuxer> muxer, timing::Clock& clock, timing::Duration wait)
    : streamer_(std::move(s)),
      tls_(std::move(tls)),
      unixSocketCfg_(std::move(cfg)),
      muxer_(std::move(muxer)),
      clock_(clock),
      wait_(wait) {
  // Started in the body, when the lock, the timers and the clock that the loop uses are all
  // initialised.
  forgetter_ = std::thread([this] { forgetLoop(); });
}

// Stops only the forget thread. Run uses the members too, so the owner has to call Close and see
// Run return before the broker goes.
GRPCBroker::~GRPCBroker() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
    timersChanged_ = true;
  }
  timerCv_.notify_all();
  forgetter_.join();
}

void GRPCBroker::Run() {
  for (;;) {
    auto msg = streamer_->Recv();
    if (!msg.ok()) return;
    std::shared_ptr<pending> entry;
    // A knock without an ack is a request from the host. An acknowledged knock answers one of our
    // own and goes, like an address announcement, to the client slot.
    if (msg->has_knock() && msg->knock().knock() && !msg->knock().ack()) {
      // A knock of the host's for a server of the plugin's own.
      entry = getServerStream(msg->service_id());
    } else {
      entry = getClientStream(msg->service_id());
      timeoutWait(msg->service_id(), entry);
    }
    std::lock_guard<std::mutex> lock(entry->mu);
    if (!entry->msg) {  // a slot already holding a message drops the new one
      entry->msg = std::move(*msg);
      entry->cv.notify_all();
    }
  }
}

std::shared_ptr<GRPCBroker::pending> GRPCBroker::getClientStream(uint32_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  // Dial and Run may come in either order: whichever is first creates the slot and the other finds
  // it.
  auto& e = clientStreams_[id];
  if (!e) e = std::make_shared<pending>();
  return e;
}

std::shared_ptr<GRPCBroker::pending> GRPCBroker::getServerStream(uint32_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  // A map apart from the client one, so a host's knock cannot fill the slot of a dial with the
  // same id.
  auto& e = serverStreams_[id];
  if (!e) e = std::make_shared<pending>();
  return e;
}

void GRPCBroker::markDone(const std::shared_ptr<pending>& entry) {
  // The forget loop reads this flag under mu_, not under the entry's lock, which is why it is
  // atomic.
  entry->done = true;
  std::lock_guard<std::mutex> lock(mu_);
  timersChanged_ = true;
  timerCv_.notify_all();
}

void GRPCBroker::timeoutWait(uint32_t id, std::shared_ptr<pending> entry) {
  std::lock_guard<std::mutex> lock(mu_);
  timers_.push_back(timer{id, std::move(entry), clock_.Monotonic() + wait_});
  timersChanged_ = true;
  timerCv_.notify_all();
}

void GRPCBroker::forgetLoop() {
  std::unique_lock<std::mutex> lock(mu_);
  while (!stopping_) {
    auto now = clock_.Monotonic();
    // With no timer left this stays at the maximum, and the loop sleeps until it is notified. With
    // a wait of 5 s, a message filed at 100 s gives 105 s, and a pass at 103 s sleeps until then.
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto it = timers_.begin(); it != timers_.end();) {
      if (it->entry->done || it->deadline <= now) {
        clientStreams_.erase(it->id);  // whatever entry the id has now
        it = timers_.erase(it);
      } else {
        next = std::min(next, it->deadline);
        ++it;
      }
    }
    // Cleared under the same lock that the wait releases, so a change made after this scan sets it
    // again and ends the wait at once.
    timersChanged_ = false;
    clock_.WaitUntil(lock, timerCv_, next, [&] { return stopping_ || timersChanged_; });
  }
}

errors::Result<std::shared_ptr<grpc::Channel>> GRPCBroker::Dial(uint32_t id) { return DialWithOptions(id, {}); }

errors::Result<std::shared_ptr<grpc::Channel>> GRPCBroker::DialWithOptions(uint32_t id,
                                                                         const std::vector<DialOption>& opts) {
  if (muxer_ && muxer_->Enabled()) return dialMux(id, opts);

  auto entry = getClientStream(id);
  ConnInfo info;
  {
    std::unique_lock<std::mutex> lock(entry->mu);
    // An announcement that arrived before the dial satisfies the condition at once; otherwise the
    // dial waits up to wait_.
    if (!clock_.WaitUntil(lock, entry->cv, clock_.Monotonic() + wait_,
                          [&] { return entry->msg.has_value(); })) {
      return errors::New("timeout waiting for connection info");
    }
    info = std::move(*entry->msg);
    entry->msg.reset();
  }
  // Called after the entry's lock is released, so that lock and mu_ are not held together.
  markDone(entry);

  auto target = brokerTarget(info.network(), info.address());
  if (!target.ok()) return target.error();
  return dialGRPCConn(tls_ ? &*tls_ : nullptr, *target, opts);
}

errors::Error GRPCBroker::Close() {
  std::call_once(closed_, [this] {
    streamer_->Close();
    RemoveFiles();  // ends dials still waiting
  });
  return nullptr;
}

void GRPCBroker::RemoveFiles() {
  std::lock_guard<std::mutex> lock(bridgeMu_);
  // The closed bridge stays in place, so a later dialMux asks it to serve rather than making a new
  // one.
  if (bridge_) bridge_->Close();
}

// ---- multiplexed dials ----

errors::Result<std::shared_ptr<grpc::Channel>> GRPCBroker::dialMux(uint32_t id, const std::vector<DialOption>& opts) {
  // gRPC dials only sockets: the channel reaches a private socket of ours,
  // and every connection attempt on it becomes one knock and one new
  // stream (muxDial).
  // The channel's first connection attempt announces when its knock has
  // its turn, so the knocks of consecutive dials go out in dial order.
  struct firstTurn {
    std::mutex mu;
    std::condition_variable cv;
    bool taken = false;
  };
  // Shared with the callback, which can still run after the wait below has timed out and this
  // function has returned.
  auto first = std::make_shared<firstTurn>();
  std::function<void()> turn = [first] {
    std::lock_guard<std::mutex> lock(first->mu);
    first->taken = true;
    first->cv.notify_all();
  };
  errors::Result<grpcmux::DialBridge::Target> served = errors::New("broker closed");
  {
    std::lock_guard<std::mutex> lock(bridgeMu_);
    if (!bridge_) {
      auto made = grpcmux::DialBridge::New(unixSocketCfg_.TmpDir);
      if (!made.ok()) return made.error();
      bridge_ = std::move(*made);
    }
    served = bridge_->Serve([this, id, turn](const context::Context& ctx) { return muxDial(ctx, id, turn); });
  }
  if (!served.ok()) return served.error();
  auto channel = dialGRPCConn(tls_ ? &*tls_ : nullptr, served->target, opts);
  if (!channel.ok()) return channel.error();
  // The socket lives as long as the channel.
  struct held {
    std::shared_ptr<grpc::Channel> channel;
    std::shared_ptr<void> socket;
  };
  auto h = std::make_shared<held>(held{*channel, served->handle});
  // This pointer refers to the channel but owns h, so each copy given to a caller keeps the socket
  // handle too.
  std::shared_ptr<grpc::Channel> out(h, h->channel.get());
  // The connection (and so the knock) starts now, not at the first call.
  out->GetState(true);
  std::unique_lock<std::mutex> lock(first->mu);
  // Not having the turn by then only loosens the order; the dial goes on.
  (void)clock_.WaitUntil(lock, first->cv, clock_.Monotonic() + wait_, [&] { return first->taken; });
  return out;
}

errors::Result<std::shared_ptr<streammux::Conn>> GRPCBroker::muxDial(const context::Context& ctx, uint32_t id,
                                                                     const std::function<void()>& locked) {
  // Held from the knock until the stream is open, so two dials cannot interleave as knock A, knock
  // B, stream A. Other attempts queue here, even while a reply is awaited.
  std::lock_guard<std::mutex> lock(dialMutex_);
  // Called before the knock is sent, so dialMux waits for the turn and not for the host's answer.
  if (locked) locked();
  if (auto err = knock(ctx, id); !err.ok()) {
    auto wrapped = text::Errorf("failed to knock before dialling client: %w", err);
    // gRPC reports only a failed connection attempt; the reason is here.
    stdlog::Printf("[ERROR] plugin: multiplexed dial for id %d: %v", id, wrapped);
    return wrapped;
  }
  auto conn = muxer_->Dial();
  if (!conn.ok()) stdlog::Printf("[ERROR] plugin: multiplexed dial for id %d: %v", id, conn.error());
  return conn;
}

errors::Error GRPCBroker::knock(const context::Context& ctx, uint32_t id) {
  ConnInfo info;
  info.set_service_id(id);
  info.mutable_knock()->set_knock(true);
  // ctx can end only the wait for the sender to take the message; the wait for the reply below is
  // bounded by wait_ alone.
  if (auto err = streamer_->SendContext(info, ctx); !err.ok()) return err;

  auto entry = getClientStream(id);
  ConnInfo resp;
  {
    std::unique_lock<std::mutex> lock(entry->mu);
    if (!clock_.WaitUntil(lock, entry->cv, clock_.Monotonic() + wait_,
                          [&] { return entry->msg.has_value(); })) {
      return text::Errorf("timeout waiting for multiplexing knock handshake on id %d", id);
    }
    resp = std::move(*entry->msg);
    // Run drops a message whose slot is full, so the slot is emptied for the next reply with this
    // id.
    entry->msg.reset();
  }
  if (resp.service_id() != id) {
    return text::Errorf("handshake failed for multiplexing on id %d; got response for %d", id, resp.service_id());
  }
  if (!resp.has_knock() || !resp.knock().knock() || !resp.knock().ack()) {
    std::string got = resp.has_knock() ? resp.knock().ShortDebugString() : "<nil>";
    return text::Errorf("handshake failed for multiplexing on id %d; expected knock and ack, but got %s", id, got);
  }
  // An acknowledgement that carries an error text counts as a refusal, and no stream is opened.
  if (!resp.knock().error().empty()) return text::Errorf("failed to knock for id %d: %s", id, resp.knock().error());
  return nullptr;
}

errors::Result<std::string> brokerTarget(const std::string& network, const std::string& address) {
  if (network == "unix") return "unix:" + address;
  if (network != "tcp") return text::Errorf("unknown address type: %s", network);

  // host:port, with the host in brackets when it holds colons.
  std::string host, port;
  if (!address.empty() && address[0] == '[') {
    auto close = address.find(']');
    // For "[::1]:8080" close is 4, which gives host "::1" and port "8080". "[::1]" ends at the
    // bracket and fails the length test before the next character is read.
    if (close == std::string::npos || close + 1 >= address.size() || address[close + 1] != ':') {
      return text::Errorf("address %s: missing port in address", address);
    }
    host = address.substr(1, close - 1);
    port = address.substr(close + 2);
  } else {
    auto colon = address.rfind(':');
    if (colon == std::string::npos) return text::Errorf("address %s: missing port in address", address);
    host = address.substr(0, colon);
    // "::1:80" splits at its last colon into "::1" and "80"; an IPv6 host without brackets is
    // ambiguous and is refused.
    if (host.find(':') != std::string::npos) return text::Errorf("address %s: too many colons in address", address);
    port = address.substr(colon + 1);
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  // An empty host, as in ":8080", passes a null name, which without the passive flag resolves to
  // the loopback address.
  int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) return text::Errorf("lookup %s: %s", address, std::string(gai_strerror(rc)));
  char ip[INET6_ADDRSTRLEN] = {0};
  std::string out;
  // Only the first address of the result is used; the others are not tried if connecting to it
  // fails.
  if (res->ai_family == AF_INET6) {
    auto* a = reinterpret_cast<sockaddr_in6*>(res->ai_addr);
    inet_ntop(AF_INET6, &a->sin6_addr, ip, sizeof ip);
    out = "ipv6:[" + std::string(ip) + "]:" + std::to_string(ntohs(a->sin6_port));
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(res->ai_addr);
    inet_ntop(AF_INET, &a->sin_addr, ip, sizeof ip);
    out = "ipv4:" + std::string(ip) + ":" + std::to_string(ntohs(a->sin_port));
  }
  ::freeaddrinfo(res);
  return out;
}

errors::Result<std::shared_ptr<grpc::Channel>> dialGRPCConn(const TLSConfig* tls, const std::string& target,
                                                            const std::vector<DialOption>& opts) {
  grpc::ChannelArguments args;
  args.SetMaxReceiveMessageSize(INT_MAX);
  args.SetMaxSendMessageSize(INT_MAX);
  // Every dial is a connection of its own, closed when its channel goes.
  args.SetInt(GRPC_ARG_USE_LOCAL_SUBCHANNEL_POOL, 1);
  // The target is an IP address or a socket path, so the certificate is checked against the
  // configured name instead.
  if (tls != nullptr) args.SetSslTargetNameOverride(tls->ServerName);
  // Applied in order after the settings above, so a caller's option can override them.
  for (const auto& opt : opts) opt(args);
  auto channel = grpc::CreateCustomChannel(target, channelCredentials(tls), args);
  if (!channel) return text::Errorf("failed to create connection to %s", target);
  return channel;
}

}  // namespace plugin
