// Build over fixture configurations, with the in-process engine and the
// HTTPS component registry.
#include <gtest/gtest.h>

#include <filesystem>

#include "internal/sourcebundle/sourcebundle.h"
#include "lib/sourcebundle/bundle.h"
#include "tests/fakeengine/fakeengine.h"
#include "tests/httpserver/registry.h"
#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"

namespace stackbundle {
namespace {

namespace packages = zorvath1::packages;
namespace fs = std::filesystem;

// Flattens each diagnostic to severity, summary and detail joined by bars, keeping the order, so a
// test can compare a whole build result as plain strings. Anything that is not an Error becomes
// "W", and an empty detail leaves a trailing bar, as in "W|Clone failed|".
std::vector<std::string> texts(const diagnostics::Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags)
    out.push_back(std::string(d->Severity() == diagnostics::Error ? "E" : "W") + "|" + d->Summary() +
                  "|" + d->Detail());
  return out;
}

// Gives the calls the engine received, in order, each cut to what follows the last slash of its
// method name. When there is no slash, rfind gives npos, npos + 1 wraps to 0, and the whole name
// is kept. Fetches also carry their URL, because a test with several of them could not tell them
// apart otherwise.
std::vector<std::string> methods(const fakeengine::Engine& engine) {
  std::vector<std::string> out;
  for (const auto& c : engine.Calls()) {
    std::string m = c.method.substr(c.method.rfind('/') + 1);
    if (m == "FetchModulePackage") m += " " + c.Request<packages::FetchModulePackage_Request>().url();
    out.push_back(m);
  }
  return out;
}

// Builds a diagnostic of ERROR severity without a detail. Tests put it inside a response, which is
// a different case from a failed call: the build is expected to hand it on as a warning.
zorvath1::Diagnostic engineError(std::string summary) {
  zorvath1::Diagnostic d;
  d.set_severity(zorvath1::Diagnostic::ERROR);
  d.set_summary(std::move(summary));
  return d;
}

// A working directory holding the configuration below "stack", package
// fixtures below "trees", an engine that fetches them by URL, and a
// component registry whose certificate the process trusts.
class BuildTest : public ::testing::Test {
 protected:
  // The registry has to be running before the two steps after it, since its certificate file and
  // its port are known only then.
  void SetUp() override {
    engine = fakeengine::Engine::Start().value();
    reg = httpserver::ComponentRegistry::Start().value();
    caFile.emplace("SSL_CERT_FILE", reg->server().CAFile());
    // The component host needs a dot; the certificate also names the address.
    regHost = "127.0.0.1:" + std::to_string(reg->server().Port());
    // The keys are the addresses exactly as the engine is asked for them. The archive carries an
    // "https::" prefix here, although the source address answers in the tests name it without one.
    trees = {{"git::https://example.com/net.git", tree("net")},
             {"git::https://example.com/app.git?ref=v1.1.0", tree("app")},
             {"https::https://example.com/aws-1.2.0.tar.gz", tree("aws")}};
    // Empty configuration files give each package something to scan but no further calls, so a
    // fetched fixture adds no work of its own.
    wd.Write("trees/net/net.zvcomponent.vexl", "");
    wd.Write("trees/app/main.zv", "");
    wd.Write("trees/aws/main.zv", "");
  }

  std::string tree(const std::string& name) const { return (wd.Path() / "trees" / name).string(); }
  // Queues n fetch answers served from trees. A test that needs another package adds it to trees
  // before calling this, and queues fetches and registry answers in the order the build should ask
  // for them.
  void fetches(int n) {
    for (int i = 0; i < n; ++i) engine->ExpectCall(fakeengine::kFetchModulePackage, fakeengine::FetchModulePackage(trees));
  }
  // Runs a build over the fixture's fixed paths, relative to the working directory. Each build
  // gets a new client, but the engine behind it is the same, so a test that builds twice queues
  // answers for both on one engine. A null services means no discovery, which is enough while no
  // source names a component registry.
  diagnostics::Diagnostics build(std::shared_ptr<disco::Disco> services) {
    return Build("stack", "stack/.zorvath/modules", engine->NewClient(), std::move(services));
  }
  // Discovery whose token belongs to the fixture registry's own host, so requests there are
  // expected to carry it.
  std::shared_ptr<disco::Disco> services(const std::string& token = "t") {
    return NewServiceDisco("https://" + regHost, token).value();
  }
  // Tells whether the last build completed its bundle: the tests expect the manifest after success
  // or mere warnings, and expect none after an error.
  bool manifest() const { return fs::exists(wd.Path() / "stack/.zorvath/modules/zorvath-sources.json"); }

  // Members are destroyed in reverse order, so the working directory outlives the engine, the
  // registry and the environment setting, and caFile goes before the registry whose certificate
  // file it names.
  testutil::ScopedWorkDir wd{"zvbuild"};
  std::unique_ptr<fakeengine::Engine> engine;
  std::unique_ptr<httpserver::ComponentRegistry> reg;
  // Optional because the value it needs exists only once SetUp has started the registry.
  std::optional<testutil::ScopedEnv> caFile;
  std::string regHost;
  fakeengine::PackageTrees trees;
};

// Walks one configuration through local, git, component registry and module registry sources, then
// opens the resulting bundle. It fixes the order of the engine calls as well as their content.
TEST_F(BuildTest, EveryKindOfSourceInOrderThenTheManifest) {
  wd.Write("stack/main.zvdeploy.vexl", "");
  wd.Write("stack/stack.zvcomponent.vexl",
           "component \"a\" {\n  source = \"./a\"\n}\n"
           "stack \"net\" {\n  source = \"git::https://example.com/net.git\"\n}\n"
           "component \"app\" {\n  source = \"" + regHost + "/acme/app\"\n  version = \"~> 1.0\"\n}\n");
  // Directories a and b call each other, so the build finishes only if it notices a directory it
  // has already scanned.
  wd.Write("stack/a/main.zv",
           "module \"b\" {\n  source = \"../b\"\n}\n"
           "module \"aws\" {\n  source = \"acme/net/aws\"\n  version = \"~> 1.0\"\n}\n");
  wd.Write("stack/b/main.zv", "module \"a\" {\n  source = \"../a\"\n}\n");
  // "~> 1.0" admits 1.0.0 and 1.1.0 but not 2.0.0, and the newest match wins. Hence 1.1.0 is the
  // one version given a download answer.
  reg->Publish("acme", "app", {"1.0.0", "1.1.0", "2.0.0"});
  reg->Download("acme", "app", "1.1.0", "git::https://example.com/app.git?ref=v1.1.0");
  packages::ModulePackageVersions_Response versions;
  // The same rule on the engine's side: of these three, "~> 1.0" leads to 1.2.0, which the source
  // address request is checked for below.
  for (const char* v : {"1.0.0", "1.2.0", "2.0.0"}) versions.add_versions(v);
  packages::ModulePackageSourceAddr_Response where;
  where.set_url("https://example.com/aws-1.2.0.tar.gz");
  // Two fetches come first, for net and app; the archive can be fetched only after the version
  // list and the source address have been answered, so its fetch is queued last.
  fetches(2);
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(versions));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(where));
  fetches(1);

  auto diags = build(services());
  // The streamed message is evaluated only when the check fails, so taking element 0 is fine for
  // an empty list.
  EXPECT_TRUE(diags.empty()) << texts(diags)[0];
  EXPECT_EQ(engine->Verify(), "");
  EXPECT_EQ(methods(*engine), (std::vector<std::string>{
                                  "FetchModulePackage git::https://example.com/net.git",
                                  "FetchModulePackage git::https://example.com/app.git?ref=v1.1.0",
                                  "ModulePackageVersions",
                                  "ModulePackageSourceAddr",
                                  "FetchModulePackage https::https://example.com/aws-1.2.0.tar.gz",
                              }));
  // Index 3 is the ModulePackageSourceAddr call, the fourth in the list above.
  EXPECT_EQ(engine->Calls()[3].Request<packages::ModulePackageSourceAddr_Request>().version(), "1.2.0");
  std::vector<std::string> paths;
  // The token must accompany the discovery request too, not only the version and download
  // requests. The exact path list also shows that discovery is done once for both lookups.
  for (const auto& r : reg->server().Requests()) {
    paths.push_back(r.path);
    EXPECT_EQ(r.Header("Authorization"), "Bearer t") << r.path;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"/.well-known/zorvath.json",
                                             httpserver::ComponentRegistry::VersionsPath("acme", "app"),
                                             httpserver::ComponentRegistry::DownloadPath("acme", "app", "1.1.0")}));

  ASSERT_TRUE(manifest());
  auto bundle = ::sourcebundle::OpenDir("stack/.zorvath/modules");
  ASSERT_TRUE(bundle.ok()) << bundle.error().Text();
  // The component was named by registry address and version, but its files are looked up under the
  // remote address the registry gave for 1.1.0.
  auto app = (*bundle)->LocalPathForSource(
      sourceaddrs::ParseFinalSource("git::https://example.com/app.git?ref=v1.1.0").value());
  ASSERT_TRUE(app.ok()) << app.error().Text();
  EXPECT_TRUE(fs::exists(*app + "/main.zv"));
}

// Here the root has a single source, and everything else is found inside the package it names,
// both at the package's top and in its sub directory.
TEST_F(BuildTest, AFetchedPackageIsScannedForItsOwnCalls) {
  wd.Write("stack/main.zvcomponent.vexl", "stack \"mods\" {\n  source = \"git::https://example.com/mods.git\"\n}\n");
  trees["git::https://example.com/mods.git"] = tree("mods");
  wd.Write("trees/mods/main.zv",
           "module \"net\" {\n  source = \"git::https://example.com/net.git\"\n}\n"
           "module \"aws\" {\n  source = \"acme/net/aws\"\n  version = \"~> 1.0\"\n}\n"
           "module \"sub\" {\n  source = \"./sub\"\n}\n");
  wd.Write("trees/mods/sub/main.zv",
           "module \"app\" {\n  source = \"git::https://example.com/app.git?ref=v1.1.0\"\n}\n");
  packages::ModulePackageVersions_Response versions;
  for (const char* v : {"1.0.0", "1.2.0", "2.0.0"}) versions.add_versions(v);
  packages::ModulePackageSourceAddr_Response where;
  where.set_url("https://example.com/aws-1.2.0.tar.gz");
  // Three fetches precede the registry calls: mods itself, app from its sub directory, and net.
  fetches(3);
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(versions));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(where));
  fetches(1);

  // Module registry lookups go through the engine, so no discovery is needed.
  auto diags = build(nullptr);
  EXPECT_TRUE(diags.empty()) << texts(diags)[0];
  EXPECT_EQ(engine->Verify(), "");
  // The package's local call is followed within the package before its
  // remote and registry calls are fetched.
  EXPECT_EQ(methods(*engine), (std::vector<std::string>{
                                  "FetchModulePackage git::https://example.com/mods.git",
                                  "FetchModulePackage git::https://example.com/app.git?ref=v1.1.0",
                                  "FetchModulePackage git::https://example.com/net.git",
                                  "ModulePackageVersions",
                                  "ModulePackageSourceAddr",
                                  "FetchModulePackage https::https://example.com/aws-1.2.0.tar.gz",
                              }));
  // The source was written without a host; the engine must receive it with the default registry
  // host filled in.
  EXPECT_EQ(engine->Calls()[3].Request<packages::ModulePackageVersions_Request>().source_addr(),
            "registry.zorvath.io/acme/net/aws");

  ASSERT_TRUE(manifest());
  auto bundle = ::sourcebundle::OpenDir("stack/.zorvath/modules");
  ASSERT_TRUE(bundle.ok()) << bundle.error().Text();
  // The first address points below a package, at its sub directory, and the last is the archive
  // without the "https::" prefix used in the engine call.
  for (const char* src : {"git::https://example.com/mods.git//sub", "git::https://example.com/net.git",
                          "git::https://example.com/app.git?ref=v1.1.0", "https://example.com/aws-1.2.0.tar.gz"}) {
    auto parsed = sourceaddrs::ParseFinalSource(src);
    ASSERT_TRUE(parsed.ok()) << src << ": " << parsed.error().Text();
    auto local = (*bundle)->LocalPathForSource(*parsed);
    ASSERT_TRUE(local.ok()) << src << ": " << local.error().Text();
    EXPECT_TRUE(fs::exists(*local)) << src;
  }
  auto registry = (*bundle)->RegistryPackages();
  ASSERT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry[0].ForDisplay(), "acme/net/aws");
  // Only the selected version is recorded, not the other two that were offered.
  auto pinned = (*bundle)->RegistryPackageVersions(registry[0]);
  ASSERT_EQ(pinned.size(), 1u);
  EXPECT_EQ(pinned[0].String(), "1.2.0");
}

// Directory b is reached as "./a/../b" from the root and as "../b" from a, and the root is reached
// again through "../". Different spellings of one directory must count as one. The expected order
// puts outside before b, although a, the first source, calls b as well.
TEST_F(BuildTest, LocalDirectoriesAreScannedOnceEachUnderTheirPathFromTheRoot) {
  wd.Write("stack/main.zvcomponent.vexl",
           "component \"a\" {\n  source = \"./a\"\n}\ncomponent \"out\" {\n  source = \"../outside\"\n}\n"
           "component \"again\" {\n  source = \"./a/../b\"\n}\n");
  wd.Write("stack/a/main.zv",
           "module \"b\" {\n  source = \"../b\"\n}\nmodule \"self\" {\n  source = \"./\"\n}\n"
           "module \"root\" {\n  source = \"../\"\n}\n");
  // Each scan of the root, of b and of the outside directory reads a file
  // that is not there: one error per scan shows how often each was scanned.
  fs::create_symlink("nowhere", wd.Path() / "stack/broken.zv");
  // create_symlink makes no parent directories, so b and outside have to exist first.
  fs::create_directories(wd.Path() / "stack/b");
  fs::create_symlink("nowhere", wd.Path() / "stack/b/broken.zv");
  // This directory lies beside stack, not below it, so the scan has to cope with a path that
  // leaves the root.
  fs::create_directories(wd.Path() / "outside");
  fs::create_symlink("nowhere", wd.Path() / "outside/broken.zv");

  auto got = texts(build(nullptr));
  EXPECT_EQ(got, (std::vector<std::string>{
                     "E|Failed to read configuration file|Could not open an VEXL file, broken.zv, for parsing: open "
                     "stack/broken.zv: no such file or directory",
                     "E|Failed to read configuration file|Could not open an VEXL file, broken.zv, for parsing: open "
                     "outside/broken.zv: no such file or directory",
                     "E|Failed to read configuration file|Could not open an VEXL file, broken.zv, for parsing: open "
                     "stack/b/broken.zv: no such file or directory",
                 }));
  EXPECT_FALSE(manifest());
  EXPECT_TRUE(engine->Calls().empty());
}

// Covers a source that is a plain file, one that does not exist, a missing root, and a target
// directory that cannot be made. Summaries name the path from the root, while the system error
// names the path on disk.
TEST_F(BuildTest, LocalPathsThatAreNoDirectories) {
  wd.Write("stack/main.zvcomponent.vexl",
           "component \"file\" {\n  source = \"./file.txt\"\n}\ncomponent \"gone\" {\n  source = \"./gone\"\n}\n");
  wd.Write("stack/file.txt", "");
  EXPECT_EQ(texts(build(nullptr)),
            (std::vector<std::string>{
                "E|Failed to read configuration directory|Could not open configuration directory file.txt: not a "
                "directory.",
                "E|Failed to read configuration directory|Could not open configuration directory gone: stat "
                "stack/gone: no such file or directory.",
            }));
  EXPECT_FALSE(manifest());

  // The root itself appears as "." in the message, being its own starting point.
  EXPECT_EQ(texts(Build("missing", "bundle", engine->NewClient(), nullptr)),
            (std::vector<std::string>{"E|Failed to read configuration directory|Could not open configuration "
                                      "directory .: stat missing: no such file or directory."}));
  // A plain file stands where a parent directory is needed. The configuration still holds its two
  // bad sources, yet only the directory error is expected, so that failure ends the build before
  // any scan result is reported.
  wd.Write("blocker", "");
  EXPECT_EQ(texts(Build("stack", "blocker/modules", engine->NewClient(), nullptr)),
            (std::vector<std::string>{"E|Failed to create cache directory|Failed to create cache directory "
                                      "blocker/modules: mkdir blocker: not a directory"}));
}

// Without any source there is nothing to fetch, but the manifest is still written, so an empty
// bundle can be told from a failed one.
TEST_F(BuildTest, AnEmptyConfigurationGivesAnEmptyBundle) {
  wd.Write("stack/main.zvcomponent.vexl", "");
  EXPECT_TRUE(build(nullptr).empty());
  EXPECT_TRUE(manifest());
  EXPECT_TRUE(engine->Calls().empty());
}

// Separates two kinds of failure: an answer that carries error diagnostics, which leaves a usable
// bundle with a placeholder, and a call that fails outright, which leaves none.
TEST_F(BuildTest, EngineFailuresToFetch) {
  wd.Write("stack/main.zvcomponent.vexl", "stack \"net\" {\n  source = \"git::https://example.com/net.git\"\n}\n");
  packages::FetchModulePackage_Response failed;
  *failed.add_diagnostics() = engineError("Clone failed");

  // The engine's own failure: the placeholder, warnings only.
  engine->Expect(fakeengine::kFetchModulePackage, fakeengine::Respond(failed));
  auto got = texts(build(nullptr));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], "W|Clone failed|");
  const std::string placeholder = "W|Failed to retrieve package|Could not retrieve package \"https://example.com/net.git\";";
  // Only the text up to the semicolon is compared; the wording after it is left open.
  EXPECT_EQ(got[1].substr(0, placeholder.size()), placeholder);
  ASSERT_TRUE(manifest());
  auto bundle = ::sourcebundle::OpenDir("stack/.zorvath/modules").value();
  auto net = bundle->LocalPathForSource(sourceaddrs::ParseFinalSource("git::https://example.com/net.git").value());
  ASSERT_TRUE(net.ok()) << net.error().Text();
  EXPECT_EQ(io::ReadFile(*net + "/README.md").value(), kPlaceholderReadme);

  // A transport failure: an error, and no manifest.
  fs::remove_all(wd.Path() / "stack/.zorvath");
  // The first build's output has been removed, so the manifest check below speaks of this build
  // alone. Fail ends the call with a status instead of a response.
  engine->Expect(fakeengine::kFetchModulePackage, fakeengine::Fail(grpc::StatusCode::UNAVAILABLE, "engine gone"));
  got = texts(build(nullptr));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 2), "E|");
  EXPECT_NE(got[0].find("engine gone"), std::string::npos) << got[0];
  EXPECT_FALSE(manifest());
  EXPECT_EQ(engine->Verify(), "");
}

// Without a version list no version can be chosen, so nothing could be recorded and the build
// fails. Once a version is known, a missing source address costs only a placeholder.
TEST_F(BuildTest, MissingVersionsStopTheBundleAndPlaceholdersDoNot) {
  wd.Write("stack/main.zv", "module \"aws\" {\n  source = \"acme/net/aws\"\n}\n");
  packages::ModulePackageVersions_Response noVersions;
  *noVersions.add_diagnostics() = engineError("Registry down");
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(noVersions));
  auto got = texts(build(nullptr));
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], "W|Registry down|");
  // The first 29 characters are "E|Failed to retrieve package|": 2 for the severity, 26 for the
  // summary and 1 for the bar. A shorter string would simply compare unequal, as substr stops at
  // the end.
  EXPECT_EQ(got[1].substr(0, 29), "E|Failed to retrieve package|");
  EXPECT_FALSE(manifest());

  packages::ModulePackageVersions_Response versions;
  // The source sets no version constraint, so this single version is the one selected.
  versions.add_versions("1.0.0");
  packages::ModulePackageSourceAddr_Response noSource;
  *noSource.add_diagnostics() = engineError("No source");
  engine->Expect(fakeengine::kModulePackageVersions, fakeengine::Respond(versions));
  engine->Expect(fakeengine::kModulePackageSourceAddr, fakeengine::Respond(noSource));
  got = texts(build(nullptr));
  ASSERT_EQ(got.size(), 2u) << got[0];
  EXPECT_EQ(got[0], "W|No source|");
  EXPECT_EQ(got[1].substr(0, 29), "W|Failed to retrieve package|");
  EXPECT_TRUE(manifest());
  EXPECT_EQ(engine->Verify(), "");
}

// Both components need the registry, one with a version and one without, yet a single error is
// expected. The text comes from ErrNoServiceDiscovery, which the client returns before it sends
// anything, hence the empty request list.
TEST_F(BuildTest, ComponentLookupsWithoutDiscoveryFailAsBundleErrors) {
  wd.Write("stack/main.zvcomponent.vexl",
           "component \"app\" {\n  source = \"" + regHost + "/acme/app\"\n  version = \"1.0.0\"\n}\n"
           "component \"unversioned\" {\n  source = \"" + regHost + "/acme/other\"\n}\n");
  auto got = texts(build(nullptr));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].substr(0, 2), "E|");
  EXPECT_NE(got[0].find("component registry unavailable: service discovery was not set up"), std::string::npos)
      << got[0];
  EXPECT_TRUE(reg->server().Requests().empty());
  EXPECT_FALSE(manifest());
}

// The token is given with an empty address instead of the registry's, so it belongs to no host
// used here. The lookups must still succeed, without credentials.
TEST_F(BuildTest, ATokenForAnotherHostIsNotSent) {
  wd.Write("stack/main.zvcomponent.vexl",
           "component \"app\" {\n  source = \"" + regHost + "/acme/app\"\n  version = \"1.1.0\"\n}\n");
  reg->Publish("acme", "app", {"1.1.0"});
  reg->Download("acme", "app", "1.1.0", "git::https://example.com/app.git?ref=v1.1.0");
  fetches(1);
  auto d = NewServiceDisco("", "t").value();
  EXPECT_TRUE(build(d).empty());
  // Discovery, version list and download make three requests. Checking the count first keeps the
  // loop from passing on an empty list.
  ASSERT_EQ(reg->server().Requests().size(), 3u);
  for (const auto& r : reg->server().Requests()) EXPECT_FALSE(r.HasHeader("Authorization")) << r.path;
  EXPECT_EQ(engine->Verify(), "");
}

}  // namespace
}  // namespace stackbundle
