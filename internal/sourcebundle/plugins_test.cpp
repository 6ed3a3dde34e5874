// The builder's fetcher and registry client against the in-process engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/io/io.h"
#include "platform/stdlog/capture.h"
#include "internal/sourcebundle/sourcebundle.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/testutil/workdir.h"

namespace stackbundle {
namespace {

namespace packages = zorvath1::packages;
namespace fs = std::filesystem;

// The fixed detail is why expected texts for engine diagnostics in these tests end in "|from the
// engine"; only severity and summary differ between calls.
zorvath1::Diagnostic engineDiag(zorvath1::Diagnostic::Severity severity, std::string summary) {
  zorvath1::Diagnostic d;
  d.set_severity(severity);
  d.set_summary(std::move(summary));
  d.set_detail("from the engine");
  return d;
}

// A component registry that answers from fields.
class fakeComponents : public components::ComponentClient {
 public:
  errors::Result<sourceaddrs::RemoteSource> ComponentLocation(const context::Context&,
                                                              const zvaddr::ComponentPackage& pkg,
                                                              const std::string& version) override {
    asked.push_back(pkg.String() + " " + version);
    if (!fail.ok()) return fail;
    return sourceaddrs::ParseRemoteSource("git::https://example.com/app.git?ref=v" + version).value();
  }
  // Keeps of the options only whether the pointer was null, noted as "all pages" or "some pages".
  // That is how a test sees that RegistryClient asks without options.
  errors::Result<std::vector<std::shared_ptr<components::ComponentVersion>>> ComponentVersions(
      const context::Context&, const zvaddr::ComponentPackage& pkg, components::ComponentVersionListOptions* opts) override {
    asked.push_back(pkg.String() + (opts == nullptr ? " all pages" : " some pages"));
    if (!fail.ok()) return fail;
    std::vector<std::shared_ptr<components::ComponentVersion>> out;
    // The version text goes into the record unparsed, so a test can hand out something like
    // "latest" and leave the parsing to RegistryClient.
    for (const auto& v : versions) out.push_back(std::make_shared<components::ComponentVersion>(
                                       components::ComponentVersion{1, "acme", "app", v}));
    return out;
  }

  // Handed out by ComponentVersions in this order.
  std::vector<std::string> versions;
  // Left at its default it counts as ok and both methods answer; once a test assigns an error,
  // both return it.
  errors::Error fail;
  // One entry per call, in call order, failed calls included.
  std::vector<std::string> asked;
};

// Sets up one engine with two clients on it, one for the registry client and one for the fetcher.
// Both plug-ins report through the same callback, so the calls seen by the engine and the reported
// texts cover both of them, each in the order it happened.
class PluginsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = fakeengine::Engine::Start().value();
    comps = std::make_shared<fakeComponents>();
    // Flattens a diagnostic to "severity|summary|detail", so a whole sequence can be compared as
    // strings, such as "W|Slow registry|from the engine". The callback keeps a pointer to the
    // fixture, so it must not be called after the fixture is gone.
    auto report = [this](const diagnostics::DiagnosticPtr& d) {
      // Any severity other than Error comes out as "W".
      reported.push_back(std::string(d->Severity() == diagnostics::Error ? "E" : "W") + "|" + d->Summary() +
                         "|" + d->Detail());
    };
    // comps is shared, not handed over, so a test can still change its fields after the registry
    // client is built.
    registry = std::make_unique<RegistryClient>(engine->NewClient(), report, comps);
    fetcher = std::make_unique<PackageFetcher>(engine->NewClient(), report);
  }

  std::vector<std::string> versionTexts(const std::vector<sourceaddrs::Version>& vs) {
    std::vector<std::string> out;
    for (const auto& v : vs) out.push_back(v.String());
    return out;
  }

  stdlog::Capture log;
  std::unique_ptr<fakeengine::Engine> engine;
  std::shared_ptr<fakeComponents> comps;
  std::unique_ptr<RegistryClient> registry;
  std::unique_ptr<PackageFetcher> fetcher;
  std::vector<std::string> reported;
  context::Context ctx = context::Context::Background();
  // Prints as "registry.zorvath.io/acme/net/aws", the text expected in requests, log lines and
  // diagnostics.
  zvaddr::ModulePackage mod{svchost::Hostname::Constant("registry.zorvath.io"), "acme", "net", "aws"};
  zvaddr::ComponentPackage comp{svchost::Hostname::Constant("app.example.com"), "acme", "app"};
};

// Names the package by its plain URL, without the "https::" prefix that the request to the engine
// carries.
const std::string kFetchFailedDetail =
    "Could not retrieve package \"https://example.com/net.tar.gz\"; `zorvath stacks` will install a fake package in "
    "place. Further `zorvath stacks` commands will succeed but returned information may be incomplete as the "
    "missing package will not be included in analysis.\n\nEarlier diagnostics will contain more information about "
    "the failure.";

// "v1.0" is the one text that does not parse as a version. The other two are given newest first,
// so the check on order would notice if they were sorted upwards.
TEST_F(PluginsTest, ModuleVersionsInTheEnginesOrderSkippingWhatDoesNotParse) {
  packages::ModulePackageVersions_Response resp;
  for (const char* v : {"2.0.0", "v1.0", "1.0.0"}) resp.add_versions(v);
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(resp));
  auto got = registry->ModulePackageVersions(ctx, mod);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  std::vector<std::string> texts;
  for (const auto& info : got->Versions) {
    texts.push_back(info.Version.String());
    // parseVersions fills in nothing but the version, so the deprecation stays unset.
    EXPECT_FALSE(info.Deprecation.has_value());
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"2.0.0", "1.0.0"}));
  EXPECT_EQ(engine->Calls()[0].Request<packages::ModulePackageVersions_Request>().source_addr(),
            "registry.zorvath.io/acme/net/aws");
  // Matches only up to the colon; the parser's own error text after it is left open.
  EXPECT_NE(log.str().find("[WARN] Skipping version \"v1.0\" of registry.zorvath.io/acme/net/aws: "),
            std::string::npos)
      << log.str();
  // A skipped version goes to the log and not to the diagnostics callback.
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(engine->Verify(), "");
}

TEST_F(PluginsTest, EngineDiagnosticsAreWarningsAndAnErrorMeansNoVersions) {
  packages::ModulePackageVersions_Response resp;
  // A usable version beside the error shows that the error discards the whole answer, not just the
  // part it concerns.
  resp.add_versions("1.0.0");
  *resp.add_diagnostics() = engineDiag(zorvath1::Diagnostic::WARNING, "Slow registry");
  *resp.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "Registry down");
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(resp));
  auto got = registry->ModulePackageVersions(ctx, mod);
  // The call itself succeeds with an empty list; the failure is told through the callback alone.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_TRUE(got->Versions.empty());
  // The engine's ERROR arrives as "W" like the warning before it. The single "E" is the registry
  // client's own diagnostic, which comes after all of the engine's.
  EXPECT_EQ(reported, (std::vector<std::string>{
                          "W|Slow registry|from the engine",
                          "W|Registry down|from the engine",
                          "E|Failed to retrieve package|Could not retrieve version information for "
                          "\"registry.zorvath.io/acme/net/aws\"; \n\nEarlier diagnostics will contain more "
                          "information about the failure.",
                      }));
}

TEST_F(PluginsTest, ModuleSourceAddresses) {
  packages::ModulePackageSourceAddr_Response ok;
  ok.set_url("git::https://example.com/net.git?ref=v1.2.0");
  packages::ModulePackageSourceAddr_Response bad;
  bad.set_url("ftp://example.com/net");
  packages::ModulePackageSourceAddr_Response failed;
  *failed.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "No such version");
  // Four answers are queued for the same method and used up in this order, so the four calls below
  // must stay in step with them: a good address, one that does not parse, an error diagnostic, a
  // failed call.
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(ok));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(bad));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(failed));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
  const auto v = semver::Parse("1.2.0").value();

  auto got = registry->ModulePackageSourceAddr(ctx, mod, v);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->SourceAddr.String(), "git::https://example.com/net.git?ref=v1.2.0");
  auto req = engine->Calls()[0].Request<packages::ModulePackageSourceAddr_Request>();
  EXPECT_EQ(req.source_addr(), "registry.zorvath.io/acme/net/aws");
  EXPECT_EQ(req.version(), "1.2.0");

  // The engine answered without diagnostics but with an ftp address. Parsing it fails, and that
  // error is returned without anything being reported.
  EXPECT_FALSE(registry->ModulePackageSourceAddr(ctx, mod, v).ok());
  EXPECT_TRUE(reported.empty());

  // An error diagnostic still gives an ok result, now with the placeholder address in it.
  got = registry->ModulePackageSourceAddr(ctx, mod, v);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->SourceAddr.String(), kPlaceholderURL);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], "W|No such version|from the engine");
  // Closes with a warning, where ModulePackageVersions closes with an error: here there is a
  // placeholder to carry on with.
  EXPECT_EQ(reported[1],
            "W|Failed to retrieve package|Could not retrieve source address for \"registry.zorvath.io/acme/net/aws\"; "
            "`zorvath stacks` will install a fake package in place. Further `zorvath stacks` commands will succeed "
            "but returned information may be incomplete as the missing package will not be included in "
            "analysis.\n\nEarlier diagnostics will contain more information about the failure.");

  // A call that fails outright gives neither a placeholder nor a diagnostic; its error goes back
  // to the caller.
  auto gone = registry->ModulePackageSourceAddr(ctx, mod, v);
  ASSERT_FALSE(gone.ok());
  EXPECT_NE(gone.error().Text().find("engine gone"), std::string::npos) << gone.error().Text();
  EXPECT_EQ(engine->Verify(), "");
}

TEST_F(PluginsTest, ComponentQuestionsGoToTheComponentRegistry) {
  // "latest" is not a version, so it is dropped and the two around it keep their order.
  comps->versions = {"1.0.0", "latest", "1.1.0"};
  auto versions = registry->ComponentPackageVersions(ctx, comp);
  ASSERT_TRUE(versions.ok()) << versions.error().Text();
  std::vector<std::string> texts;
  for (const auto& info : versions->Versions) texts.push_back(info.Version.String());
  EXPECT_EQ(texts, (std::vector<std::string>{"1.0.0", "1.1.0"}));
  auto src = registry->ComponentPackageSourceAddr(ctx, comp, semver::Parse("1.1.0").value());
  ASSERT_TRUE(src.ok()) << src.error().Text();
  EXPECT_EQ(src->SourceAddr.String(), "git::https://example.com/app.git?ref=v1.1.0");
  // One question per call: the version list is asked for with null options, the location with the
  // version as text.
  EXPECT_EQ(comps->asked, (std::vector<std::string>{"app.example.com/acme/app all pages", "app.example.com/acme/app 1.1.0"}));

  // Takes effect on the registry client built in SetUp because both hold the same fakeComponents.
  comps->fail = errors::New("component not found: 404 Not Found");
  // Component registry errors come back word for word, and unlike a module address there is no
  // placeholder in their stead.
  EXPECT_EQ(registry->ComponentPackageVersions(ctx, comp).error().Text(), "component not found: 404 Not Found");
  EXPECT_EQ(registry->ComponentPackageSourceAddr(ctx, comp, semver::Parse("1.1.0").value()).error().Text(),
            "component not found: 404 Not Found");
  // Covers the whole test: neither the answered nor the failed component questions reached the
  // engine.
  EXPECT_TRUE(engine->Calls().empty());
}

TEST_F(PluginsTest, ThePlaceholderArchiveIsWrittenWithoutTheEngine) {
  testutil::ScopedWorkDir wd("zvfetch");
  fs::create_directories(wd.Path() / "pkg");
  // The same address ModulePackageSourceAddr gives out after an engine error, so this is the fetch
  // that follows from it.
  auto u = url::Parse(std::string(kPlaceholderURL)).value();
  auto got = fetcher->FetchSourcePackage(ctx, "https", u, (wd.Path() / "pkg").string());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The metadata is present although there is no commit to name; the commit ID inside it is empty.
  ASSERT_TRUE(got->PackageMeta.has_value());
  EXPECT_EQ(got->PackageMeta->GitCommitID(), "");
  EXPECT_EQ(io::ReadFile((wd.Path() / "pkg" / "README.md").string()).value(), kPlaceholderReadme);
  EXPECT_TRUE(engine->Calls().empty());
  EXPECT_TRUE(reported.empty());
}

TEST_F(PluginsTest, FetchesThroughTheEngineIntoAFreshDirectory) {
  testutil::ScopedWorkDir wd("zvfetch");
  wd.Write("fixture/main.zv", "# net\n");
  // Lies in the target before the fetch, to show below that old contents do not survive it.
  wd.Write("pkg/stale.txt", "left from before");
  const std::string target = (wd.Path() / "pkg").string();
  engine->ExpectCall(fakeengine::kFetchModulePackage,
                     fakeengine::FetchModulePackage({{"git::https://example.com/net.git", (wd.Path() / "fixture").string()}}));
  auto got = fetcher->FetchSourcePackage(ctx, "git", url::Parse("https://example.com/net.git").value(), target);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->PackageMeta->GitCommitID(), "");
  auto req = engine->Calls()[0].Request<packages::FetchModulePackage_Request>();
  // The engine is given the target directory itself, not a temporary one to be moved afterwards.
  EXPECT_EQ(req.cache_dir(), target);
  EXPECT_EQ(req.url(), "git::https://example.com/net.git");
  EXPECT_TRUE(fs::exists(wd.Path() / "pkg" / "main.zv"));
  EXPECT_FALSE(fs::exists(wd.Path() / "pkg" / "stale.txt"));
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(engine->Verify(), "");
}

TEST_F(PluginsTest, AFailedDownloadBecomesThePlaceholderAndATransportFailureAnError) {
  testutil::ScopedWorkDir wd("zvfetch");
  const std::string target = (wd.Path() / "pkg").string();
  packages::FetchModulePackage_Response failed;
  *failed.add_diagnostics() = engineDiag(zorvath1::Diagnostic::ERROR, "Download failed");
  // Used up in this order: the first fetch gets an error diagnostic, the second a failed call.
  engine->Expect(fakeengine::kFetchModulePackage, fakeengine::Respond(failed));
  engine->Expect(fakeengine::kFetchModulePackage, fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
  const auto u = url::Parse("https://example.com/net.tar.gz").value();

  fs::create_directories(target);
  // Stands for what a broken download leaves behind; the placeholder must replace it and not lie
  // beside it.
  wd.Write("pkg/partial.txt", "half a download");
  auto got = fetcher->FetchSourcePackage(ctx, "https", u, target);
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(io::ReadFile(target + "/README.md").value(), kPlaceholderReadme);
  EXPECT_FALSE(fs::exists(target + "/partial.txt"));
  // The source type is put in front even when it equals the URL's scheme, hence "https" twice.
  EXPECT_EQ(engine->Calls()[0].Request<packages::FetchModulePackage_Request>().url(),
            "https::https://example.com/net.tar.gz");
  EXPECT_EQ(reported, (std::vector<std::string>{"W|Download failed|from the engine",
                                                "W|Failed to retrieve package|" + kFetchFailedDetail}));

  // Emptied so that the last check on reported speaks for the second fetch alone.
  reported.clear();
  // With the target gone beforehand, finding a directory there afterwards proves that the fetcher
  // made it.
  fs::remove_all(target);
  auto gone = fetcher->FetchSourcePackage(ctx, "https", u, target);
  ASSERT_FALSE(gone.ok());
  EXPECT_NE(gone.error().Text().find("engine gone"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(target));  // re-created on every way out
  // The failed call is returned as an error only, not reported as well.
  EXPECT_TRUE(reported.empty());
  EXPECT_EQ(engine->Verify(), "");
}

TEST(CredSource, OneTokenPerNormalisedHost) {
  credSource src;
  // Upper case and the default port are both normalised away, leaving "app.example.com", as the
  // error text below shows.
  auto host = svchost::ForComparison("App.Example.com:443").value();
  EXPECT_EQ(src.ForHost(host).error().Text(), "credential not found for host app.example.com");
  ASSERT_TRUE(src.StoreForHost(host, auth::HostCredentialsToken("one")).ok());
  // Storing again for the same host replaces the token instead of failing or adding a second one.
  ASSERT_TRUE(src.StoreForHost(host, auth::HostCredentialsToken("two")).ok());
  // Built from another spelling of the host, yet it finds the same entry.
  auto got = src.ForHost(svchost::ForComparison("app.example.com").value());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ((*got)->Token(), "two");
  ASSERT_TRUE(src.ForgetForHost(host).ok());
  EXPECT_FALSE(src.ForHost(host).ok());
}

TEST(NewServiceDisco, TheTokenBelongsToTheAddressHost) {
  struct Case {
    std::string address, asked;
    bool found;
  };
  // Case, a path and port 443 make no difference to the host, but port 8443 is part of it: a token
  // stored for "app.example.com:8443" is not found under "app.example.com". An empty address still
  // yields a discovery client, just without a token for this host.
  const Case cases[] = {
      {"https://App.Example.com", "app.example.com", true},
      {"https://app.example.com:443/base", "app.example.com", true},
      {"https://app.example.com:8443", "app.example.com:8443", true},
      {"https://app.example.com:8443", "app.example.com", false},
      {"", "app.example.com", false},
  };
  for (const auto& c : cases) {
    auto d = NewServiceDisco(c.address, "tok");
    ASSERT_TRUE(d.ok()) << c.address << ": " << d.error().Text();
    auto creds = (*d)->CredentialsForHost(svchost::ForComparison(c.asked).value());
    EXPECT_EQ(creds.ok(), c.found) << c.address;
    // Only a successful result may be dereferenced, and two of the cases expect none.
    if (creds.ok()) {
      EXPECT_EQ((*creds)->Token(), "tok");
    }
  }
  // Neither the space in the host nor the escape "%zz" is valid in a URL, so no client is made.
  auto bad = NewServiceDisco("https://exa mple.com/%zz", "tok");
  EXPECT_FALSE(bad.ok());
}

}  // namespace
}  // namespace stackbundle
