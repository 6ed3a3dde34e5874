/*
 * Checks loading, querying and archiving of bundles against real directories. The fixture writes a
 * small manifest with writeManifest, and the tests read it back through OpenDir, so writer and
 * reader are checked together. Its data holds the awkward cases on purpose: two packages in one
 * directory, versions whose text order is not their precedence, and metadata without a commit id.
 * Tests that need another manifest overwrite or remove the file before opening, since a bundle
 * reads it only once.
 */
#include "lib/sourcebundle/bundle.h"

#include <zlib.h>

#include "lib/sourcebundle/digest.h"
#include "lib/sourcebundle/sourcebundle_test_util.h"

namespace sourcebundle {
namespace {

using namespace testutil;

// The names serve as plain directory names. Their first characters matter to the archive test: "4"
// sorts before "Y", so kDirB is listed ahead of kDirA.
constexpr const char* kDirA = "YOtSfLp5ntuTsw6idjPXKhl8JIzUDPb3ZHyT-YuPmjI";
constexpr const char* kDirB = "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU";

// Gives each test a fresh bundle directory and the parsed addresses that the expectations compare
// with.
class BundleTest : public TempDirTest {
 protected:
  void SetUp() override {
    // The base set-up has to come first, because the steps below write into dir_.
    TempDirTest::SetUp();
    a_ = remotePackage("git::https://example.com/a.git");
    long_ = remotePackage("git::https://example.com/longer-name.git");
    b_ = remotePackage("https://example.com/b.tgz");
    net_ = modulePackage("example.com/acme/net/aws");
    comp_ = componentPackage("example.com/acme/stackcomp");
    bundleContent c;
    c.remotePackageDirs[a_] = kDirA;
    // Shares kDirA with a_, so that SourceForLocalPath has to choose between two addresses.
    c.remotePackageDirs[long_] = kDirA;
    c.remotePackageDirs[b_] = kDirB;
    c.remotePackageMeta[a_] = PackageMeta("abc123", "first");
    // Has a message but no commit id, to show that such metadata is lost on reading.
    c.remotePackageMeta[b_] = PackageMeta("", "message without id");
    // One key serves both maps below, which ties the deprecation to the same package and version
    // as the source.
    registryPackageVersion v19{net_, version("1.9.0")};
    // This source has a sub-path while those of 1.10.0 have none, so path tests can tell which
    // version was looked up.
    c.resolvedRegistry[v19] = remoteSource("git::https://example.com/a.git//modules");
    c.packageVersionDeprecations[v19] = RegistryVersionDeprecation{"1.9.0", "old", "https://example.com/l"};
    c.resolvedRegistry[{net_, version("1.10.0")}] = remoteSource("git::https://example.com/a.git");
    c.resolvedRegistry[{net_, version("1.10.0-rc.1")}] = remoteSource("git::https://example.com/a.git");
    c.resolvedComponent[{comp_, version("0.2.0")}] = remoteSource("https://example.com/b.tgz//comp");
    write(fs::path(kDirA) / "modules" / "main.vexl", "x");
    // This directory stays empty: the "comp" sub-path that the component refers to does not exist,
    // and path lookups must work all the same.
    fs::create_directories(dir_ / kDirB);
    // A fatal failure here keeps the test body from running on a half-made bundle.
    ASSERT_TRUE(writeManifest((dir_ / kManifestFilename).string(), c).ok());
  }

  // Records the reason for a failure and returns null, so callers check for null before they use
  // the bundle.
  std::shared_ptr<const Bundle> open() {
    auto b = OpenDir(dir_.string());
    EXPECT_TRUE(b.ok()) << b.error().Text();
    return b.ok() ? *b : nullptr;
  }

  // Puts the given text in place of the manifest and returns the resulting error. If opening
  // succeeds, the failure is recorded and the empty text fails the caller's comparison as well.
  std::string openError(const std::string& manifest) {
    write(kManifestFilename, manifest);
    auto b = OpenDir(dir_.string());
    EXPECT_FALSE(b.ok()) << manifest;
    return b.ok() ? "" : b.error().Text();
  }

  sourceaddrs::RemotePackage a_, long_, b_;
  zvaddr::ModulePackage net_;
  zvaddr::ComponentPackage comp_;
};

TEST_F(BundleTest, RoundTrip) {
  auto b = open();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->RootDir(), dir_.string());
  EXPECT_EQ(b->ChecksumV1(), "h1:" + sha256Hex(read(kManifestFilename)));
  // Three characters of "h1:" and 64 hex digits for the 32 bytes of a SHA-256.
  EXPECT_EQ(b->ChecksumV1().size(), 67u);

  auto pkgs = b->RemotePackages();
  // Packages come in order of their address text: "git::" sorts before "https:", and "a.git"
  // before "longer-name.git".
  ASSERT_EQ(pkgs.size(), 3u);
  EXPECT_EQ(pkgs[0], a_);
  EXPECT_EQ(pkgs[1], long_);
  EXPECT_EQ(pkgs[2], b_);
  ASSERT_NE(b->RemotePackageMeta(a_), nullptr);
  EXPECT_EQ(b->RemotePackageMeta(a_)->GitCommitID(), "abc123");
  EXPECT_EQ(b->RemotePackageMeta(a_)->GitCommitMessage(), "first");
  EXPECT_EQ(b->RemotePackageMeta(b_), nullptr);  // a message without an id is no metadata

  EXPECT_EQ(b->RegistryPackages(), std::vector<zvaddr::ModulePackage>{net_});
  auto versions = b->RegistryPackageVersions(net_);
  ASSERT_EQ(versions.size(), 3u);
  // Precedence puts 9 before 10 and a release candidate before its release; plain text order would
  // start with 1.10.0.
  EXPECT_EQ(versions[0].String(), "1.9.0");
  EXPECT_EQ(versions[1].String(), "1.10.0-rc.1");
  EXPECT_EQ(versions[2].String(), "1.10.0");
  EXPECT_TRUE(b->RegistryPackageVersions(modulePackage("example.com/other/x/y")).empty());
  auto dep = b->RegistryPackageVersionDeprecation(net_, version("1.9.0"));
  ASSERT_NE(dep, nullptr);
  EXPECT_EQ(*dep, (RegistryVersionDeprecation{"1.9.0", "old", "https://example.com/l"}));
  // A known version without a deprecation and an unknown version both give null.
  EXPECT_EQ(b->RegistryPackageVersionDeprecation(net_, version("1.10.0")), nullptr);
  EXPECT_EQ(b->RegistryPackageVersionDeprecation(net_, version("7.0.0")), nullptr);
  auto [src, found] = b->RegistryPackageSourceAddr(net_, version("1.9.0"));
  EXPECT_TRUE(found);
  EXPECT_EQ(src.String(), "git::https://example.com/a.git//modules");
  // Versions match exactly: 1.9.1 does not fall back to 1.9.0.
  EXPECT_FALSE(b->RegistryPackageSourceAddr(net_, version("1.9.1")).second);

  EXPECT_EQ(b->ComponentPackages(), std::vector<zvaddr::ComponentPackage>{comp_});
  EXPECT_EQ(b->ComponentPackageVersions(comp_).size(), 1u);
  EXPECT_EQ(b->ComponentPackageSourceAddr(comp_, version("0.2.0")).first.String(), "https://example.com/b.tgz//comp");
}

TEST_F(BundleTest, LocalPathForSource) {
  auto b = open();
  ASSERT_NE(b, nullptr);
  std::string root = dir_.string();
  struct Case {
    const char* final;
    std::string want;
  };
  // Local sources come back unchanged, even when they lead upwards. For version 1.9.0 the
  // registry's "modules" goes before the caller's "sub", giving "modules/sub"; 1.10.0 points at
  // the package's top, so "sub" stands alone. "modules/x" is not on disk, which shows that the
  // answer comes from the tables.
  const Case cases[] = {
      {"./x/y", "./x/y"},
      {"../../elsewhere", "../../elsewhere"},
      {"git::https://example.com/a.git", root + "/" + kDirA},
      {"git::https://example.com/a.git//modules/x", root + "/" + kDirA + "/modules/x"},
      {"example.com/acme/net/aws@1.9.0", root + "/" + kDirA + "/modules"},
      {"example.com/acme/net/aws@1.9.0//sub", root + "/" + kDirA + "/modules/sub"},
      {"example.com/acme/net/aws@1.10.0//sub", root + "/" + kDirA + "/sub"},
      {"example.com/acme/stackcomp@0.2.0", root + "/" + kDirB + "/comp"},
  };
  for (const auto& c : cases) {
    auto src = sourceaddrs::ParseFinalSource(c.final);
    ASSERT_TRUE(src.ok()) << c.final << ": " << src.error().Text();
    auto got = b->LocalPathForSource(*src);
    ASSERT_TRUE(got.ok()) << c.final << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.final;
  }
  // The message tells which step failed: a missing package is named alone, a missing version as
  // package and "v" with the number.
  const std::pair<const char*, const char*> failures[] = {
      {"git::https://example.com/missing.git", "source bundle does not include git::https://example.com/missing.git"},
      {"example.com/acme/net/aws@2.0.0", "source bundle does not include example.com/acme/net/aws v2.0.0"},
      {"example.com/acme/gone/aws@1.0.0", "source bundle does not include example.com/acme/gone/aws"},
      {"example.com/acme/stackcomp@0.3.0", "source bundle does not include example.com/acme/stackcomp v0.3.0"},
      {"example.com/acme/other@0.2.0", "source bundle does not include example.com/acme/other"},
  };
  for (const auto& [text, want] : failures) {
    auto src = sourceaddrs::ParseFinalSource(text);
    ASSERT_TRUE(src.ok()) << text << ": " << src.error().Text();
    auto got = b->LocalPathForSource(*src);
    ASSERT_FALSE(got.ok()) << text;
    EXPECT_EQ(got.error().Text(), want);
  }
}

TEST_F(BundleTest, SourceForLocalPath) {
  auto b = open();
  ASSERT_NE(b, nullptr);
  std::string root = dir_.string();
  // Folds result and error into one string, so both outcomes can be compared the same way; errors
  // start with "error: ".
  auto sourceOf = [&](const std::string& path) -> std::string {
    auto s = b->SourceForLocalPath(path);
    if (!s.ok()) return "error: " + s.error().Text();
    EXPECT_TRUE(std::holds_alternative<sourceaddrs::RemoteSource>(*s));
    return sourceaddrs::String(*s);
  };
  // Two packages share kDirA: the shorter address wins.
  EXPECT_EQ(sourceOf(root + "/" + kDirA + "/modules/main.vexl"), "git::https://example.com/a.git//modules/main.vexl");
  EXPECT_EQ(sourceOf(root + "/" + kDirA), "git::https://example.com/a.git");
  // The path is cleaned before it is split, so "x/../y" gives the sub-path "y".
  EXPECT_EQ(sourceOf(root + "/" + kDirB + "/x/../y"), "https://example.com/b.tgz//y");
  // These are the root itself, its parent, a directory that no package claims and a path
  // elsewhere. The 12 characters compared below are the length of "error: path ".
  for (const std::string& outside : {root, root + "/..", root + "/notapackage/x", std::string("/elsewhere")}) {
    std::string abs = fs::path(outside).lexically_normal().string();
    if (abs.size() > 1 && abs.back() == '/') abs.pop_back();
    EXPECT_EQ(sourceOf(outside).substr(0, 12), "error: path ") << outside;
    EXPECT_NE(sourceOf(outside).find("does not belong to the source bundle"), std::string::npos) << outside;
  }
  EXPECT_EQ(sourceOf("/elsewhere"), "error: path \"/elsewhere\" does not belong to the source bundle");

  // A relative path is taken from the working directory.
  auto cwd = fs::current_path();
  // The working directory belongs to the whole process and must be put back. The check in between
  // is an EXPECT, which does not return early and skip that.
  fs::current_path(dir_);
  EXPECT_EQ(sourceOf(std::string(kDirB) + "/f"), "https://example.com/b.tgz//f");
  fs::current_path(cwd);
}

TEST_F(BundleTest, OpenDirFailures) {
  std::string root = dir_.string();
  auto missing = OpenDir(root + "/nope");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().Text(), "cannot open bundle root directory \"" + root + "/nope\": open " + root +
                                        "/nope: no such file or directory");

  // The directory still opens, so the error now comes from the later step of reading the manifest.
  fs::remove(dir_ / kManifestFilename);
  auto noManifest = OpenDir(root);
  ASSERT_FALSE(noManifest.ok());
  EXPECT_EQ(noManifest.error().Text(), "cannot read manifest: openat zorvath-sources.json: no such file or directory");

  // The outside file has a supported format version, so the failure comes from the link leaving
  // the bundle directory and not from its content.
  write("../outside-manifest.json", R"({"zorvath_source_bundle": 1})");
  fs::create_symlink(dir_.parent_path() / "outside-manifest.json", dir_ / kManifestFilename);
  auto escaping = OpenDir(root);
  // Removed before the assertions, because it lies outside dir_ and a fatal failure would leave it
  // behind.
  fs::remove(dir_.parent_path() / "outside-manifest.json");
  ASSERT_FALSE(escaping.ok());
  EXPECT_EQ(escaping.error().Text(), "cannot read manifest: openat zorvath-sources.json: path escapes from parent");
  // The link has to go before openError writes a manifest under the same name.
  fs::remove(dir_ / kManifestFilename);

  struct Case {
    std::string manifest;
    std::string want;
  };
  // An expectation ending in ": " is only a prefix, as the cause that follows comes from a parser;
  // the others must match in full. A missing format version reads as 0. Each entry after the
  // version cases breaks one field, so the checks before it pass.
  const Case cases[] = {
      {R"({"zorvath_source_bundle": 2})", "invalid manifest: unsupported format version 2"},
      {R"({"packages": []})", "invalid manifest: unsupported format version 0"},
      {"not json", "invalid manifest: "},
      {R"({"zorvath_source_bundle": "1"})", "invalid manifest: "},
      {R"({"zorvath_source_bundle": 1, "packages": [{"source": "https://example.com/x.tgz", "local": "."}]})",
       "invalid package directory name \".\""},
      {R"({"zorvath_source_bundle": 1, "packages": [{"source": "https://example.com/x.tgz", "local": ".."}]})",
       "invalid package directory name \"..\""},
      {R"({"zorvath_source_bundle": 1, "packages": [{"source": "https://example.com/x.tgz", "local": ""}]})",
       "invalid package directory name \"\""},
      {R"({"zorvath_source_bundle": 1, "packages": [{"source": "https://example.com/x.tgz", "local": "a/b"}]})",
       "invalid package directory name \"a/b\""},
      {R"({"zorvath_source_bundle": 1, "packages": [{"source": "https://example.com/x.tgz//sub", "local": "a"}]})",
       "invalid remote package address \"https://example.com/x.tgz//sub\": "},
      {R"({"zorvath_source_bundle": 1, "registry": [{"source": "not a registry address", "versions": {}}]})",
       "invalid registry package address \"not a registry address\": "},
      {R"({"zorvath_source_bundle": 1, "registry": [{"source": "acme/net/aws", "versions": {"v1": {}}}]})",
       "invalid registry package version \"v1\": "},
      {R"({"zorvath_source_bundle": 1, "registry": [{"source": "acme/net/aws", "versions": {"1.0.0": {"source": "./local"}}}]})",
       "invalid registry package source address \"./local\": "},
      {R"({"zorvath_source_bundle": 1, "components": [{"source": "acme/net/aws/extra/x", "versions": {}}]})",
       "invalid component package address \"acme/net/aws/extra/x\": "},
      {R"({"zorvath_source_bundle": 1, "components": [{"source": "acme/net", "versions": {"1": {}}}]})",
       "invalid component package version \"1\": "},
      {R"({"zorvath_source_bundle": 1, "components": [{"source": "acme/net", "versions": {"1.0.0": {"source": ""}}}]})",
       "invalid component package source address \"\": "},
  };
  for (const auto& c : cases) {
    std::string got = openError(c.manifest);
    EXPECT_TRUE(got.starts_with(c.want)) << c.manifest << "\n got: " << got;
    // Without this exact comparison, extra text after a complete message would go unnoticed.
    if (!c.want.ends_with(": ")) {
      EXPECT_EQ(got, c.want);
    }
  }
}

TEST_F(BundleTest, LenientManifestReading) {
  // A directory name with no directory is accepted; several entries of one
  // package merge; keys in any case.
  write(kManifestFilename, R"({"Zorvath_Source_Bundle": 1,
    "packages": [{"source": "https://example.com/x.tgz", "local": "absent", "meta": {"git_commit_id": "c"}}],
    "registry": [{"source": "acme/net/aws", "versions": {"1.0.0": {"source": "https://example.com/x.tgz"}}},
                 {"source": "acme/net/aws", "versions": {"1.1.0": {"source": "https://example.com/x.tgz"}}}]})");
  auto b = open();
  ASSERT_NE(b, nullptr);
  // The two entries hold 1.0.0 and 1.1.0. If the second replaced the first, the count would be 1.
  EXPECT_EQ(b->RegistryPackageVersions(modulePackage("acme/net/aws")).size(), 2u);
  // A commit id is enough for metadata, even without a message.
  EXPECT_NE(b->RemotePackageMeta(remotePackage("https://example.com/x.tgz")), nullptr);
}

TEST_F(BundleTest, RelativePathFromTheWorkingDirectory) {
  auto cwd = fs::current_path();
  fs::current_path(dir_.parent_path());
  // The trailing "/./" checks that the path is cleaned as well as made absolute.
  auto b = OpenDir(dir_.filename().string() + "/./");
  // Restored before the assertion, which could otherwise leave the test early with the working
  // directory changed.
  fs::current_path(cwd);
  ASSERT_TRUE(b.ok()) << b.error().Text();
  EXPECT_EQ((*b)->RootDir(), dir_.string());
}

TEST_F(BundleTest, ChecksumFollowsTheBytes) {
  auto before = open();
  ASSERT_NE(before, nullptr);
  // A newline after the JSON changes the bytes but not the meaning, so the checksum must differ
  // while the packages stay equal.
  write(kManifestFilename, read(kManifestFilename) + "\n");
  auto after = open();
  ASSERT_NE(after, nullptr);
  EXPECT_NE(before->ChecksumV1(), after->ChecksumV1());
  EXPECT_EQ(before->RemotePackages(), after->RemotePackages());
}

// Keeps the archive in memory. It reports each write as complete and without error, so a failure
// of WriteArchive cannot come from the writer.
class CollectWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view d) override {
    data.append(d);
    return {d.size(), nullptr};
  }
  std::string data;
};

TEST_F(BundleTest, WriteArchiveHoldsEveryFile) {
  // A packer with default ignore rules might leave this file out; the listing below expects it.
  write(".git/config", "kept: no ignore rules apply");
  write("../outside/f", "through the link");
  // The link's target lies outside the bundle, so the archive can hold its text only if the packer
  // follows the link.
  fs::create_symlink(dir_.parent_path() / "outside" / "f", dir_ / kDirB / "linked");
  auto b = open();
  ASSERT_NE(b, nullptr);
  CollectWriter out;
  auto err = b->WriteArchive(out);
  // With the target gone, reading "linked" from the archive later proves that it holds the bytes
  // and not a link.
  fs::remove_all(dir_.parent_path() / "outside");
  ASSERT_TRUE(err.ok()) << err.Text();
  // Saved into the bundle directory only after packing has finished, so the archive does not
  // appear in its own listing.
  std::string path = (dir_ / "archive.tgz").string();
  std::ofstream(path, std::ios::binary) << out.data;
  std::string listing = run("tar -tzf " + path + " 2>&1");
  // Entries come in byte order: "." before "4", "Y" and "z". Directories have entries of their
  // own, ending in a slash.
  EXPECT_EQ(listing, ".git/\n.git/config\n" + std::string(kDirB) + "/\n" + kDirB + "/linked\n" + kDirA + "/\n" +
                         kDirA + "/modules/\n" + kDirA + "/modules/main.vexl\nzorvath-sources.json\n");
  // Extracts this one entry to standard output, leaving nothing on disk.
  EXPECT_EQ(run("tar -xzOf " + path + " " + kDirB + "/linked"), "through the link");
}

}  // namespace
}  // namespace sourcebundle
