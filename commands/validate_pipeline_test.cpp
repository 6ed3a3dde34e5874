/*
 * Runs the validation pipeline and its path helper against a scripted fake engine, with a small
 * valid stack in the working directory. A pipeline test queues the engine's replies, calls run(),
 * then compares the returned summaries, the summaries that reached the close sink, and what
 * Verify() reports. The helpers openAll and closeAll share one stage numbering, where 6 to 9 are
 * the four opens and 10 is the validation. Replies are queued in the order of the pipeline's
 * calls: opens, validation, then closes from the last opened to the first.
 */
#include "commands/validate_pipeline.h"

#include <gtest/gtest.h>

#include "lib/sourcebundle/manifest.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;
namespace deps = zorvath1::dependencies;
namespace stacks = zorvath1::stacks;

// A leading "." or ".." keeps the path as written, so "./a/../b" is not shortened, while
// "a//b/../c" is cleaned to "a/c" before "./" goes in front. A single name keeps its slash even
// without a file: "stack" gives "stack/".
TEST(PathResolver, Table) {
  struct Case {
    std::string dir, file, want;
  } cases[] = {
      {".", ".zorvath/modules", "./.zorvath/modules"},
      {".", "", "./"},
      {"stack", ".zorvath.lock.vexl", "stack/.zorvath.lock.vexl"},
      {"stack", "", "stack/"},
      {"stack/", ".zorvath/providers", "stack/.zorvath/providers"},
      {"./a/b", "", "./a/b"},
      {"a/b", ".zorvath/modules", "./a/b/.zorvath/modules"},
      {"a//b/../c", ".zorvath.lock.vexl", "./a/c/.zorvath.lock.vexl"},
      {"./a/../b", "", "./a/../b"},
      {"../x/", "", "../x/"},
      // Beyond the table: an empty directory, and absolute ones, which
      // stay absolute.
      {"", ".zorvath/modules", "./.zorvath/modules"},
      {"/srv/stack", ".zorvath/modules", "/srv/stack/.zorvath/modules"},
      {"/srv/stack", "", "/srv/stack"},
      {"/srv//stack/../shop/", ".zorvath.lock.vexl", "/srv/shop/.zorvath.lock.vexl"},
      {"/", ".zorvath/providers", "/.zorvath/providers"},
      {"/", "", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::pathResolver(c.dir, c.file), c.want) << c.dir << " + " << c.file;
}

zorvath1::Diagnostic engineDiag(zorvath1::Diagnostic::Severity severity, std::string summary) {
  zorvath1::Diagnostic d;
  d.set_severity(severity);
  d.set_summary(std::move(summary));
  return d;
}

// A valid stack in a fresh working directory, and the fake engine.
class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The local bundle read needs this manifest: with .zorvath removed, the run stops before any
    // engine call.
    wd_.Write(fs::path(".zorvath/modules") / sourcebundle::kManifestFilename, R"({"zorvath_source_bundle": 1})");
    wd_.Write("main.zvcomponent.vexl", "component \"db\" {\n  source = \"./db\"\n}\n");
    wd_.Write("main.zvdeploy.vexl", "");
    wd_.Write("db/main.zv", "");
    // Without the pin file the first diagnostic becomes an error about the missing file, in place
    // of the warning about the installed version.
    wd_.Write(".zorvath-version", "1.9.0\n");
    engine_ = fakeengine::Engine::Start().value();
  }

  // The scripted replies of stages 6 to 9, up to (not including) stage
  // `upTo`; 10 scripts every open.
  void openAll(int upTo = 10) {
    // The comparison is strict because stage upTo itself is left to the caller: openAll(8) scripts
    // stages 6 and 7 only. The handles 11, 22, 33 and 44 differ so that a handle passed in the
    // wrong place shows up in a request.
    if (upTo > 6) {
      deps::OpenSourceBundle_Response r;
      r.set_source_bundle_handle(11);
      engine_->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(r));
    }
    if (upTo > 7) {
      stacks::OpenStackConfiguration_Response r;
      r.set_stack_config_handle(22);
      engine_->Expect(fakeengine::kOpenStackConfiguration, fakeengine::Respond(r));
    }
    if (upTo > 8) {
      deps::OpenDependencyLockFile_Response r;
      r.set_dependency_locks_handle(33);
      engine_->Expect(fakeengine::kOpenDependencyLockFile, fakeengine::Respond(r));
    }
    if (upTo > 9) {
      deps::OpenProviderPluginCache_Response r;
      r.set_provider_cache_handle(44);
      engine_->Expect(fakeengine::kOpenProviderPluginCache, fakeengine::Respond(r));
    }
  }
  // The closes of what openAll(upTo) opened, in reverse order.
  void closeAll(int upTo = 10) {
    // Uses the same thresholds as openAll, tested from the highest down. closeAll(8) therefore
    // queues the close of the stack configuration, then that of the bundle, and closeAll(6) queues
    // none.
    if (upTo > 9) engine_->Expect(fakeengine::kCloseProviderPluginCache, fakeengine::Respond(deps::CloseProviderPluginCache_Response()));
    if (upTo > 8) engine_->Expect(fakeengine::kCloseDependencyLocks, fakeengine::Respond(deps::CloseDependencyLocks_Response()));
    if (upTo > 7) engine_->Expect(fakeengine::kCloseStackConfiguration, fakeengine::Respond(stacks::CloseStackConfiguration_Response()));
    if (upTo > 6) engine_->Expect(fakeengine::kCloseSourceBundle, fakeengine::Respond(deps::CloseSourceBundle_Response()));
  }

  // Each run gets a new Files cache, so edits made to the working directory between two runs are
  // read again. The host path passed on is empty, which puts the installed-version warning first
  // in the result whenever the pin file exists.
  diagnostics::Diagnostics run(const std::string& chdir = ".", context::Context ctx = context::Context::Background()) {
    files_ = std::make_shared<configs::Files>();
    return commands::validateStackConfiguration(ctx, chdir, engine_->NewClient(), files_, "", [&](const diagnostics::Diagnostics& d) {
      for (const auto& x : d) sunk_.push_back(x->Summary());
    });
  }

  // Keeps the part after the last slash, so "/pkg.Service/OpenSourceBundle" becomes
  // "OpenSourceBundle". A name without a slash stays whole, because npos + 1 wraps to 0.
  std::vector<std::string> methods() const {
    std::vector<std::string> out;
    for (const auto& c : engine_->Calls()) out.push_back(c.method.substr(c.method.rfind('/') + 1));
    return out;
  }

  testutil::ScopedWorkDir wd_{"zvpipeline"};
  std::unique_ptr<fakeengine::Engine> engine_;
  std::shared_ptr<configs::Files> files_;
  // Summaries from failed closes, added up over all runs of one test; a test that runs twice must
  // clear it in between to see only the second run.
  std::vector<std::string> sunk_;
};

// Joins the summaries in order, each followed by ";", so one comparison checks order, count and
// text: two diagnostics A and B give "A;B;".
std::string summaryText(const diagnostics::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += d->Summary() + ";";
  return out;
}

TEST_F(PipelineTest, AValidStackGoesThroughEveryStageAndClosesInReverse) {
  openAll();
  stacks::ValidateStackConfiguration_Response v;
  *v.add_diagnostics() = engineDiag(zorvath1::Diagnostic::WARNING, "Unused variable");
  engine_->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(v));
  closeAll();
  auto diags = run();
  // The probe of an empty host path fails: a warning, and the run goes on.
  EXPECT_EQ(summaryText(diags), "Failed to get installed Zorvath version;Unused variable;");
  EXPECT_EQ(diags[0]->Severity(), diagnostics::Warning);
  EXPECT_EQ(engine_->Verify(), "");
  // Calls 0 to 3 are the opens, so index 4 is the validation. It must carry the handles that the
  // earlier replies issued.
  auto req = engine_->Calls()[4].Request<stacks::ValidateStackConfiguration_Request>();
  EXPECT_EQ(req.stack_config_handle(), 22);
  EXPECT_EQ(req.dependency_locks_handle(), 33);
  EXPECT_EQ(req.provider_cache_handle(), 44);
  // Index 2 is the lock file open, which must name the bundle opened by call 0.
  EXPECT_EQ(engine_->Calls()[2].Request<deps::OpenDependencyLockFile_Request>().source_bundle_handle(), 11);
  EXPECT_TRUE(sunk_.empty());
}

// No "stack" directory exists in the working directory, yet the run reaches every engine stage:
// local files are read from the working directory, and the chdir value only shapes the paths sent
// to the engine.
TEST_F(PipelineTest, TheEngineReceivesPathsFromTheChdirValue) {
  openAll();
  engine_->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(stacks::ValidateStackConfiguration_Response()));
  closeAll();
  run("stack");
  auto calls = engine_->Calls();
  // Stops the test here if the pipeline ended early, since the checks below index calls 0 to 3.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ(calls[0].Request<deps::OpenSourceBundle_Request>().local_path(), "stack/.zorvath/modules");
  EXPECT_EQ(calls[1].Request<stacks::OpenStackConfiguration_Request>().source_address().source(), "stack/");
  EXPECT_EQ(calls[2].Request<deps::OpenDependencyLockFile_Request>().source_address().source(),
            "stack/.zorvath.lock.vexl");
  EXPECT_EQ(calls[3].Request<deps::OpenProviderPluginCache_Request>().cache_dir(), "stack/.zorvath/providers");
  EXPECT_EQ(engine_->Verify(), "");
}

TEST_F(PipelineTest, LocalStopsCallNoEngine) {
  struct Case {
    std::string name;
    std::function<void(testutil::ScopedWorkDir&)> setup;
    std::string summaries;
  } cases[] = {
      {"a syntax error", [](testutil::ScopedWorkDir& wd) { wd.Write("main.zvcomponent.vexl", "component \"db\" {\n"); },
       "Failed to get installed Zorvath version;Unclosed configuration block;"},
      {"no source bundle", [](testutil::ScopedWorkDir& wd) { fs::remove_all(wd.Path() / ".zorvath"); },
       "Failed to get installed Zorvath version;Failed to open source bundle;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The edits pile up in the one working directory. The second case still has the broken
    // component file but reports only the bundle, which shows that the bundle is opened before the
    // configuration is parsed.
    c.setup(wd_);
    auto diags = run();
    EXPECT_EQ(summaryText(diags), c.summaries);
    EXPECT_TRUE(engine_->Calls().empty());
  }
  // The detail of the bundle error says what to do.
  fs::remove_all(wd_.Path() / ".zorvath");
  auto diags = run();
  // Index 0 holds the installed-version warning, so the bundle error is at 1.
  EXPECT_TRUE(diags[1]->Detail().ends_with(". You may need to run `zorvath stacks init`.")) << diags[1]->Detail();
}

// An error from the pin stage does not stop the run. It is kept and the engine's own error follows
// it, so the user sees both at once.
TEST_F(PipelineTest, AMissingPinIsAnErrorAndTheEngineStillValidates) {
  fs::remove(wd_.Path() / ".zorvath-version");
  openAll();
  stacks::ValidateStackConfiguration_Response v;
  *v.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "Engine says no");
  engine_->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(v));
  closeAll();
  auto diags = run();
  EXPECT_EQ(summaryText(diags), "Missing .zorvath-version file;Engine says no;");
  EXPECT_EQ(engine_->Verify(), "");
}

// The reply carries a handle together with an error. The call itself succeeded, so handle 22 is
// open and must be closed although the pipeline goes no further.
TEST_F(PipelineTest, OpenStackConfigurationErrorsCloseItAndTheBundle) {
  deps::OpenSourceBundle_Response b;
  b.set_source_bundle_handle(11);
  engine_->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(b));
  stacks::OpenStackConfiguration_Response r;
  r.set_stack_config_handle(22);
  *r.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "Bad stack");
  engine_->Expect(fakeengine::kOpenStackConfiguration, fakeengine::Respond(r));
  // Stages 6 and 7 were opened, hence 8 as the limit.
  closeAll(8);
  auto diags = run();
  EXPECT_EQ(summaryText(diags), "Failed to get installed Zorvath version;Bad stack;");
  EXPECT_EQ(methods(), (std::vector<std::string>{"OpenSourceBundle", "OpenStackConfiguration",
                                                 "CloseStackConfiguration", "CloseSourceBundle"}));
  EXPECT_EQ(engine_->Verify(), "");
}

// Here the call itself fails, so the failing stage yields no handle and only the earlier ones need
// closing. For stage 8 the bundle and the stack configuration open, the lock file fails, and then
// the stack configuration and the bundle close.
TEST_F(PipelineTest, ATransportErrorAtEachStageStopsAndClosesWhatWasOpened) {
  struct Case {
    int stage;
    std::string summary, detail;
  } cases[] = {
      {6, "Failed to open source bundle", "Error returned by Zorvath API: "},
      {7, "Failed to open configuration", "Error returned by Zorvath API: "},
      {8, "Failed to open lock file",
       "This could be because `zorvath stacks providers-lock` wasn't executed. The Zorvath API returned the "
       "following error: "},
      {9, "Failed to open provider cache",
       "This could be because `zorvath stacks providers-lock` wasn't executed. The Zorvath API returned the "
       "following error: "},
      {10, "Failed to validate stack configuration", "Error returned by Zorvath API: "},
  };
  // Indexed by stage number; the six empty entries pad the array so that index 6 is the first
  // open. A new stage must keep this alignment.
  const std::string_view failing[] = {"", "", "", "", "", "", fakeengine::kOpenSourceBundle,
                                      fakeengine::kOpenStackConfiguration, fakeengine::kOpenDependencyLockFile,
                                      fakeengine::kOpenProviderPluginCache, fakeengine::kValidateStackConfiguration};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    // A new engine for each case keeps replies and recorded calls from leaking into the next one.
    engine_ = fakeengine::Engine::Start().value();
    openAll(c.stage);
    engine_->Expect(failing[c.stage], fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
    closeAll(c.stage == 10 ? 10 : c.stage);
    auto diags = run();
    // One installed-version warning and one transport error. A mismatch ends the whole test,
    // because the lines below read index 1.
    ASSERT_EQ(diags.size(), 2u) << summaryText(diags);
    EXPECT_EQ(diags[1]->Summary(), c.summary);
    EXPECT_TRUE(diags[1]->Detail().starts_with(c.detail)) << diags[1]->Detail();
    EXPECT_NE(diags[1]->Detail().find("engine gone"), std::string::npos) << diags[1]->Detail();
    EXPECT_TRUE(diags[1]->Detail().ends_with(".")) << diags[1]->Detail();
    EXPECT_EQ(engine_->Verify(), "");
  }
}

TEST_F(PipelineTest, AFailedCloseGoesToTheSinkAndTheOthersStillClose) {
  openAll();
  engine_->Expect(fakeengine::kValidateStackConfiguration, fakeengine::Respond(stacks::ValidateStackConfiguration_Response()));
  engine_->Expect(fakeengine::kCloseProviderPluginCache, fakeengine::Respond(deps::CloseProviderPluginCache_Response()));
  // The second of four closes fails, so the two queued after it prove that closing carries on. The
  // closes are written out because closeAll scripts successes only.
  engine_->Expect(fakeengine::kCloseDependencyLocks, fakeengine::Fail(grpc::StatusCode::INTERNAL, "locks stuck"));
  engine_->Expect(fakeengine::kCloseStackConfiguration, fakeengine::Respond(stacks::CloseStackConfiguration_Response()));
  engine_->Expect(fakeengine::kCloseSourceBundle, fakeengine::Respond(deps::CloseSourceBundle_Response()));
  auto diags = run();
  EXPECT_EQ(summaryText(diags), "Failed to get installed Zorvath version;");  // never in the result
  EXPECT_EQ(sunk_, std::vector<std::string>{"Failed to close dependency locks handle"});
  EXPECT_EQ(engine_->Verify(), "");
}

TEST_F(PipelineTest, ACancelledRunStillClosesInTheBackground) {
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  openAll();
  // The command is cancelled while the engine validates.
  engine_->Handle(fakeengine::kValidateStackConfiguration, [cancel = cancel](const fakeengine::Call&) {
    // Cancels before the hanging reply, so that the pending validation call is ended by the
    // context.
    cancel();
    return fakeengine::Reply().Hang();
  });
  // These three closes still reach the engine after the cancel, so they must not run under the
  // command's context.
  engine_->Expect(fakeengine::kCloseProviderPluginCache, fakeengine::Respond(deps::CloseProviderPluginCache_Response()));
  engine_->Expect(fakeengine::kCloseDependencyLocks, fakeengine::Respond(deps::CloseDependencyLocks_Response()));
  engine_->Expect(fakeengine::kCloseSourceBundle, fakeengine::Respond(deps::CloseSourceBundle_Response()));
  // The stack configuration's close runs under the command's context: it
  // fails without reaching the engine, and the sink hears of it.
  engine_->ExpectUnclosed(fakeengine::kOpenStackConfiguration, 22);
  auto diags = run(".", ctx);
  EXPECT_EQ(summaryText(diags), "Failed to get installed Zorvath version;Failed to validate stack configuration;");
  EXPECT_EQ(sunk_, std::vector<std::string>{"Failed to close stacks configuration handle"});
  EXPECT_EQ(engine_->Verify(), "");

  // Once cancelled, the opens fail and nothing is left open.
  engine_ = fakeengine::Engine::Start().value();
  // Drops the summary left by the first run, which would otherwise mix with this one.
  sunk_.clear();
  // The context is already cancelled, but the local stages still run and give their warning. The
  // first open then fails, so there is no handle to close and no reply needs scripting.
  auto again = run(".", ctx);
  EXPECT_EQ(summaryText(again), "Failed to get installed Zorvath version;Failed to open source bundle;");
  EXPECT_EQ(engine_->Verify(), "");
}

// Checks the fake engine's own bookkeeping, on which the Verify() checks above depend. Handle 5 is
// issued and left open, 6 is issued and closed twice, and 9 is closed without having been issued.
TEST(HandleLedger, NamesIssuedHandlesNotClosedOnce) {
  auto engine = fakeengine::Engine::Start().value();
  deps::OpenSourceBundle_Response b;
  b.set_source_bundle_handle(5);
  engine->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(b));
  b.set_source_bundle_handle(6);
  engine->Expect(fakeengine::kOpenSourceBundle, fakeengine::Respond(b));
  // Handle answers all three closes below, where each Expect above supplies one reply.
  engine->Handle(fakeengine::kCloseSourceBundle,
                 [](const fakeengine::Call&) { return fakeengine::Respond(deps::CloseSourceBundle_Response()); });
  auto client = engine->NewClient();
  auto ctx = context::Context::Background();
  (void)client->Dependencies()->OpenSourceBundle(ctx, {});
  (void)client->Dependencies()->OpenSourceBundle(ctx, {});
  deps::CloseSourceBundle_Request close;
  close.set_source_bundle_handle(6);
  (void)client->Dependencies()->CloseSourceBundle(ctx, close);
  (void)client->Dependencies()->CloseSourceBundle(ctx, close);
  close.set_source_bundle_handle(9);
  (void)client->Dependencies()->CloseSourceBundle(ctx, close);
  // The report lists 5 and 6 but not 9, as only issued handles are tracked.
  EXPECT_EQ(engine->Verify(),
            "source bundle handle 5 never closed\n"
            "source bundle handle 6 closed 2 times\n");
}

}  // namespace
