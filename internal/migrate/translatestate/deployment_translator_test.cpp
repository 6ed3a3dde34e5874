/*
 * Drives the translator through build, Translate and Close against a fake engine whose answers a
 * model supplies, and judges it by three things: the diagnostics, the files on disk and the
 * ordered list of engine calls. The fixture lays out a source configuration, a matching stack and
 * a state file in a fresh tree, with TMPDIR redirected into that tree so that leftover bundles can
 * be counted. Tests inject faults through the model before the step that should meet them. SetUp
 * and TearDown may also be called in the middle of a test to get a fresh tree and engine, so a
 * translator must be closed before its engine goes away.
 */
#include "internal/migrate/translatestate/deployment_translator.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"
#include "platform/io/io.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/fakeengine/model.h"
#include "tests/testutil/env.h"
#include "zorvath/rpcapi/client.h"
#include "zorvath/rpcapi/zorvath1/dependencies/dependencies.pb.h"
#include "zorvath/rpcapi/zorvath1/stacks/snapshot.h"

namespace translatestate {
namespace {

namespace fs = std::filesystem;
namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;
using testutil::Summaries;
using Strings = std::vector<std::string>;

// Written both as the source root module and as the stack's app component. The component is
// matched to a source module by structure, so the two copies have to stay alike for app to map to
// the root module.
const char kMain[] = R"(resource "aws_instance" "web" {}
module "net" {
  source = "./net"
}
)";
// The nested module, likewise written on both sides, so that the call named net has the same
// structure in each tree.
const char kNet[] = "resource \"aws_vpc\" \"main\" {}\n";
// One instance in the root module and one in module.net. These two are the ResourceInstanceCount
// of 2 and the two address map entries that the first test expects.
const char kState[] = R"({"version": 4, "resources": [
  {"mode": "managed", "type": "aws_instance", "name": "web", "instances": [{"attributes": {"id": "i-1"}}]},
  {"module": "module.net", "mode": "managed", "type": "aws_vpc", "name": "main", "instances": [{}]}
]})";

// The engine's stack calls, with the command cancelled as soon as a state
// has been opened.
class cancelAfterOpeningState : public stacks::StacksClient {
 public:
  cancelAfterOpeningState(std::shared_ptr<stacks::StacksClient> inner, std::function<void()> cancel)
      : inner_(std::move(inner)), cancel_(std::move(cancel)) {}
  errors::Result<stacks::OpenStackConfiguration_Response> OpenStackConfiguration(
      const context::Context& ctx, const stacks::OpenStackConfiguration_Request& req) override {
    return inner_->OpenStackConfiguration(ctx, req);
  }
  errors::Result<stacks::CloseStackConfiguration_Response> CloseStackConfiguration(
      const context::Context& ctx, const stacks::CloseStackConfiguration_Request& req) override {
    return inner_->CloseStackConfiguration(ctx, req);
  }
  errors::Result<stacks::ValidateStackConfiguration_Response> ValidateStackConfiguration(
      const context::Context& ctx, const stacks::ValidateStackConfiguration_Request& req) override {
    return inner_->ValidateStackConfiguration(ctx, req);
  }
  // The one call that does more than forward.
  errors::Result<stacks::OpenZorvathState_Response> OpenZorvathState(
      const context::Context& ctx, const stacks::OpenZorvathState_Request& req) override {
    // The inner call has to finish before the cancel: the state is then really open, and the test
    // can check that its handle is closed although the context has ended. Cancelling first could
    // fail the open itself.
    auto opened = inner_->OpenZorvathState(ctx, req);
    cancel_();
    return opened;
  }
  errors::Result<stacks::CloseZorvathState_Response> CloseZorvathState(
      const context::Context& ctx, const stacks::CloseZorvathState_Request& req) override {
    return inner_->CloseZorvathState(ctx, req);
  }
  errors::Result<std::unique_ptr<stacks::Stacks_MigrateZorvathStateClient>> MigrateZorvathState(
      const context::Context& ctx, const stacks::MigrateZorvathState_Request& req) override {
    return inner_->MigrateZorvathState(ctx, req);
  }

 private:
  std::shared_ptr<stacks::StacksClient> inner_;
  std::function<void()> cancel_;
};

// A source configuration (src), its translated stack (stack), a state file
// and the engine model, with a TMPDIR of the test's own.
class Translator : public testutil::TreeTest {
 protected:
  // Builds the whole world of one test. It can run again after TearDown, which the failure table
  // and the cancellation test rely on.
  void SetUp() override {
    TreeTest::SetUp();
    dir("tmp");
    // Set before any translator is built, so that its temporary bundle lands in the tree and
    // bundles() counts nothing from other processes.
    tmpdir_.emplace("TMPDIR", path("tmp"));
    file("src/main.zv", kMain);
    file("src/net/main.zv", kNet);
    file("src/.zorvath.lock.vexl", "# locks\n");
    // An empty provider cache directory is enough for a build to succeed; removing it gives the
    // missing cache error tested further down.
    dir("src/.zorvath/providers");
    // Lets the stack's modules directory open as a source bundle, which is checked before any
    // component is read.
    file("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1})");
    file("stack/main.zvcomponent.vexl", "component \"app\" {\n  source = \"./app\"\n}\n");
    file("stack/main.zvdeploy.vexl", "deployment \"default\" {}\n");
    file("stack/app/main.zv", kMain);
    file("stack/app/net/main.zv", kNet);
    file("prod.zvstate", kState);
    // A new engine starts with an empty call log, so call positions count from the first build
    // after this SetUp.
    fake_ = fakeengine::Engine::Start().value();
    model_ = fakeengine::Model::Install(*fake_);
  }
  // Ends the engine and the TMPDIR override before the base class cleans up its tree. The model is
  // not reset here; the next SetUp replaces it.
  void TearDown() override {
    fake_.reset();
    tmpdir_.reset();
    TreeTest::TearDown();
  }

  // Passes the tree's root as the engine's working directory. This is why the lock file later
  // appears as ./src/.zorvath.lock.vexl, relative to that root and not to the directory the test
  // runs in.
  std::pair<std::unique_ptr<DeploymentTranslator>, diagnostics::Diagnostics> build(
      const context::Context& ctx = context::Context::Background()) {
    return NewDeploymentTranslator(ctx, fake_->NewClient(), path("src"), path("stack"), root_);
  }
  // The temporary bundles that exist now.
  size_t bundles() const {
    // Counts by name prefix, so other temporary files under tmp do not matter. The bool from
    // starts_with adds 0 or 1.
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(path("tmp")))
      n += e.path().filename().string().starts_with(kSourceBundleDirPrefix);
    return n;
  }
  // The short names of the calls so far, in order of arrival. Only the text after the last slash
  // is kept; without a slash, rfind gives npos, and npos + 1 wraps to 0, which keeps the whole
  // name.
  Strings methods() const {
    Strings out;
    for (const auto& c : fake_->Calls()) out.push_back(c.method.substr(c.method.rfind('/') + 1));
    return out;
  }
  // Both checks return a text that is empty when there is nothing to complain about, so a failure
  // prints the complaint itself.
  void verifyEngine() const {
    EXPECT_EQ(model_->Verify(), "");
    EXPECT_EQ(fake_->Verify(), "");
  }

  // Optional so that TearDown can end the override and a later SetUp can start it again within the
  // same fixture object.
  std::optional<::testutil::ScopedEnv> tmpdir_;
  std::unique_ptr<fakeengine::Engine> fake_;
  // Shared because a handler installed on the engine can hold its own reference, as the
  // cancellation test does.
  std::shared_ptr<fakeengine::Model> model_;
};

// Two translations through one translator: the four long-lived handles are opened and validated
// once, while each translation opens and closes a state handle of its own.
TEST_F(Translator, OpensTranslatesAndClosesInOrder) {
  auto [t, diags] = build();
  ASSERT_NE(t, nullptr) << testing::PrintToString(testutil::Texts(diags));
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(bundles(), 1u);

  // Two different paths, since an existing artifact is not overwritten. Nothing in the set-up
  // creates the out directory, so writing has to create it.
  for (const char* out : {"out/prod.zvstackstate", "out/again.zvstackstate"}) {
    auto [result, more] = t->Translate(context::Context::Background(), path("prod.zvstate"), path(out));
    ASSERT_TRUE(result.has_value()) << testing::PrintToString(testutil::Texts(more));
    EXPECT_TRUE(more.empty());
    EXPECT_EQ(result->OutputPath, path(out));
    // The artifact on disk must be byte for byte the marshalled form of the snapshot handed back.
    EXPECT_EQ(io::ReadFile(path(out)).value(), stacks::MarshalStateSnapshot(*result->Snapshot).value());
    StateSummary s = result->StateSummary();
    EXPECT_EQ(s.ComponentInstanceAddrs, Strings{"component.app"});
    EXPECT_EQ(s.ResourceInstanceCount, 2);
    EXPECT_EQ(s.RawEntryCount, 2);
  }
  EXPECT_TRUE(t->Close().empty());
  // The bundle lives until Close and not just until the build ends, so it is gone only now.
  EXPECT_EQ(bundles(), 0u);
  EXPECT_TRUE(t->Close().empty());  // a second Close does nothing

  // Fifteen calls: five to build, three for each of the two translations, and four closes in the
  // reverse order of the opens.
  EXPECT_EQ(methods(), (Strings{"OpenSourceBundle", "OpenStackConfiguration", "OpenDependencyLockFile",
                                "OpenProviderPluginCache", "ValidateStackConfiguration", "OpenZorvathState",
                                "MigrateZorvathState", "CloseZorvathState", "OpenZorvathState",
                                "MigrateZorvathState", "CloseZorvathState", "CloseProviderPluginCache",
                                "CloseDependencyLocks", "CloseStackConfiguration", "CloseSourceBundle"}));
  verifyEngine();

  // What the requests carried.
  auto calls = fake_->Calls();
  // The positions used from here on follow the list above: 0 to 4 are the build, 5 and 6 the first
  // translation's state open and migration.
  auto bundle = calls[0].Request<deps::OpenSourceBundle_Request>();
  EXPECT_TRUE(bundle.local_path().starts_with(path("tmp") + "/" + kSourceBundleDirPrefix));
  // One manifest for two translations, because the bundle is opened only while building.
  ASSERT_EQ(model_->OpenedManifests().size(), 1u);
  EXPECT_NE(model_->OpenedManifests()[0].find(kTranslatedStackSourceAddress), std::string::npos);
  auto config = calls[1].Request<stacks::OpenStackConfiguration_Request>();
  EXPECT_EQ(config.source_address().source(), kTranslatedStackSourceAddress);
  EXPECT_EQ(config.source_address().versions(), "");
  auto locks = calls[2].Request<deps::OpenDependencyLockFile_Request>();
  EXPECT_EQ(locks.source_address().source(), "./src/.zorvath.lock.vexl");
  // The lock file is addressed through the same bundle handle as the stack configuration.
  EXPECT_EQ(locks.source_bundle_handle(), config.source_bundle_handle());
  auto cache = calls[3].Request<deps::OpenProviderPluginCache_Request>();
  EXPECT_EQ(cache.cache_dir(), path("src/.zorvath/providers"));
  EXPECT_EQ(cache.override_platform(), "");
  auto state = calls[5].Request<stacks::OpenZorvathState_Request>();
  // The state travels as the file's own bytes, unchanged, and not as a handle or path.
  EXPECT_EQ(state.state_case(), stacks::OpenZorvathState_Request::kRaw);
  EXPECT_EQ(state.raw(), kState);
  auto migrate = calls[6].Request<stacks::MigrateZorvathState_Request>();
  auto validate = calls[4].Request<stacks::ValidateStackConfiguration_Request>();
  // The migration must use the very handles that were validated together, so the three are
  // compared between the two requests.
  EXPECT_EQ(migrate.config_handle(), validate.stack_config_handle());
  EXPECT_EQ(migrate.dependency_locks_handle(), validate.dependency_locks_handle());
  EXPECT_EQ(migrate.provider_cache_handle(), validate.provider_cache_handle());
  const auto& map = migrate.simple().resource_address_map();
  EXPECT_EQ(map.size(), 2u);
  // The address inside the source module is kept and prefixed with the component. As app stands
  // for the root module, aws_instance.web only gains component.app, and the nested resource keeps
  // its module.net part.
  EXPECT_EQ(map.at("aws_instance.web"), "component.app.aws_instance.web");
  EXPECT_EQ(map.at("module.net.aws_vpc.main"), "component.app.module.net.aws_vpc.main");
  // Resources are mapped one by one, so the module map stays empty.
  EXPECT_TRUE(migrate.simple().module_address_map().empty());
}

// Fails each engine call in turn and checks who reports it, whether an artifact exists and that no
// handle or bundle is left. Failures up to validation prevent the build; later ones belong to
// Translate.
TEST_F(Translator, EngineFailures) {
  struct Case {
    std::string_view method;
    // Matters only for the migration stream: false refuses it at once, true breaks it after it has
    // delivered its events. Both must give the same error and no artifact.
    bool afterEvents;
    Strings summaries;  // of the failed step
    bool builds;        // the translator is built; the failure is Translate's (or Close's)
    bool written;       // an artifact is written anyway
  };
  std::vector<Case> cases = {
      {fakeengine::kOpenSourceBundle, false, {"Failed to open stack source bundle"}, false, false},
      {fakeengine::kOpenStackConfiguration, false, {"Failed to open stack configuration"}, false, false},
      {fakeengine::kOpenDependencyLockFile, false, {"Failed to open dependency lock file"}, false, false},
      {fakeengine::kOpenProviderPluginCache, false, {"Failed to open provider plugin cache"}, false, false},
      {fakeengine::kValidateStackConfiguration, false, {"Failed to validate stack configuration"}, false, false},
      {fakeengine::kOpenZorvathState, false, {"Failed to open Zorvath state"}, true, false},
      // A stream the engine refuses shows at the first receive.
      {fakeengine::kMigrateZorvathState, false, {"Failed to receive migration results"}, true, false},
      {fakeengine::kMigrateZorvathState, true, {"Failed to receive migration results"}, true, false},
      {fakeengine::kCloseZorvathState, false, {"Failed to close Zorvath state handle"}, true, true},
  };
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + (c.afterEvents ? " after its events" : ""));
    // A fresh tree and engine for each case; the test's own set-up made the
    // first, and its own tear-down removes the last.
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    // Installed before the build, so one place serves the cases that fail there and those that
    // fail in Translate.
    model_->Fail(c.method, grpc::Status(grpc::StatusCode::UNAVAILABLE, "engine gone"), c.afterEvents);
    auto [t, diags] = build();
    if (!c.builds) {
      EXPECT_EQ(t, nullptr);
      EXPECT_EQ(Summaries(diags), c.summaries);
      // The engine's own message must survive into the detail of the last diagnostic.
      EXPECT_NE(diags[diags.size() - 1]->Detail().find("engine gone"), std::string::npos);
    } else {
      ASSERT_NE(t, nullptr);
      auto [result, more] = t->Translate(context::Context::Background(), path("prod.zvstate"), path("out"));
      EXPECT_EQ(Summaries(more), c.summaries);
      // Only the failed state close has a result: the artifact is written before the state handle
      // is closed, so that error comes along with a value.
      EXPECT_EQ(result.has_value(), c.written);
      // Translate has already reported its failure, a failed state close included, so Close has
      // nothing to add.
      EXPECT_TRUE(t->Close().empty());
    }
    EXPECT_EQ(fs::exists(path("out")), c.written);
    EXPECT_EQ(bundles(), 0u);
    verifyEngine();
  }
}

// Two of the four closes fail, the second and the fourth in closing order. Both errors must come
// back, in that order, and the stack configuration between them must still be closed.
TEST_F(Translator, FailedClosesAreReportedAndTheOthersStillRun) {
  auto [t, diags] = build();
  ASSERT_NE(t, nullptr);
  model_->Fail(fakeengine::kCloseDependencyLocks, grpc::Status(grpc::StatusCode::INTERNAL, "stuck"));
  model_->Fail(fakeengine::kCloseSourceBundle, grpc::Status(grpc::StatusCode::INTERNAL, "stuck"));
  auto closed = t->Close();
  EXPECT_EQ(Summaries(closed), (Strings{"Failed to close dependency locks handle", "Failed to close source bundle handle"}));
  EXPECT_EQ(closed[0]->Detail(),
            "The Zorvath RPC API failed to close the dependency locks: rpc error: code = Internal desc = stuck.\n\n"
            "This is a bug in the program, please report it!");
  // The directory is removed even though the engine would not close the handle on it.
  EXPECT_EQ(bundles(), 0u);
  verifyEngine();  // every close arrived once
}

// Here the call itself succeeds and its response carries both a handle and an error diagnostic.
// The build fails, yet the handle exists, so CloseStackConfiguration must appear among the calls.
TEST_F(Translator, AnErrorWithAHandleIsClosedBeforeReturning) {
  model_->AddDiagnostic(fakeengine::kOpenStackConfiguration, zorvath1::Diagnostic::ERROR, "Bad stack", "no good");
  auto [t, diags] = build();
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Summaries(diags), Strings{"Bad stack"});
  EXPECT_EQ(methods(), (Strings{"OpenSourceBundle", "OpenStackConfiguration", "CloseStackConfiguration",
                                "CloseSourceBundle"}));
  EXPECT_EQ(bundles(), 0u);
  verifyEngine();
}

// The counterpart of the case before: a failed call yields no handle, so no close may be sent,
// while the local bundle directory still has to go.
TEST_F(Translator, ABundleThatWillNotOpenNeedsNoClose) {
  model_->Fail(fakeengine::kOpenSourceBundle, grpc::Status(grpc::StatusCode::NOT_FOUND, "no bundle"));
  auto [t, diags] = build();
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(methods(), Strings{"OpenSourceBundle"});
  EXPECT_EQ(diags[diags.size() - 1]->Detail(), "Failed to open the stack source bundle for \"" + path("stack") +
                                        "\". Run `zorvath stacks init` before translating state: rpc error: code = "
                                        "NotFound desc = no bundle.");
  EXPECT_EQ(bundles(), 0u);
}

// Warnings stop nothing and stay with the step that raised them: validation's come from the build,
// the migration's from Translate.
TEST_F(Translator, WarningsComeBackWithTheTranslator) {
  model_->AddDiagnostic(fakeengine::kValidateStackConfiguration, zorvath1::Diagnostic::WARNING, "Deprecated");
  model_->AddDiagnostic(fakeengine::kMigrateZorvathState, zorvath1::Diagnostic::WARNING, "Moved on");
  auto [t, diags] = build();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Summaries(diags), Strings{"Deprecated"});
  auto [result, more] = t->Translate(context::Context::Background(), path("prod.zvstate"), path("out"));
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(Summaries(more), Strings{"Moved on"});
}

TEST_F(Translator, LocalProblemsStopBeforeTheEngine) {
  dir("stack/.zorvath");
  // Taken away after SetUp, so that everything opened before the provider cache still succeeds.
  fs::remove_all(path("src/.zorvath/providers"));
  auto [t, diags] = build();
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Summaries(diags), Strings{"Missing initialized provider cache"});
  // The cache is checked before the engine is asked; the three opened
  // before it are closed again.
  EXPECT_EQ(methods(), (Strings{"OpenSourceBundle", "OpenStackConfiguration", "OpenDependencyLockFile",
                                "CloseDependencyLocks", "CloseStackConfiguration", "CloseSourceBundle"}));
  verifyEngine();

  // The test creates neither a nor b, yet the single error is about the argument and not about a
  // directory that cannot be read.
  EXPECT_EQ(Summaries(NewDeploymentTranslator(context::Context::Background(), nullptr, "a", "b").second),
            Strings{"Missing Zorvath RPC client"});
  EXPECT_EQ(Summaries(NewDeploymentTranslator(context::Context::Background(), fake_->NewClient(), "", "b").second),
            Strings{"Missing configuration directory"});
  EXPECT_EQ(Summaries(NewDeploymentTranslator(context::Context::Background(), fake_->NewClient(), "a", "").second),
            Strings{"Missing stack configuration directory"});
}

// One translator goes through all these rejected inputs, which shows that a failed Translate
// leaves its handles usable.
TEST_F(Translator, TranslateInputs) {
  auto [t, diags] = build();
  ASSERT_NE(t, nullptr);
  auto ctx = context::Context::Background();
  EXPECT_EQ(Summaries(t->Translate(ctx, "", "out").second), Strings{"Missing state file path"});
  // No file named s exists in the test, so this error also shows that the output path is checked
  // before the state is read.
  EXPECT_EQ(Summaries(t->Translate(ctx, "s", "").second), Strings{"Missing output path"});
  EXPECT_EQ(Summaries(t->Translate(ctx, path("none.zvstate"), path("out")).second),
            Strings{"Failed to read Zorvath state file"});
  // A bucket that no module of the source configuration declares. It has no target address, and
  // one such resource is enough to keep the artifact from being written.
  file("orphan.zvstate", R"({"version": 4, "resources": [
    {"mode": "managed", "type": "aws_s3_bucket", "name": "gone", "instances": [{}]}]})");
  auto [none, unmapped] = t->Translate(ctx, path("orphan.zvstate"), path("out"));
  EXPECT_FALSE(none.has_value());
  EXPECT_TRUE(unmapped.HasErrors());
  EXPECT_FALSE(fs::exists(path("out")));

  // The translator is still usable; a second artifact at one path is refused.
  ASSERT_TRUE(t->Translate(ctx, path("prod.zvstate"), path("out")).first.has_value());
  // Kept to prove below that the refusal left the first artifact's bytes alone.
  std::string first = io::ReadFile(path("out")).value();
  auto [again, refused] = t->Translate(ctx, path("prod.zvstate"), path("out"));
  EXPECT_FALSE(again.has_value());
  ASSERT_EQ(Summaries(refused), Strings{"Failed to write translated stack state artifact"});
  EXPECT_EQ(refused[0]->Detail(), "Translate-state failed to write the translated stacks state artifact to \"" +
                                      path("out") + "\": refusing to overwrite existing file " + path("out") + ".");
  EXPECT_EQ(io::ReadFile(path("out")).value(), first);
  EXPECT_TRUE(t->Close().empty());
  verifyEngine();
}

// Three moments of cancellation: during the migration, between opening the state and migrating,
// and before the build. Each must leave no artifact, no bundle and no open handle.
TEST_F(Translator, ACancelledCommandStillClosesEverything) {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  auto [t, diags] = build(ctx);
  ASSERT_NE(t, nullptr);
  // The migration hangs until the command's context ends, which happens as
  // soon as the engine has the call.
  model_->Hang(fakeengine::kMigrateZorvathState);
  auto model = model_;
  // The handler owns a reference to the model and a copy of the cancel function, so it depends on
  // neither the fixture's member nor this scope's binding.
  fake_->Handle(fakeengine::kMigrateZorvathState, [model, cancel = cancel](const fakeengine::Call& call) {
    // Cancelled before the model answers, because the answer hangs until this context ends.
    cancel();
    return model->Answer(call);
  });
  auto [result, more] = t->Translate(ctx, path("prod.zvstate"), path("out"));
  EXPECT_FALSE(result.has_value());
  EXPECT_EQ(Summaries(more), Strings{"Failed to receive migration results"});
  // Close takes no context and must get through after the cancel. It also has to happen here: t
  // outlives the TearDown below, and its destructor then finds nothing left to close.
  EXPECT_TRUE(t->Close().empty());
  EXPECT_EQ(bundles(), 0u);
  EXPECT_FALSE(fs::exists(path("out")));
  verifyEngine();

  // Cancelled once the state is open: the migration cannot start, and the
  // state is still closed.
  TearDown();
  SetUp();
  auto [later, cancelLater] = context::WithCancel(context::Context::Background());
  auto engine = fake_->NewClient();
  // Assembled by hand instead of through build(), which makes its own client: only the stacks
  // calls go through the wrapper, the other two services are the engine's.
  auto client = rpcapi::NewGRPCClient(
      engine->Dependencies(), std::make_shared<cancelAfterOpeningState>(engine->Stacks(), cancelLater),
      engine->Packages());
  auto [u, built] = NewDeploymentTranslator(later, client, path("src"), path("stack"), root_);
  ASSERT_NE(u, nullptr) << testing::PrintToString(testutil::Texts(built));
  auto [unwritten, refused] = u->Translate(later, path("prod.zvstate"), path("out"));
  EXPECT_FALSE(unwritten.has_value());
  // A different summary from the first part: there the stream had started and failed on receive,
  // here the call cannot start at all.
  ASSERT_EQ(Summaries(refused), Strings{"Failed to migrate Zorvath state"});
  EXPECT_EQ(refused[0]->Detail(),
            "The Zorvath RPC API failed to migrate the Zorvath state into the translated stack configuration: "
            "rpc error: code = Canceled desc = CANCELLED.");
  EXPECT_TRUE(u->Close().empty());
  EXPECT_EQ(bundles(), 0u);
  EXPECT_FALSE(fs::exists(path("out")));
  const Strings calls = methods();
  ASSERT_GE(calls.size(), 5u);
  // Skips the five building calls, which the size check above makes sure exist.
  // MigrateZorvathState is missing from the rest, so the cancelled migration never reached the
  // engine.
  EXPECT_EQ(Strings(calls.begin() + 5, calls.end()),
            (Strings{"OpenZorvathState", "CloseZorvathState", "CloseProviderPluginCache", "CloseDependencyLocks",
                     "CloseStackConfiguration", "CloseSourceBundle"}));
  verifyEngine();

  // Built under a context that has ended: nothing opens, nothing is left.
  TearDown();
  SetUp();
  auto [ended, stop] = context::WithCancel(context::Context::Background());
  stop();
  auto [none, failed] = build(ended);
  EXPECT_EQ(none, nullptr);
  // The build gets as far as its first engine call. The bundle directory prepared for that call
  // must be gone again.
  EXPECT_EQ(Summaries(failed), Strings{"Failed to open stack source bundle"});
  EXPECT_EQ(bundles(), 0u);
  verifyEngine();
}

}  // namespace
}  // namespace translatestate
