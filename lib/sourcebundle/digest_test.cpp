/*
 * Checks PackageDigest and PackageDirName on real directories made by the TempDirTest fixture.
 * Fixed vectors pin the exact output, a generated tree is compared with a Python script that
 * computes the digest separately, and the last test covers the inputs that must fail. The
 * comparison needs python3 on the path.
 */
#include "lib/sourcebundle/digest.h"

#include <sys/stat.h>

#include "lib/sourcebundle/sourcebundle_test_util.h"

namespace sourcebundle {
namespace {

using testutil::TempDirTest;

// Chains the two calls under test. A failure is recorded without ending the test, and "" is
// returned, which then fails the caller's comparison as well.
std::string dirName(const std::string& dir) {
  auto digest = PackageDigest(dir);
  EXPECT_TRUE(digest.ok()) << digest.error().Text();
  if (!digest.ok()) return "";
  auto name = PackageDirName(*digest);
  EXPECT_TRUE(name.ok()) << name.error().Text();
  return name.ok() ? *name : "";
}

class DigestTest : public TempDirTest {};

TEST_F(DigestTest, Vectors) {
  EXPECT_EQ(dirName(dir_.string()), "47DEQpj8HBSa-_TImW-5JCeuQeRkm5NMpJWZG3hSuFU");
  write("a", "abc");
  EXPECT_EQ(dirName(dir_.string()), "YOtSfLp5ntuTsw6idjPXKhl8JIzUDPb3ZHyT-YuPmjI");
  // The same hash as in the name above: there "+" became "-", and "h1:" and the final "=" are
  // gone.
  EXPECT_EQ(*PackageDigest(dir_.string()), "h1:YOtSfLp5ntuTsw6idjPXKhl8JIzUDPb3ZHyT+YuPmjI=");
}

// The digest recomputed by an independent program from its definition.
constexpr const char* kPyDigest = R"(
import base64, hashlib, os, sys
root = sys.argv[1]
files = []
for d, dirs, names in os.walk(root):
    for n in dirs + names:
        p = os.path.join(d, n)
        if os.path.islink(p) or not os.path.isdir(p):
            files.append(os.path.relpath(p, root))
lines = b''
for f in sorted(files, key=lambda s: s.encode()):
    with open(os.path.join(root, f), 'rb') as fh:
        lines += hashlib.sha256(fh.read()).hexdigest().encode() + b'  ' + f.encode() + b'\n'
print('h1:' + base64.b64encode(hashlib.sha256(lines).digest()).decode(), end='')
)";

TEST_F(DigestTest, GeneratedTreeMatchesTheDefinition) {
  for (int i = 0; i < 30; ++i) {
    // The sizes vary with i and include an empty file: 0 gives 0 bytes, 5 gives 4985, 6 gives 5982
    // % 5000 = 982.
    std::string content(static_cast<size_t>(i * 997 % 5000), static_cast<char>('a' + i % 26));
    write("pkg/d" + std::to_string(i % 4) + "/sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".txt", content);
  }
  write("pkg/A-upper", "sorted before lower case");
  // "." (0x2E) sorts before "/" (0x2F), so d0.txt comes before d0/sub0/f0.txt. Sorting names
  // directory by directory would put d0 first and change the digest.
  write("pkg/d0.txt", "next to the directory d0");
  write("pkg/spaced name", "x");
  testutil::fs::create_symlink("d0.txt", dir_ / "pkg" / "link");
  testutil::fs::create_directories(dir_ / "pkg" / "empty");
  // The script lies beside pkg, not in it, so it is no part of the hashed tree.
  std::ofstream(dir_ / "digest.py") << kPyDigest;
  std::string want = testutil::run("python3 " + (dir_ / "digest.py").string() + " " + (dir_ / "pkg").string());
  auto got = PackageDigest((dir_ / "pkg").string());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, want);
}

TEST_F(DigestTest, Failures) {
  write("ok", "x");
  write("bad\nname", "x");
  auto d = PackageDigest(dir_.string());
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().Text(), "dirhash: filenames with newlines are not supported");

  // This file has to go first, or its error could hide the one expected for dirlink.
  testutil::fs::remove(dir_ / "bad\nname");
  testutil::fs::create_directories(dir_ / "sub");
  testutil::fs::create_directory_symlink("sub", dir_ / "dirlink");
  d = PackageDigest(dir_.string());
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().Text(), "read " + (dir_ / "dirlink").string() + ": not a regular file");

  EXPECT_FALSE(PackageDigest((dir_ / "missing").string()).ok());
  EXPECT_FALSE(PackageDirName("h1:not base64!").ok());
}

}  // namespace
}  // namespace sourcebundle
