/*
 * Checks the file cache against real files on disk and the line quoting against in-memory text.
 * The ConfigsTest cases run inside a fresh temporary working directory, because relative keys are
 * resolved from there, and build a new Files wherever an earlier cache entry would hide the disk.
 * The CodeString cases skip parsing and compare the indexed lookup both with written-out results
 * and with the plain line scan in codeStringByScan, so the two implementations must agree.
 */
#include "zorvath/configs/configs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lib/sourcebundle/manifest.h"

namespace {

namespace fs = std::filesystem;

// A fresh directory that is the working directory for the length of a test.
class ConfigsTest : public ::testing::Test {
 protected:
  // mkdtemp replaces the X characters in place, so the template must be a writable string. The old
  // working directory is stored before the change so that TearDown can return to it.
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zvconfigs-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    before_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    // Leaves the directory before deleting it, so that the process does not end up in a removed
    // working directory.
    fs::current_path(before_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // Creates the parent directories as needed, so keys such as "dir.json/file" work. Binary mode
  // keeps line ends as given, and the temporary stream is closed by the end of the statement, so
  // the content can be read at once.
  void write(const fs::path& rel, const std::string& content) {
    fs::path p = dir_ / rel;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
  }

  fs::path dir_, before_;
};

// Line and column are fixed at 1 because CodeString looks only at the byte offsets and the file
// name.
vexl::Range rangeOf(std::string file, int start, int end) {
  return vexl::Range{std::move(file), vexl::Pos{1, 1, start}, vexl::Pos{1, 1, end}};
}

std::string subjects(const diagnostics::Diagnostics& diags) {
  std::string out;
  for (const auto& d : diags) out += (d->Subject() ? d->Subject()->Filename.str() : "<none>") + ";";
  return out;
}

TEST_F(ConfigsTest, GetChoosesTheSyntaxByTheExtensionAfterTheLastSlash) {
  const std::string json = R"({"component": {"db": {}}})";
  const std::string native = "component \"db\" {}\n";
  struct Case {
    std::string key;
    bool json;
  } cases[] = {
      {"stack.zvcomponent.json", true}, {"stack.zvcomponent.vexl", false}, {"noextension", false},
      {"dir.json/file", false},         {"dir.vexl/file.json", true},      {"file.JSON", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // Each syntax refuses the other's text, so clean parses show the choice.
    write(c.key, c.json ? json : native);
    // The same key's text in the opposite syntax, kept aside for the second half of the loop.
    write(c.key + ".other", c.json ? native : json);
    configs::Files files;
    auto [file, diags] = files.Get(c.key);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(diags.empty()) << subjects(diags);
    EXPECT_EQ(file->filepath(), c.key);
    EXPECT_EQ(file->raw(), c.json ? json : native);
    ASSERT_NE(file->Config, nullptr);
    EXPECT_EQ(file->Config->Bytes, file->raw());

    fs::rename(c.key + ".other", c.key);  // the wrong syntax for the key now
    // A new Files is needed, as the first one would answer from its cache and never see the
    // renamed file.
    configs::Files fresh;
    auto again = fresh.Get(c.key);
    ASSERT_NE(again.File, nullptr);
    EXPECT_TRUE(again.Diags.HasErrors());
    EXPECT_EQ(subjects(again.Diags).find("<none>"), std::string::npos);
    EXPECT_NE(subjects(again.Diags).find(c.key + ";"), std::string::npos) << "ranges name the key";
  }
}

TEST_F(ConfigsTest, ParseErrorsComeOnceAndTheFileStaysCached) {
  write("bad.zvcomponent.vexl", "component \"db\" {\n  x = \n");
  configs::Files files;
  auto first = files.Get("bad.zvcomponent.vexl");
  ASSERT_NE(first.File, nullptr);
  EXPECT_TRUE(first.Diags.HasErrors());
  fs::remove("bad.zvcomponent.vexl");  // the cache answers without the disk
  auto second = files.Get("bad.zvcomponent.vexl");
  // Comparing pointers shows that the very same File is handed out, not an equal one parsed again.
  EXPECT_EQ(second.File, first.File);
  EXPECT_TRUE(second.Diags.empty());
}

TEST_F(ConfigsTest, MissingAndUnreadableFiles) {
  configs::Files files;
  auto missing = files.Get("nope.zvcomponent.vexl");
  EXPECT_EQ(missing.File, nullptr);
  EXPECT_TRUE(missing.Diags.empty());

  // A directory exists but cannot be read as a file, which reaches the error branch of Get rather
  // than the silent one for missing files.
  fs::create_directories("adir");
  for (int round = 0; round < 2; ++round) {  // never cached: each Get reports it
    auto dir = files.Get("adir");
    EXPECT_EQ(dir.File, nullptr);
    ASSERT_EQ(dir.Diags.size(), 1u);
    EXPECT_EQ(dir.Diags[0]->Severity(), diagnostics::Error);
    EXPECT_EQ(dir.Diags[0]->Summary(), "Failed to open configuration file");
    EXPECT_EQ(dir.Diags[0]->Detail(), "read adir: not a regular file");
    EXPECT_FALSE(dir.Diags[0]->Subject().has_value());
    auto at = rangeOf("caller.vexl", 3, 9);
    // The return value is dropped, so the next check expects the diagnostic held in dir.Diags to
    // have changed itself.
    diagnostics::AttachSource(dir.Diags, at);
    EXPECT_EQ(dir.Diags[0]->Subject(), at);
  }
}

TEST_F(ConfigsTest, RelativeKeysAreReadFromTheWorkingDirectory) {
  write("sub/a.vexl", "a = 1\n");
  configs::Files files;
  // The three spellings reach one file on disk, but each is a cache key of its own and is read
  // separately.
  EXPECT_NE(files.Get("sub/a.vexl").File, nullptr);
  EXPECT_NE(files.Get("./sub/a.vexl").File, nullptr);
  EXPECT_NE(files.Get((dir_ / "sub/a.vexl").string()).File, nullptr);
}

TEST_F(ConfigsTest, RemoteSourcesAreReadInsideTheBundle) {
  write(fs::path("bundle") / sourcebundle::kManifestFilename, R"({
  "zorvath_source_bundle": 1,
  "packages": [{"source": "git::https://example.com/a.git", "local": "pkgdir", "meta": {}}]
})");
  write("bundle/pkgdir/mod/main.vexl", "inside = true\nbroken = \n");
  // Has the same sub-path as the file in the package but other content, so the raw bytes show
  // which of the two was read.
  write("mod/main.vexl", "outside = true\n");
  auto bundle = sourcebundle::OpenDir("bundle");
  ASSERT_TRUE(bundle.ok()) << bundle.error().Text();

  const std::string key = "git::https://example.com/a.git//mod/main.vexl";
  configs::Files files(*bundle);
  auto [file, diags] = files.Get(key);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->raw(), "inside = true\nbroken = \n");
  EXPECT_EQ(file->filepath(), key);
  ASSERT_FALSE(diags.empty());
  // The unfinished "broken" line yields exactly one diagnostic, and its range names the source
  // address, not the path inside the bundle.
  EXPECT_EQ(subjects(diags), key + ";");

  // A package the bundle lacks: its sub-path, from the working directory.
  auto other = files.Get("git::https://example.com/other.git//mod/main.vexl");
  ASSERT_NE(other.File, nullptr);
  EXPECT_EQ(other.File->raw(), "outside = true\n");
  // Without a bundle the key is a path, and this one does not exist.
  configs::Files plain;
  auto none = plain.Get(key);
  EXPECT_EQ(none.File, nullptr);
  EXPECT_TRUE(none.Diags.empty());
}

TEST_F(ConfigsTest, AddVexlFileCachesTheParsedBytes) {
  configs::Files files;
  auto added = files.AddVexlFile("mem.vexl", "a = \n");
  ASSERT_NE(added.File, nullptr);
  EXPECT_FALSE(added.Diags.empty());
  // No mem.vexl exists on disk, so this can only be answered from the cache.
  EXPECT_EQ(files.Get("mem.vexl").File, added.File);
  // The stop ends the process, so the death test runs the call in a child process and the test
  // itself goes on.
  EXPECT_DEATH(files.AddVexlFile("mem.vexl", "b = 1\n"), "filepath mem.vexl already exists");
}

// ---- CodeString ----

configs::File fileOf(std::string raw, std::string name = "f.vexl") {
  // The text is never parsed, so any bytes will do. The empty vexl::File only meets the
  // constructor's demand for a non-null config; CodeString does not use it.
  return configs::File(std::move(name), std::move(raw), std::make_shared<vexl::File>());
}

TEST(CodeString, SelectsTheNonBlankLinesARangeTouches) {
  // line starts: 1:0 2:6 3:12 4:18 5:19 6:25
  const std::string src = "line1\nline2\nline3\n\nline5\nline6";
  struct Case {
    const char* name;
    int64_t start, end;
    std::string code;
    int64_t startByte;
  } cases[] = {
      {"lines 3 to 5 with 4 blank", 12, 24, "line3\nline5", 12},
      {"inside one line", 7, 9, "line2", 6},
      {"ends at the first byte of a line", 7, 12, "line2\nline3", 6},
      {"starts at a line end", 11, 13, "line2\nline3", 6},
      {"only the blank line", 18, 19, "line5", 19},
      {"whole file", 0, 31, "line1\nline2\nline3\nline5\nline6", 0},
      {"past the end", 26, 500, "line6", 25},
      {"wholly past the end", 40, 50, "", 0},
      {"negative start", -5, 2, "line1", 0},
      {"negative both", -9, -2, "", 0},
      {"empty range", 7, 7, "", 0},
      {"start after end", 20, 8, "line2\nline5", 6},
      {"start after end, one line", 9, 8, "line2", 6},
  };
  // The text is 30 bytes long, so the "whole file" case ends one byte past it. In the first case
  // byte 12 is the start of line3 and byte 24 is the end of line5; the blank line between them
  // adds neither text nor an extra line feed.
  auto f = fileOf(src);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = f.CodeString(rangeOf("f.vexl", c.start, c.end));
    EXPECT_EQ(got.Code, c.code);
    EXPECT_EQ(got.StartByte, c.startByte);
    auto walked = configs::codeStringByScan(f, rangeOf("f.vexl", c.start, c.end));
    EXPECT_EQ(walked.Code, got.Code);
    EXPECT_EQ(walked.StartByte, got.StartByte);
  }
  // The offsets would select lines, so only the differing file name makes the result empty.
  auto other = f.CodeString(rangeOf("g.vexl", 0, 20));
  EXPECT_EQ(other.Code, "");
  EXPECT_EQ(other.StartByte, 0);
}

TEST(CodeString, LineEndsAndTheScanAgree) {
  const char* sources[] = {
      "a\r\nb\r\n\r\nc\r\n",  // CRLF
      "a\r\rb\n\r\n",         // a lone carriage return stays in its line
      "x\r",                  // a final carriage return without a line feed
      "\n\n\n",
      "",
      "only",
      "tab\t\n  \n\xff\xfe\n\xe2\x82\nend",  // blanks are not blank lines; bad UTF-8
      "é\u0301\nzz\n",
  };
  for (const char* src : sources) {
    SCOPED_TRACE(testing::PrintToString(std::string(src)));
    auto f = fileOf(src);
    auto n = static_cast<int64_t>(std::string_view(src).size());
    // Both ends run from two bytes before the text to two after it, which covers negative, empty,
    // reversed and overlong ranges for each source.
    for (int64_t a = -2; a <= n + 2; ++a) {
      for (int64_t b = -2; b <= n + 2; ++b) {
        auto got = f.CodeString(rangeOf("f.vexl", a, b));
        auto want = configs::codeStringByScan(f, rangeOf("f.vexl", a, b));
        ASSERT_EQ(got.Code, want.Code) << a << ".." << b;
        ASSERT_EQ(got.StartByte, want.StartByte) << a << ".." << b;
      }
    }
  }
  // The lines are joined by a bare line feed, so "two", at byte 5 of the file, sits at offset 4 of
  // the code: past the first line, offsets in the two no longer match.
  auto crlf = fileOf("one\r\ntwo\r\n");
  EXPECT_EQ(crlf.CodeString(rangeOf("f.vexl", 0, 8)).Code, "one\ntwo");
}

}  // namespace
