/*
 * Ties gRPC calls to command contexts, turns their statuses into error values and back, and drives
 * server streams as raw bytes. CallContext copies the deadline into the client context and cancels
 * the call when the command context is cancelled. RawStream runs its call on a private completion
 * queue with one operation in flight at a time: start, write, reads, then finish, each followed by
 * Wait. Its final status is stored once, so the first recorded reason wins.
 */
#include "zorvath/rpcapi/rpccall/rpccall.h"

#include <chrono>
#include <optional>
#include <vector>

namespace rpccall {

std::string StatusError::Text() const {
  return "rpc error: code = " + CodeName(status_.error_code()) + " desc = " + status_.error_message();
}

errors::Error FromStatus(const grpc::Status& status) {
  if (status.ok()) return nullptr;
  return errors::Error(std::make_shared<StatusError>(status));
}

grpc::Status StatusOf(const errors::Error& err) {
  if (err.ok()) return grpc::Status::OK;
  if (const auto* s = errors::As<StatusError>(err)) return s->status();
  return grpc::Status(grpc::StatusCode::UNKNOWN, err.Text());
}

grpc::StatusCode CodeOf(const errors::Error& err) { return StatusOf(err).error_code(); }

std::string CodeName(grpc::StatusCode code) {
  switch (code) {
    case grpc::StatusCode::OK: return "OK";
    case grpc::StatusCode::CANCELLED: return "Canceled";
    case grpc::StatusCode::UNKNOWN: return "Unknown";
    case grpc::StatusCode::INVALID_ARGUMENT: return "InvalidArgument";
    case grpc::StatusCode::DEADLINE_EXCEEDED: return "DeadlineExceeded";
    case grpc::StatusCode::NOT_FOUND: return "NotFound";
    case grpc::StatusCode::ALREADY_EXISTS: return "AlreadyExists";
    case grpc::StatusCode::PERMISSION_DENIED: return "PermissionDenied";
    case grpc::StatusCode::RESOURCE_EXHAUSTED: return "ResourceExhausted";
    case grpc::StatusCode::FAILED_PRECONDITION: return "FailedPrecondition";
    case grpc::StatusCode::ABORTED: return "Aborted";
    case grpc::StatusCode::OUT_OF_RANGE: return "OutOfRange";
    case grpc::StatusCode::UNIMPLEMENTED: return "Unimplemented";
    case grpc::StatusCode::INTERNAL: return "Internal";
    case grpc::StatusCode::UNAVAILABLE: return "Unavailable";
    case grpc::StatusCode::DATA_LOSS: return "DataLoss";
    case grpc::StatusCode::UNAUTHENTICATED: return "Unauthenticated";
    default: return "Code(" + std::to_string(static_cast<int>(code)) + ")";
  }
}

// The canceller is shared with the callback, so its mutex remains valid even if the callback
// outlives this object.
CallContext::CallContext(const context::Context& ctx) : canceller_(std::make_shared<Canceller>()) {
  std::optional<context::Clock::time_point> deadline = ctx.Deadline();
  if (deadline) {
    // The time left is measured on the context's clock and added to the system clock, since gRPC
    // is given a wall-clock deadline: 100 ms left becomes now plus 100 ms.
    auto left = *deadline - context::Clock::now();
    client_.set_deadline(std::chrono::system_clock::now() +
                         std::chrono::duration_cast<std::chrono::system_clock::duration>(left));
  }
  canceller_->client = &client_;
  // Runs at once when ctx is already done: the call then fails as cancelled
  // as soon as it starts. A context that ends by its deadline is left to the
  // call's own deadline, so the call ends as DEADLINE_EXCEEDED.
  registration_ = ctx.OnCancel([c = canceller_, deadline] {
    if (deadline && context::Clock::now() >= *deadline) return;
    std::lock_guard lk(c->mu);
    if (c->client) c->client->TryCancel();
  });
}

CallContext::~CallContext() {
  registration_.Stop();
  // The callback may be running on another thread right now; it holds the
  // lock while it uses the client context.
  std::lock_guard lk(canceller_->mu);
  canceller_->client = nullptr;
}

// ---- RawStream ----

namespace {
// The tag of the one operation in flight.
void* const kTag = reinterpret_cast<void*>(1);

// A received message may be split over several slices; they are joined in order.
std::string Flatten(const grpc::ByteBuffer& buffer) {
  std::vector<grpc::Slice> slices;
  std::string out;
  if (!buffer.Dump(&slices).ok()) return out;
  for (const auto& s : slices) out.append(reinterpret_cast<const char*>(s.begin()), s.size());
  return out;
}
}  // namespace

RawStream::RawStream(const context::Context& ctx, const std::shared_ptr<grpc::Channel>& channel,
                     const std::string& method, const std::string& request)
    : cc_(ctx) {
  grpc::GenericStub stub(channel);
  call_ = stub.PrepareCall(cc_.get(), method, &cq_);
  call_->StartCall(kTag);
  if (!Wait()) return;  // the call failed; Finish tells why
  grpc::Slice slice(request.data(), request.size());
  grpc::ByteBuffer buffer(&slice, 1);
  // Sends the request and half-closes in one operation.
  call_->WriteLast(buffer, grpc::WriteOptions(), kTag);
  if (!Wait()) return;
  started_ = true;
}

// gRPC requires a completion queue to be shut down and drained before it is destroyed. The call is
// finished first, because no operation may be started on the queue after Shutdown.
RawStream::~RawStream() {
  if (!finished_) {
    cc_.Cancel();
    (void)Finish();
  }
  cq_.Shutdown();
  void* tag;
  bool ok;
  while (cq_.Next(&tag, &ok)) {
  }
}

bool RawStream::Wait() {
  void* tag;
  bool ok = false;
  if (!cq_.Next(&tag, &ok)) return false;
  return ok;
}

bool RawStream::Read(std::string* bytes) {
  if (!started_ || finished_ || failed_) return false;
  grpc::ByteBuffer buffer;
  call_->Read(&buffer, kTag);
  if (!Wait()) return false;
  *bytes = Flatten(buffer);
  return true;
}

void RawStream::Fail(grpc::Status why) {
  if (failed_ || finished_) return;
  // The reason is stored before cancelling, so Finish reports it and not the CANCELLED that the
  // cancel causes.
  failed_ = std::move(why);
  cc_.Cancel();
}

grpc::Status RawStream::Finish() {
  if (!finished_) {
    finished_ = true;
    grpc::Status status;
    call_->Finish(&status, kTag);
    Wait();
    // From here on failed_ holds the final status, even when that is OK, and later calls of Finish
    // return it again.
    if (!failed_) failed_ = status;
  }
  return *failed_;
}

}  // namespace rpccall
