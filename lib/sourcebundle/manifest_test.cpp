/*
 * Tests writing and reading of the manifest. fullContent builds one content with many edge cases;
 * its encoding is compared byte for byte with golden files, written to disk through writeManifest,
 * and the golden text is decoded again to check the records. The write tests look at file mode,
 * links and leftovers in a directory of their own. A change to the output format therefore needs
 * new golden files, and the indexes in the decoding test depend on the sort order.
 */
#include "lib/sourcebundle/manifest.h"

#include <sys/stat.h>

#include "lib/sourcebundle/sourcebundle_test_util.h"

namespace sourcebundle {
namespace {

using namespace testutil;

// The path is relative, so the tests must run in the directory that holds testdata. A missing file
// is recorded as a failure and read as "".
std::string golden(const std::string& name) {
  std::ifstream in("testdata/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing golden file " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The content is chosen so that sorting and optional fields matter: packages are added out of
// order, b has no metadata, and db has no deprecation entry at all while net110 has one that is
// nullopt.
bundleContent fullContent() {
  bundleContent c;
  auto a = remotePackage("git::https://example.com/a.git");
  auto b = remotePackage("https://example.com/b.tgz");
  auto g = remotePackage("git::https://example.com/g.git");
  c.remotePackageDirs[b] = "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU";
  c.remotePackageDirs[a] = "YOtSfLp5ntuTsw6idjPXKhl8JIzUDPb3ZHyT-YuPmjI";
  // Two packages may share one directory, so a and g have the same name here.
  c.remotePackageDirs[g] = "YOtSfLp5ntuTsw6idjPXKhl8JIzUDPb3ZHyT-YuPmjI";
  c.remotePackageMeta[a] = PackageMeta("abc123", "");
  // The empty message and the characters "<", "&" and U+2028 below exercise the omitted key and
  // the string escapes.
  c.remotePackageMeta[g] = PackageMeta("def456", "Fix <b>&</b>\u2028next");
  auto net = modulePackage("example.com/acme/net/aws");
  auto db = modulePackage("example.com/acme/db/aws");
  registryPackageVersion net19{net, version("1.9.0")};
  // By version 1.10.0 follows 1.9.0, but as text it comes first, so this pair shows which order
  // the manifest uses.
  registryPackageVersion net110{net, version("1.10.0")};
  registryPackageVersion db2{db, version("2.0.0-beta.1+build.7")};
  c.resolvedRegistry[net19] = remoteSource("git::https://example.com/a.git//modules/net?ref=v1.9.0");
  c.resolvedRegistry[net110] = remoteSource("git::https://example.com/a.git");
  c.resolvedRegistry[db2] = remoteSource("https://example.com/b.tgz//db");
  c.packageVersionDeprecations[net19] = RegistryVersionDeprecation{"1.9.0", "use 1.10", "https://example.com/why?a=1&b=2"};
  c.packageVersionDeprecations[net110] = std::nullopt;
  auto comp = componentPackage("example.com/acme/stackcomp");
  c.resolvedComponent[componentPackageVersion{comp, version("0.1.0")}] = remoteSource("git::https://example.com/g.git");
  return c;
}

TEST(EncodeManifest, Golden) {
  auto empty = encodeManifest(bundleContent{});
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, golden("manifest_empty.json"));
  auto full = encodeManifest(fullContent());
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(*full, golden("manifest_full.json"));
}

// Both sides are built from scratch, so the bytes may not depend on addresses or on an earlier
// call.
TEST(EncodeManifest, StableForTheSameContent) {
  EXPECT_EQ(*encodeManifest(fullContent()), *encodeManifest(fullContent()));
}

class WriteManifestTest : public TempDirTest {};

TEST_F(WriteManifestTest, WritesAndReplaces) {
  // Made new with 0664 before the mask; an existing file is rewritten
  // keeping its mode, as a truncating write would.
  mode_t old = ::umask(0);
  auto made = writeManifest((dir_ / kManifestFilename).string(), bundleContent{});
  ASSERT_TRUE(made.ok()) << made.Text();
  struct stat st;
  ASSERT_EQ(::stat((dir_ / kManifestFilename).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0664u);
  ASSERT_EQ(::chmod((dir_ / kManifestFilename).c_str(), 0640), 0);
  // Truncates the file in place, which keeps mode 0640. If any of the 5000 bytes outlived the
  // rewrite, the golden comparison below would fail.
  write(kManifestFilename, std::string(5000, 'x'));
  auto err = writeManifest((dir_ / kManifestFilename).string(), fullContent());
  ::umask(old);
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(read(kManifestFilename), golden("manifest_full.json"));
  ASSERT_EQ(::stat((dir_ / kManifestFilename).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // No temporary file stays behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST_F(WriteManifestTest, ReplacesALinkInsteadOfWritingThroughIt) {
  write("elsewhere/keep.json", "keep");
  fs::create_symlink(dir_ / "elsewhere" / "keep.json", dir_ / "bundle-link-target");
  fs::create_directories(dir_ / "bundle");
  fs::create_symlink(dir_ / "elsewhere" / "keep.json", dir_ / "bundle" / kManifestFilename);
  auto err = writeManifest((dir_ / "bundle" / kManifestFilename).string(), bundleContent{});
  ASSERT_TRUE(err.ok()) << err.Text();
  EXPECT_EQ(read("elsewhere/keep.json"), "keep");
  EXPECT_FALSE(fs::is_symlink(dir_ / "bundle" / kManifestFilename));
  EXPECT_EQ(read(fs::path("bundle") / kManifestFilename), golden("manifest_empty.json"));
}

TEST_F(WriteManifestTest, FailedWriteLeavesNothingBehind) {
  // Puts a non-empty directory where the manifest should go, so the replacement has to fail.
  write(fs::path(kManifestFilename) / "occupied", "x");
  auto err = writeManifest((dir_ / kManifestFilename).string(), bundleContent{});
  ASSERT_FALSE(err.ok());
  // The error names only the file, because writeManifest passes Replace the base name inside the
  // opened directory.
  EXPECT_EQ(err.Text(), "failed to write file: open zorvath-sources.json: is a directory");
  EXPECT_EQ(read(fs::path(kManifestFilename) / "occupied"), "x");
  int entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++entries;
  // The one entry is the directory made above; a leftover temporary file would make it two.
  EXPECT_EQ(entries, 1);
}

TEST_F(WriteManifestTest, MissingDirectory) {
  std::string missing = (dir_ / "nope").string();
  auto err = writeManifest(missing + "/" + kManifestFilename, bundleContent{});
  EXPECT_EQ(err.Text(), "cannot open target directory \"" + missing + "\": open " + missing +
                            ": no such file or directory");
}

TEST(DecodeManifest, Shapes) {
  auto m = decodeManifest(golden("manifest_full.json"));
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->FormatVersion, 1u);
  ASSERT_EQ(m->Packages.size(), 3u);
  // Sorted by source text, the packages are a.git, g.git and b.tgz, as "git::" comes before
  // "https:". Index 1 is therefore g.
  EXPECT_EQ(m->Packages[1].Meta.GitCommitMessage, "Fix <b>&</b>\u2028next");
  ASSERT_EQ(m->RegistryMeta.size(), 2u);
  ASSERT_EQ(m->RegistryMeta[1].Versions.size(), 2u);
  // Index 1 of the registry list is net, after db, and its versions stand as "1.10.0", "1.9.0".
  EXPECT_EQ(m->RegistryMeta[1].Versions[1].first, "1.9.0");
  ASSERT_TRUE(m->RegistryMeta[1].Versions[1].second.Deprecation.has_value());
  EXPECT_EQ(m->RegistryMeta[1].Versions[1].second.Deprecation->Reason, "use 1.10");

  // Keys in any letter case; unknown keys ignored; null leaves a field empty.
  auto k = decodeManifest(R"({"ZORVATH_Source_Bundle": 1, "extra": [1], "Packages": [null, {"SOURCE": "x", "meta": null}]})");
  ASSERT_TRUE(k.ok()) << k.error().Text();
  EXPECT_EQ(k->FormatVersion, 1u);
  // The null element is not dropped: it becomes an empty record, so "x" is at index 1.
  ASSERT_EQ(k->Packages.size(), 2u);
  EXPECT_EQ(k->Packages[1].SourceAddr, "x");
  EXPECT_EQ(decodeManifest("{}")->FormatVersion, 0u);
  EXPECT_EQ(decodeManifest("null")->FormatVersion, 0u);

  // Wrong types at the top, in a list element and in a nested field, then a document that is no
  // object, and two texts that are not complete JSON.
  for (const char* bad : {R"({"zorvath_source_bundle": "1"})", R"({"zorvath_source_bundle": -1})",
                          R"({"zorvath_source_bundle": 1.5})", R"({"packages": {}})", R"({"packages": [{"local": 3}]})",
                          R"({"registry": [{"versions": []}]})", "[]", "{", ""}) {
    EXPECT_FALSE(decodeManifest(bad).ok()) << bad;
  }
}

}  // namespace
}  // namespace sourcebundle
