/*
 * Exercises the builder that turns source addresses into a bundle directory, running it on a real
 * temporary directory with a fake fetcher, registry and dependency finder. A test first scripts
 * the fakes with package trees, version lists and failures, then adds sources and compares the
 * returned diagnostics, the recorded calls and the files on disk. The trees contain "deps" files
 * whose lines are the dependencies and diagnostics the fake finder reports, so one added address
 * can set off a whole chain of fetches and analyses. Closing the builder ends the adding phase and
 * yields the bundle that the later checks read. The fakes keep their records for the whole test,
 * even when a test moves on to a new builder.
 */
#include "lib/sourcebundle/builder.h"

#include <gmock/gmock.h>

#include <thread>

#include "lib/sourcebundle/builder_test_fakes.h"
#include "lib/sourcebundle/digest.h"
#include "lib/sourcebundle/sourcebundle_test_util.h"
#include "platform/stdlog/capture.h"

namespace sourcebundle {
namespace {

using namespace testutil;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// Flattens each diagnostic to "severity|summary|detail", so that a whole list can be compared in
// one matcher. An error without detail reads "E|broken|", with the last bar kept. Source ranges
// are left out; tests that care about them read Source() themselves.
std::vector<std::string> texts(const Diagnostics& diags) {
  std::vector<std::string> out;
  for (const auto& d : diags) {
    auto desc = d->Description();
    out.push_back(std::string(1, static_cast<char>(d->Severity())) + "|" + desc.Summary + "|" + desc.Detail);
  }
  return out;
}

// Both bounds are inclusive and prereleases are refused whatever their major. With lo = hi = 1 it
// accepts 1.2.0 but neither 2.0.0 nor 1.0.0-beta. Build metadata plays no part.
bool releaseMajor(const sourceaddrs::Version& v, uint64_t lo, uint64_t hi) {
  return v.Prerelease.empty() && v.Major >= lo && v.Major <= hi;
}

// The name a directory holding exactly these files gets.
std::string dirNameOf(const fs::path& scratch, const FileTree& files) {
  // The scratch directory is emptied before and removed after each call, so one path can serve
  // several trees in a row without files of one leaking into the digest of the next. The tree
  // passed in must be the one left after pruning, because a package's directory is named from its
  // content.
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  writeTree(scratch, files);
  auto digest = PackageDigest(scratch.string());
  EXPECT_TRUE(digest.ok()) << digest.error().Text();
  auto name = PackageDirName(digest.value_or(""));
  fs::remove_all(scratch);
  return name.value_or("");
}

// Fixture that holds the fakes, the current builder and its target directory. A test may replace
// the builder several times, but the fakes stay the same objects, so their recorded requests and
// calls add up unless the test clears them.
class BuilderTest : public TempDirTest {
 protected:
  void SetUp() override {
    // Has to run first, because newBuilder() forms its paths below dir_.
    TempDirTest::SetUp();
    // These names are used in two ways: tests look a set up by name, and the module and component
    // lines of a "deps" file end with one. A name used there has to be present here.
    finder_->sets = {
        {"any", [](const sourceaddrs::Version&) { return true; }},
        {"1.x", [](const sourceaddrs::Version& v) { return releaseMajor(v, 1, 1); }},
        {"none", [](const sourceaddrs::Version&) { return false; }},
    };
    builder_ = newBuilder("bundle");
  }

  // A builder on a new directory below the test's own.
  std::unique_ptr<Builder> newBuilder(const std::string& name) {
    // target_ moves along with the newest builder, so entries() and the path checks refer to that
    // one and no longer to the directory of an earlier builder.
    target_ = dir_ / name;
    fs::create_directories(target_);
    auto b = NewBuilder(target_.string(), fetcher_, registry_);
    EXPECT_TRUE(b.ok()) << b.error().Text();
    // The builder is held by a unique_ptr and must be moved out of the result. On failure the
    // expectation above has already been recorded and the caller gets null.
    return b.ok() ? std::move(*b) : nullptr;
  }

  // A null finder stands for finder_. Which finder is passed matters, since the builder remembers
  // work by source and finder together: the same address with a different finder is analysed
  // again.
  Diagnostics addRemote(const char* src, DependencyFinderPtr finder = nullptr) {
    return builder_->AddRemoteSource(ctx_, remoteSource(src), finder ? finder : finder_);
  }
  Diagnostics addModule(const char* src, VersionSet set) {
    return builder_->AddRegistrySource(ctx_, sourceaddrs::ParseRegistrySource(src).value(), set, finder_);
  }
  Diagnostics addComponent(const char* src, VersionSet set) {
    return builder_->AddComponentSource(ctx_, sourceaddrs::ParseComponentSource(src).value(), set, finder_);
  }

  // The names in the bundle directory.
  std::vector<std::string> entries() const {
    // Directory iteration has no fixed order, hence the sort. Names starting with a dot are
    // included, so leftover ".tmp-" working directories show up here.
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(target_)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  // For tests that expect success. A failure is recorded and returned as null, which is why
  // callers assert the pointer before using it. Tests that expect an error call builder_->Close()
  // directly.
  std::shared_ptr<const Bundle> close() {
    auto b = builder_->Close();
    EXPECT_TRUE(b.ok()) << b.error().Text();
    return b.ok() ? *b : nullptr;
  }

  context::Context ctx_;
  // Shared with the builder, so a test can go on scripting and inspecting the fakes after the
  // builder has been made.
  std::shared_ptr<FakeFetcher> fetcher_ = std::make_shared<FakeFetcher>();
  std::shared_ptr<FakeRegistry> registry_ = std::make_shared<FakeRegistry>();
  std::shared_ptr<FakeFinder> finder_ = std::make_shared<FakeFinder>();
  fs::path target_;
  std::unique_ptr<Builder> builder_;
};

TEST_F(BuilderTest, OnePackageTwoSubPathsFetchedOnceAnalysedTwice) {
  // Both lines name the same package with different sub-paths, so there is one thing to fetch but
  // two things to analyse.
  fetcher_->Add("git::https://example.com/stack.git",
                {{"deps", "remote git::https://example.com/mod.git//a\nremote git::https://example.com/mod.git//b\n"}});
  fetcher_->Add("git::https://example.com/mod.git", {{"a/main.zv", "a"}, {"b/main.zv", "b"}});

  EXPECT_THAT(texts(addRemote("git::https://example.com/stack.git")), IsEmpty());
  EXPECT_EQ(fetcher_->count("git::https://example.com/mod.git"), 1u);
  std::string modDir = dirNameOf(dir_ / "scratch", {{"a/main.zv", "a"}, {"b/main.zv", "b"}});
  std::vector<std::string> analysed;
  for (const auto& c : finder_->calls) analysed.push_back(c.dir + "//" + c.subPath);
  // The first matcher stands for the stack package, whose sub-path is empty, so its entry ends in
  // "//". The order of the two sub-paths is left open here.
  EXPECT_THAT(analysed, ::testing::UnorderedElementsAre(::testing::EndsWith("//"), modDir + "//a", modDir + "//b"));

  // The same pair again: no pass runs at all, so not even the installed
  // package is looked up.
  int lookups = 0;
  BuildTracer tracer;
  tracer.RemotePackageDownloadAlready = [&](const context::Context&, const sourceaddrs::RemotePackage&) { ++lookups; };
  // The add helpers pass ctx_, so replacing it hooks the tracer into later adds only; the first
  // pass above is not counted.
  ctx_ = WithBuildTracer(ctx_, tracer);
  EXPECT_THAT(texts(addRemote("git::https://example.com/mod.git//a")), IsEmpty());
  EXPECT_EQ(lookups, 0);
  // Still the three calls from the first pass (the stack, a and b) and the two fetches (the stack
  // and the module package).
  EXPECT_EQ(finder_->calls.size(), 3u);
  EXPECT_EQ(fetcher_->fetched.size(), 2u);

  // Another finder is another pair: analysed again from the installed package.
  auto other = std::make_shared<FakeFinder>();
  EXPECT_THAT(texts(addRemote("git::https://example.com/mod.git//a", other)), IsEmpty());
  ASSERT_EQ(other->calls.size(), 1u);
  EXPECT_EQ(other->calls[0].dir, modDir);
  EXPECT_EQ(fetcher_->fetched.size(), 2u);
  // The new finder's pass did look the package up, found it installed and went straight to
  // analysis without a fetch.
  EXPECT_EQ(lookups, 1);
}

TEST_F(BuilderTest, TwoVersionSetsSelectingOneVersionAskTheRegistryOnce) {
  // Only 1.1.0 has a source address. The set "1.x" leaves 1.0.0 and 1.1.0 and takes the newer,
  // while the second set leaves 1.1.0 alone, so both adds arrive at the same version by different
  // routes.
  registry_->AddModule("example.com/acme/net/aws", {{"1.0.0"}, {"1.1.0"}, {"2.0.0"}},
                       {{"1.1.0", "https://example.com/net-1.1.0.tgz"}});
  fetcher_->Add("https://example.com/net-1.1.0.tgz", {{"main.zv", "net"}});

  EXPECT_THAT(texts(addModule("example.com/acme/net/aws", finder_->sets["1.x"])), IsEmpty());
  EXPECT_THAT(texts(addModule("example.com/acme/net/aws//sub",
                              [](const sourceaddrs::Version& v) { return v.Major == 1 && v.Minor >= 1; })),
              IsEmpty());
  EXPECT_THAT(registry_->requests,
              ElementsAre("versions example.com/acme/net/aws", "source example.com/acme/net/aws 1.1.0"));
  EXPECT_EQ(fetcher_->fetched.size(), 1u);
  // The shared version saves requests and the fetch but not the analysis, because the two
  // addresses differ in sub-path. The package has no "sub" directory, and the finder is called for
  // it all the same.
  ASSERT_EQ(finder_->calls.size(), 2u);
  EXPECT_EQ(finder_->calls[1].subPath, "sub");
}

TEST_F(BuilderTest, SelectsTheNewestAllowedVersion) {
  // This set looks at the major number only, so 2.0.0-beta passes. The next one goes through
  // releaseMajor() and refuses it.
  auto upTo2 = [](const sourceaddrs::Version& v) { return v.Major >= 1 && v.Major <= 2; };
  auto upTo2Releases = [](const sourceaddrs::Version& v) { return releaseMajor(v, 1, 2); };
  struct Case {
    const char* name;
    std::vector<const char*> versions;  // as the registry lists them
    VersionSet allowed;
    const char* selected;
  };
  // In the first two cases the list is the same and only the set differs: with prereleases
  // 2.0.0-beta ranks above 1.2.0, without them 1.2.0 is the newest left. The unordered case drops
  // 2.0.0 through "1.x" and must not simply take the first or last entry. Versions that differ
  // only in build metadata have equal precedence in semantic versioning, so that case pins down
  // the tie-break.
  const Case cases[] = {
      {"prereleases allowed", {"1.0.0", "1.2.0", "2.0.0-beta"}, upTo2, "2.0.0-beta"},
      {"prereleases excluded", {"1.0.0", "1.2.0", "2.0.0-beta"}, upTo2Releases, "1.2.0"},
      {"unordered with duplicates", {"1.2.0", "2.0.0", "1.0.0", "1.2.0"}, finder_->sets["1.x"], "1.2.0"},
      {"later build metadata wins", {"1.0.0+a", "1.0.0+b"}, finder_->sets["any"], "1.0.0+b"},
      {"release above its prerelease", {"2.0.0", "2.0.0-rc.1"}, upTo2, "2.0.0"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A builder asks for a package's versions once and reuses the answer, so each case needs a new
    // one to see its own list. The registry's record is cleared as well, because the fake outlives
    // the builder.
    builder_ = newBuilder("bundle" + std::to_string(n++));
    registry_->requests.clear();
    std::vector<FakeRegistry::ModuleVersion> versions;
    for (const char* v : c.versions) versions.push_back({v, std::nullopt});
    // Only the expected version gets a source address, and the request check below names it
    // exactly, so picking another version fails the case.
    registry_->AddModule("example.com/acme/net/aws", versions, {{c.selected, "https://example.com/net.tgz"}});
    fetcher_->Add("https://example.com/net.tgz", {});
    EXPECT_THAT(texts(addModule("example.com/acme/net/aws", c.allowed)), IsEmpty());
    EXPECT_THAT(registry_->requests, ElementsAre("versions example.com/acme/net/aws",
                                                 std::string("source example.com/acme/net/aws ") + c.selected));
  }
}

TEST_F(BuilderTest, ResolutionFailures) {
  struct Case {
    const char* name;
    bool component;
    std::string failing;  // a registry request that fails once
    const char* set;
    const char* want;
  };
  // Messages are compared in full. Modules and components differ in wording when nothing matches:
  // "the specified version constraint" for the former, "the given constraints" for the latter. The
  // last two pairs fail at the first and at the second registry request, which give different
  // messages.
  const Case cases[] = {
      {"module: no version matches", false, "", "none",
       "E|Cannot resolve module registry package|Error resolving module registry source example.com/acme/net/aws: "
       "no available version of example.com/acme/net/aws matches the specified version constraint."},
      {"component: no version matches", true, "", "none",
       "E|Cannot resolve component registry package|Error resolving component registry source "
       "example.com/acme/app: no available version of example.com/acme/app matches the given constraints."},
      {"module: versions request fails", false, "versions example.com/acme/net/aws", "any",
       "E|Cannot resolve module registry package|Error resolving module registry source example.com/acme/net/aws: "
       "failed to query available versions for example.com/acme/net/aws: registry unavailable."},
      {"module: source request fails", false, "source example.com/acme/net/aws 1.0.0", "any",
       "E|Cannot resolve module registry package|Error resolving module registry source example.com/acme/net/aws: "
       "failed to find real source address for example.com/acme/net/aws 1.0.0: registry unavailable."},
      {"component: versions request fails", true, "component-versions example.com/acme/app", "any",
       "E|Cannot resolve component registry package|Error resolving component registry source "
       "example.com/acme/app: failed to query available versions for example.com/acme/app: registry unavailable."},
      {"component: source request fails", true, "component-source example.com/acme/app 1.0.0", "any",
       "E|Cannot resolve component registry package|Error resolving component registry source "
       "example.com/acme/app: failed to find real source address for example.com/acme/app 1.0.0: registry "
       "unavailable."},
  };
  registry_->AddModule("example.com/acme/net/aws", {{"1.0.0"}}, {{"1.0.0", "https://example.com/net.tgz"}});
  registry_->AddComponent("example.com/acme/app", {"1.0.0"}, {{"1.0.0", "https://example.com/app.tgz"}});
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    builder_ = newBuilder("bundle" + std::to_string(n++));
    // Assigning the whole map also drops any failure left from the previous case. The count of 1
    // makes the request fail a single time.
    registry_->failures = {{c.failing, 1}};
    auto diags = c.component ? addComponent("example.com/acme/app", finder_->sets[c.set])
                             : addModule("example.com/acme/net/aws", finder_->sets[c.set]);
    EXPECT_THAT(texts(diags), ElementsAre(c.want));
  }
  // Checked once for all cases: resolution fails before there is an address to download, so the
  // fetcher is never reached.
  EXPECT_THAT(fetcher_->fetched, IsEmpty());
}

TEST_F(BuilderTest, FailedRequestsAreAskedAgain) {
  registry_->AddModule("example.com/acme/net/aws", {{"1.0.0"}}, {{"1.0.0", "https://example.com/net.tgz"}});
  // One failure for two dependencies on the same package. The first versions request fails and
  // yields the only diagnostic; the second dependency asks again, gets the list and goes on to the
  // source request and the download. Were the failure remembered, the second would fail too.
  registry_->failures = {{"versions example.com/acme/net/aws", 1}};
  fetcher_->Add("git::https://example.com/stack.git",
                {{"deps", "module example.com/acme/net/aws any\nmodule example.com/acme/net/aws//x any\n"}});
  fetcher_->Add("https://example.com/net.tgz", {});

  auto diags = addRemote("git::https://example.com/stack.git");
  EXPECT_THAT(texts(diags), ElementsAre(HasSubstr("failed to query available versions")));
  EXPECT_THAT(registry_->requests,
              ElementsAre("versions example.com/acme/net/aws", "versions example.com/acme/net/aws",
                          "source example.com/acme/net/aws 1.0.0"));
  EXPECT_EQ(fetcher_->count("https://example.com/net.tgz"), 1u);
}

TEST_F(BuilderTest, IdenticalContentSharesOneDirectory) {
  FileTree files{{"main.zv", "same"}, {"sub/other.zv", "x"}};
  // Two addresses with equal trees. The directory name comes from the content digest, so the
  // second package ends up in the directory the first one already made.
  fetcher_->Add("git::https://example.com/a.git", files);
  fetcher_->Add("git::https://example.com/b.git", files);

  EXPECT_THAT(texts(addRemote("git::https://example.com/a.git")), IsEmpty());
  EXPECT_THAT(texts(addRemote("git::https://example.com/b.git")), IsEmpty());
  std::string name = dirNameOf(dir_ / "scratch", files);
  // The second fetch's working directory is gone.
  EXPECT_THAT(entries(), ElementsAre(name));
  ASSERT_EQ(finder_->calls.size(), 2u);
  EXPECT_EQ(finder_->calls[1].dir, name);

  auto bundle = close();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->LocalPathForRemoteSource(remoteSource("git::https://example.com/a.git")).value(),
            bundle->LocalPathForRemoteSource(remoteSource("git::https://example.com/b.git")).value());
  // Sharing a directory does not merge the packages: the bundle still lists both addresses, each
  // leading to the same local path.
  EXPECT_EQ(bundle->RemotePackages().size(), 2u);
}

TEST_F(BuilderTest, PreparationPrunesIgnoredFilesAndKeepsInnerLinks) {
  // This tree has everything that should be pruned, while the b.git tree below is what should be
  // left of it. No ignore rule names .git, yet it has to go as well; the ignore file itself stays
  // and counts as content.
  fetcher_->Add("git::https://example.com/a.git", {
                                                      {".git/HEAD", "ref: refs/heads/main"},
                                                      {".git/objects/ab", "blob"},
                                                      {".zorvathignore", "*.tmp\nbuild/\n"},
                                                      {"main.zv", "main"},
                                                      {"notes.tmp", "scratch"},
                                                      {"build/out.zv", "generated"},
                                                      {"docs/readme", "read me"},
                                                      {"link", "link:docs/readme"},
                                                  });
  fetcher_->Add("git::https://example.com/b.git", {
                                                      {".zorvathignore", "*.tmp\nbuild/\n"},
                                                      {"main.zv", "main"},
                                                      {"docs/readme", "read me"},
                                                      {"link", "link:docs/readme"},
                                                  });
  EXPECT_THAT(texts(addRemote("git::https://example.com/a.git")), IsEmpty());
  EXPECT_THAT(texts(addRemote("git::https://example.com/b.git")), IsEmpty());

  // The pruned package has the same content, so the same directory.
  auto names = entries();
  // A single entry for two packages shows that pruning takes place before the digest: otherwise
  // the extra files would give a.git a name of its own.
  ASSERT_EQ(names.size(), 1u);
  fs::path pkg = target_ / names[0];
  EXPECT_FALSE(fs::exists(pkg / ".git"));
  EXPECT_FALSE(fs::exists(pkg / "notes.tmp"));
  EXPECT_FALSE(fs::exists(pkg / "build"));
  EXPECT_TRUE(fs::exists(pkg / ".zorvathignore"));
  EXPECT_TRUE(fs::is_symlink(pkg / "link"));
  // The link is kept as a link with its relative text unchanged, so it still works after the
  // package has left its working directory.
  EXPECT_EQ(fs::read_symlink(pkg / "link"), "docs/readme");
}

TEST_F(BuilderTest, InstallFailures) {
  struct Case {
    const char* name;
    FileTree files;
    const char* fetchError;
    std::string want;  // the error after "Error installing <package>: "
  };
  const Case cases[] = {
      {"fetch fails", {}, "connection refused", "failed to fetch package: connection refused."},
      {"link out of the package",
       {{"main.zv", "x"}, {"evil", "link:../../outside"}},
       nullptr,
       "failed to prepare package directory: module package path \"evil\" is symlink traversing out of the package "
       "root."},
      {"absolute link out of the package",
       {{"sub/evil", "link:/tmp"}},
       nullptr,
       "failed to prepare package directory: module package path \"sub/evil\" is symlink traversing out of the "
       "package root."},
      {"named pipe",
       {{"pipe", "fifo:"}},
       nullptr,
       "failed to prepare package directory: module package path \"pipe\" is not a regular file or directory."},
      {"dangling link",
       {{"dangling", "link:missing"}},
       nullptr,
       "failed to prepare package directory: failed to get real path for sub-path \"dangling\": "},
      {"link to an inner directory cannot be digested",
       {{"docs/readme", "x"}, {"docs-link", "link:docs"}},
       nullptr,
       "failed to calculate package checksum: "},
      {"bad ignore rule",
       {{".zorvathignore", "[\n"}, {"main.zv", "x"}},
       nullptr,
       "failed to prepare package directory: invalid .zorvathignore rules: invalid ignore rule \"**/[\"."},
  };
  // Target of the "evil" link. The package is prepared in a working directory such as
  // bundle1/.tmp-x, so "../../outside" climbs from there through bundle1 to the test directory and
  // lands here. The directory must exist, or the link would count as dangling and give a different
  // error.
  fs::create_directories(dir_ / "outside");
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new target for each case, since the failed working directory stays behind and entries() is
    // expected to hold exactly one name. An install error also closes the builder it happened in.
    builder_ = newBuilder("bundle" + std::to_string(n++));
    if (c.fetchError != nullptr) {
      fetcher_->Fail("git::https://example.com/p.git", c.fetchError);
    } else {
      fetcher_->Add("git::https://example.com/p.git", c.files);
    }
    auto diags = texts(addRemote("git::https://example.com/p.git"));
    EXPECT_THAT(diags, ElementsAre(StartsWith("E|Cannot install source package|Error installing "
                                              "git::https://example.com/p.git: " +
                                              c.want)));
    // The working directory stays behind; nothing else is placed.
    auto names = entries();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_THAT(names[0], StartsWith(".tmp-"));
    // A package that could not be installed is not handed to the finder. The fake is shared by all
    // cases, so this also covers the ones before.
    EXPECT_THAT(finder_->calls, IsEmpty());
  }
}

TEST_F(BuilderTest, NoWorkingDirectoryWithoutATargetDirectory) {
  fetcher_->Add("git::https://example.com/p.git", {{"main.zv", "x"}});
  // Removed after the builder was made, so the failure arises when the working directory is
  // created. That step precedes the fetch, and the fetcher must not have been called.
  fs::remove_all(target_);
  EXPECT_THAT(texts(addRemote("git::https://example.com/p.git")),
              ElementsAre(StartsWith("E|Cannot install source package|Error installing git::https://example.com/p.git: "
                                     "failed to create new package directory: mkdirtemp ")));
  EXPECT_THAT(fetcher_->fetched, IsEmpty());
}

TEST_F(BuilderTest, FetcherGetsAnEmptyWorkingDirectoryInTheTarget) {
  fetcher_->Add("git::https://example.com/a.git?ref=v1", {{"main.zv", "x"}});
  EXPECT_THAT(texts(addRemote("git::https://example.com/a.git?ref=v1")), IsEmpty());
  ASSERT_EQ(fetcher_->targetDirs.size(), 1u);
  // Used only as a recorded path: by now the package has its final name, so the working directory
  // itself need not exist.
  fs::path work = fetcher_->targetDirs[0];
  EXPECT_EQ(work.parent_path(), target_);
  EXPECT_THAT(work.filename().string(), StartsWith(".tmp-"));
  EXPECT_THAT(fetcher_->fetched, ElementsAre("git::https://example.com/a.git?ref=v1"));
}

TEST_F(BuilderTest, BadRelativePathIsReportedAndThePassGoesOn) {
  // The stack is analysed at its package root, so "../outside" leads out of the package and cannot
  // be resolved. The remote line after it must still be followed, which gives one diagnostic, two
  // finder calls and a fetch of next.git.
  fetcher_->Add("git::https://example.com/stack.git",
                {{"deps", "local ../outside\nremote git::https://example.com/next.git\n"}});
  fetcher_->Add("git::https://example.com/next.git", {{"main.zv", "x"}});

  auto diags = texts(addRemote("git::https://example.com/stack.git"));
  EXPECT_THAT(diags, ElementsAre(StartsWith("E|Invalid relative source address|Invalid relative path from "
                                            "git::https://example.com/stack.git: ")));
  EXPECT_EQ(fetcher_->count("git::https://example.com/next.git"), 1u);
  EXPECT_EQ(finder_->calls.size(), 2u);
}

TEST_F(BuilderTest, DiagnosticsInTheOrderTheyArise) {
  // missing.git is not scripted, so its fetch fails. It is listed before ok.git but handled after
  // it, since reported sources are taken last first; its error therefore comes at the very end,
  // behind the warning "third" from ok.git.
  fetcher_->Add("git::https://example.com/stack.git", {{"deps",
                                                        "remote git::https://example.com/missing.git\n"
                                                        "remote git::https://example.com/ok.git\n"
                                                        "local ../up\n"
                                                        "warning first main.zv\n"
                                                        "warning second\n"}});
  fetcher_->Add("git::https://example.com/ok.git", {{"deps", "warning third sub/x.zv\n"}});

  auto diags = addRemote("git::https://example.com/stack.git");
  // The bad path as it happens, the finder's own after its call, then the
  // reported sources, last first.
  EXPECT_THAT(texts(diags), ElementsAre(StartsWith("E|Invalid relative source address|"), "W|first|", "W|second|",
                                        "W|third|", StartsWith("E|Cannot install source package|")));
  EXPECT_THAT(fetcher_->fetched,
              ElementsAre("git::https://example.com/stack.git", "git::https://example.com/ok.git",
                          "git::https://example.com/missing.git"));
  // Finder diagnostics name their files by full address.
  ASSERT_EQ(diags.size(), 5u);
  // The finder names files relative to the package ("main.zv", "sub/x.zv") and the builder puts
  // the package address in front. The second warning names no file and so has no subject.
  EXPECT_EQ(diags[1]->Source().Subject->Filename, "git::https://example.com/stack.git//main.zv");
  EXPECT_FALSE(diags[2]->Source().Subject);
  EXPECT_EQ(diags[3]->Source().Subject->Filename, "git::https://example.com/ok.git//sub/x.zv");
}

TEST_F(BuilderTest, AnErrorPassClosesTheBuilder) {
  fetcher_->Add("git::https://example.com/stack.git", {{"deps", "error broken main.zv\n"}});
  fetcher_->Add("git::https://example.com/other.git", {});
  EXPECT_THAT(texts(addRemote("git::https://example.com/stack.git")), ElementsAre("E|broken|"));

  // Capturing starts after the failing pass, so the log holds only what the calls on the closed
  // builder write. Those calls return no diagnostics; the log line is the only sign that they did
  // nothing.
  stdlog::Capture log;
  EXPECT_THAT(texts(addRemote("git::https://example.com/other.git")), IsEmpty());
  EXPECT_THAT(texts(addModule("example.com/acme/net/aws", finder_->sets["any"])), IsEmpty());
  EXPECT_THAT(texts(addComponent("example.com/acme/app", finder_->sets["any"])), IsEmpty());
  EXPECT_EQ(log.str(),
            "[ERROR] AddRemoteSource on closed sourcebundle.Builder\n"
            "[ERROR] AddRegistrySource on closed sourcebundle.Builder\n"
            "[ERROR] AddComponentSource on closed sourcebundle.Builder\n");
  EXPECT_THAT(fetcher_->fetched, ElementsAre("git::https://example.com/stack.git"));
  EXPECT_THAT(registry_->requests, IsEmpty());

  // An error pass leaves the builder in the same closed state as a successful Close(), with the
  // same message, and no manifest is written.
  auto closed = builder_->Close();
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().Text(), "Close on already-closed sourcebundle.Builder");
  EXPECT_FALSE(fs::exists(target_ / kManifestFilename));
}

TEST_F(BuilderTest, AWarningsOnlyPassKeepsTheBuilderOpen) {
  fetcher_->Add("git::https://example.com/stack.git", {{"deps", "warning careful main.zv\n"}});
  fetcher_->Add("git::https://example.com/other.git", {});
  // Severity decides: a warning is returned to the caller but the next add still runs and Close()
  // succeeds. Only that Close() shuts the builder, as the second one shows.
  EXPECT_THAT(texts(addRemote("git::https://example.com/stack.git")), ElementsAre("W|careful|"));
  EXPECT_THAT(texts(addRemote("git::https://example.com/other.git")), IsEmpty());
  EXPECT_EQ(fetcher_->fetched.size(), 2u);

  auto bundle = close();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->RemotePackages().size(), 2u);
  auto again = builder_->Close();
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "Close on already-closed sourcebundle.Builder");
}

TEST_F(BuilderTest, CloseOfAnEmptyBuilderWritesTheBareManifest) {
  auto bundle = close();
  ASSERT_TRUE(bundle);
  // With nothing added the "packages", "registry" and "components" keys are left out altogether,
  // and the text has no final newline.
  EXPECT_EQ(read(fs::path("bundle") / kManifestFilename), "{\n  \"zorvath_source_bundle\": 1\n}");
  EXPECT_EQ(bundle->RootDir(), target_.string());
}

TEST_F(BuilderTest, CloseReportsAManifestThatCannotBeWritten) {
  // The builder has no packages, so writing the manifest is the first thing to need the directory.
  fs::remove_all(target_);
  auto b = builder_->Close();
  ASSERT_FALSE(b.ok());
  EXPECT_THAT(b.error().Text(), StartsWith("failed to generate source bundle manifest: cannot open target directory "));
}

TEST_F(BuilderTest, NewBuilderMakesTheTargetAbsolute) {
  // Given a null buffer, getcwd allocates one itself, which has to be released with free once the
  // text has been copied.
  char* cwd = ::getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  std::string saved(cwd);
  std::free(cwd);
  ASSERT_EQ(::chdir(dir_.c_str()), 0);
  auto b = NewBuilder("bundle", fetcher_, registry_);
  // The old directory is restored before the result is checked, so a failed NewBuilder does not
  // leave the process in the test's directory. It also makes the rest meaningful: a path kept as
  // "bundle" would now point somewhere else.
  ASSERT_EQ(::chdir(saved.c_str()), 0);
  ASSERT_TRUE(b.ok()) << b.error().Text();
  fetcher_->Add("https://example.com/a.tgz", {{"main.zv", "x"}});
  EXPECT_THAT(texts((*b)->AddRemoteSource(ctx_, remoteSource("https://example.com/a.tgz"), finder_)), IsEmpty());
  auto bundle = (*b)->Close();
  ASSERT_TRUE(bundle.ok()) << bundle.error().Text();
  EXPECT_EQ((*bundle)->RootDir(), target_.string());
}

// stack -> git package -> registry module resolved to an archive with a
// sub-path -> "../shared" in that archive; the stack also needs a
// component.
TEST_F(BuilderTest, MultiLevelGraph) {
  FileTree stack{{"deps", "remote git::https://example.com/infra.git//network\ncomponent example.com/acme/app 1.x\n"},
                 {"main.zv", "stack"}};
  FileTree infra{{"network/deps", "module example.com/acme/vpc/aws 1.x\n"}, {"network/main.zv", "network"}};
  FileTree vpc{{"modules/vpc/deps", "local ../shared\n"},
               {"modules/vpc/main.zv", "vpc"},
               {"modules/shared/main.zv", "shared"}};
  FileTree app{{"app.zvcomponent.vexl", "app"}};
  fetcher_->Add("git::https://example.com/stack.git", stack, PackageMeta("abc123", "first commit"));
  // The fetched tree has a .git directory that preparation removes. The plain infra tree is kept
  // apart because the expected directory name is computed from the pruned content.
  FileTree infraFetched = infra;
  infraFetched[".git/HEAD"] = "ref: refs/heads/main";
  fetcher_->Add("git::https://example.com/infra.git", infraFetched, PackageMeta());
  fetcher_->Add("https://example.com/vpc-1.2.0.tgz", vpc);
  fetcher_->Add("git::https://example.com/app.git?ref=v1.1.0", app);
  // Of 1.0.0, 2.0.0 and 1.2.0 the set "1.x" selects 1.2.0, listed last. It carries a deprecation,
  // which has to reach the manifest, and its source address has a sub-path of its own.
  registry_->AddModule("example.com/acme/vpc/aws",
                       {{"1.0.0"}, {"2.0.0"}, {"1.2.0", ModulePackageVersionDeprecation{"use 2.x", "https://example.com/why"}}},
                       {{"1.2.0", "https://example.com/vpc-1.2.0.tgz//modules/vpc"}});
  registry_->AddComponent("example.com/acme/app", {"1.0.0", "1.1.0"},
                          {{"1.1.0", "git::https://example.com/app.git?ref=v1.1.0"}});

  EXPECT_THAT(texts(addRemote("git::https://example.com/stack.git")), IsEmpty());

  const std::string dStack = dirNameOf(dir_ / "scratch", stack);
  const std::string dInfra = dirNameOf(dir_ / "scratch", infra);
  const std::string dVpc = dirNameOf(dir_ / "scratch", vpc);
  const std::string dApp = dirNameOf(dir_ / "scratch", app);
  // The module vpc becomes known only when infra has been analysed, and shared only when vpc has,
  // so the recorded order shows how the graph unfolds.
  std::vector<std::string> analysed;
  for (const auto& c : finder_->calls) analysed.push_back(c.dir + "//" + c.subPath);
  // Remote sources found while analysing are taken at once, registry
  // sources when the outer loop comes round again, each list last first.
  EXPECT_THAT(analysed, ElementsAre(dStack + "//", dInfra + "//network", dApp + "//", dVpc + "//modules/vpc",
                                    dVpc + "//modules/shared"));

  auto bundle = close();
  ASSERT_TRUE(bundle);
  // Compared as exact text, so key order and indentation count. Packages are in address order, not
  // in the order they were fetched. Only the selected versions appear, and modules/shared has no
  // entry because it lies inside the vpc archive. Directory names depend on digests and are filled
  // in below.
  std::string want = R"({
  "zorvath_source_bundle": 1,
  "packages": [
    {
      "source": "git::https://example.com/app.git?ref=v1.1.0",
      "local": "D_APP",
      "meta": {}
    },
    {
      "source": "git::https://example.com/infra.git",
      "local": "D_INFRA",
      "meta": {}
    },
    {
      "source": "git::https://example.com/stack.git",
      "local": "D_STACK",
      "meta": {
        "git_commit_id": "abc123",
        "git_commit_message": "first commit"
      }
    },
    {
      "source": "https://example.com/vpc-1.2.0.tgz",
      "local": "D_VPC",
      "meta": {}
    }
  ],
  "registry": [
    {
      "source": "example.com/acme/vpc/aws",
      "versions": {
        "1.2.0": {
          "source": "https://example.com/vpc-1.2.0.tgz//modules/vpc",
          "deprecation": {
            "Version": "1.2.0",
            "Reason": "use 2.x",
            "Link": "https://example.com/why"
          }
        }
      }
    }
  ],
  "components": [
    {
      "source": "example.com/acme/app",
      "versions": {
        "1.1.0": {
          "source": "git::https://example.com/app.git?ref=v1.1.0",
          "deprecation": null
        }
      }
    }
  ]
})";
  const std::vector<std::pair<std::string, std::string>> names{
      {"D_APP", dApp}, {"D_INFRA", dInfra}, {"D_STACK", dStack}, {"D_VPC", dVpc}};
  // Each placeholder occurs once in the text. One that is missing would make replace() throw
  // out_of_range rather than pass unnoticed.
  for (const auto& [placeholder, name] : names) want.replace(want.find(placeholder), placeholder.size(), name);
  EXPECT_EQ(read(fs::path("bundle") / kManifestFilename), want);
  EXPECT_THAT(entries(), ::testing::UnorderedElementsAre(dApp, dInfra, dStack, dVpc, kManifestFilename));

  // Every final address leads to its files.
  struct Final {
    const char* addr;
    const char* file;
    const char* content;
  };
  const Final finals[] = {
      {"git::https://example.com/stack.git", "main.zv", "stack"},
      {"git::https://example.com/infra.git//network", "main.zv", "network"},
      {"example.com/acme/vpc/aws@1.2.0", "main.zv", "vpc"},
      {"https://example.com/vpc-1.2.0.tgz//modules/shared", "main.zv", "shared"},
      {"example.com/acme/app@1.1.0", "app.zvcomponent.vexl", "app"},
  };
  for (const auto& f : finals) {
    SCOPED_TRACE(f.addr);
    auto src = sourceaddrs::ParseFinalSource(f.addr);
    ASSERT_TRUE(src.ok()) << src.error().Text();
    auto path = bundle->LocalPathForSource(*src);
    ASSERT_TRUE(path.ok()) << path.error().Text();
    auto content = io::ReadFile(*path + "/" + f.file);
    ASSERT_TRUE(content.ok()) << content.error().Text();
    EXPECT_EQ(*content, f.content);
  }
  EXPECT_EQ(bundle->RemotePackageMeta(remotePackage("git::https://example.com/stack.git"))->GitCommitID(), "abc123");
}

TEST_F(BuilderTest, TracerFollowsThePass) {
  registry_->AddModule("example.com/acme/net/aws", {{"1.0.0"}}, {{"1.0.0", "https://example.com/net.tgz//m"}});
  fetcher_->Add("https://example.com/net.tgz", {{"m/deps", "warning w\n"}});
  fetcher_->Fail("https://example.com/bad.tgz", "gone");

  std::vector<std::string> events;
  // Only the address of this variable matters: it serves as a context key that no other code can
  // share.
  static const char key = 0;
  // Tells whether the context a callback receives descends from the one returned by the versions
  // start callback.
  auto marked = [&](const context::Context& c) { return c.Value(&key) ? " (replaced)" : ""; };
  BuildTracer t;
  t.RegistryPackageVersionsStart = [&](const context::Context& c, const zvaddr::ModulePackage& p) {
    events.push_back("versions start " + p.String());
    // A start callback may return a context, which is then passed to the matching success
    // callback. The other start callbacks return an empty optional and so leave the context as it
    // was.
    return std::optional(context::WithValue(c, &key, std::make_shared<int>(1)));
  };
  t.RegistryPackageVersionsSuccess = [&](const context::Context& c, const zvaddr::ModulePackage&,
                                         const BuildTracer::Versions& v) {
    events.push_back("versions success " + std::to_string(v.size()) + marked(c));
  };
  t.RegistryPackageVersionsAlready = [&](const context::Context& c, const zvaddr::ModulePackage&,
                                         const BuildTracer::Versions&) {
    events.push_back(std::string("versions already") + marked(c));
  };
  t.RegistryPackageSourceStart = [&](const context::Context&, const zvaddr::ModulePackage&,
                                     const sourceaddrs::Version& v) {
    events.push_back("source start " + v.String());
    return std::optional<context::Context>();
  };
  t.RegistryPackageSourceSuccess = [&](const context::Context&, const zvaddr::ModulePackage&,
                                       const sourceaddrs::Version&, const sourceaddrs::RemoteSource& s) {
    events.push_back("source success " + s.String());
  };
  t.RegistryPackageSourceAlready = [&](const context::Context&, const zvaddr::ModulePackage&,
                                       const sourceaddrs::Version&, const sourceaddrs::RemoteSource&) {
    events.push_back("source already");
  };
  t.RemotePackageDownloadStart = [&](const context::Context&, const sourceaddrs::RemotePackage& p) {
    events.push_back("download start " + p.String());
    return std::optional<context::Context>();
  };
  t.RemotePackageDownloadSuccess = [&](const context::Context&, const sourceaddrs::RemotePackage&) {
    events.push_back("download success");
  };
  t.RemotePackageDownloadFailure = [&](const context::Context&, const sourceaddrs::RemotePackage&,
                                       const errors::Error& e) { events.push_back("download failure " + e.Text()); };
  t.RemotePackageDownloadAlready = [&](const context::Context&, const sourceaddrs::RemotePackage&) {
    events.push_back("download already");
  };
  t.Diagnostics = [&](const context::Context&, const Diagnostics& d) {
    // Joins the file name, or "-" if the diagnostic has no subject, and the number of diagnostics.
    // The warning "w" names no file, so the expected "diagnostics -1" is a dash followed by a
    // count of one.
    events.push_back("diagnostics " + d[0]->Source().Subject.value_or(SourceRange{"-", {}, {}}).Filename +
                     std::to_string(d.size()));
  };
  ctx_ = WithBuildTracer(ctx_, t);

  EXPECT_THAT(texts(addModule("example.com/acme/net/aws", finder_->sets["any"])), ElementsAre("W|w|"));
  // A new address in a package already resolved: versions, source and download are each reported
  // as "already", without the replaced context, since that belonged to the first add's request
  // only.
  EXPECT_THAT(texts(addModule("example.com/acme/net/aws//other", finder_->sets["any"])), IsEmpty());
  // Comes last because the error closes the builder. The failed download is reported by its own
  // event and in the returned diagnostics, but not through the Diagnostics callback.
  EXPECT_THAT(texts(addRemote("https://example.com/bad.tgz")), ElementsAre(HasSubstr("gone")));
  EXPECT_THAT(events, ElementsAre("versions start example.com/acme/net/aws", "versions success 1 (replaced)",
                                  "source start 1.0.0", "source success https://example.com/net.tgz//m",
                                  "download start https://example.com/net.tgz", "download success", "diagnostics -1",
                                  "versions already", "source already", "download already",
                                  "download start https://example.com/bad.tgz",
                                  "download failure failed to fetch package: gone"));
}

TEST_F(BuilderTest, ConcurrentAddsAreSerialised) {
  constexpr int kThreads = 4;
  // The "id" file gives every package different content and thus its own directory, while all of
  // them depend on the one shared package.
  for (int i = 0; i < kThreads; ++i)
    fetcher_->Add("https://example.com/p" + std::to_string(i) + ".tgz",
                  {{"deps", "remote https://example.com/shared.tgz\n"}, {"id", std::to_string(i)}});
  fetcher_->Add("https://example.com/shared.tgz", {{"main.zv", "shared"}});
  std::vector<std::thread> threads;
  // Sized in advance so that each thread writes to its own element and the vector never grows
  // while threads run. The index is captured by value, since the loop changes it.
  std::vector<Diagnostics> results(kThreads);
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      std::string src = "https://example.com/p" + std::to_string(i) + ".tgz";
      results[i] = builder_->AddRemoteSource(ctx_, remoteSource(src.c_str()), finder_);
    });
  }
  // All threads must have finished before the results and the fakes' records are read.
  for (auto& t : threads) t.join();
  for (const auto& r : results) EXPECT_THAT(texts(r), IsEmpty());
  // Whichever thread comes first fetches and analyses the shared package, and the others find that
  // work done. Four packages plus the shared one give five fetches, five finder calls and five
  // packages in the bundle.
  EXPECT_EQ(fetcher_->count("https://example.com/shared.tgz"), 1u);
  EXPECT_EQ(fetcher_->fetched.size(), kThreads + 1u);
  EXPECT_EQ(finder_->calls.size(), kThreads + 1u);
  auto bundle = close();
  ASSERT_TRUE(bundle);
  EXPECT_EQ(bundle->RemotePackages().size(), kThreads + 1u);
}

}  // namespace
}  // namespace sourcebundle
