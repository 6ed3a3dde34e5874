// The engine client against the scripted fake engine.
#include "zorvath/rpcapi/client.h"

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "platform/context/context.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/asleep.h"
#include "zorvath/rpcapi/rpccall/rpccall.h"

namespace {

using namespace std::chrono_literals;
namespace dep = zorvath1::dependencies;
namespace pkg = zorvath1::packages;
namespace stk = zorvath1::stacks;
using google::protobuf::util::MessageDifferencer;

class ClientTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so the tests use fake and client
  // without checking them for null.
  void SetUp() override {
    auto started = fakeengine::Engine::Start();
    ASSERT_TRUE(started.ok()) << started.error().Text();
    fake = std::move(started).value();
    client = fake->NewClient();
  }
  // Members are destroyed in reverse order, so the fixture lets go of its client before the engine
  // that serves it is torn down.
  std::unique_ptr<fakeengine::Engine> fake;
  std::shared_ptr<rpcapi::Client> client;
  context::Context ctx;
};

// Severity is taken as a plain int so that a test can build values the enum does not define, such
// as 7.
zorvath1::Diagnostic Diag(int severity, std::string summary, bool with_ranges) {
  zorvath1::Diagnostic d;
  d.set_severity(static_cast<zorvath1::Diagnostic::Severity>(severity));
  d.set_summary(std::move(summary));
  // The detail is built from d's own copy of the summary, because the argument has already been
  // moved from: "Lock error" gives "detail of Lock error".
  d.set_detail("detail of " + d.summary());
  if (with_ranges) {
    auto* s = d.mutable_subject();
    s->set_source_addr("./main.zvcomponent.vexl");
    s->mutable_start()->set_line(3);
    s->mutable_start()->set_column(5);
    s->mutable_start()->set_byte(40);
    s->mutable_end()->set_line(3);
    s->mutable_end()->set_column(9);
    s->mutable_end()->set_byte(44);
    d.mutable_context()->set_source_addr("./main.zvcomponent.vexl");
  }
  return d;
}

// Walks one whole session through the client: four opens, one validation that uses three of the
// handles, then four closes. Each handle is taken from the response that issued it, and the
// requests the engine recorded are compared with the original constants at the end.
TEST_F(ClientTest, OpenValidateCloseSequencePassesHandlesBackUnchanged) {
  // The handles cover both ends of the int64 range, a negative value and one whose eight bytes all
  // differ. Narrowing, a lost sign or reordered bytes would change at least one of them, and since
  // no two are equal, a swapped pair shows as well.
  const int64_t bundle = -1, config = INT64_MAX, locks = INT64_MIN, cache = 0x0123456789abcdefLL;
  dep::OpenSourceBundle::Response opened_bundle;
  opened_bundle.set_source_bundle_handle(bundle);
  stk::OpenStackConfiguration::Response opened_config;
  opened_config.set_stack_config_handle(config);
  *opened_config.add_diagnostics() = Diag(2, "Config warning", true);
  dep::OpenDependencyLockFile::Response opened_locks;
  opened_locks.set_dependency_locks_handle(locks);
  *opened_locks.add_diagnostics() = Diag(1, "Lock error", false);
  dep::OpenProviderPluginCache::Response opened_cache;
  opened_cache.set_provider_cache_handle(cache);
  stk::ValidateStackConfiguration::Response validated;
  *validated.add_diagnostics() = Diag(1, "Invalid thing", true);
  *validated.add_diagnostics() = Diag(2, "Just a warning", false);
  *validated.add_diagnostics() = Diag(0, "Invalid severity", false);
  *validated.add_diagnostics() = Diag(7, "Severity outside the enum", false);

  // The script lists the replies in the order the calls are made below, which is also the order in
  // which the recorded calls are indexed at the end. Keep all three in step when adding a call.
  fake->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(opened_bundle));
  fake->Expect(fakeengine::kOpenStackConfiguration, fakeengine::Respond(opened_config));
  fake->Expect(fakeengine::kOpenDependencyLockFile, fakeengine::Respond(opened_locks));
  fake->Expect(fakeengine::kOpenProviderPluginCache, fakeengine::Respond(opened_cache));
  fake->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(validated));
  fake->Expect(fakeengine::kCloseStackConfiguration, fakeengine::Respond(stk::CloseStackConfiguration::Response()));
  fake->Expect(fakeengine::kCloseProviderPluginCache,
               fakeengine::Respond(dep::CloseProviderPluginCache::Response()));
  fake->Expect(fakeengine::kCloseDependencyLocks, fakeengine::Respond(dep::CloseDependencyLocks::Response()));
  fake->Expect(fakeengine::kCloseSourceBundle, fakeengine::Respond(dep::CloseSourceBundle::Response()));

  dep::OpenSourceBundle::Request ob;
  ob.set_local_path(".zorvath/modules");
  auto b = client->Dependencies()->OpenSourceBundle(ctx, ob);
  ASSERT_TRUE(b.ok()) << b.error().Text();

  stk::OpenStackConfiguration::Request oc;
  oc.set_source_bundle_handle(b->source_bundle_handle());
  oc.mutable_source_address()->set_source("./");
  auto c = client->Stacks()->OpenStackConfiguration(ctx, oc);
  ASSERT_TRUE(c.ok()) << c.error().Text();

  dep::OpenDependencyLockFile::Request ol;
  ol.set_source_bundle_handle(b->source_bundle_handle());
  ol.mutable_source_address()->set_source("./.zorvath.lock.vexl");
  auto l = client->Dependencies()->OpenDependencyLockFile(ctx, ol);
  // The lock file response carries a diagnostic, yet the result is ok: diagnostics are data inside
  // a response, and only a failed gRPC status turns a call into an error.
  ASSERT_TRUE(l.ok()) << l.error().Text();

  dep::OpenProviderPluginCache::Request op;
  op.set_cache_dir(".zorvath/providers");
  auto p = client->Dependencies()->OpenProviderPluginCache(ctx, op);
  ASSERT_TRUE(p.ok()) << p.error().Text();

  // One request carries the three handles that came from three different opens, so this is where
  // mixing them up would be easiest.
  stk::ValidateStackConfiguration::Request vr;
  vr.set_stack_config_handle(c->stack_config_handle());
  vr.set_dependency_locks_handle(l->dependency_locks_handle());
  vr.set_provider_cache_handle(p->provider_cache_handle());
  auto v = client->Stacks()->ValidateStackConfiguration(ctx, vr);
  ASSERT_TRUE(v.ok()) << v.error().Text();

  // The configuration and the locks were opened from the source bundle, so the bundle is closed
  // last, after everything that refers to it.
  stk::CloseStackConfiguration::Request cc;
  cc.set_stack_config_handle(c->stack_config_handle());
  EXPECT_TRUE(client->Stacks()->CloseStackConfiguration(ctx, cc).ok());
  dep::CloseProviderPluginCache::Request cp;
  cp.set_provider_cache_handle(p->provider_cache_handle());
  EXPECT_TRUE(client->Dependencies()->CloseProviderPluginCache(context::Context::Background(), cp).ok());
  dep::CloseDependencyLocks::Request cl;
  cl.set_dependency_locks_handle(l->dependency_locks_handle());
  EXPECT_TRUE(client->Dependencies()->CloseDependencyLocks(context::Context::Background(), cl).ok());
  dep::CloseSourceBundle::Request cb;
  cb.set_source_bundle_handle(b->source_bundle_handle());
  EXPECT_TRUE(client->Dependencies()->CloseSourceBundle(context::Context::Background(), cb).ok());

  EXPECT_EQ(fake->Verify(), "");

  // Diagnostics arrive as the engine sent them: ranges, absent ranges and
  // severities outside the enum alike.
  EXPECT_TRUE(MessageDifferencer::Equals(*c, opened_config));
  EXPECT_TRUE(MessageDifferencer::Equals(*l, opened_locks));
  // This one is an ASSERT because the lines below index into the diagnostics; equality with the
  // script guarantees that there are four of them.
  ASSERT_TRUE(MessageDifferencer::Equals(*v, validated));
  EXPECT_FALSE(v->diagnostics(1).has_subject());
  EXPECT_FALSE(v->diagnostics(1).has_context());
  EXPECT_EQ(static_cast<int>(v->diagnostics(2).severity()), 0);
  EXPECT_EQ(static_cast<int>(v->diagnostics(3).severity()), 7);

  // The handles went back exactly as they came.
  auto calls = fake->Calls();
  // Four opens, one validation and four closes make nine calls. The size must be right before the
  // fixed indexes 0 to 8 are used.
  ASSERT_EQ(calls.size(), 9u);
  EXPECT_EQ(calls[0].Request<dep::OpenSourceBundle::Request>().local_path(), ".zorvath/modules");
  EXPECT_EQ(calls[1].Request<stk::OpenStackConfiguration::Request>().source_bundle_handle(), bundle);
  EXPECT_EQ(calls[2].Request<dep::OpenDependencyLockFile::Request>().source_bundle_handle(), bundle);
  auto vreq = calls[4].Request<stk::ValidateStackConfiguration::Request>();
  EXPECT_EQ(vreq.stack_config_handle(), config);
  EXPECT_EQ(vreq.dependency_locks_handle(), locks);
  EXPECT_EQ(vreq.provider_cache_handle(), cache);
  EXPECT_EQ(calls[5].Request<stk::CloseStackConfiguration::Request>().stack_config_handle(), config);
  EXPECT_EQ(calls[6].Request<dep::CloseProviderPluginCache::Request>().provider_cache_handle(), cache);
  EXPECT_EQ(calls[7].Request<dep::CloseDependencyLocks::Request>().dependency_locks_handle(), locks);
  EXPECT_EQ(calls[8].Request<dep::CloseSourceBundle::Request>().source_bundle_handle(), bundle);
  // Fields left unset stay off the wire.
  EXPECT_EQ(calls[3].request, std::string("\x0a\x12.zorvath/providers"));
  EXPECT_EQ(calls[2].Request<dep::OpenDependencyLockFile::Request>().source_address().versions(), "");
}

// Two services and two codes show that the status is neither replaced nor reworded on its way
// through the service clients.
TEST_F(ClientTest, ErrorStatusReachesTheCallerUnchanged) {
  fake->Expect(fakeengine::kOpenSourceBundle, fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone away"));
  fake->Expect(fakeengine::kFetchModulePackage, fakeengine::Fail(grpc::StatusCode::NOT_FOUND, "no such package"));

  auto r = client->Dependencies()->OpenSourceBundle(ctx, dep::OpenSourceBundle::Request());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpccall::CodeOf(r.error()), grpc::StatusCode::UNAVAILABLE);
  EXPECT_EQ(rpccall::StatusOf(r.error()).error_message(), "engine gone away");
  // The code name in the text comes from rpccall::CodeName, which spells it "Unavailable" and not
  // UNAVAILABLE as the enum does.
  EXPECT_EQ(r.error().Text(), "rpc error: code = Unavailable desc = engine gone away");

  auto f = client->Packages()->FetchModulePackage(ctx, pkg::FetchModulePackage::Request());
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(rpccall::CodeOf(f.error()), grpc::StatusCode::NOT_FOUND);
  EXPECT_EQ(fake->Verify(), "");
}

TEST_F(ClientTest, PackagesCallsCarryTheirMessages) {
  pkg::ModulePackageVersions::Response versions;
  versions.add_versions("1.0.0");
  versions.add_versions("1.1.0");
  *versions.add_diagnostics() = Diag(2, "Registry slow", false);
  fake->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(versions));
  pkg::ModulePackageVersions::Request req;
  req.set_source_addr("hello");
  auto r = client->Packages()->ModulePackageVersions(ctx, req);
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_TRUE(MessageDifferencer::Equals(*r, versions));
  ASSERT_EQ(fake->Calls().size(), 1u);
  // The request holds just the source address: 0x12 is field 2 with a length, 0x05 is the length
  // of "hello".
  EXPECT_EQ(fake->Calls()[0].request, std::string("\x12\x05hello"));
}

// Builds an event with one raw change that differs only by its key. Two events made with the same
// key compare equal, so the same call serves for scripting a reply and for stating what should
// arrive.
stk::MigrateZorvathState::Event ChangeEvent(std::string key) {
  stk::MigrateZorvathState::Event e;
  auto* raw = e.mutable_applied_change()->add_raw();
  raw->set_key(std::move(key));
  raw->mutable_value()->set_type_url("t");
  return e;
}

// Each case scripts a reply, reads exactly the expected events and then checks how the stream
// ends. The normal end must be told apart from an abort, otherwise a caller could take a cut-off
// stream for a complete one.
TEST_F(ClientTest, StreamsGiveEventsThenTheEndOrTheError) {
  stk::MigrateZorvathState::Event diag_event;
  *diag_event.mutable_diagnostic() = Diag(2, "Careful", true);
  struct StreamCase {
    std::string name;
    fakeengine::Reply reply;
    std::vector<stk::MigrateZorvathState::Event> events;
    grpc::StatusCode end;  // OK: the normal end of the stream
  };
  std::vector<StreamCase> cases = {
      {"three events then the end",
       fakeengine::Reply().Send(ChangeEvent("a")).Send(diag_event).Send(ChangeEvent("b")),
       {ChangeEvent("a"), diag_event, ChangeEvent("b")},
       grpc::StatusCode::OK},
      {"no events", fakeengine::Reply(), {}, grpc::StatusCode::OK},
      {"aborted after one event",
       fakeengine::Reply().Send(ChangeEvent("a")).Finish(grpc::Status(grpc::StatusCode::ABORTED, "engine crashed")),
       {ChangeEvent("a")},
       grpc::StatusCode::ABORTED},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake->Expect(fakeengine::kMigrateZorvathState, c.reply);
    stk::MigrateZorvathState::Request req;
    // Calling the mutable accessor is enough to mark the submessage as present, even though
    // nothing is set in it. The check of the raw request after the loop relies on this.
    req.mutable_simple();
    auto started = client->Stacks()->MigrateZorvathState(ctx, req);
    ASSERT_TRUE(started.ok()) << started.error().Text();
    // The result in started owns the stream; this is only a reference into it, so started has to
    // stay alive while the stream is read.
    auto& stream = *started;
    for (const auto& want : c.events) {
      auto got = stream->Recv();
      ASSERT_TRUE(got.ok()) << got.error().Text();
      EXPECT_TRUE(MessageDifferencer::Equals(*got, want));
    }
    // The first Recv finishes the call and stores its outcome; the second is answered from the
    // stored error without touching the transport. Both must look the same.
    for (int i = 0; i < 2; i++) {  // the end is reported again on every later Recv
      auto end = stream->Recv();
      ASSERT_FALSE(end.ok());
      if (c.end == grpc::StatusCode::OK) {
        EXPECT_TRUE(errors::Is(end.error(), errors::ErrEOF)) << end.error().Text();
      } else {
        EXPECT_FALSE(errors::Is(end.error(), errors::ErrEOF));
        EXPECT_EQ(rpccall::CodeOf(end.error()), c.end);
        EXPECT_EQ(rpccall::StatusOf(end.error()).error_message(), "engine crashed");
      }
    }
  }
  EXPECT_EQ(fake->Verify(), "");
  // The request went out with the empty mapping chosen.
  auto calls = fake->Calls();
  ASSERT_EQ(calls.size(), 3u);
  // The length 2 is given because the second byte is NUL, at which a string built from a plain
  // literal would stop. 0x2a is field 5 with a length and 0x00 is the length of the empty
  // submessage.
  EXPECT_EQ(calls[0].request, std::string("\x2a\x00", 2));
}

// Runs f on a thread; fails the test (rather than hanging it) if f never
// returns. Prints how long it took.
template <class F>
auto Bounded(const char* what, F f) {
  auto start = std::chrono::steady_clock::now();
  // The async policy forces a separate thread; a deferred task would run only inside get() and
  // could never be timed out.
  auto fut = std::async(std::launch::async, std::move(f));
  if (fut.wait_for(30s) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not return";
    // The process is aborted because returning is no way out: the destructor of a future made by
    // std::async waits for its thread, so the test would hang after all.
    std::abort();
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  std::printf("%s returned after %lld ms\n", what, static_cast<long long>(ms.count()));
  return fut.get();
}

// The engine accepts the validation and never answers, so only the cancellation can end the call.
TEST_F(ClientTest, CancellingTheContextEndsABlockedCall) {
  fake->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Reply().Hang());
  auto [cctx, cancel] = context::WithCancel(ctx);
  std::thread canceller([&, cancel = cancel] {
    // Waits until the engine has seen the call, so that the cancellation meets a call under way
    // and not one that has yet to start. That other case has its own test.
    ASSERT_TRUE(fake->WaitForCalls(1, 30s));
    cancel();
  });
  auto r = Bounded("cancelled unary call", [&, cctx = cctx] {
    return client->Stacks()->ValidateStackConfiguration(cctx, stk::ValidateStackConfiguration::Request());
  });
  // The thread is joined before the first ASSERT, since an early return past a joinable
  // std::thread would terminate the process.
  canceller.join();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpccall::CodeOf(r.error()), grpc::StatusCode::CANCELLED) << r.error().Text();
}

// The stream delivers one event before it hangs, so the cancellation has to interrupt a receive in
// the middle of a working stream.
TEST_F(ClientTest, CancellingTheContextEndsABlockedStream) {
  fake->Expect(fakeengine::kMigrateZorvathState, fakeengine::Reply().Send(ChangeEvent("a")).Hang());
  auto [cctx, cancel] = context::WithCancel(ctx);
  auto started = client->Stacks()->MigrateZorvathState(cctx, stk::MigrateZorvathState::Request());
  ASSERT_TRUE(started.ok());
  auto& stream = *started;
  ASSERT_TRUE(stream->Recv().ok());
  // Zero stands until the receiving thread has stored its own id; the canceller polls this
  // variable through the reference it is given.
  std::atomic<pid_t> receiver{0};
  std::thread canceller([&, cancel = cancel] {
    EXPECT_TRUE(testutil::AwaitAsleep(receiver));  // cancels a receive under way
    cancel();
  });
  auto end = Bounded("cancelled stream", [&] {
    // The id must be taken inside the lambda, because Bounded runs it on a new thread and that is
    // the one that blocks in Recv.
    receiver = testutil::ThreadId();
    return stream->Recv();
  });
  canceller.join();
  ASSERT_FALSE(end.ok());
  // A cancelled stream must not pass for one that was read to its end.
  EXPECT_FALSE(errors::Is(end.error(), errors::ErrEOF));
  EXPECT_EQ(rpccall::CodeOf(end.error()), grpc::StatusCode::CANCELLED) << end.error().Text();
}

// The call gets 100 ms and an engine that never answers. It must report DEADLINE_EXCEEDED and not
// CANCELLED: CallContext hands the deadline to gRPC, and its cancel callback does nothing once
// that deadline has passed.
TEST_F(ClientTest, ContextDeadlineEndsTheCall) {
  fake->Expect(fakeengine::kOpenZorvathState, fakeengine::Reply().Hang());
  auto [dctx, cancel] = context::WithTimeout(ctx, 100ms);
  auto r = Bounded("call past its deadline", [&, dctx = dctx] {
    return client->Stacks()->OpenZorvathState(dctx, stk::OpenZorvathState::Request());
  });
  // Comes after the call has returned, so this cancel cannot be what ended it.
  cancel();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpccall::CodeOf(r.error()), grpc::StatusCode::DEADLINE_EXCEEDED) << r.error().Text();
}

// With the context done beforehand, CallContext runs its cancel callback while it is being
// constructed, so the client context is already cancelled when the call is started on it. No reply
// is scripted.
TEST_F(ClientTest, AlreadyCancelledContextFailsAtOnce) {
  auto [cctx, cancel] = context::WithCancel(ctx);
  cancel();
  auto r = client->Dependencies()->OpenSourceBundle(cctx, dep::OpenSourceBundle::Request());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpccall::CodeOf(r.error()), grpc::StatusCode::CANCELLED);
  // A stream fails as it starts, or at its first Recv; never with an event.
  auto s = client->Stacks()->MigrateZorvathState(cctx, stk::MigrateZorvathState::Request());
  errors::Error err = s.ok() ? (*s)->Recv().error() : s.error();
  ASSERT_FALSE(err.ok());
  EXPECT_EQ(rpccall::CodeOf(err), grpc::StatusCode::CANCELLED) << err.Text();
  EXPECT_EQ(fake->Verify(), "");
}

TEST(Client, BundleHandsBackItsClientsUnchanged) {
  // The socket need not exist: a gRPC channel connects lazily, and this test makes no call.
  auto cc = grpc::CreateCustomChannel("unix:/nonexistent/zvengine.sock", grpc::InsecureChannelCredentials(),
                                      rpcapi::ChannelArgs());
  auto d = dep::NewDependenciesClient(cc);
  auto s = stk::NewStacksClient(cc);
  auto p = pkg::NewPackagesClient(cc);
  // The argument order is dependencies, stacks, packages, which is not the order of the accessors
  // in Client.
  auto bundle = rpcapi::NewGRPCClient(d, s, p);
  EXPECT_EQ(bundle->Dependencies(), d);
  EXPECT_EQ(bundle->Stacks(), s);
  EXPECT_EQ(bundle->Packages(), p);
  auto made = rpcapi::NewGRPCClient(cc, cc, cc);
  // Asking twice gives the same pointer, so the bundle keeps one client per service instead of
  // making a new one at each access.
  EXPECT_EQ(made->Stacks(), made->Stacks());
}

// Destroying an unfinished stream cancels the call and then waits for its status. Without the
// cancel that wait would never end here, because the engine hangs after its first event.
TEST_F(ClientTest, DroppingAStreamEarlyCancelsIt) {
  fake->Expect(fakeengine::kMigrateZorvathState, fakeengine::Reply().Send(ChangeEvent("a")).Hang());
  {
    // The stream is owned by started, so leaving this block is what destroys it.
    auto started = client->Stacks()->MigrateZorvathState(ctx, stk::MigrateZorvathState::Request());
    ASSERT_TRUE(started.ok());
    ASSERT_TRUE((*started)->Recv().ok());
  }  // must not block on the hanging engine
  EXPECT_EQ(fake->Verify(), "");
}

// Eight threads use the same client, and so the same connections, at once. The engine uses
// handlers instead of a fixed script because the order in which the calls arrive is not known.
TEST_F(ClientTest, EightThreadsShareOneClient) {
  // Each request's path names the thread and the round; the engine answers
  // with a handle made from it, so crossed answers would show.
  fake->Handle(fakeengine::kOpenSourceBundle, [](const fakeengine::Call& call) {
    auto req = call.Request<dep::OpenSourceBundle::Request>();
    dep::OpenSourceBundle::Response resp;
    resp.set_source_bundle_handle(std::stoll(req.local_path()));
    return fakeengine::Respond(resp);
  });
  fake->Handle(fakeengine::kCloseSourceBundle,
               [](const fakeengine::Call&) { return fakeengine::Respond(dep::CloseSourceBundle::Response()); });
  // Both events of a stream carry the state handle of its request as their key, which lets the
  // reader tell its own events from those of another stream.
  fake->Handle(fakeengine::kMigrateZorvathState, [](const fakeengine::Call& call) {
    auto req = call.Request<stk::MigrateZorvathState::Request>();
    auto key = std::to_string(req.state_handle());
    return fakeengine::Reply().Send(ChangeEvent(key)).Send(ChangeEvent(key));
  });
  constexpr int kThreads = 8, kRounds = 40;
  // The threads only count what goes wrong; the count is judged after all of them have been
  // joined.
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; t++) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; i++) {
        // Unique across threads as long as kRounds stays at or below 1000: thread 3 in round 7
        // uses 3007, and thread 4 starts at 4000.
        int64_t id = t * 1000 + i;
        dep::OpenSourceBundle::Request req;
        req.set_local_path(std::to_string(id));
        auto r = client->Dependencies()->OpenSourceBundle(ctx, req);
        if (!r.ok() || r->source_bundle_handle() != id) failures++;
        dep::CloseSourceBundle::Request close;  // every handle issued is closed once
        close.set_source_bundle_handle(id);
        if (!client->Dependencies()->CloseSourceBundle(ctx, close).ok()) failures++;
        // Rounds 0, 8, 16, 24 and 32 also open a stream, which makes five per thread and mixes
        // streams with unary calls on the shared client.
        if (i % 8 == 0) {
          stk::MigrateZorvathState::Request mreq;
          mreq.set_state_handle(id);
          auto s = client->Stacks()->MigrateZorvathState(ctx, mreq);
          if (!s.ok()) {
            failures++;
            // There is no stream to read after a failed start. The open and close of this round
            // are already done, so skipping the rest leaves nothing behind.
            continue;
          }
          int events = 0;
          // Reads until Recv gives an error, as every stream ends with one; ErrEOF is the normal
          // end and any other error counts as a failure.
          while (true) {
            auto e = (*s)->Recv();
            if (!e.ok()) {
              if (!errors::Is(e.error(), errors::ErrEOF)) failures++;
              break;
            }
            if (e->applied_change().raw(0).key() != std::to_string(id)) failures++;
            events++;
          }
          // Catches lost or surplus events, which the key check alone would let through.
          if (events != 2) failures++;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(fake->Verify(), "");
  // For 8 threads of 40 rounds this is 8 * (80 + 5) = 680 calls. The division is exact only while
  // kRounds is a multiple of 8, the stride of the stream rounds above.
  EXPECT_EQ(fake->Calls().size(), static_cast<size_t>(kThreads * (2 * kRounds + kRounds / 8)));  // open, close, migrate
}

// Malformed bytes must surface as an error and neither as an empty response nor as the normal end.
// The exact code is left open; the stream path itself reports INTERNAL.
TEST_F(ClientTest, ResponseBytesThatDoNotParseAreAnErrorStatus) {
  fake->Expect(fakeengine::kOpenSourceBundle, fakeengine::Reply().SendBytes("\x08"));  // truncated varint
  // The bytes announce a field of five bytes but only one follows, so parsing the event fails.
  fake->Expect(fakeengine::kMigrateZorvathState, fakeengine::Reply().SendBytes("\x0a\x05\x08"));
  auto r = client->Dependencies()->OpenSourceBundle(ctx, dep::OpenSourceBundle::Request());
  ASSERT_FALSE(r.ok());
  EXPECT_NE(rpccall::CodeOf(r.error()), grpc::StatusCode::OK);
  auto s = client->Stacks()->MigrateZorvathState(ctx, stk::MigrateZorvathState::Request());
  // Starting succeeds because it covers only the sending of the request; the bad message is not
  // met until Recv parses it.
  ASSERT_TRUE(s.ok());
  auto e = (*s)->Recv();
  ASSERT_FALSE(e.ok());
  EXPECT_FALSE(errors::Is(e.error(), errors::ErrEOF));
  EXPECT_NE(rpccall::CodeOf(e.error()), grpc::StatusCode::OK);
}

TEST_F(ClientTest, UnknownResponseFieldsAreKept) {
  // source_bundle_handle 5, then field 15 (varint 1) that the schema lacks.
  const std::string bytes("\x08\x05\x78\x01", 4);
  fake->Expect(fakeengine::kOpenSourceBundle, fakeengine::Reply().SendBytes(bytes));
  auto r = client->Dependencies()->OpenSourceBundle(ctx, dep::OpenSourceBundle::Request());
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->source_bundle_handle(), 5);
  EXPECT_EQ(r->GetReflection()->GetUnknownFields(*r).field_count(), 1);
  // Protobuf writes unknown fields after the known ones. The unknown field also comes last in the
  // input, so the round trip gives back identical bytes.
  EXPECT_EQ(r->SerializeAsString(), bytes);
}

TEST(ClientOverSocket, LargeResponsesPassOverAUnixSocket) {
  // mkdtemp replaces the six X characters in place, so it needs a writable string; dir is copied
  // only after the final name is known.
  std::string dir_tmpl = (std::filesystem::temp_directory_path() / "zvengineXXXXXX").string();
  ASSERT_NE(mkdtemp(dir_tmpl.data()), nullptr);
  const std::string dir = dir_tmpl;
  // The position in this list is the index given to Target: 0 is the dependencies socket, 1 the
  // stacks socket.
  auto started = fakeengine::Engine::Start({.unix_sockets = {dir + "/deps.sock", dir + "/stacks.sock"}});
  ASSERT_TRUE(started.ok()) << started.error().Text();
  auto fake = std::move(started).value();
  EXPECT_EQ(fake->Target(1), "unix:" + dir + "/stacks.sock");

  stk::ValidateStackConfiguration::Response big;
  // 6 << 20 is 6,291,456 bytes, against the default limit of 4,194,304. The call can succeed only
  // because the channel was made with ChannelArgs().
  big.add_diagnostics()->set_detail(std::string(6 << 20, 'x'));  // above gRPC's 4 MiB default
  fake->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(big));
  fake->Expect(fakeengine::kCloseSourceBundle, fakeengine::Respond(dep::CloseSourceBundle::Response()));

  auto dial = [](const std::string& target) {
    return grpc::CreateCustomChannel(target, grpc::InsecureChannelCredentials(), rpcapi::ChannelArgs());
  };
  // All three parameters have the same type, so the compiler would not notice a swap: the order is
  // dependencies, stacks, packages. Packages shares the stacks socket here and is not called.
  auto client = rpcapi::NewGRPCClient(dial(fake->Target(0)), dial(fake->Target(1)), dial(fake->Target(1)));
  auto r = client->Stacks()->ValidateStackConfiguration(context::Context(), stk::ValidateStackConfiguration::Request());
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->diagnostics(0).detail().size(), static_cast<size_t>(6 << 20));
  // Uses the other socket, which shows that each service client talks over the connection it was
  // given.
  EXPECT_TRUE(client->Dependencies()->CloseSourceBundle(context::Context(), dep::CloseSourceBundle::Request()).ok());
  EXPECT_EQ(fake->Verify(), "");
  // The engine goes first, because its sockets live in the directory that is removed next.
  fake.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// Nothing listens at this path and the context has no deadline, so the calls must fail by
// themselves instead of waiting for an engine to appear.
TEST(ClientOverSocket, UnreachableEngineIsUnavailable) {
  auto cc = grpc::CreateCustomChannel("unix:/nonexistent/zvengine.sock", grpc::InsecureChannelCredentials(),
                                      rpcapi::ChannelArgs());
  auto client = rpcapi::NewGRPCClient(cc, cc, cc);
  auto r = client->Dependencies()->OpenSourceBundle(context::Context(), dep::OpenSourceBundle::Request());
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(rpccall::CodeOf(r.error()), grpc::StatusCode::UNAVAILABLE) << r.error().Text();
  auto s = client->Stacks()->MigrateZorvathState(context::Context(), stk::MigrateZorvathState::Request());
  // The connection fails before the request can go out, so the error comes from starting the
  // stream and not from a later Recv.
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(rpccall::CodeOf(s.error()), grpc::StatusCode::UNAVAILABLE) << s.error().Text();
}

}  // namespace
