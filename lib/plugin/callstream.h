// The gRPC calls that last: served through the callback API, so that the
// end of a call (the client cancelled it, its deadline passed, the server's
// shutdown cut it off) arrives as an event, while the body of each call
// still runs on a thread of its own and reads and writes the blocking way,
// one message at a time.
//
// A service method returns ServeWriteCall(body) or ServeBidiCall(body):
// the body gets the call's stream, whose context ends when the call does
// (and once the body has returned); every Write and Read waits for the
// transport to take or hand over the message and fails at once once the
// call is cancelled. The body's status ends the call.
#pragma once

#include <grpcpp/grpcpp.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/context/context.h"

namespace plugin {

// The server side of a server-streaming call as its body uses it.
template <class Resp>
class CallWriter {
 public:
  virtual ~CallWriter() = default;
  // Done when the call has ended or been cancelled.
  virtual const context::Context& Context() const = 0;
  // Sends msg, waiting until the transport took it; false once the call
  // has ended.
  virtual bool Write(const Resp& msg) = 0;
};

// The server side of a bidirectional call.
template <class Req, class Resp>
class CallReaderWriter : public CallWriter<Resp> {
 public:
  // The client's next message into msg; false once the client has
  // finished sending or the call has ended.
  virtual bool Read(Req* msg) = 0;
};

// What the blocking side and the reactor's events of a call share.
class callState {
 public:
  callState();

  const context::Context& Context() const { return ctx_; }

  // Runs the body's thread.
  void Start(std::function<void()> run);
  // One write: waits for the write before, runs start (which starts the
  // write), waits for its completion. False once the call has ended.
  bool Write(const std::function<void()>& start);
  // The same for a read.
  bool Read(const std::function<void()>& start);
  // After the body: waits for a write still in flight (one the cancel cut
  // short) and ends the context. The call may be finished then.
  void Finishing();

  // The reactor's events.
  void Cancelled();
  void Wrote(bool ok);
  void ReadDone(bool ok);
  // From OnDone: the body's thread has finished (or is finishing the call
  // on this very thread).
  void Join();

 private:
  // One kind of operation (writes or reads): at most one in flight.
  struct op {
    bool inFlight = false;
    bool ok = false;
  };
  bool run(op& o, const std::function<void()>& start);
  void done(op& o, bool ok);

  std::mutex mu_;
  std::condition_variable cv_;
  bool cancelled_ = false;
  op write_;
  op read_;
  context::Context ctx_;
  context::CancelFunc cancel_;
  std::thread body_;
};

namespace internal {

// The reactor of a call whose body runs on a thread of its own and sees the
// reactor as its Stream; gRPC owns it until OnDone.
template <class Reactor, class Stream, class Resp>
class blockingCall : public Reactor, public Stream {
 public:
  const context::Context& Context() const override { return state_.Context(); }
  bool Write(const Resp& msg) override {
    return state_.Write([&] {
      out_ = msg;
      this->StartWrite(&out_);
    });
  }

  void OnWriteDone(bool ok) override { state_.Wrote(ok); }
  void OnCancel() override { state_.Cancelled(); }
  void OnDone() override {
    state_.Join();
    delete this;
  }

 protected:
  // Last in the constructor of the final class.
  void start(std::function<grpc::Status(Stream&)> body) {
    state_.Start([this, body = std::move(body)] {
      grpc::Status status = body(*this);
      state_.Finishing();
      this->Finish(std::move(status));  // the last touch: OnDone may follow at once
    });
  }

  callState state_;

 private:
  Resp out_;  // the message being written
};

template <class Resp>
class writeCall final : public blockingCall<grpc::ServerWriteReactor<Resp>, CallWriter<Resp>, Resp> {
 public:
  explicit writeCall(std::function<grpc::Status(CallWriter<Resp>&)> body) { this->start(std::move(body)); }
};

template <class Req, class Resp>
class bidiCall final
    : public blockingCall<grpc::ServerBidiReactor<Req, Resp>, CallReaderWriter<Req, Resp>, Resp> {
 public:
  explicit bidiCall(std::function<grpc::Status(CallReaderWriter<Req, Resp>&)> body) {
    this->start(std::move(body));
  }

  bool Read(Req* msg) override {
    if (!this->state_.Read([&] { this->StartRead(&in_); })) return false;
    *msg = std::move(in_);
    return true;
  }
  void OnReadDone(bool ok) override { this->state_.ReadDone(ok); }

 private:
  Req in_;  // the message being read
};

}  // namespace internal

// The reactor of a server-streaming call whose body runs on a thread of
// its own; gRPC owns it.
template <class Resp>
grpc::ServerWriteReactor<Resp>* ServeWriteCall(std::function<grpc::Status(CallWriter<Resp>&)> body) {
  return new internal::writeCall<Resp>(std::move(body));
}

// The same for a bidirectional call.
template <class Req, class Resp>
grpc::ServerBidiReactor<Req, Resp>* ServeBidiCall(std::function<grpc::Status(CallReaderWriter<Req, Resp>&)> body) {
  return new internal::bidiCall<Req, Resp>(std::move(body));
}

}  // namespace plugin
