/*
 * Runs BuildCache against a fake engine inside a scratch working directory and checks the locks,
 * callbacks, requests and diagnostics that come out. A test writes its requirements, puts entries
 * in locks_ and queues the engine's answers, all before run(), which records the callbacks as text
 * in events_. Afterwards it reads events_, the changed locks_ and the calls the engine recorded.
 * The fixture starts a new engine for each test and has it verify the queued calls at the end.
 */
#include "internal/providers/cache.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/io/io.h"
#include "platform/stdlog/stdlog.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
namespace pkgs = zorvath1::packages;

// A source without a host belongs to registry.zorvath.io, so addr("acme/aws") goes to the engine
// as "registry.zorvath.io/acme/aws", while ForDisplay gives the short form seen in events_ and the
// messages.
zvaddr::Provider addr(std::string_view s) { return zvaddr::ParseProviderSource(s).value(); }
semver::Version ver(std::string_view s) { return semver::ParseExact(s).value(); }

// Every call makes its own object, so checksums merged into one lock entry never show up in
// another.
providers::ProviderHashesPtr entry(std::string_view v, std::vector<std::string> hashes = {}) {
  return std::make_shared<providers::ProviderHashes>(providers::ProviderHashes{ver(v), std::move(hashes)});
}

fakeengine::Reply versions(std::vector<std::string> list) {
  pkgs::ProviderPackageVersions_Response r;
  for (auto& v : list) r.add_versions(v);
  return fakeengine::Respond(r);
}

// The detail is fixed, so texts() shows such a diagnostic as its summary followed by " / From the
// engine."
zorvath1::Diagnostic engineDiag(zorvath1::Diagnostic::Severity s, std::string summary) {
  zorvath1::Diagnostic d;
  d.set_severity(s);
  d.set_summary(std::move(summary));
  d.set_detail("From the engine.");
  return d;
}

class BuildCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake_ = fakeengine::Engine::Start().value();
    client_ = fake_->NewClient();
  }
  void TearDown() override { EXPECT_EQ(fake_->Verify(), ""); }
  // No locks, and the stack files read afresh.
  void restart() {
    // Only the state in memory is reset. The fake engine and the working directory carry over, and
    // the next require() writes the same file name again.
    locks_.clear();
    files_ = configs::Files();
    events_.clear();
  }

  // The stack's required_providers, one "name = { source, version }" each.
  void require(const std::string& body) { wd_.Write("main.zvcomponent.vexl", "required_providers {\n" + body + "}\n"); }
  // Queues a single download, so a test calls this once for each lock entry it expects the second
  // pass to fetch.
  void expectFetch() { fake_->ExpectCall(fakeengine::kFetchProviderPackage, fakeengine::FetchProviderPackage); }

  diagnostics::Diagnostics run(bool upgrade = false, std::vector<std::string> platforms = {"linux_amd64"},
                               const context::Context& ctx = context::Context::Background()) {
    // Both callbacks append to the same list, so events_ shows their order across the two passes.
    // A null entry becomes "new", as in "lock acme/dns new"; the fetch callback reads its entry
    // unchecked because BuildCache never hands it null.
    providers::BuildCacheCallbacks cb{
        .OnProviderLock =
            [this](const zvaddr::Provider& a, const providers::ProviderHashes* e) {
              events_.push_back("lock " + a.ForDisplay() + (e ? " " + e->Version.String() : " new"));
            },
        .OnFetchingProvider =
            [this](const zvaddr::Provider& a, const providers::ProviderHashes* e) {
              events_.push_back("fetch " + a.ForDisplay() + " " + e->Version.String());
            },
    };
    // The engine's directory is spelled with a leading "./", unlike kProviderCacheDir, so a check
    // of the request can tell the passed argument from the constant.
    return providers::BuildCache(ctx, *client_, locks_, files_, platforms, &cb, upgrade, "./.zorvath/providers");
  }

  // Severity and subject are left out, so tests that care about them look at the diagnostics
  // themselves.
  std::vector<std::string> texts(const diagnostics::Diagnostics& diags) {
    std::vector<std::string> out;
    for (const auto& d : diags) out.push_back(d->Summary() + " / " + d->Detail());
    return out;
  }
  std::vector<pkgs::FetchProviderPackage_Request> fetches() {
    std::vector<pkgs::FetchProviderPackage_Request> out;
    for (const auto& c : fake_->Calls())
      if (c.method == fakeengine::kFetchProviderPackage) out.push_back(c.Request<pkgs::FetchProviderPackage_Request>());
    return out;
  }
  // Keeps what follows the last slash of the full method name. Without a slash, npos + 1 wraps to
  // 0 and the whole name stays.
  std::vector<std::string> methods() {
    std::vector<std::string> out;
    for (const auto& c : fake_->Calls()) out.push_back(c.method.substr(c.method.rfind('/') + 1));
    return out;
  }
  // The platform is fixed to the default one of run(), so these expected checksums fit only runs
  // that ask for linux_amd64.
  std::string hash(std::string_view prefix, std::string_view a, std::string_view v) {
    return fakeengine::ProviderHash(prefix, a, v, "linux_amd64");
  }

  // Declared first, so it is set up before the other members and destroyed after them. BuildCache
  // reads the stack files from "." and makes its directory relative to it, which is why each test
  // needs a working directory of its own.
  testutil::ScopedWorkDir wd_{"zvbuildcache"};
  std::unique_ptr<fakeengine::Engine> fake_;
  std::shared_ptr<rpcapi::Client> client_ = nullptr;
  providers::LockFile locks_;
  configs::Files files_;
  std::vector<std::string> events_;
};

TEST_F(BuildCacheTest, AKeptLockIsNotAskedAboutAndANewProviderGetsTheNewestAllowed) {
  require(
      "  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n"
      "  dns = { source = \"other.example/acme/dns\", version = \"~> 2.1\" }\n");
  locks_[addr("acme/aws")] = entry("1.2.0", {"zh:old"});
  // Only dns has no lock entry, so a single version answer is queued. "~> 2.1" allows 2.1.0, 2.2.0
  // and 2.2.5 but not 3.0.0, and 2.2.5 must win although 2.2.0 is listed after it.
  fake_->Expect(fakeengine::kProviderPackageVersions, versions({"2.1.0", "2.2.5", "3.0.0", "2.2.0"}));
  expectFetch();
  expectFetch();
  auto diags = run();
  EXPECT_THAT(texts(diags), ElementsAre());
  // Callbacks in order: the version choice, then the downloads in lock order.
  EXPECT_THAT(events_, ElementsAre("lock acme/aws 1.2.0", "lock other.example/acme/dns new",
                                   "fetch other.example/acme/dns 2.2.5", "fetch acme/aws 1.2.0"));
  EXPECT_THAT(methods(), ElementsAre("ProviderPackageVersions", "FetchProviderPackage", "FetchProviderPackage"));
  EXPECT_EQ(fake_->Calls()[0].Request<pkgs::ProviderPackageVersions_Request>().source_addr(), "other.example/acme/dns");
  // The downloads follow the order of locks_, not of the local names: other.example comes before
  // registry.zorvath.io, so f[0] is dns and f[1] is aws.
  auto f = fetches();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[1].cache_dir(), "./.zorvath/providers");
  EXPECT_EQ(f[1].source_addr(), "registry.zorvath.io/acme/aws");
  EXPECT_EQ(f[1].version(), "1.2.0");
  EXPECT_THAT(f[1].hashes(), ElementsAre("zh:old"));
  EXPECT_THAT(f[0].hashes(), ElementsAre());
  // The checksum that was locked before the run stays beside the two that the fake engine reports
  // for this version.
  EXPECT_THAT(locks_.at(addr("acme/aws"))->Hashes,
              ElementsAre(hash("h1", "registry.zorvath.io/acme/aws", "1.2.0"),
                          hash("zh", "registry.zorvath.io/acme/aws", "1.2.0"), "zh:old"));
  EXPECT_EQ(locks_.at(addr("other.example/acme/dns"))->Version, ver("2.2.5"));
  EXPECT_TRUE(std::filesystem::is_directory(".zorvath/providers"));
}

TEST_F(BuildCacheTest, UpgradingReResolvesEveryProviderAndDropsOldChecksums) {
  require("  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n");
  locks_[addr("acme/aws")] = entry("1.2.0", {"zh:old"});
  // The engine offers just the version already locked, which shows that upgrading makes a new
  // entry even when the version does not change.
  fake_->Expect(fakeengine::kProviderPackageVersions, versions({"1.2.0"}));
  expectFetch();
  EXPECT_THAT(texts(run(/*upgrade=*/true)), ElementsAre());
  EXPECT_THAT(events_, ElementsAre("lock acme/aws new", "fetch acme/aws 1.2.0"));
  // The old checksum is already gone when the request is built, so it is not sent either.
  EXPECT_THAT(fetches()[0].hashes(), ElementsAre());
  EXPECT_THAT(locks_.at(addr("acme/aws"))->Hashes, ::testing::Not(::testing::Contains("zh:old")));
}

TEST_F(BuildCacheTest, AnIncompatibleLockIsAnErrorOnTheConstraintAndNothingNewIsChosenAfterIt) {
  // aws sorts first: its error comes before dns asks for versions.
  require(
      "  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n"
      "  dns = { source = \"acme/dns\", version = \">= 1.0\" }\n");
  // 0.0.0 fails ">= 1.0", which gives the error that blocks the choice for dns.
  locks_[addr("acme/aws")] = entry("0.0.0");
  locks_[addr("acme/gone")] = entry("4.0.0");  // no longer required: still fetched and kept
  // dns is still asked about, and 1.0.0 would meet its constraint, but the answer goes unused
  // because the error of aws is already gathered. So "lock acme/dns new" appears among the events
  // without an entry in locks_.
  fake_->Expect(fakeengine::kProviderPackageVersions, versions({"1.0.0"}));
  expectFetch();
  expectFetch();
  auto diags = run();
  ASSERT_THAT(texts(diags),
              ElementsAre("Incompatible version constraint / The provider \"acme/aws\" is locked at version "
                          "\"0.0.0\", which does not satisfy the current version constraints. To proceed, either run "
                          "with the -upgrade flag to select the latest compatible version based on the constraints, "
                          "or update the version constraints to allow the currently locked version."));
  ASSERT_TRUE(diags[0]->Subject());
  EXPECT_EQ(diags[0]->Subject()->Start.Line, 2);
  EXPECT_EQ(diags[0]->Subject()->Start.Column, 32);  // the word `version`
  EXPECT_THAT(events_, ElementsAre("lock acme/dns new", "fetch acme/aws 0.0.0", "fetch acme/gone 4.0.0"));
  EXPECT_EQ(locks_.count(addr("acme/dns")), 0u);
  EXPECT_EQ(locks_.size(), 2u);
  EXPECT_EQ(locks_.at(addr("acme/aws"))->Version, semver::Version{});
}

// The pre-release 2.0.0-beta1 is newer than 1.0.0, but ">= 1.0" does not admit it. The text
// "v2.0.0" counts as unparsable because of its leading letter, so 1.1.0 wins in that row.
TEST_F(BuildCacheTest, VersionChoiceEdgeCases) {
  struct row {
    std::string name;
    std::string constraint;
    std::vector<std::string> offered;
    std::string want;  // the version locked, or the error text
  } rows[] = {
      {"equal precedence: the last listed wins", ">= 1.0", {"1.0.0+a", "0.9.0", "1.0.0+b"}, "1.0.0+b"},
      {"pre-releases only when named", ">= 1.0", {"1.0.0", "2.0.0-beta1"}, "1.0.0"},
      {"an unparsable version is skipped", ">= 1.0", {"1.1.0", "v2.0.0", "not a version"}, "1.1.0"},
      {"none allowed",
       ">= 3.0",
       {"1.0.0", "2.0.0"},
       "Incompatible version constraint / The provider \"acme/aws\" has no available versions that match the "
       "requested constraint."},
      {"none offered",
       ">= 3.0",
       {},
       "Incompatible version constraint / The provider \"acme/aws\" has no available versions that match the "
       "requested constraint."},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    restart();
    require("  aws = { source = \"acme/aws\", version = \"" + r.constraint + "\" }\n");
    fake_->Expect(fakeengine::kProviderPackageVersions, versions(r.offered));
    // A space in want marks an error text, since no version contains one. Those rows queue no
    // download: locks_ stays empty, so the second pass has nothing to fetch.
    if (r.want.find(' ') == std::string::npos) expectFetch();
    auto diags = run();
    if (r.want.find(' ') == std::string::npos) {
      EXPECT_THAT(texts(diags), ElementsAre());
      ASSERT_EQ(locks_.count(addr("acme/aws")), 1u);
      EXPECT_EQ(locks_.at(addr("acme/aws"))->Version.String(), r.want);
    } else {
      EXPECT_THAT(texts(diags), ElementsAre(r.want));
      EXPECT_TRUE(locks_.empty());
    }
  }
}

TEST_F(BuildCacheTest, AnUnparsableEngineVersionIsOneWarnLine) {
  auto logged = std::make_shared<io::Buffer>();
  // The default logger is shared by the whole process. Its old output is put back right after the
  // run, before any check.
  auto before = stdlog::Default().Output();
  stdlog::Default().SetOutput(logged);
  require("  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n");
  fake_->Expect(fakeengine::kProviderPackageVersions, versions({"1.0.0", "bogus"}));
  expectFetch();
  auto diags = run();
  stdlog::Default().SetOutput(before);
  // A skipped version is only logged; it adds no diagnostic, not even a warning.
  EXPECT_TRUE(diags.empty());
  EXPECT_THAT(logged->str(), HasSubstr("[WARN] provider registry.zorvath.io/acme/aws: ignoring the version \"bogus\""));
  std::string all = logged->str();
  size_t warns = 0;
  // at moves one past the start of each match, so the next search finds the following one; without
  // the step the loop would find the same match forever.
  for (size_t at = 0; (at = all.find("[WARN]", at)) != std::string::npos; ++at) ++warns;
  EXPECT_EQ(warns, 1u) << all;
}

TEST_F(BuildCacheTest, EngineDiagnosticsAreKeptAndAnErrorStopsTheChoice) {
  require("  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n");
  pkgs::ProviderPackageVersions_Response v;
  // 1.0.0 meets the constraint, so it is the error in the same answer alone that keeps it from
  // being locked. With no entry there is no download to queue.
  v.add_versions("1.0.0");
  *v.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "Registry unreachable");
  fake_->Expect(fakeengine::kProviderPackageVersions, fakeengine::Respond(v));
  EXPECT_THAT(texts(run()), ElementsAre("Registry unreachable / From the engine."));
  EXPECT_TRUE(locks_.empty());
}

TEST_F(BuildCacheTest, DownloadDiagnosticsOfTheAnswerAndOfEachPlatformAreKept) {
  require("  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n");
  locks_[addr("acme/aws")] = entry("1.0.0");
  pkgs::FetchProviderPackage_Response f;
  *f.add_diagnostics() = engineDiag(zorvath1::Diagnostic::WARNING, "Slow mirror");
  // This result carries no provider, so it gives a diagnostic and no checksum; the one after it
  // still has its checksum merged.
  auto* bad = f.add_results();
  *bad->add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "No package for linux_arm64");
  auto* good = f.add_results();
  good->mutable_provider()->add_hashes("h1:good");
  fake_->Expect(fakeengine::kFetchProviderPackage, fakeengine::Respond(f));
  auto diags = run(false, {"linux_arm64", "linux_amd64"});
  // The answer's own diagnostics come first, then those of its results in their order.
  EXPECT_THAT(texts(diags),
              ElementsAre("Slow mirror / From the engine.", "No package for linux_arm64 / From the engine."));
  EXPECT_EQ(diags[0]->Severity(), diagnostics::Warning);
  EXPECT_EQ(diags[1]->Severity(), diagnostics::Error);
  EXPECT_THAT(locks_.at(addr("acme/aws"))->Hashes, ElementsAre("h1:good"));
  // Both platforms travel in a single request, in the order given to run().
  EXPECT_THAT(fetches()[0].platforms(), ElementsAre("linux_arm64", "linux_amd64"));
}

TEST_F(BuildCacheTest, FailedCallsAreDiagnosticsAndTheRunGoesOn) {
  require(
      "  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n"
      "  dns = { source = \"acme/dns\", version = \">= 1.0\" }\n");
  // dns keeps its lock and needs no version answer, so each of the two passes has exactly one
  // failing call: the version request for aws and the download of dns.
  locks_[addr("acme/dns")] = entry("1.0.0");
  fake_->Expect(fakeengine::kProviderPackageVersions, fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
  fake_->Expect(fakeengine::kFetchProviderPackage, fakeengine::Fail(grpc::StatusCode::INTERNAL, "disk full"));
  EXPECT_THAT(texts(run(false, {})),
              ElementsAre("Failed to retrieve provider versions / Failed to retrieve provider versions for provider "
                          "\"acme/aws\": rpc error: code = Unavailable desc = engine gone.",
                          "Failed to download provider / Failed to download provider \"acme/dns\"@1.0.0: rpc error: "
                          "code = Internal desc = disk full."));
  // An empty platform list goes to the engine as it is.
  EXPECT_THAT(fetches()[0].platforms(), ElementsAre());
}

TEST_F(BuildCacheTest, ACancelledCommandFailsTheRemainingCallsWithTheTransportText) {
  require(
      "  aws = { source = \"acme/aws\", version = \">= 1.0\" }\n"
      "  dns = { source = \"acme/dns\", version = \">= 1.0\" }\n");
  // No stack file requires this provider. It is here so that the second pass also has a call to
  // make after the cancellation.
  locks_[addr("acme/zzz")] = entry("1.0.0");
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  // The command is cancelled while the first request is under way and its reply never comes, so
  // that call can end only through the context. The two later calls start with the context already
  // cancelled.
  fake_->ExpectCall(fakeengine::kProviderPackageVersions, [cancel = cancel](const fakeengine::Call&) {
    cancel();
    return fakeengine::Reply().Hang();
  });
  auto diags = run(false, {"linux_amd64"}, ctx);
  auto t = texts(diags);
  ASSERT_EQ(t.size(), 3u);
  EXPECT_THAT(t[0], HasSubstr("provider \"acme/aws\": rpc error: code = Canceled desc = "));
  EXPECT_THAT(t[1], HasSubstr("provider \"acme/dns\": rpc error: code = Canceled desc = "));
  EXPECT_THAT(t[2], HasSubstr("Failed to download provider \"acme/zzz\"@1.0.0: rpc error: code = Canceled desc = "));
  // The engine saw the request for aws alone, though all three calls were reported as failed.
  EXPECT_EQ(methods().size(), 1u);  // the rest never left
}

TEST_F(BuildCacheTest, ACacheDirectoryThatCannotBeMadeStopsBeforeAnyDownload) {
  // The first mkdir meets the file and passes with EEXIST; the next one, for ".zorvath/providers",
  // fails with ENOTDIR, which gives the text checked below.
  wd_.Write(".zorvath", "a file in the way");
  locks_[addr("acme/aws")] = entry("1.0.0");
  auto diags = run();
  ASSERT_THAT(texts(diags), ElementsAre(::testing::StartsWith(
                                "Failed to create provider cache directory / Failed to create provider cache directory "
                                "(.zorvath/providers): mkdir .zorvath/providers: not a directory")));
  EXPECT_TRUE(events_.empty());
  EXPECT_TRUE(fake_->Calls().empty());
}

TEST_F(BuildCacheTest, AnErrorInTheRequirementsStopsBeforeAnyEngineCall) {
  require("  aws = { source = \"acme/aws\", version = \"not a constraint\" }\n");
  // This entry would be fetched if the run went on, so the empty call list shows that it ended
  // early.
  locks_[addr("acme/aws")] = entry("1.0.0");
  auto diags = run();
  EXPECT_TRUE(diags.HasErrors());
  EXPECT_THAT(texts(diags)[0], HasSubstr("Invalid version attribute"));
  EXPECT_TRUE(fake_->Calls().empty());
  // The return on bad requirements comes before the cache directory is made.
  EXPECT_FALSE(std::filesystem::exists(".zorvath"));
}

TEST_F(BuildCacheTest, BuiltInProvidersAreSkippedAndNoCallbacksAreFine) {
  require("  zv = { source = \"builtin.zorvath.io/builtin/zorvath\" }\n");
  // Called directly because run() always passes callbacks, and this test needs a null pointer.
  auto diags = providers::BuildCache(context::Context::Background(), *client_, locks_, files_, {"linux_amd64"}, nullptr,
                                     false, "./.zorvath/providers");
  EXPECT_TRUE(diags.empty());
  EXPECT_TRUE(locks_.empty());
  EXPECT_TRUE(fake_->Calls().empty());
}

}  // namespace
