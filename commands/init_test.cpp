#include "commands/init.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "commands/flags.h"
#include "commands/harness_test_util.h"
#include "platform/io/io.h"
#include "platform/json/json.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;

// A command cancelled while the engine fetches a package: the bundle build
// runs on its own background context, so the fetch is answered and the
// manifest written whole; the provider stage then sees the cancelled
// context, asks the engine nothing, and the lock file is never written.
TEST(InitCancelled, TheBundleBuildRunsOnAndTheLockFileIsNotWritten) {
  testutil::ScopedWorkDir wd("zvinitcancel");
  wd.Write("main.zvcomponent.vexl",
           "required_providers {\n  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n}\n"
           "stack \"net\" {\n  source = \"git::https://example.com/net.git\"\n}\n");
  wd.Write("main.zvdeploy.vexl", "");
  wd.Write("trees/net/main.zv", "");

  auto engine = fakeengine::Engine::Start().value();
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  auto fetch = fakeengine::FetchModulePackage({{"git::https://example.com/net.git", (wd.Path() / "trees/net").string()}});
  engine->Handle(fakeengine::kFetchModulePackage, [fetch, cancel = cancel](const fakeengine::Call& call) {
    cancel();  // the host gives up on the call while the engine is still at work
    return fetch(call);
  });

  auto out = std::make_shared<commands::testutil::Messages>();
  auto err = std::make_shared<commands::testutil::Messages>();
  auto meta = commands::NewMeta(ctx, {}, out, err, commands::InitFlags({"-no-color"}).Flags);
  meta->Client = engine->NewClient();
  commands::Init init(meta);
  EXPECT_EQ(init.Run({}), 1) << out->joined() << err->joined();

  auto manifest = io::ReadFile((wd.Path() / ".zorvath/modules/zorvath-sources.json").string());
  ASSERT_TRUE(manifest.ok()) << err->joined();
  auto parsed = json::Parse(*manifest);
  ASSERT_TRUE(parsed.ok()) << *manifest;
  EXPECT_NE(manifest->find("git::https://example.com/net.git"), std::string::npos) << *manifest;
  EXPECT_FALSE(fs::exists(wd.Path() / ".zorvath.lock.vexl"));

  std::vector<std::string> methods;
  for (const auto& c : engine->Calls()) methods.push_back(c.method.substr(c.method.rfind('/') + 1));
  EXPECT_EQ(methods, std::vector<std::string>{"FetchModulePackage"});
  EXPECT_NE(err->joined().find("Failed to retrieve provider versions"), std::string::npos) << err->joined();
  EXPECT_NE(err->joined().find("code = Canceled"), std::string::npos) << err->joined();
}

}  // namespace
