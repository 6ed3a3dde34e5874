/*
 * Checks what the parser's cache keeps and when it answers instead of a parse. Most checks compare
 * File pointers: the same pointer means that the cache answered, a different one that another File
 * was made. Tests that need the disk write into a temporary directory of their own, and the
 * failure tests create the missing file afterwards to show that no entry was left behind.
 */
#include "lib/vexlparse/parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/text/format.h"

namespace vexlparse {
namespace {

using ::testing::IsEmpty;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// A new fixture is built for each test, so each begins with an empty cache and its own directory.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vexlparse_test_XXXXXX").string();
    // mkdtemp replaces the X characters in the buffer itself, so dir_ can be set only after the
    // call.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& content) {
    std::string path = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the content is written out
    // before the path is returned. An existing file is overwritten.
    std::ofstream(path) << content;
    return path;
  }

  Parser p_ = NewParser();
  std::string dir_;
};

// The first sources are broken and the second ones differ from them, so an equal File and empty
// diagnostics show that the second source was not parsed.
TEST_F(ParserTest, SecondParseReturnsTheSameFileWithoutDiagnostics) {
  ParseResult first = p_.ParseJSON("[1,]", "a.json");
  ASSERT_NE(first.File, nullptr);
  EXPECT_TRUE(first.Diags.HasErrors());
  ParseResult again = p_.ParseJSON("{}", "a.json");
  EXPECT_EQ(again.File, first.File);
  EXPECT_THAT(again.Diags, IsEmpty());

  ParseResult native = p_.ParseVEXL("a = \n", "b.vexl");
  ASSERT_NE(native.File, nullptr);
  EXPECT_TRUE(native.Diags.HasErrors());
  ParseResult nativeAgain = p_.ParseVEXL("", "b.vexl");
  EXPECT_EQ(nativeAgain.File, native.File);
  EXPECT_THAT(nativeAgain.Diags, IsEmpty());
}

TEST_F(ParserTest, CachedNameIgnoresTheSyntaxAskedFor) {
  ParseResult native = p_.ParseVEXL("a = 1\n", "c");
  ParseResult json = p_.ParseJSON("{}", "c");
  EXPECT_EQ(json.File, native.File);
  EXPECT_THAT(json.Diags, IsEmpty());
  // No test writes a file named "c"; the call succeeds because the cache is asked before the disk.
  EXPECT_EQ(p_.ParseJSONFile("c").File, native.File);
  EXPECT_EQ(p_.ParseVEXLFile("c").File, native.File);
}

// Both names lead to the same path, but they are compared as plain strings and so make two
// entries.
TEST_F(ParserTest, NamesAreTakenAsGiven) {
  ParseResult a = p_.ParseJSON("{}", "dir/a.json");
  ParseResult b = p_.ParseJSON("{}", "dir/./a.json");
  EXPECT_NE(a.File, b.File);
  EXPECT_EQ(p_.Files().size(), 2U);
}

TEST_F(ParserTest, FilesFromDisk) {
  std::string vexlPath = write("main.vexl", "a = 1\n");
  std::string jsonPath = write("main.json", R"({"a": 1})");
  ParseResult v = p_.ParseVEXLFile(vexlPath);
  ASSERT_NE(v.File, nullptr);
  EXPECT_THAT(v.Diags, IsEmpty());
  ParseResult j = p_.ParseJSONFile(jsonPath);
  ASSERT_NE(j.File, nullptr);
  EXPECT_THAT(j.Diags, IsEmpty());
  auto sources = p_.Sources();
  ASSERT_EQ(sources.size(), 2U);
  EXPECT_EQ(*sources.at(vexlPath), "a = 1\n");
  EXPECT_EQ(*sources.at(jsonPath), R"({"a": 1})");
  // A later change on disk is not seen.
  write("main.json", "[]");
  // The file now holds "[]", yet the pointer is still that of the first parse.
  EXPECT_EQ(p_.ParseJSONFile(jsonPath).File, j.File);
}

TEST_F(ParserTest, MissingNativeFileLeavesNoEntry) {
  const std::string path = dir_ + "/missing.vexl";
  ParseResult r = p_.ParseVEXLFile(path);
  EXPECT_EQ(r.File, nullptr);
  ASSERT_EQ(r.Diags.size(), 1U);
  EXPECT_EQ(r.Diags[0]->Severity, vexl::DiagError);
  EXPECT_EQ(r.Diags[0]->Summary, "Failed to read file");
  EXPECT_EQ(r.Diags[0]->Detail, text::Sprintf("The configuration file %q could not be read.", path));
  // With no source there is no position to point at, so the diagnostic has no subject.
  EXPECT_FALSE(r.Diags[0]->Subject.has_value());
  EXPECT_THAT(p_.Sources(), IsEmpty());

  // Once the file is there, a later call reads it.
  write("missing.vexl", "a = 1\n");
  // The same Parser is used again: had the failed read left a File under this name, that would
  // come back here.
  ParseResult later = p_.ParseVEXLFile(path);
  ASSERT_NE(later.File, nullptr);
  EXPECT_THAT(later.Diags, IsEmpty());
}

TEST_F(ParserTest, MissingJSONFileLeavesNoEntryAndIsRetried) {
  const std::string path = dir_ + "/missing.json";
  ParseResult r = p_.ParseJSONFile(path);
  EXPECT_EQ(r.File, nullptr);
  ASSERT_EQ(r.Diags.size(), 1U);
  // The JSON reader words this differently from the native path, which says "Failed to read file".
  EXPECT_EQ(r.Diags[0]->Summary, "Failed to open file");
  EXPECT_THAT(p_.Files(), IsEmpty());

  write("missing.json", R"({"a": 1})");
  ParseResult later = p_.ParseJSONFile(path);
  ASSERT_NE(later.File, nullptr);
  EXPECT_THAT(later.Diags, IsEmpty());
  EXPECT_EQ(p_.Files().count(path), 1U);
}

TEST_F(ParserTest, AddFileReplaces) {
  ParseResult parsed = p_.ParseJSON("{}", "x.json");
  // Built without a parser and with bytes that are not JSON, so it can come back from a parse call
  // only through the cache.
  auto byHand = std::make_shared<vexl::File>();
  byHand->Body = vexl::EmptyBody();
  byHand->Bytes = "by hand";
  p_.AddFile("x.json", byHand);
  EXPECT_EQ(p_.ParseJSON("{}", "x.json").File, byHand);
  EXPECT_EQ(p_.ParseVEXL("", "x.json").File, byHand);
  // The parsed result still holds the replaced File, so its address cannot have been reused for
  // the new one.
  EXPECT_NE(parsed.File, byHand);
  EXPECT_THAT(p_.Sources(), UnorderedElementsAre(Pair("x.json", ::testing::Pointee(std::string("by hand")))));
}

TEST_F(ParserTest, SourcesOfAFreshParserAndFilesIsTheCacheItself) {
  EXPECT_THAT(p_.Sources(), IsEmpty());
  auto byHand = std::make_shared<vexl::File>();
  byHand->Bytes = "abc";
  // Files returns a reference, so this assignment and the erase below act on the Parser's own map.
  p_.Files()["y"] = byHand;
  EXPECT_EQ(p_.ParseJSON("{}", "y").File, byHand);
  p_.Files().erase("y");
  EXPECT_THAT(p_.Sources(), IsEmpty());
}

TEST_F(ParserTest, SourcesOutliveTheCache) {
  std::map<std::string, std::shared_ptr<const std::string>> sources;
  {
    // The Parser and its map end with this scope, and the returned File is dropped at once, so
    // afterwards only sources keeps the File alive.
    Parser p;
    p.ParseJSON(R"({"k": true})", "k.json");
    sources = p.Sources();
  }
  EXPECT_EQ(*sources.at("k.json"), R"({"k": true})");
}

}  // namespace
}  // namespace vexlparse
