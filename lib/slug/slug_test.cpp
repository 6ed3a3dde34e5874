/*
 * Packs real directory trees made under the temp directory and compares both the returned Meta and
 * the archive itself. PackTest gives each test a fresh base_, with src to pack and outside beside
 * it for links that leave it. pack keeps the bytes in archive_, and archivePath, pyEntries and
 * pyNames work on whatever the last pack left there. The archive is read back with zlib, python3
 * and the tar command, so the format is judged by independent readers and both programs must be
 * installed. The plain TEST cases check header encoding, TarWriter and packer options without the
 * fixture.
 */
#include "lib/slug/slug.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "lib/slug/archive.h"
#include "platform/json/json.h"

namespace slug {
namespace {

namespace fs = std::filesystem;

// Asks zlib for a gzip wrapper (15 + 16: the largest window plus the gzip flag) and expects
// exactly one stream, with no bytes left over.
std::string gunzip(const std::string& gz) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, 15 + 16), Z_OK);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gz.data()));
  zs.avail_in = static_cast<uInt>(gz.size());
  std::string out;
  char buf[65536];
  int rc;
  do {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    // avail_out is what stayed unused, so the difference is this round's output. A cut-off archive
    // ends the loop with Z_BUF_ERROR, which the check for Z_STREAM_END reports.
    out.append(buf, sizeof buf - zs.avail_out);
  } while (rc == Z_OK);
  EXPECT_EQ(rc, Z_STREAM_END);
  EXPECT_EQ(zs.avail_in, 0u) << "bytes after the gzip stream";
  inflateEnd(&zs);
  return out;
}

// Returns standard output only and drops the exit status, so a failing command shows up as missing
// or odd text. The tar calls add 2>&1 to get its messages too.
std::string run(const std::string& cmd) {
  std::string out;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (p == nullptr) return out;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  ::pclose(p);
  return out;
}

// One archive entry as Python's tarfile reads it back.
struct Entry {
  std::string name;
  std::string type;
  int64_t mode = 0;
  int64_t uid = -1, gid = -1;
  std::string uname, gname;
  int64_t size = 0;
  std::string linkname;
  int64_t mtime = 0;
  std::string content;
};

// Prints one JSON array per entry inside an outer array; pyEntries reads the values by position,
// so the two must change together. latin1 can decode any byte. tarfile drops the slash at the end
// of directory names.
constexpr const char* kPyRead = R"(
import json, sys, tarfile
out = []
with tarfile.open(sys.argv[1], 'r:gz') as t:
    for m in t.getmembers():
        data = t.extractfile(m).read().decode('latin1') if m.isfile() else ''
        out.append([m.name, m.type.decode(), m.mode, m.uid, m.gid, m.uname, m.gname, m.size, m.linkname, int(m.mtime), data])
print(json.dumps(out))
)";

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs apart; what a killed run left under the same
    // name is removed first.
    base_ = fs::temp_directory_path() /
            ("slug-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    fs::create_directories(base_ / "src");
    fs::create_directories(base_ / "outside");
    src_ = (base_ / "src").string();
  }
  void TearDown() override { fs::remove_all(base_); }

  // Makes missing parents and overwrites an existing file. An absolute rel replaces the base,
  // since the / of fs::path then drops its left side; tests use this to write under outside.
  void file(const std::string& rel, const std::string& content, fs::path under = {}) {
    fs::path p = (under.empty() ? fs::path(src_) : under) / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }
  void dir(const std::string& rel) { fs::create_directories(fs::path(src_) / rel); }
  void link(const std::string& rel, const std::string& target) { fs::create_symlink(target, fs::path(src_) / rel); }

  // Packs and keeps the archive bytes.
  errors::Result<Meta> pack(bool dereference, const std::string& src = "") {
    io::Buffer out;
    auto meta = Pack(src.empty() ? src_ : src, out, dereference);
    archive_ = out.str();
    return meta;
  }

  // Writes archive_ anew on each call. The temporary stream is closed at the end of its statement,
  // so the file is complete when the path is returned.
  std::string archivePath() {
    std::string path = (base_ / "out.tar.gz").string();
    std::ofstream(path, std::ios::binary) << archive_;
    return path;
  }

  std::vector<Entry> pyEntries() {
    std::string script = (base_ / "read.py").string();
    std::ofstream(script) << kPyRead;
    auto doc = json::Parse(run("python3 " + script + " " + archivePath()));
    EXPECT_TRUE(doc.ok()) << "python could not read the archive";
    std::vector<Entry> out;
    if (!doc.ok()) return out;
    for (const auto& e : doc->array()) {
      const auto& a = e.array();
      out.push_back(Entry{a[0].as_string(), a[1].as_string(), *a[2].as_int64(), *a[3].as_int64(), *a[4].as_int64(),
                          a[5].as_string(), a[6].as_string(), *a[7].as_int64(), a[8].as_string(),
                          *a[9].as_int64(), a[10].as_string()});
    }
    return out;
  }

  std::vector<std::string> pyNames() {
    std::vector<std::string> out;
    for (const auto& e : pyEntries()) out.push_back(e.name);
    return out;
  }

  fs::path base_;
  std::string src_;
  std::string archive_;
};

// Sets access and modification time alike; AT_SYMLINK_NOFOLLOW changes a link itself, not its
// target.
void setTimes(const fs::path& p, int64_t sec, long nsec) {
  struct timespec ts[2] = {{static_cast<time_t>(sec), nsec}, {static_cast<time_t>(sec), nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(PackTest, LayoutReadsBackWithTarAndPython) {
  file("a.txt", "hello\n");
  file("d/b.txt", "bee");
  fs::permissions(fs::path(src_) / "a.txt", fs::perms(0640));
  fs::permissions(fs::path(src_) / "d", fs::perms(0750));
  // The fractions lie on both sides of half a second: .6 rounds up to 1700000001, .4 leaves
  // 1700000100.
  setTimes(fs::path(src_) / "a.txt", 1700000000, 600000000);
  setTimes(fs::path(src_) / "d/b.txt", 1700000100, 400000000);
  // Comes after d/b.txt exists, because creating a file in d changes the directory's time.
  setTimes(fs::path(src_) / "d", 1700000200, 0);

  auto meta = pack(false);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  EXPECT_EQ(meta->Files, (std::vector<std::string>{"a.txt", "d/", "d/b.txt"}));
  EXPECT_EQ(meta->Size, 9);

  ASSERT_GE(archive_.size(), 10u);
  EXPECT_EQ(archive_.substr(0, 10), std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x04\xff", 10));
  std::string tar = gunzip(archive_);
  ASSERT_EQ(tar.size(), 5u * 512 + 1024);  // three headers, two content blocks, the end
  EXPECT_EQ(tar.substr(tar.size() - 1024), std::string(1024, '\0'));

  auto entries = pyEntries();
  ASSERT_EQ(entries.size(), 3u);
  struct Want {
    const char* name;
    const char* type;
    int64_t mode;
    int64_t size;
    int64_t mtime;
    const char* content;
  };
  // Modes are octal. d/b.txt is not given one above, so 0644 holds under a umask of 022.
  const Want want[] = {{"a.txt", "0", 0640, 6, 1700000001, "hello\n"},
                       {"d", "5", 0750, 0, 1700000200, ""},
                       {"d/b.txt", "0", 0644, 3, 1700000100, "bee"}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(entries[i].name, want[i].name);
    EXPECT_EQ(entries[i].type, want[i].type);
    EXPECT_EQ(entries[i].mode, want[i].mode) << want[i].name;
    EXPECT_EQ(entries[i].size, want[i].size);
    EXPECT_EQ(entries[i].mtime, want[i].mtime) << want[i].name;
    EXPECT_EQ(entries[i].content, want[i].content);
    EXPECT_EQ(entries[i].uid, 0);
    EXPECT_EQ(entries[i].gid, 0);
    EXPECT_EQ(entries[i].uname, "");
    EXPECT_EQ(entries[i].gname, "");
  }

  std::string listing = run("TZ=UTC tar -tvzf " + archivePath() + " 2>&1");
  EXPECT_NE(listing.find("-rw-r----- 0/0               6 2023-11-14 22:13 a.txt\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("drwxr-x--- 0/0               0 2023-11-14 22:16 d/\n"), std::string::npos) << listing;
  EXPECT_EQ(run("tar -tzf " + archivePath() + " 2>&1"), "a.txt\nd/\nd/b.txt\n");
}

TEST_F(PackTest, EmptyDirectory) {
  auto meta = pack(false);
  ASSERT_TRUE(meta.ok());
  EXPECT_TRUE(meta->Files.empty());
  EXPECT_EQ(meta->Size, 0);
  // The packed directory has no entry of its own, so nothing is left but the two zero blocks of
  // the end.
  EXPECT_EQ(gunzip(archive_), std::string(1024, '\0'));
}

TEST_F(PackTest, BuiltInExclusions) {
  file(".git/config", "x");
  file(".git/objects/ab/cd", "x");
  file(".zorvath/modules/m/main.vexl", "m");
  file(".zorvath/modules/top.json", "{}");
  file(".zorvath/providers/p", "p");
  file("main.vexl", "v");
  auto meta = pack(false);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  // .zorvath/ and .zorvath/modules/ have no entry although files below are kept: the rules exclude
  // these directories without pruning them.
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".zorvath/modules/m/", ".zorvath/modules/m/main.vexl",
                                                   ".zorvath/modules/top.json", "main.vexl"}));
  EXPECT_EQ(pyNames(), (std::vector<std::string>{".zorvath/modules/m", ".zorvath/modules/m/main.vexl",
                                                 ".zorvath/modules/top.json", "main.vexl"}));
}

TEST_F(PackTest, IgnoreFileDirectoryForms) {
  file("logs/a.log", "a");
  file("keep/b", "b");
  file(".zorvathignore", "logs\n");
  auto meta = pack(false);
  ASSERT_TRUE(meta.ok());
  // The pattern without a slash takes away the entry logs/ but not the file below it; with the
  // slash the whole subtree goes.
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".zorvathignore", "keep/", "keep/b", "logs/a.log"}));

  file(".zorvathignore", "logs/\n");
  meta = pack(false);
  ASSERT_TRUE(meta.ok());
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".zorvathignore", "keep/", "keep/b"}));
}

TEST_F(PackTest, UnreadableIgnoreFileWarnsAndUsesDefaults) {
  // A directory in the file's place makes reading fail with something other than "not found", the
  // case that warns. It is then packed as an ordinary directory.
  dir(".zorvathignore");
  file(".git/x", "x");
  file("a", "a");
  ::testing::internal::CaptureStderr();
  auto meta = pack(false);
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  EXPECT_TRUE(err.starts_with("Error reading .zorvathignore, default exclusions will apply: ")) << err;
  EXPECT_TRUE(err.ends_with(" \n")) << err;
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".zorvathignore/", "a"}));
}

TEST_F(PackTest, LinkPolicy) {
  file("y", "why");
  file((base_ / "outside" / "secret").string(), "outside content");
  file((base_ / "outside" / "sub" / "f").string(), "f");
  // Makes out a chain of two links, out to alias to secret, so its end has to be found.
  fs::create_symlink("secret", base_ / "outside" / "alias");
  link("x", "y");
  link("abs", src_ + "/y");

  // Inside links, relative or absolute, stay links whatever the setting.
  auto meta = pack(false);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  EXPECT_EQ(meta->Files, (std::vector<std::string>{"abs", "x", "y"}));
  EXPECT_EQ(meta->Size, 3);
  auto entries = pyEntries();
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].type, "2");
  EXPECT_EQ(entries[0].linkname, src_ + "/y");
  EXPECT_EQ(entries[1].type, "2");
  EXPECT_EQ(entries[1].linkname, "y");
  EXPECT_EQ(entries[1].size, 0);

  // An outside file link: refused, or replaced by its content.
  link("out", "../outside/alias");
  meta = pack(false);
  ASSERT_FALSE(meta.ok());
  ASSERT_NE(errors::As<IllegalSlugError>(meta.error()), nullptr);
  EXPECT_EQ(meta.error().Text(), "illegal slug error: invalid symlink (\"" + src_ + "/out\" -> \"../outside/alias\") has external target");
  meta = pack(true);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  EXPECT_EQ(meta->Files, (std::vector<std::string>{"abs", "out", "x", "y"}));
  EXPECT_EQ(meta->Size, 3 + 15);
  entries = pyEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].type, "0");
  EXPECT_EQ(entries[1].content, "outside content");

  // An outside directory link: its files under the link's name, no entry
  // of its own.
  fs::remove(fs::path(src_) / "out");
  link("od", (base_ / "outside").string());
  meta = pack(true);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  // od/alias is packed as a file: its target secret lies outside src as well, so it is replaced
  // like od itself.
  EXPECT_EQ(meta->Files,
            (std::vector<std::string>{"abs", "od/alias", "od/secret", "od/sub/", "od/sub/f", "x", "y"}));
  EXPECT_EQ(pyNames(), (std::vector<std::string>{"abs", "od/alias", "od/secret", "od/sub", "od/sub/f", "x", "y"}));
}

TEST_F(PackTest, LinkedDirectoryInsideLinkedDirectory) {
  file((base_ / "second" / "f").string(), "f");
  file((base_ / "outside" / ".git" / "HEAD").string(), "ref");
  // The slash makes the inner walk start at a src ending in "/", so the suffix of f comes without
  // one; unless visit put it back, the name would be od/innerf.
  fs::create_symlink(base_ / "second" / "", base_ / "outside" / "inner");  // with a trailing "/"
  link("od", (base_ / "outside").string());
  auto meta = pack(true);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  // Names stay below the packed directory at every depth; the rules apply
  // to the linked directories' own paths.
  EXPECT_EQ(meta->Files, (std::vector<std::string>{"od/inner/f"}));
}

TEST_F(PackTest, SpecialFilesAreSkipped) {
  file("a", "a");
  // Opening a pipe for reading waits for a writer and /dev/zero has no end, so a packer that read
  // either would hang here. pipe itself is skipped by entry, the two links by link.
  ASSERT_EQ(::mkfifo((fs::path(src_) / "pipe").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((base_ / "outside" / "pipe").c_str(), 0644), 0);
  link("to-pipe", (base_ / "outside" / "pipe").string());
  link("zero", "/dev/zero");
  ::testing::internal::CaptureStderr();
  auto meta = pack(true);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  EXPECT_EQ(meta->Files, (std::vector<std::string>{"a"}));
}

TEST_F(PackTest, CyclesEndWithAnError) {
  // self points to the directory that holds it, so its real target equals the newest directory on
  // the active_ stack.
  fs::create_symlink(base_ / "outside", base_ / "outside" / "self");
  link("od", (base_ / "outside").string());
  auto meta = pack(true);
  ASSERT_FALSE(meta.ok());
  EXPECT_NE(meta.error().Text().find("leads back to directory"), std::string::npos) << meta.error().Text();

  fs::remove(fs::path(src_) / "od");
  // base_ lies above src, so walking it would come to src and up again.
  link("up", base_.string());
  meta = pack(true);
  ASSERT_FALSE(meta.ok());
  EXPECT_NE(meta.error().Text().find("leads back to directory"), std::string::npos) << meta.error().Text();

  fs::remove(fs::path(src_) / "up");
  // a and b point to each other, so no hop finds a target that is not a link and the limit of
  // forty ends the search.
  fs::create_symlink(base_ / "outside" / "b", base_ / "outside" / "a");
  fs::create_symlink(base_ / "outside" / "a", base_ / "outside" / "b");
  link("loop", (base_ / "outside" / "a").string());
  fs::remove(base_ / "outside" / "self");
  meta = pack(true);
  ASSERT_FALSE(meta.ok());
  EXPECT_NE(meta.error().Text().find("too many levels of symbolic links"), std::string::npos) << meta.error().Text();
}

TEST_F(PackTest, DanglingOutsideLinkFails) {
  link("gone", "../outside/missing");
  auto meta = pack(true);
  ASSERT_FALSE(meta.ok());
  EXPECT_TRUE(meta.error().Text().starts_with("failed to get file info from file \"../outside/missing\": "))
      << meta.error().Text();
}

TEST_F(PackTest, SourcePathThatIsALink) {
  file("real/a", "a");
  file("real/skip.tmp", "t");
  file("real/.zorvathignore", "*.tmp\n");
  fs::create_symlink("src/real", base_ / "via");
  auto meta = pack(false, (base_ / "via").string());
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  // Links are followed before the ignore file is read, so *.tmp applies and names start below
  // real.
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".zorvathignore", "a"}));
}

TEST_F(PackTest, LongAndNonASCIINames) {
  std::string longDir = std::string(80, 'd');
  // 167 bytes: 80 go to the prefix and 86 to the name, within their limits of 155 and 100.
  std::string split = longDir + "/" + std::string(80, 'e') + "/f.txt";  // fits ustar's prefix and name
  std::string single = std::string(150, 'n');                            // cannot be split
  std::string deep;
  for (int i = 0; i < 6; ++i) deep += std::string(50, char('p' + i)) + "/";
  deep += "leaf";  // longer than prefix and name together
  file(split, "1");
  file(single, "2");
  file(deep, "3");
  file("grüße.txt", "4");
  // Longer than the 100 bytes of the link field. The target doesn't exist, but its path stays
  // inside src, so the link is kept.
  link("lnk", std::string(120, 'l'));
  auto meta = pack(false);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  auto names = pyNames();
  for (const auto& want : {split, single, deep, std::string("grüße.txt")}) {
    EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << want;
  }
  auto entries = pyEntries();
  auto lnk = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return e.name == "lnk"; });
  ASSERT_NE(lnk, entries.end());
  EXPECT_EQ(lnk->linkname, std::string(120, 'l'));
  std::string listing = run("tar -tzf " + archivePath() + " 2>&1");
  EXPECT_NE(listing.find(deep + "\n"), std::string::npos) << listing;
  EXPECT_NE(listing.find("grüße.txt\n"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("PaxHeaders"), std::string::npos) << listing;

  // The split name uses the ustar prefix field, no extended header.
  std::string tar = gunzip(archive_);
  // ustar leaves out the slash between prefix and name, so the full path would appear in one piece
  // only if a path record had been written.
  EXPECT_EQ(tar.find(split), std::string::npos);
  EXPECT_NE(tar.find(std::string(80, 'e') + "/f.txt"), std::string::npos);
}

TEST(EncodeTarHeader, UstarFields) {
  std::string b = EncodeTarHeader(TarHeader{'0', "a.txt", "", 0644, 6, 1700000001});
  ASSERT_EQ(b.size(), 512u);
  EXPECT_EQ(b.substr(0, 6), std::string("a.txt\0", 6));
  EXPECT_EQ(b.substr(100, 8), std::string("0000644\0", 8));
  EXPECT_EQ(b.substr(108, 8), std::string("0000000\0", 8));
  EXPECT_EQ(b.substr(116, 8), std::string("0000000\0", 8));
  EXPECT_EQ(b.substr(124, 12), std::string("00000000006\0", 12));
  EXPECT_EQ(b.substr(136, 12), std::string("14524770401\0", 12));
  EXPECT_EQ(b[156], '0');
  // The literal is split in two because "\000" would be read as one octal escape.
  EXPECT_EQ(b.substr(257, 8), std::string("ustar\0" "00", 8));
  EXPECT_EQ(b.substr(265, 64), std::string(64, '\0'));
  EXPECT_EQ(b.substr(329, 16), std::string("0000000\0" "0000000\0", 16));
  unsigned sum = 0;
  // The checksum adds all bytes as unsigned and counts its own field, 148 to 155, as spaces. Even
  // 512 * 255 = 130560 fits the six octal digits.
  for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(b[i]);
  char want[8];
  std::snprintf(want, sizeof want, "%06o", sum);
  EXPECT_EQ(b.substr(148, 8), std::string(want) + std::string("\0 ", 2));
}

TEST(EncodeTarHeader, PaxForWhatUstarCannotHold) {
  // 8589934592, one more than eleven octal digits can hold; the negative time below doesn't fit
  // either.
  int64_t big = int64_t(8) << 30;
  std::string b = EncodeTarHeader(TarHeader{'0', "huge", "", 0644, big, -5});
  ASSERT_EQ(b.size(), 3u * 512);
  EXPECT_EQ(b[156], 'x');
  EXPECT_EQ(b.substr(0, 18), std::string("PaxHeaders.0/huge\0", 18));
  // The number before a record counts the whole record, itself and the newline included: "12
  // mtime=-5\n" is 12 bytes.
  EXPECT_EQ(b.substr(512, 32), std::string("12 mtime=-5\n19 size=8589934592\n\0", 32));
  EXPECT_EQ(b[1024 + 156], '0');
  EXPECT_EQ(b.substr(1024 + 124, 12), std::string("00000000000\0", 12));
  std::string n = EncodeTarHeader(TarHeader{'0', "d/é", "", 0644, 0, 0});
  EXPECT_EQ(n.substr(0, 15), std::string("d/PaxHeaders.0\0", 15));
  EXPECT_NE(n.find("13 path=d/é\n"), std::string::npos);
  // The plain header keeps only the ASCII part of the name; readers take the full one from the
  // path record, where é counts as two bytes.
  EXPECT_EQ(n.substr(1024, 3), std::string("d/\0", 3));
}

TEST(TarWriter, ContentMustMatchTheSize) {
  io::Buffer out;
  TarWriter tw(out);
  ASSERT_TRUE(tw.WriteHeader(TarHeader{'0', "a", "", 0644, 2, 0}).ok());
  EXPECT_EQ(tw.Write("abc").Text(), "archive/tar: write too long");
  // The refused write used up nothing: one of the two promised bytes is written now, so Close
  // misses one.
  ASSERT_TRUE(tw.Write("a").ok());
  EXPECT_EQ(tw.Close().Text(), "archive/tar: missed writing 1 bytes");
}

TEST(NewPacker, OptionsAndFailures) {
  auto p = NewPacker({DereferenceSymlinks()});
  ASSERT_TRUE(p.ok());
  auto bad = NewPacker({DereferenceSymlinks(), [](Packer&) { return errors::New("nope"); }});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "option failed: nope");
}

TEST_F(PackTest, PackerWithoutIgnoreRulesKeepsEverything) {
  file(".git/config", "c");
  file(".zorvathignore", "*\n");
  file((base_ / "outside" / "o").string(), "o");
  link("o", "../outside/o");
  auto p = NewPacker({DereferenceSymlinks()});
  ASSERT_TRUE(p.ok());
  io::Buffer out;
  auto meta = p->Pack(src_, out);
  ASSERT_TRUE(meta.ok()) << meta.error().Text();
  // No rules are loaded, so .git is packed and the ignore file with its * is a file like the
  // others.
  EXPECT_EQ(meta->Files, (std::vector<std::string>{".git/", ".git/config", ".zorvathignore", "o"}));
}

TEST_F(PackTest, MissingSourceFails) {
  auto meta = pack(false, src_ + "/nope");
  ASSERT_FALSE(meta.ok());
  // The error of the first Lstat in run is passed on unwrapped.
  EXPECT_EQ(meta.error().Text(), "lstat " + src_ + "/nope: no such file or directory");
}

}  // namespace
}  // namespace slug
