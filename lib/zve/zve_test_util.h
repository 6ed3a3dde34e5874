// The fixture of the client's tests: a fake service, a fake clock and a
// seeded random source, and the process environment cleared of the
// client's variables.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <optional>
#include <thread>
#include <vector>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "lib/zve/zve.h"
#include "platform/timing/fake.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"

namespace zve::testutil {

// An answer of the fake: a JSON:API document with this body and status.
inline fakezve::Reply doc(std::string body, int status = 200) {
  fakezve::Reply r;
  r.status = status;
  r.headers = {{"Content-Type", "application/vnd.api+json"}};
  r.body = std::move(body);
  return r;
}

// A function that stores a successful result in *out and returns the
// error of a failed one, for the rows of an operation table.
template <class T>
auto keep(T* out) {
  return [out](auto r) -> errors::Error {
    if (!r.ok()) return r.error();
    *out = std::move(*r);
    return nullptr;
  };
}

// A new T holding only this ID, as a relation or a relation list names a
// record.
template <class T>
std::shared_ptr<T> withID(std::string id) {
  auto r = std::make_shared<T>();
  r->ID = std::move(id);
  return r;
}

// The names in a gzip-compressed tar archive, one a line, as tar lists
// them; scratch is a file the archive is written to.
inline std::string tarListing(const std::string& archive, const std::string& scratch) {
  std::ofstream(scratch, std::ios::binary) << archive;
  std::string out;
  FILE* p = ::popen(("tar -tzf " + scratch + " 2>&1").c_str(), "r");
  char buf[256];
  while (p != nullptr && std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
  if (p != nullptr) ::pclose(p);
  return out;
}

class ClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto s = fakezve::Service::Start({.token = "T"});
    ASSERT_TRUE(s.ok()) << s.error().Text();
    svc = std::move(*s);
  }

  // A config for the fake, on the fake clock and random source.
  zve::Config config() {
    zve::Config c;
    c.Address = svc->URL();
    c.Token = "T";
    c.Clock = &clock;
    c.Random = &random;
    return c;
  }

  std::shared_ptr<zve::Client> client(zve::Config c) {
    auto made = zve::NewClient({}, &c);
    EXPECT_TRUE(made.ok()) << made.error().Text();
    return made.ok() ? *made : nullptr;
  }
  std::shared_ptr<zve::Client> client() { return client(config()); }

  // Runs f on a thread of its own and advances the clock in steps of step
  // while f is still running, so retry waits pass without real time. In
  // between it blocks until f waits on the clock or returns (no spinning:
  // f's own work keeps the core).
  template <class F>
  void runAdvancing(F f, timing::Duration step) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      f();
      done = true;
      clock.Wake();
    });
    for (;;) {
      clock.BlockUntilWaitersOr(1, [&] { return done.load(); });
      if (done.load()) break;
      clock.Advance(step);
    }
    t.join();
  }

  ::testutil::ScopedEnv noAddress{"ZVE_ADDRESS", std::nullopt};
  ::testutil::ScopedEnv noToken{"ZVE_TOKEN", std::nullopt};
  ::testutil::ScopedEnv noHostname{"ZVE_HOSTNAME", std::nullopt};
  timing::FakeClock clock{std::chrono::system_clock::time_point{}};
  timing::FakeRandom random{1};
  std::unique_ptr<fakezve::Service> svc;
};

// A fake clock that also notes every Sleep asked of it, so a test can let
// exactly the k-th wait pass and see how long it was.
class SleepLog : public timing::Clock {
 public:
  explicit SleepLog(timing::FakeClock& fake) : fake_(fake) {}
  std::chrono::system_clock::time_point Now() const override { return fake_.Now(); }
  std::chrono::steady_clock::time_point Monotonic() const override { return fake_.Monotonic(); }
  errors::Error Sleep(const context::Context& ctx, timing::Duration d) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      sleeps_.push_back(d);
      cv_.notify_all();
    }
    return fake_.Sleep(ctx, d);
  }
  std::unique_ptr<timing::Timer> AfterFunc(timing::Duration d, std::function<void()> fn) override {
    return fake_.AfterFunc(d, std::move(fn));
  }
  bool WaitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                 std::chrono::steady_clock::time_point deadline, const std::function<bool()>& pred) override {
    return fake_.WaitUntil(lock, cv, deadline, pred);
  }

  // Waits until the k-th Sleep (from 1) is blocked on the clock, lets it
  // pass and returns its length. The caller makes sure no other sleeper is
  // on the clock meanwhile.
  timing::Duration pass(size_t k) {
    timing::Duration d;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [&] { return sleeps_.size() >= k; });
      d = sleeps_[k - 1];
    }
    fake_.BlockUntilWaiters(1);
    fake_.Advance(d);
    return d;
  }

 private:
  timing::FakeClock& fake_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<timing::Duration> sleeps_;
};

// One row of an operation table: a call, the one request it must send and
// the answer it gets.
struct SentRow {
  std::string what;
  std::function<errors::Error()> call;
  std::string method;
  // The raw request target under "/api/v2/", query included; one that
  // begins with "/" is the whole target (the registry's paths).
  std::string target;
  // The body as JSON, compared parsed; empty: no body.
  std::string body = "";
  fakezve::Reply reply = fakezve::Status(204);
};

// One refusal: a call and the text of its error; it must send nothing.
struct Refusal {
  std::string what;
  std::function<errors::Error()> call;
  std::string message;
};

// The fixture of the service tests: a client on the fake whose probe is
// forgotten, with table checks of what one call sent.
class ServiceTest : public ClientTest {
 protected:
  void SetUp() override {
    ClientTest::SetUp();
    fakezve::Ping ping;
    ping.headers.clear();  // unlimited: the limiter plays no part here
    svc->SetPing(ping);
    zve::Config c = config();
    c.Clock = &sleeps;
    zc = client(c);
    ASSERT_NE(zc, nullptr);
    svc->ClearRequests();
  }

  // Answers route ("METHOD /api/v2/...", the raw path) with reply.
  void answer(const std::string& route, fakezve::Reply reply) {
    svc->Handle(route, [reply](const fakezve::Request&) { return reply; });
  }

  // The whole raw target of a row's target.
  static std::string fullTarget(const std::string& target) {
    return target.starts_with('/') ? target : "/api/v2/" + target;
  }

  // One row of an operation table: the call sent exactly one request, with
  // this method and raw target (under "/api/v2/" unless it begins with
  // "/"), and a body equal to body as parsed JSON, members in any order
  // (empty: no body).
  void expectSent(const std::string& what, const std::string& method, const std::string& target,
                  const std::string& body = "") {
    auto reqs = svc->Requests();
    svc->ClearRequests();
    ASSERT_EQ(reqs.size(), 1u) << what;
    EXPECT_EQ(reqs[0].method, method) << what;
    EXPECT_EQ(reqs[0].target, fullTarget(target)) << what;
    if (body.empty()) {
      EXPECT_EQ(reqs[0].body, "") << what;
      return;
    }
    auto got = json::Parse(reqs[0].body);
    auto want = json::Parse(body);
    ASSERT_TRUE(got.ok()) << what << ": " << reqs[0].body;
    ASSERT_TRUE(want.ok()) << what << ": " << body;
    EXPECT_TRUE(sorted(*got) == sorted(*want)) << what << ": " << reqs[0].body;
  }

  // v with the members of every object in key order, so that documents
  // compare whatever order their members were written in.
  static json::Value sorted(const json::Value& v) {
    if (v.is_array()) {
      json::Value out = json::Value::MakeArray();
      for (const auto& e : v.array()) out.push_back(sorted(e));
      return out;
    }
    if (!v.is_object()) return v;
    json::Value::Object members;
    for (const auto& [k, m] : v.object()) members.emplace_back(k, sorted(m));
    return json::SortedObject(std::move(members));
  }

  // A refusal: err has this text and nothing was sent.
  void expectRefused(const std::string& what, const errors::Error& err, const std::string& message) {
    EXPECT_EQ(err.ok() ? std::string("<ok>") : err.Text(), message) << what;
    EXPECT_TRUE(svc->Requests().empty()) << what;
    svc->ClearRequests();
  }

  // Each row in turn: its answer is served at its method and path, the call
  // succeeds and sent exactly its request.
  void RunRows(const std::vector<SentRow>& rows) {
    for (const SentRow& row : rows) {
      const std::string target = fullTarget(row.target);
      answer(row.method + " " + target.substr(0, target.find('?')), row.reply);
      errors::Error err = row.call();
      EXPECT_TRUE(err.ok()) << row.what << ": " << err.Text();
      expectSent(row.what, row.method, row.target, row.body);
    }
  }

  // Each refusal in turn: the call fails with its message before sending.
  void RunRefusals(const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) expectRefused(r.what, r.call(), r.message);
  }

  SleepLog sleeps{clock};
  std::shared_ptr<zve::Client> zc;
};

// A ServiceTest with a second fake as the host of upload URLs and a
// scratch working directory for the files to pack.
class UploadServiceTest : public ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    auto f = fakezve::Service::Start({.foreign = true});
    ASSERT_TRUE(f.ok());
    foreign = std::move(*f);
  }

  std::unique_ptr<fakezve::Service> foreign;
  ::testutil::ScopedWorkDir wd{"zvupload"};
};

}  // namespace zve::testutil
