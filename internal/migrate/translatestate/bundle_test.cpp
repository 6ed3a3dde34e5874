/*
 * Lays out a small stack with an installed bundle, builds the temporary bundle from it and
 * compares the resulting files, modes, links and manifest text with fixed expectations. The
 * fixture points TMPDIR at a directory of its own, so a test can see where a bundle was made and
 * whether a failed build left one behind. Tests first change the laid-out files, then build;
 * bundles made through the fixture's helper are remembered and removed at teardown. Removal, the
 * copying of one tree and the provider cache check are also called directly.
 */
#include "internal/migrate/translatestate/bundle.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "internal/migrate/translatestate/translatestate_test_util.h"
#include "platform/io/io.h"
#include "tests/testutil/env.h"

namespace translatestate {
namespace {

namespace fs = std::filesystem;
using testutil::Summaries;
using testutil::Texts;

using testutil::ModeOf;
using testutil::ScopedUmask;

// Entries left in dir whose names begin with the bundle prefix.
std::vector<std::string> leftoverBundles(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().starts_with(kSourceBundleDirPrefix)) out.push_back(e.path().string());
  return out;
}

// A stack directory with an installed bundle, and a private TMPDIR in
// which the temporary bundle is made.
class Bundle : public testutil::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    dir("tmp");
    tmpdir_.emplace("TMPDIR", path("tmp"));
    layout();
  }

  // Also called again before each failure case, to write back files that the case before spoiled
  // or deleted.
  void layout() {
    // The manifest test relies on details here: z stands before a, so sorting shows; two spaces
    // follow "ref", so spacing must be redone; 1.50 would lose its zero if the number were parsed
    // and printed again.
    file("stack/.zorvath/modules/zorvath-sources.json", R"({
  "zorvath_source_bundle": 1,
  "packages": [
    {"source": "git::https://z.example/b.git", "local": "b", "meta": {"ref":  "v1", "n": 1.50}},
    {"source": "git::https://a.example/a.git", "local": "a"}
  ],
  "registry": [{"source": "acme/x/aws", "versions": {"1.0.0": {"source": "git::https://z.example/b.git"}}}],
  "unknown": true
})");
    file("stack/.zorvath/modules/a/main.zv", "resource \"a\" \"b\" {}\n");
    file("stack/main.zvcomponent.vexl", "component \"app\" {\n  source = \"./app\"\n}\n");
    file("stack/app/main.zv", "resource \"aws_vpc\" \"main\" {}\n");
  }

  // A failed build is recorded and gives empty paths, and the test goes on: ASSERT would need a
  // function returning void.
  preparedSourceBundle prepare() {
    auto prepared = prepareSourceBundle(path("stack"));
    EXPECT_TRUE(prepared.ok()) << prepared.error().Text();
    if (!prepared.ok()) return {};
    bundles_.push_back(prepared->BundleDir);
    return *prepared;
  }
  // Bundles go while TMPDIR and the tree still stand. A test may have removed its bundle already,
  // so removeBundleDir also gets directories that no longer exist.
  void TearDown() override {
    for (const auto& b : bundles_) removeBundleDir(b);
    tmpdir_.reset();
    TreeTest::TearDown();
  }

  std::optional<::testutil::ScopedEnv> tmpdir_;
  std::vector<std::string> bundles_;
};

TEST_F(Bundle, LaysOutTheInstalledBundleAndTheStackCopy) {
  auto b = prepare();
  EXPECT_EQ(b.StackSourceAddress, kTranslatedStackSourceAddress);
  EXPECT_EQ(fs::path(b.BundleDir).parent_path().string(), path("tmp"));
  EXPECT_TRUE(fs::path(b.BundleDir).filename().string().starts_with(kSourceBundleDirPrefix));
  EXPECT_EQ(ModeOf(b.BundleDir), 0700u);
  EXPECT_TRUE(fs::exists(b.BundleDir + "/a/main.zv"));
  const std::string copy = b.BundleDir + "/" + kTranslatedStackPackageDir;
  EXPECT_TRUE(fs::exists(copy + "/main.zvcomponent.vexl"));
  EXPECT_TRUE(fs::exists(copy + "/app/main.zv"));
  // The installed bundle under .zorvath/modules is already copied to the bundle's root; taking
  // .zorvath along would store it twice.
  EXPECT_FALSE(fs::exists(copy + "/.zorvath"));

  // The manifest: sorted by source, unknown keys gone, raw values kept in
  // content, two-space indentation and a final newline.
  EXPECT_EQ(io::ReadFile(b.BundleDir + "/zorvath-sources.json").value(),
            R"({
  "zorvath_source_bundle": 1,
  "packages": [
    {
      "source": "git::https://a.example/a.git",
      "local": "a"
    },
    {
      "source": "git::https://z.example/b.git",
      "local": "b",
      "meta": {
        "ref": "v1",
        "n": 1.50
      }
    },
    {
      "source": "git::https://zvstacks-migrate.invalid/zvstacks-migrate-translated-stack.git",
      "local": "zvstacks-migrate-translated-stack"
    }
  ],
  "registry": [
    {
      "source": "acme/x/aws",
      "versions": {
        "1.0.0": {
          "source": "git::https://z.example/b.git"
        }
      }
    }
  ]
}
)");
}

TEST_F(Bundle, ManifestWithoutPackagesOrRawValues) {
  file("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": 1, "components": null})");
  auto b = prepare();
  // The package list is started when the manifest has none. A raw null differs from an absent
  // value: "components" comes back as null, while "registry", which the input lacks, is not
  // written.
  EXPECT_EQ(io::ReadFile(b.BundleDir + "/zorvath-sources.json").value(),
            "{\n  \"zorvath_source_bundle\": 1,\n  \"packages\": [\n    {\n      \"source\": "
            "\"git::https://zvstacks-migrate.invalid/zvstacks-migrate-translated-stack.git\",\n      \"local\": "
            "\"zvstacks-migrate-translated-stack\"\n    }\n  ],\n  \"components\": null\n}\n");
}

TEST_F(Bundle, OnlyTheTopLevelZorvathEntryIsLeftOut) {
  file("stack/.zorvath/providers/p", "x");
  file("stack/app/.zorvath/keep", "nested");
  auto b = prepare();
  const std::string copy = b.BundleDir + "/" + kTranslatedStackPackageDir;
  // Names to skip are matched directly under the root, so providers/p goes with its parent while
  // app/.zorvath/keep survives.
  EXPECT_FALSE(fs::exists(copy + "/.zorvath"));
  EXPECT_EQ(io::ReadFile(copy + "/app/.zorvath/keep").value(), "nested");

  // A file named .zorvath at the top is left out as well.
  file("other/.zorvath", "a file");
  file("other/kept", "k");
  const std::string dest = path("tmp/other-copy");
  ASSERT_TRUE(snapshotDirectoryIntoBundle(path("other"), dest, {".zorvath"}).ok());
  // A plain exists follows links and would miss a dangling one; symlink_status looks at the entry
  // itself.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dest + "/.zorvath")));
  EXPECT_TRUE(fs::exists(dest + "/kept"));
}

TEST_F(Bundle, PermissionBitsSurviveAnyMask) {
  file("stack/run.sh", "#!/bin/sh\n");
  file("stack/secret", "s");
  ASSERT_EQ(::chmod(path("stack/run.sh").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(path("stack/secret").c_str(), 0600), 0);
  // Under this mask a file created as 0755 ends up 0700 (0755 & ~077), so finding 0755 in the copy
  // means its mode was set explicitly. 0600 passes the mask unchanged and shows that no bits are
  // added.
  ScopedUmask mask(077);
  auto b = prepare();
  const std::string copy = b.BundleDir + "/" + kTranslatedStackPackageDir;
  EXPECT_EQ(ModeOf(copy + "/run.sh"), 0755u);
  EXPECT_EQ(ModeOf(copy + "/secret"), 0600u);
  EXPECT_EQ(ModeOf(copy + "/app"), 0700u);  // directories: 0755 less the mask
}

TEST_F(Bundle, SymbolicLinks) {
  dir("outside");
  link("stack/abs-inside", path("stack/app/main.zv"));
  link("stack/abs-root", path("stack"));
  link("stack/app/abs-outside", "/etc");
  link("stack/rel-climbing", "../outside");
  auto b = prepare();
  const std::string copy = b.BundleDir + "/" + kTranslatedStackPackageDir;
  struct Case {
    const char* link;
    std::string target;
  };
  // abs-inside loses the stack's path and becomes app/main.zv, relative to the link's own
  // directory; the root itself becomes ".". /etc lies outside and ../outside is already relative,
  // so both keep their text. read_symlink returns that text unresolved.
  for (const auto& c : std::vector<Case>{{"abs-inside", "app/main.zv"},
                                         {"abs-root", "."},
                                         {"app/abs-outside", "/etc"},
                                         {"rel-climbing", "../outside"}}) {
    auto got = fs::read_symlink(copy + "/" + c.link);
    EXPECT_EQ(got.string(), c.target) << c.link;
  }
  // Compares the files reached: an absolute target left as it was would lead to the original
  // stack's main.zv, a different file.
  EXPECT_TRUE(fs::equivalent(copy + "/abs-inside", copy + "/app/main.zv"));
}

TEST_F(Bundle, SpecialFilesAreNeitherOpenedNorCopied) {
  ASSERT_EQ(::mkfifo(path("stack/pipe").c_str(), 0600), 0);
  int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(s, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sock = path("stack/sock");
  // The comparison is strict because sun_path needs room for a final zero, which the zeroed addr
  // supplies. With a longer path nothing is bound, and the check for the socket holds because no
  // such entry exists. A bound name stays in the directory after close, so the copy does meet it.
  if (sock.size() < sizeof(addr.sun_path)) {
    std::copy(sock.begin(), sock.end(), addr.sun_path);
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ::close(s);
  auto b = prepare();  // a FIFO opened for reading would block here
  const std::string copy = b.BundleDir + "/" + kTranslatedStackPackageDir;
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy + "/pipe")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(copy + "/sock")));
  EXPECT_TRUE(fs::exists(copy + "/app/main.zv"));
}

TEST_F(Bundle, ALinkedStackDirectoryIsFollowedAtTheRootOnly) {
  fs::rename(path("stack"), path("real-stack"));
  link("stack", path("real-stack"));
  auto b = prepare();
  EXPECT_TRUE(fs::exists(b.BundleDir + "/a/main.zv"));
  EXPECT_TRUE(fs::exists(b.BundleDir + "/" + kTranslatedStackPackageDir + "/app/main.zv"));
}

TEST_F(Bundle, ALinkedModulesDirectoryIsFollowedAtTheRootOnly) {
  fs::rename(path("stack/.zorvath/modules"), path("real-modules"));
  link("stack/.zorvath/modules", path("real-modules"));
  link("real-modules/a-again", "a");
  auto b = prepare();
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(b.BundleDir + "/a/main.zv")));
  EXPECT_EQ(io::ReadFile(b.BundleDir + "/a/main.zv").value(), "resource \"a\" \"b\" {}\n");
  // The synthetic package is written into the bundle's own manifest. Had the root been copied as a
  // link, this write would reach the installed bundle, which the last check rules out.
  EXPECT_NE(io::ReadFile(b.BundleDir + "/zorvath-sources.json").value().find(kTranslatedStackSourceAddress),
            std::string::npos);
  // The linked root gives real directories in the copy; a link below it
  // stays a link.
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(b.BundleDir)));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(b.BundleDir + "/a")));
  EXPECT_EQ(fs::read_symlink(b.BundleDir + "/a-again").string(), "a");
  // The linked tree itself is left as it was.
  EXPECT_EQ(io::ReadFile(path("real-modules/zorvath-sources.json")).value().find(kTranslatedStackSourceAddress),
            std::string::npos);
}

TEST_F(Bundle, FailuresLeaveNoTemporaryDirectory) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::string error;
  };
  // An empty error means that the message is not compared. The quoted "1" is a JSON string and is
  // not converted to a number. The manifest is rewritten inside the copied bundle, so a bad one
  // can surface when there is already a temporary directory to take away.
  std::vector<Case> cases = {
      {"undecodable manifest", [&] { file("stack/.zorvath/modules/zorvath-sources.json", "{not json"); }, ""},
      {"wrong kind of value",
       [&] { file("stack/.zorvath/modules/zorvath-sources.json", R"({"zorvath_source_bundle": "1"})"); },
       "json: the bundle manifest's \"zorvath_source_bundle\" is not an unsigned integer"},
      {"missing manifest", [&] { fs::remove(path("stack/.zorvath/modules/zorvath-sources.json")); }, ""},
      {"no installed bundle", [&] { fs::remove_all(path("stack/.zorvath")); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    layout();
    c.arrange();
    auto prepared = prepareSourceBundle(path("stack"));
    ASSERT_FALSE(prepared.ok());
    if (!c.error.empty()) {
      EXPECT_EQ(prepared.error().Text(), c.error);
    }
    EXPECT_TRUE(leftoverBundles(path("tmp")).empty());
  }
}

TEST_F(Bundle, RemovalNeverFollowsLinks) {
  file("outside/precious", "keep me");
  link("stack/app/out", path("outside"));
  auto b = prepare();
  // Without a real link in the copy the removal below would prove nothing, since a copied
  // directory can be deleted without touching the original.
  ASSERT_TRUE(fs::is_symlink(b.BundleDir + "/" + kTranslatedStackPackageDir + "/app/out"));
  removeBundleDir(b.BundleDir);
  EXPECT_FALSE(fs::exists(b.BundleDir));
  EXPECT_EQ(io::ReadFile(path("outside/precious")).value(), "keep me");
}

TEST_F(Bundle, ProviderCacheChecks) {
  dir("cache");
  file("plain", "x");
  struct Case {
    std::string path;
    std::vector<std::string> summaries;
  };
  // plain/below fails with ENOTDIR, because plain is a file, and not with ENOENT like missing. It
  // is therefore reported as a failed inspection, not as a missing cache.
  for (const auto& c : std::vector<Case>{{path("cache"), {}},
                                         {path("plain"), {"Invalid provider cache path"}},
                                         {path("missing"), {"Missing initialized provider cache"}},
                                         {path("plain/below"), {"Failed to inspect provider cache"}}}) {
    EXPECT_EQ(Summaries(ensureOriginalProviderCacheInitialized(c.path)), c.summaries) << c.path;
  }
  EXPECT_EQ(Texts(ensureOriginalProviderCacheInitialized(path("plain/below"))),
            std::vector<std::string>{"E: Failed to inspect provider cache: Translate-state could not inspect the "
                                     "original Zorvath provider cache at \"" +
                                     path("plain/below") + "\": stat " + path("plain/below") +
                                     ": not a directory."});
}

}  // namespace
}  // namespace translatestate
