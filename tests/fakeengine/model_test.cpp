/*
 * Runs a real client against a fake engine with the model installed and checks both sides: what
 * the calls answer and what the model has booked. The first test misuses handles on purpose and
 * compares the full text of Verify. The second opens the chain a migration depends on, bundle
 * first, then configuration and locks, plus state and cache, and compares the whole event stream
 * in order.
 */
#include "tests/fakeengine/model.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/context/context.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/stacks.pb.h"

namespace fakeengine {
namespace {

namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

// The failed bundle open issues no handle, so only the cache and the state are in the books when
// Verify runs.
TEST(Model, KeepsTheBooksOfEveryHandle) {
  auto fake = Engine::Start().value();
  auto model = Model::Install(*fake);
  auto client = fake->NewClient();
  context::Context ctx;

  // A bundle needs a readable manifest.
  deps::OpenSourceBundle_Request open;
  open.set_local_path("/nonexistent/bundle");
  EXPECT_FALSE(client->Dependencies()->OpenSourceBundle(ctx, open).ok());

  auto cache = client->Dependencies()->OpenProviderPluginCache(ctx, deps::OpenProviderPluginCache_Request());
  ASSERT_TRUE(cache.ok());
  auto state = client->Stacks()->OpenZorvathState(ctx, stacks::OpenZorvathState_Request());
  ASSERT_TRUE(state.ok());
  EXPECT_NE(cache->provider_cache_handle(), state->state_handle());  // fresh handles

  deps::CloseProviderPluginCache_Request closeCache;
  closeCache.set_provider_cache_handle(cache->provider_cache_handle());
  EXPECT_TRUE(client->Dependencies()->CloseProviderPluginCache(ctx, closeCache).ok());
  // The second close succeeds for the client as well; the mistake shows up only in Verify.
  EXPECT_TRUE(client->Dependencies()->CloseProviderPluginCache(ctx, closeCache).ok());
  // The state handle is no locks handle.
  deps::CloseDependencyLocks_Request wrongKind;
  wrongKind.set_dependency_locks_handle(state->state_handle());
  EXPECT_FALSE(client->Dependencies()->CloseDependencyLocks(ctx, wrongKind).ok());

  // A migration needs open handles.
  stacks::MigrateZorvathState_Request migrate;
  // The other three handles stay at 0, which the model never issues, so the open state handle
  // alone isn't enough.
  migrate.set_state_handle(state->state_handle());
  auto stream = client->Stacks()->MigrateZorvathState(ctx, migrate);
  // Starting the stream succeeds even though the call is refused; the failure arrives with the
  // first Recv.
  ASSERT_TRUE(stream.ok());
  EXPECT_FALSE((*stream)->Recv().ok());

  const int64_t c = cache->provider_cache_handle(), s = state->state_handle();
  // The cache was opened first and has the lower id, so its line comes before the state's. The
  // close of the wrong kind doesn't count for the state, which is why that handle appears twice:
  // as never closed and as a stray close of locks.
  EXPECT_EQ(model->Verify(), "provider cache handle " + std::to_string(c) + " closed 2 times\nstate handle " +
                                 std::to_string(s) + " never closed\nclose of dependency locks handle " +
                                 std::to_string(s) + ", which was never issued\n");
}

TEST(Model, EchoesTheMappingAsAppliedChanges) {
  auto fake = Engine::Start().value();
  auto model = Model::Install(*fake);
  auto client = fake->NewClient();
  context::Context ctx;
  auto state = client->Stacks()->OpenZorvathState(ctx, stacks::OpenZorvathState_Request()).value();
  auto openBundle = [&] {
    // Locks need a bundle, whose manifest the model reads.
    std::string tmpl = (std::filesystem::temp_directory_path() / "fakeengine-model-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs the string's writable buffer.
    std::string dir = ::mkdtemp(tmpl.data());
    FILE* f = std::fopen((dir + "/zorvath-sources.json").c_str(), "w");
    std::fputs(R"({"zorvath_source_bundle": 1, "packages": [{"source": "git::https://x.invalid/s.git", "local": "s"}]})",
               f);
    std::fclose(f);
    deps::OpenSourceBundle_Request open;
    open.set_local_path(dir);
    // The manifest is read during this call and kept under the handle, so the file and its
    // directory can be removed right after it.
    auto b = client->Dependencies()->OpenSourceBundle(ctx, open).value();
    std::remove((dir + "/zorvath-sources.json").c_str());
    ::rmdir(dir.c_str());
    return b.source_bundle_handle();
  };
  int64_t bundle = openBundle();
  stacks::OpenStackConfiguration_Request openConfig;
  openConfig.set_source_bundle_handle(bundle);
  // Must equal the source in the manifest above character for character, or the open fails with
  // NOT_FOUND.
  openConfig.mutable_source_address()->set_source("git::https://x.invalid/s.git");
  auto config = client->Stacks()->OpenStackConfiguration(ctx, openConfig).value();
  deps::OpenDependencyLockFile_Request openLocks;
  openLocks.set_source_bundle_handle(bundle);
  auto locks = client->Dependencies()->OpenDependencyLockFile(ctx, openLocks).value();
  auto cache = client->Dependencies()->OpenProviderPluginCache(ctx, deps::OpenProviderPluginCache_Request()).value();

  // Has to come before the migration starts, because the model takes its copy of the fault when
  // the call arrives.
  model->AddDiagnostic(kMigrateZorvathState, zorvath1::Diagnostic::WARNING, "Careful");
  stacks::MigrateZorvathState_Request migrate;
  migrate.set_state_handle(state.state_handle());
  migrate.set_config_handle(config.stack_config_handle());
  migrate.set_dependency_locks_handle(locks.dependency_locks_handle());
  migrate.set_provider_cache_handle(cache.provider_cache_handle());
  (*migrate.mutable_simple()->mutable_resource_address_map())["module.a.data.x_y.z"] =
      "component.b.module.a.data.x_y.z";
  (*migrate.mutable_simple()->mutable_resource_address_map())["aws_vpc.v[0]"] = "component.b.aws_vpc.v[0]";
  auto stream = std::move(client->Stacks()->MigrateZorvathState(ctx, migrate).value());
  std::vector<std::string> seen;
  for (;;) {
    auto e = stream->Recv();
    // The loop ends at the first error, and only the end of the stream is accepted as one; any
    // other error fails the test but still leaves the loop.
    if (!e.ok()) {
      EXPECT_TRUE(errors::Is(e.error(), errors::ErrEOF)) << e.error().Text();
      break;
    }
    if (e->has_diagnostic()) seen.push_back("diagnostic " + e->diagnostic().summary());
    // On a diagnostic event applied_change is unset and protobuf returns an empty default, so both
    // inner loops do nothing.
    for (const auto& d : e->applied_change().descriptions()) {
      if (d.has_resource_instance()) {
        seen.push_back(d.key() + " " + d.resource_instance().resource_type() + " " +
                       d.resource_instance().provider_addr() + " " + std::to_string(d.resource_instance().resource_mode()));
      } else {
        seen.push_back(d.key());
      }
    }
    // Raw entries are noted after the descriptions, so each resource gives its description line
    // first and then its raw line.
    for (const auto& r : e->applied_change().raw()) seen.push_back(r.key() + " = " + r.value().value());
  }
  // The mapping was filled with module.a first, yet aws_vpc leads because the model sorts by key.
  // The trailing 1 and 2 are the managed and data modes. Two resources share component.b, which
  // still gets a single entry at the end.
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "diagnostic Careful",
                      "RSRCcomponent.b.aws_vpc.v[0] aws_vpc zorvath.invalid/fake/aws 1",
                      "RSRCcomponent.b.aws_vpc.v[0] = aws_vpc.v[0]",
                      "RSRCcomponent.b.module.a.data.x_y.z x_y zorvath.invalid/fake/x 2",
                      "RSRCcomponent.b.module.a.data.x_y.z = module.a.data.x_y.z",
                      "CMPTcomponent.b",
                  }));
}

}  // namespace
}  // namespace fakeengine
