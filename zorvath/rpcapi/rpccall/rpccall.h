// How the engine's service clients make their calls: a call's gRPC context
// bound to the command context, status errors as error values, unary calls
// and server streams.
//
// Nothing here retries, waits, logs or converts: a failed call gives the
// transport's status unchanged, and the command context alone decides
// cancellation and deadlines.
#pragma once

#include <google/protobuf/message.h>
#include <grpcpp/generic/generic_stub.h>
#include <grpcpp/grpcpp.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace rpccall {

// The error of a failed call: the gRPC status exactly as the call ended.
// Its text is "rpc error: code = <code name> desc = <message>".
class StatusError : public errors::ErrorImpl {
 public:
  explicit StatusError(grpc::Status status) : status_(std::move(status)) {}
  std::string Text() const override;
  std::string TypeName() const override { return "*status.Error"; }
  const grpc::Status& status() const { return status_; }

 private:
  grpc::Status status_;
};

// The error for a status; no error for OK.
errors::Error FromStatus(const grpc::Status& status);
// The status an error carries: OK for no error, the status of a StatusError
// in its chain, else UNKNOWN with the error's text.
grpc::Status StatusOf(const errors::Error& err);
grpc::StatusCode CodeOf(const errors::Error& err);
// The code's name as status texts show it ("Unavailable", "Canceled").
std::string CodeName(grpc::StatusCode code);

// The gRPC client context of one call, bound to a command context: it
// carries the context's deadline, and cancelling the context cancels the
// call. A context that is already done cancels the call before it starts.
class CallContext {
 public:
  explicit CallContext(const context::Context& ctx);
  ~CallContext();
  CallContext(const CallContext&) = delete;
  CallContext& operator=(const CallContext&) = delete;

  grpc::ClientContext* get() { return &client_; }
  // Cancels the call (safe from any thread).
  void Cancel() { client_.TryCancel(); }

 private:
  struct Canceller {
    std::mutex mu;
    grpc::ClientContext* client = nullptr;
  };
  grpc::ClientContext client_;
  std::shared_ptr<Canceller> canceller_;
  context::Registration registration_;
};

// A unary call: call(client context, response) runs the stub's method.
// Gives the response, or the call's status error and no response.
template <class Response, class Call>
errors::Result<Response> Unary(const context::Context& ctx, Call&& call) {
  CallContext cc(ctx);
  Response response;
  grpc::Status status = call(cc.get(), &response);
  if (!status.ok()) return FromStatus(status);
  return response;
}

// The transport of one server-streaming call, with messages as bytes: it
// sends the one request and half-closes, then receives until the end.
class RawStream {
 public:
  // Starts the call of method (a method path) on channel.
  RawStream(const context::Context& ctx, const std::shared_ptr<grpc::Channel>& channel, const std::string& method,
            const std::string& request);
  // A stream dropped before its end cancels the call.
  ~RawStream();
  RawStream(const RawStream&) = delete;
  RawStream& operator=(const RawStream&) = delete;

  // The next message's bytes; false at the end of the call, whose status
  // Finish then gives.
  bool Read(std::string* bytes);
  // Whether the request went out: false when the call failed before that
  // (Finish then tells why).
  bool started() const { return started_; }
  // Ends the call and gives its status. A message that could not be read
  // (Fail) ends it with that status instead of the engine's.
  grpc::Status Finish();
  // Cancels the call because a received message was unusable; Finish then
  // gives why.
  void Fail(grpc::Status why);

 private:
  bool Wait();  // waits for the one operation in flight; its outcome

  CallContext cc_;
  grpc::CompletionQueue cq_;
  std::unique_ptr<grpc::GenericClientAsyncReaderWriter> call_;
  bool started_ = false;
  bool finished_ = false;
  std::optional<grpc::Status> failed_;
};

// The receiving side of a server-streaming call.
template <class Event>
class ServerStream {
 public:
  ServerStream(const context::Context& ctx, const std::shared_ptr<grpc::Channel>& channel, const std::string& method,
               const google::protobuf::Message& request)
      : raw_(ctx, channel, method, request.SerializeAsString()) {}

  // The call's error when it failed before its request went out; none
  // otherwise.
  errors::Error StartError() {
    if (raw_.started()) return nullptr;
    grpc::Status status = raw_.Finish();
    if (status.ok()) status = grpc::Status(grpc::StatusCode::UNKNOWN, "the call ended before its request was sent");
    end_ = FromStatus(status);
    return end_;
  }

  // The next event. After the last one: errors::ErrEOF, the normal end of
  // the stream. A call that ends with an error status (the engine's, the
  // transport's, or INTERNAL for an event that does not parse) gives that
  // status's error instead. Once the stream has ended every Recv gives the
  // same error.
  errors::Result<Event> Recv() {
    if (!end_.ok()) return end_;
    std::string bytes;
    if (raw_.Read(&bytes)) {
      Event event;
      if (event.ParseFromString(bytes)) return event;
      raw_.Fail(grpc::Status(grpc::StatusCode::INTERNAL, "failed to parse a received " + event.GetTypeName()));
    }
    grpc::Status status = raw_.Finish();
    end_ = status.ok() ? errors::ErrEOF : FromStatus(status);
    return end_;
  }

 private:
  RawStream raw_;
  errors::Error end_;
};

// Starts a server-streaming call of method (a method path) on channel: sends
// the one request and half-closes. A call that fails before the request
// went out gives its status error here; later failures show at Recv.
template <class Event>
errors::Result<std::unique_ptr<ServerStream<Event>>> StartServerStream(const context::Context& ctx,
                                                                       const std::shared_ptr<grpc::Channel>& channel,
                                                                       const std::string& method,
                                                                       const google::protobuf::Message& request) {
  auto stream = std::make_unique<ServerStream<Event>>(ctx, channel, method, request);
  if (errors::Error err = stream->StartError(); !err.ok()) return err;
  return stream;
}

}  // namespace rpccall
