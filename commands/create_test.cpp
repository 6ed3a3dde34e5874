/*
 * Checks the shipped template files, the rule for stack names as directories, the lookups of the
 * tree, and the two walks that check and write targets. Tests that touch the disk do so below a
 * scratch working directory and use relative paths such as "out". The fixture builds a small tree
 * from a list of files, so a broken template can sit at a chosen place. Entries come in byte
 * order, and that decides which files are already written when the failure occurs.
 */
#include "commands/create.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands/create_embed.h"
#include "internal/providers/lockfile.h"
#include "lib/zvaddr/provider.h"
#include "tests/testutil/workdir.h"
#include "zorvath/configs/configs.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::string kRoot(commands::kStacksTemplateRoot);

// A file that cannot be opened reads as "", the same as an empty one, so tests for a file's
// absence ask fs::exists instead. Binary mode keeps line endings as they are.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(CreateTemplate, TheTreeHoldsTheSevenFilesInOrder) {
  const auto& t = commands::StacksTemplate();
  auto top = t.ReadDir(kRoot);
  ASSERT_TRUE(top.ok()) << top.error().Text();
  std::vector<std::string> names;
  for (const auto& e : *top) names.push_back(e.Name + (e.IsDir ? "/" : ""));
  // In byte order '-' comes before '.', which puts the version file ahead of the lock file; then
  // upper case comes before lower case.
  EXPECT_THAT(names, ElementsAre(".zorvath-version", ".zorvath.lock.vexl", "README.md", "components.zvcomponent.vexl",
                                 "deployments.zvdeploy.vexl", "example/"));
  auto example = t.ReadDir(kRoot + "/example");
  ASSERT_TRUE(example.ok());
  ASSERT_EQ(example->size(), 2u);
  EXPECT_EQ((*example)[0].Name, "README.md");
  EXPECT_EQ((*example)[1].Name, "main.zv");
}

TEST(CreateTemplate, EveryFileParsesAndOnlyThePinHasAnAction) {
  // Walks the generated table and not the tree, so a file with a path outside the root is noticed
  // as well.
  for (const auto& [path, content] : commands::stacksTemplateFiles()) {
    SCOPED_TRACE(std::string(path));
    EXPECT_TRUE(path.starts_with(kRoot + "/"));
    auto t = texttemplate::Parse(std::string(path), content);
    ASSERT_TRUE(t.ok()) << t.error().Text();
    auto out = t->Execute(commands::StackConfigTemplateVars{"s", "1.11.0"}.Fields());
    ASSERT_TRUE(out.ok()) << out.error().Text();
    if (path == kRoot + "/.zorvath-version") {
      EXPECT_EQ(content, "{{.ZorvathVersion}}\n");
      EXPECT_EQ(*out, "1.11.0\n");
    } else {
      // A file without "{{" has to come out of the rendering byte for byte as it went in.
      EXPECT_EQ(content.find("{{"), std::string_view::npos);
      EXPECT_EQ(*out, content);
    }
  }
  // Five files at the top and two in example make seven; a new template file needs this number and
  // the listing above changed.
  EXPECT_EQ(commands::stacksTemplateFiles().size(), 7u);
}

TEST(CreateTemplate, TheLockFileLocksTheNullProviderWithoutChecksums) {
  testutil::ScopedWorkDir wd("zvcreatelock");
  auto content = commands::StacksTemplate().ReadFile(kRoot + "/.zorvath.lock.vexl");
  ASSERT_TRUE(content.ok());
  // The lock file is loaded from disk, so the embedded text is put there first.
  wd.Write(".zorvath.lock.vexl", std::string(*content));
  configs::Files files;
  auto loaded = providers::LoadLockFile(".", ".zorvath.lock.vexl", files);
  EXPECT_TRUE(loaded.Diags.empty());
  ASSERT_NE(loaded.Locks, nullptr);
  ASSERT_EQ(loaded.Locks->size(), 1u);
  const auto& [addr, entry] = *loaded.Locks->begin();
  EXPECT_EQ(addr.String(), zvaddr::DefaultProviderRegistryHost().ForDisplay() + "/quorvex/null");
  EXPECT_EQ(entry->Version.String(), "3.2.4");
  EXPECT_TRUE(entry->Hashes.empty());
  // Writing the loaded locks out again gives the same bytes, so the shipped file is already in the
  // form the program produces.
  EXPECT_EQ(loaded.Locks->Bytes(), *content);
  // The example module accepts the locked version, as the stack file does.
  auto main = commands::StacksTemplate().ReadFile(kRoot + "/example/main.zv");
  ASSERT_TRUE(main.ok());
  // By the usual meaning of "~>", this admits 3.2.2 and later below 3.3, and so the locked 3.2.4.
  EXPECT_THAT(std::string(*main), HasSubstr("version = \"~> 3.2.2\""));
}

TEST(CreateTemplate, TemplateDirectoriesAreSafePathsBelowTheWorkingDirectory) {
  // "s..", "..s" and "x/..y" contain two dots, but no element that is exactly "..".
  for (const char* ok : {"s", "a/b", "a/./b", "./s", "s/", "a b", "..s", "s..", "x/..y"})
    EXPECT_TRUE(commands::safeTemplateDirectory(ok)) << ok;
  // Three reasons for refusal are covered: the name means the working directory ("./"), has a ".."
  // element ("a/.."), or is absolute ("//x").
  for (const char* bad : {".", "./", "./.", "..", "../x", "a/../b", "a/..", "/x", "//x", "/"})
    EXPECT_FALSE(commands::safeTemplateDirectory(bad)) << bad;
}

TEST(ReadOnlyTree, ListsAndReadsWhatItHolds) {
  // The files are given out of order. r/a and r/a/b exist only through the files below them, and
  // "other" lies outside r, so it must not show up in its listing.
  const std::vector<commands::ReadOnlyTree::File> files = {
      {"r/z", "last"}, {"r/a/b/c", "deep"}, {"r/B", "upper"}, {"r/a/x", "x"}, {"other", ""}};
  commands::ReadOnlyTree t(files);
  auto top = t.ReadDir("r");
  ASSERT_TRUE(top.ok());
  std::vector<std::string> names;
  for (const auto& e : *top) names.push_back(e.Name + (e.IsDir ? "/" : ""));
  EXPECT_THAT(names, ElementsAre("B", "a/", "z"));  // byte order
  auto a = t.ReadDir("r/a");
  ASSERT_TRUE(a.ok());
  ASSERT_EQ(a->size(), 2u);
  EXPECT_TRUE((*a)[0].IsDir);
  EXPECT_EQ((*a)[1].Name, "x");
  EXPECT_EQ(*t.ReadFile("r/a/b/c"), "deep");

  // ReadDir consults only the directories, so a file's path is reported as missing. ReadFile does
  // tell the two cases apart and has a text of its own for a directory.
  EXPECT_EQ(t.ReadDir("r/z").error().Text(), "open r/z: file does not exist");
  EXPECT_EQ(t.ReadDir("nope").error().Text(), "open nope: file does not exist");
  EXPECT_EQ(t.ReadFile("r/a").error().Text(), "read r/a: is a directory");
  EXPECT_TRUE(errors::Is(t.ReadFile("r/q").error(), errors::ErrNotExist));
}

// writeFiles over test trees: the first failure ends the writing, what was
// written before it stays.
class CreateWriteFiles : public ::testing::Test {
 protected:
  // Calls writeFiles directly, without checkTargets, so the failures seen are those of the writing
  // itself. "out" is made first, because writeFiles makes the directories below outDir but not
  // outDir.
  errors::Error write(const std::vector<commands::ReadOnlyTree::File>& files) {
    tree_ = std::make_unique<commands::ReadOnlyTree>(files);
    // A null Meta is enough here: writeFiles uses only Templates and its arguments.
    commands::Create create(nullptr);
    create.Templates = tree_.get();
    auto entries = tree_->ReadDir("t");
    EXPECT_TRUE(entries.ok());
    if (auto err = osfs::MkdirAll("out", 0777); !err.ok()) return err;
    return create.writeFiles("out", "t", {"s", "1.11.0"}, *entries);
  }
  testutil::ScopedWorkDir wd_{"zvcreatewrite"};
  std::unique_ptr<commands::ReadOnlyTree> tree_;
};

TEST_F(CreateWriteFiles, AnUnclosedActionIsAParseError) {
  // The order is a, b/, d: a is written, b is made, c fails on its second line and d is never
  // reached.
  auto err = write({{"t/a", "{{.StackName}}"}, {"t/b/c", "one\n{{ .ZorvathVersion"}, {"t/d", "never"}});
  EXPECT_EQ(err.Text(), "failed to parse template file t/b/c: template: t/b/c:2: unclosed action");
  EXPECT_EQ(read("out/a"), "s");
  EXPECT_TRUE(fs::is_directory("out/b"));
  EXPECT_FALSE(fs::exists("out/b/c"));
  EXPECT_FALSE(fs::exists("out/d"));
}

TEST_F(CreateWriteFiles, AnUnknownFieldIsAnExecutionErrorThatWritesNothing) {
  wd_.Write("out/b", "before\n");
  auto err = write({{"t/a", "{{.ZorvathVersion}}"}, {"t/b", "x {{.Unknown}} y"}, {"t/c", "never"}});
  EXPECT_EQ(err.Text(), "failed to execute template t/b: template: t/b:1: no field \"Unknown\" in the data");
  EXPECT_EQ(read("out/a"), "1.11.0");
  EXPECT_EQ(read("out/b"), "before\n");  // not truncated
  EXPECT_FALSE(fs::exists("out/c"));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 2);
}

TEST_F(CreateWriteFiles, ADirectoryInTheWayOfAFileFailsItsWrite) {
  wd_.Write("out/a/inside", "");
  auto err = write({{"t/a", "text"}});
  // The inner path is just "a", as the write works relative to the opened directory; checkTargets
  // names the full path for the same obstacle.
  EXPECT_EQ(err.Text(), "failed to create output file out/a: open a: is a directory");
  EXPECT_EQ(std::distance(fs::directory_iterator("out"), fs::directory_iterator()), 1);
}

// Every target is looked at before the first file is written: a directory
// in the way of the last file leaves the first unwritten.
TEST_F(CreateWriteFiles, TargetsAreCheckedBeforeTheFirstWrite) {
  // Makes out/b/c a directory where the template has a file.
  wd_.Write("out/b/c/inside", "");
  tree_ = std::make_unique<commands::ReadOnlyTree>(
      std::vector<commands::ReadOnlyTree::File>{{"t/a", "text"}, {"t/b/c", "more"}});
  commands::Create create(nullptr);
  create.Templates = tree_.get();
  auto entries = tree_->ReadDir("t");
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(create.checkTargets("out", "t", *entries).Text(),
            "failed to create output file out/b/c: open out/b/c: is a directory");
  // Nothing exists below "fresh", and missing targets are no error.
  EXPECT_TRUE(create.checkTargets("fresh", "t", *entries).ok());
  // The reverse case: b is now a file where the template needs a directory.
  wd_.Write("out2/b", "");
  EXPECT_EQ(create.checkTargets("out2", "t", *entries).Text(), "mkdir out2/b: not a directory");
  EXPECT_FALSE(fs::exists("out/a"));
}

}  // namespace
