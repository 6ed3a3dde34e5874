// End-to-end tests of the service client's start: the built plugin, run
// through the test host, creates its API client from the request metadata
// and probes the fake hosted service before the command runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>

#include "tests/e2e/e2e_test_util.h"
#include "tests/fakezve/fakezve.h"
#include "tests/testutil/workdir.h"
#include "tools/zvhost/host.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  zvhost::CallResult call;
  std::string out, err;
  std::optional<int> exit;  // of the plugin process
};

// One call of args with md, the plugin started with env.
Outcome runPlugin(const std::vector<std::string>& args, const std::multimap<std::string, std::string>& md,
                  std::vector<std::pair<std::string, std::string>> env = {}) {
  Outcome o;
  zvhost::Options opts;
  opts.plugin = e2e::testutil::zvstacks();
  opts.mux = e2e::testutil::muxOn();
  // The plugin must not take the test process's own service settings.
  opts.env = {{"ZVE_ADDRESS", ""}, {"ZVE_TOKEN", ""}, {"ZVE_HOSTNAME", ""}};
  opts.env.insert(opts.env.end(), env.begin(), env.end());  // later entries win
  auto host = zvhost::Host::Start(opts);
  EXPECT_TRUE(host.ok()) << host.error().Text();
  if (!host.ok()) return o;
  EXPECT_TRUE((*host)->Connect().ok());
  auto ids = (*host)->NextIds();
  EXPECT_TRUE((*host)->AnnounceEngine(ids).ok());
  o.call = (*host)->Execute(args, md, ids);
  for (const auto& r : o.call.responses) {
    if (r.has_stdout()) o.out += r.stdout();
    if (r.has_stderr()) o.err += r.stderr();
  }
  if (o.call.exit_code.has_value()) (*host)->Shutdown();
  o.exit = (*host)->WaitExit(std::chrono::seconds(30));
  return o;
}

const char kVersion[] = "Zorvath Stacks Plugin version: v1.4.0\non linux_amd64\n";

TEST(E2EServiceClient, ATokenProbesTheServiceBeforeTheCommand) {
  auto svc = fakezve::Service::Start({.token = "T"});
  ASSERT_TRUE(svc.ok());
  Outcome o = runPlugin({"version"}, {{"zvc-address", (*svc)->URL()}, {"zvc-token", "T"}});
  EXPECT_EQ(o.call.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, kVersion);
  auto pings = (*svc)->RequestsTo("/api/v2/ping");
  ASSERT_EQ(pings.size(), 1u);
  EXPECT_EQ(pings[0].Header("Authorization"), "Bearer T");
  EXPECT_EQ((*svc)->Requests().size(), 1u);
}

TEST(E2EServiceClient, AnUnreachableServiceEndsThePlugin) {
  std::string closed;
  {
    auto svc = fakezve::Service::Start();
    ASSERT_TRUE(svc.ok());
    closed = (*svc)->URL();
  }
  Outcome o = runPlugin({"version"}, {{"zvc-address", closed}, {"zvc-token", "T"}});
  EXPECT_EQ(o.exit, 1);
  EXPECT_FALSE(o.call.exit_code.has_value());
  EXPECT_EQ(o.out, "");
  // The root writes the error to the call's standard error and ends the
  // process once what it wrote has gone out to the host: the transport's
  // error arrives, with multiplexing too.
  EXPECT_THAT(o.err, HasSubstr("Get \"" + closed + "/api/v2/ping\""));
  EXPECT_THAT(o.err, Not(HasSubstr("T\"")));
}

// The HTTP library is loaded on the first request. Where the one the loader
// finds cannot be loaded, the request fails with the loader's reason and
// the plugin ends as for any transport failure, without a crash.
TEST(E2EServiceClient, AnHTTPLibraryThatCannotBeLoadedFailsTheRequestWithTheReason) {
  auto svc = fakezve::Service::Start({.token = "T"});
  ASSERT_TRUE(svc.ok());
  testutil::ScopedWorkDir wd{"zve2elibcurl"};
  wd.Write("lib/libcurl.so.4", "not a shared library\n");
  Outcome o = runPlugin({"version"}, {{"zvc-address", (*svc)->URL()}, {"zvc-token", "T"}},
                        {{"LD_LIBRARY_PATH", (wd.Path() / "lib").string()}});
  EXPECT_EQ(o.exit, 1);
  EXPECT_FALSE(o.call.exit_code.has_value());
  EXPECT_EQ(o.out, "");
  EXPECT_THAT(o.err, HasSubstr("cannot make a transfer handle: "));
  EXPECT_THAT(o.err, HasSubstr("libcurl.so.4"));
  EXPECT_TRUE((*svc)->Requests().empty());
}

TEST(E2EServiceClient, TheAddressComesFromTheEnvironmentWithoutMetadata) {
  auto svc = fakezve::Service::Start({.token = "T"});
  ASSERT_TRUE(svc.ok());
  Outcome o = runPlugin({"version"}, {{"zvc-token", "T"}}, {{"ZVE_ADDRESS", (*svc)->URL()}});
  EXPECT_EQ(o.call.exit_code, 0) << o.err;
  EXPECT_EQ(o.out, kVersion);
  EXPECT_EQ((*svc)->RequestsTo("/api/v2/ping").size(), 1u);
}

TEST(E2EServiceClient, WithoutATokenNothingIsContacted) {
  auto svc = fakezve::Service::Start();
  ASSERT_TRUE(svc.ok());
  Outcome o = runPlugin({"version"}, {{"zvc-address", (*svc)->URL()}});
  EXPECT_EQ(o.call.exit_code, 0) << o.err;
  EXPECT_TRUE((*svc)->Requests().empty());
}

}  // namespace
