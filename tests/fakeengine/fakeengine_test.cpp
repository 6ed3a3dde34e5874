/*
 * Runs the fake engine in process and makes real gRPC calls to it, mostly through the engine
 * client and once through a bare stub, then checks what the caller got and what the fake recorded.
 * Most tests follow one path: start an engine, script replies or install a handler, make blocking
 * calls, and compare Verify with the exact text expected. Script entries have to be in place
 * before the call they answer. Each test starts its own engine, so scripts, recorded calls and
 * open handles do not carry over between tests. The download tests also write to a temporary
 * directory and look at the files left there.
 */
#include "tests/fakeengine/fakeengine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/context/context.h"
#include "zorvath/rpcapi/rpccall/rpccall.h"

namespace fakeengine {
namespace {

namespace dep = zorvath1::dependencies;

TEST(FakeEngine, ReportsCallsOffTheScript) {
  auto fake = Engine::Start().value();
  dep::OpenSourceBundle::Response opened;
  opened.set_source_bundle_handle(1);
  fake->Expect(kOpenSourceBundle, Respond(opened));
  fake->Expect(kCloseSourceBundle, Respond(dep::CloseSourceBundle::Response()));
  auto client = fake->NewClient();
  context::Context ctx;

  // Out of order: the head of the script names another method.
  auto wrong = client->Dependencies()->CloseSourceBundle(ctx, dep::CloseSourceBundle::Request());
  // The refused call does not use up the head of the script, which is why the open that follows
  // still matches it.
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(rpccall::CodeOf(wrong.error()), grpc::StatusCode::FAILED_PRECONDITION);
  auto right = client->Dependencies()->OpenSourceBundle(ctx, dep::OpenSourceBundle::Request());
  ASSERT_TRUE(right.ok()) << right.error().Text();
  EXPECT_EQ(right->source_bundle_handle(), 1);

  // The open met its expectation, but the close had already been refused, so its entry is still
  // waiting and handle 1 stays open. That gives one line of each kind: unexpected call, unmet
  // expectation, ledger.
  EXPECT_EQ(fake->Verify(),
            "unexpected call /zorvath1.dependencies.Dependencies/CloseSourceBundle: expected "
            "/zorvath1.dependencies.Dependencies/OpenSourceBundle\n"
            "expected call /zorvath1.dependencies.Dependencies/CloseSourceBundle never came\n"
            "source bundle handle 1 never closed\n");
  // A refused call is recorded too, so both calls count.
  EXPECT_EQ(fake->Calls().size(), 2u);
}

TEST(FakeEngine, HandlersAnswerWhatTheScriptDoesNot) {
  auto fake = Engine::Start().value();
  int handled = 0;
  // The handler runs on the call's own thread and captures handled by reference. A plain int is
  // enough because the calls below block and follow one another.
  fake->Handle(kCloseSourceBundle, [&](const Call& call) {
    handled++;
    EXPECT_EQ(call.Request<dep::CloseSourceBundle::Request>().source_bundle_handle(), 9);
    return Respond(dep::CloseSourceBundle::Response());
  });
  fake->Expect(kCloseSourceBundle, Fail(grpc::StatusCode::INTERNAL, "scripted first"));
  auto client = fake->NewClient();
  dep::CloseSourceBundle::Request req;
  req.set_source_bundle_handle(9);
  auto first = client->Dependencies()->CloseSourceBundle(context::Context(), req);
  ASSERT_FALSE(first.ok());  // the script's head comes first
  EXPECT_EQ(rpccall::StatusOf(first.error()).error_message(), "scripted first");
  EXPECT_TRUE(client->Dependencies()->CloseSourceBundle(context::Context(), req).ok());
  EXPECT_TRUE(client->Dependencies()->CloseSourceBundle(context::Context(), req).ok());
  // Of the three calls the script answered the first, leaving two for the handler.
  EXPECT_EQ(handled, 2);
  // Handle 9 is closed repeatedly, yet nothing is reported, because no open issued it and the
  // ledger ignores such closes.
  EXPECT_EQ(fake->Verify(), "");
}

TEST(FakeEngine, StoppingEndsHangingCalls) {
  auto fake = Engine::Start().value();
  fake->Expect(kOpenSourceBundle, Reply().Hang());
  auto client = fake->NewClient();
  std::thread t([&] {
    auto r = client->Dependencies()->OpenSourceBundle(context::Context(), dep::OpenSourceBundle::Request());
    EXPECT_FALSE(r.ok());
  });
  // Without this wait the engine could stop before the call arrived, and the call would fail
  // without ever having hung.
  ASSERT_TRUE(fake->WaitForCalls(1, std::chrono::seconds(30)));
  // Destroying the engine is what releases the blocked call, so it has to come before the join;
  // the other way round, the join would wait forever.
  fake.reset();
  t.join();
}

TEST(FakeEngine, RecordsMetadata) {
  auto fake = Engine::Start().value();
  fake->Expect(kCloseSourceBundle, Respond(dep::CloseSourceBundle::Response()));
  // A bare stub is used here because the metadata is set on a grpc::ClientContext, which the test
  // has to own.
  auto stub = dep::Dependencies::NewStub(fake->InProcessChannel());
  grpc::ClientContext cc;
  cc.AddMetadata("x-test", "yes");
  dep::CloseSourceBundle::Response resp;
  ASSERT_TRUE(stub->CloseSourceBundle(&cc, dep::CloseSourceBundle::Request(), &resp).ok());
  auto calls = fake->Calls();
  ASSERT_EQ(calls.size(), 1u);
  auto it = calls[0].metadata.find("x-test");
  ASSERT_NE(it, calls[0].metadata.end());
  EXPECT_EQ(it->second, "yes");
}

TEST(FakeEngine, WaitsThenAnswers) {
  auto fake = Engine::Start().value();
  dep::OpenSourceBundle::Response opened;
  // The successful reply puts handle 3 in the ledger. Without ExpectUnclosed below, Verify would
  // return "source bundle handle 3 never closed".
  opened.set_source_bundle_handle(3);
  fake->Expect(kOpenSourceBundle, Reply().Wait(std::chrono::milliseconds(20)).Send(opened));
  auto r = fake->NewClient()->Dependencies()->OpenSourceBundle(context::Context(), dep::OpenSourceBundle::Request());
  ASSERT_TRUE(r.ok()) << r.error().Text();
  EXPECT_EQ(r->source_bundle_handle(), 3);
  fake->ExpectUnclosed(kOpenSourceBundle, 3);  // only the wait is tested here
  EXPECT_EQ(fake->Verify(), "");
}

TEST(FakeEngine, SocketThatCannotBeListenedOnIsAnError) {
  // Listening fails because the socket's parent directory does not exist.
  auto started = Engine::Start({.unix_sockets = {"/nonexistent/zvfake/engine.sock"}});
  ASSERT_FALSE(started.ok());
  EXPECT_NE(started.error().Text().find("fakeengine"), std::string::npos) << started.error().Text();
}

}  // namespace
}  // namespace fakeengine

namespace fakeengine {
namespace {

TEST(FakeEngine, ScriptedDownloadsWriteOneFilePerPlatformAndAnswerFixedChecksums) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvfakefetch-XXXXXX").string();
  // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and dir is
  // copied only afterwards.
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  auto fake = Engine::Start().value();
  // FetchProviderPackage is itself the handler, whereas FetchModulePackage in the next test is
  // called with its trees and returns one.
  fake->ExpectCall(kFetchProviderPackage, FetchProviderPackage);
  auto client = fake->NewClient();
  zorvath1::packages::FetchProviderPackage_Request req;
  req.set_cache_dir(dir + "/stack/.zorvath/providers");
  req.set_source_addr("registry.zorvath.io/acme/aws");
  req.set_version("1.2.0");
  req.add_platforms("linux_amd64");
  req.add_platforms("darwin_arm64");
  auto resp = client->Packages()->FetchProviderPackage(context::Context(), req);
  ASSERT_TRUE(resp.ok()) << resp.error().Text();
  ASSERT_EQ(resp->results_size(), 2);
  EXPECT_EQ(resp->diagnostics_size(), 0);
  for (int i = 0; i < 2; ++i) {
    // Results come in the order of the requested platforms, so index i serves for both.
    const auto& pkg = resp->results(i).provider();
    EXPECT_EQ(pkg.version(), "1.2.0");
    ASSERT_EQ(pkg.hashes_size(), 2);
    EXPECT_EQ(pkg.hashes(0), ProviderHash("h1", "registry.zorvath.io/acme/aws", "1.2.0", req.platforms(i)));
    EXPECT_EQ(pkg.hashes(1), ProviderHash("zh", "registry.zorvath.io/acme/aws", "1.2.0", req.platforms(i)));
    std::ifstream f(dir + "/stack/.zorvath/providers/registry.zorvath.io/acme/aws/1.2.0/" + req.platforms(i) +
                    "/zorvath-provider");
    EXPECT_TRUE(f.good()) << req.platforms(i);
  }
  EXPECT_NE(ProviderHash("h1", "a", "1.0.0", "linux_amd64"), ProviderHash("h1", "a", "1.0.0", "linux_arm64"));
  // "h1" and the colon make 3 characters, followed by 16 hexadecimal digits.
  EXPECT_EQ(ProviderHash("h1", "a", "1.0.0", "linux_amd64").size(), 3u + 16u);
  EXPECT_EQ(fake->Verify(), "");
  std::filesystem::remove_all(dir);
}

TEST(FakeEngine, ScriptedModuleDownloadsCopyTheTreeOfTheURL) {
  std::string tmpl = (std::filesystem::temp_directory_path() / "zvfakemodule-XXXXXX").string();
  ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
  const std::string dir = tmpl;
  std::filesystem::create_directories(dir + "/fixture/sub");
  // The temporary stream closes at the end of the statement, so the content is on disk before the
  // package is copied.
  std::ofstream(dir + "/fixture/main.zv") << "# main\n";
  std::ofstream(dir + "/fixture/sub/x.zv") << "# x\n";
  auto fake = Engine::Start().value();
  // A standing handler serves all three cases; an expectation would be used up by the first call.
  fake->Handle(kFetchModulePackage, FetchModulePackage({{"git::https://example.com/net.git", dir + "/fixture"}}));
  auto client = fake->NewClient();
  struct Case {
    std::string cacheDir, url, diagnostic;  // diagnostic: "" when the tree is copied
  };
  // The first case copies the tree, the second has a known url but a relative cache_dir, and the
  // third has an absolute cache_dir but a url without a tree.
  const Case cases[] = {
      {dir + "/bundle/pkg1", "git::https://example.com/net.git", ""},
      {"bundle/pkg2", "git::https://example.com/net.git", "cache_dir bundle/pkg2 is not absolute"},
      {dir + "/bundle/pkg3", "git::https://example.com/other.git", "no package at git::https://example.com/other.git"},
  };
  for (const auto& c : cases) {
    zorvath1::packages::FetchModulePackage_Request req;
    req.set_cache_dir(c.cacheDir);
    req.set_url(c.url);
    auto resp = client->Packages()->FetchModulePackage(context::Context(), req);
    // A failed download is still a successful call; the failure shows only in the diagnostics.
    ASSERT_TRUE(resp.ok()) << resp.error().Text();
    if (c.diagnostic.empty()) {
      EXPECT_EQ(resp->diagnostics_size(), 0) << c.url;
      EXPECT_TRUE(std::filesystem::exists(c.cacheDir + "/main.zv"));
      EXPECT_TRUE(std::filesystem::exists(c.cacheDir + "/sub/x.zv"));
    } else {
      ASSERT_EQ(resp->diagnostics_size(), 1) << c.url;
      EXPECT_EQ(resp->diagnostics(0).severity(), zorvath1::Diagnostic::ERROR);
      EXPECT_EQ(resp->diagnostics(0).detail(), c.diagnostic);
      // A refused request must not leave its cache_dir behind. The relative path can be checked
      // here because the fake shares this process's working directory.
      EXPECT_FALSE(std::filesystem::exists(c.cacheDir));
    }
  }
  EXPECT_EQ(fake->Verify(), "");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace fakeengine
