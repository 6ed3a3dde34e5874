/*
 * Tests the writing of a stack from its small steps up to the whole run. Free-standing cases cover
 * name validation, the source reference, path nesting, JSON stripping, alias injection and
 * blank-line collapsing. The fixture cases then run WriteStack on a module built in a scratch
 * directory and compare the resulting tree, modes and file texts. Paths such as "src" and "out"
 * are relative, so these tests depend on the scratch directory being the working directory while
 * they run. Error texts are compared in full, so rewording a message means changing the case here
 * too.
 */
#include "internal/migrate/translateconfig/stack.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "internal/migrate/translateconfig/translateconfig_test_util.h"
#include "platform/osfs/osfs.h"
#include "lib/vexlwrite/node.h"
#include "lib/vexlwrite/parser.h"
#include "tests/testutil/workdir.h"

namespace translateconfig {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using translateconfig::testutil::ReadFile;

// Every path below root ("dir/", "file 0644", "link -> text"), sorted.
std::vector<std::string> tree(const std::string& root) {
  // Lstat describes a link itself, and the iterator does not descend into linked directories by
  // default, so a link gives one line and nothing below it. Sorting is needed because directory
  // iteration has no fixed order.
  std::vector<std::string> out;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    std::string rel = it->path().lexically_relative(root).string();
    auto st = osfs::Lstat(it->path().string());
    if (st->IsSymlink()) {
      out.push_back(rel + " -> " + *osfs::Readlink(it->path().string()));
    } else if (st->IsDir()) {
      out.push_back(rel + "/");
    } else {
      char mode[8];
      snprintf(mode, sizeof mode, "%04o", st->Perm());
      out.push_back(rel + " " + mode);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

TEST(ValidateComponentName, RefusesEmptyRelativeSeparatorsAndNonIdentifiers) {
  const std::string kNotIdentifier =
      "is not a valid identifier: a name begins with a letter or an underscore and holds only letters, digits, "
      "underscores and hyphens";
  struct Case {
    std::string name, want;
  };
  // The quoted name in a message is escaped: the three characters a, backslash, b appear with the
  // backslash doubled. "app-1", "_app" and the name with an accented letter expect no error, which
  // the loop represents as an empty text.
  const Case cases[] = {
      {"", "component name must not be empty"},
      {".", "component name \".\" must not be a relative path reference"},
      {"..", "component name \"..\" must not be a relative path reference"},
      {"a/b", "component name \"a/b\" must not contain path separators"},
      {"a\\b", "component name \"a\\\\b\" must not contain path separators"},
      // The name is a label and a reference root: one identifier only.
      {"my app-1", "component name \"my app-1\" " + kNotIdentifier},
      {"...", "component name \"...\" " + kNotIdentifier},
      {"a.b", "component name \"a.b\" " + kNotIdentifier},
      {"1app", "component name \"1app\" " + kNotIdentifier},
      {"app[0]", "component name \"app[0]\" " + kNotIdentifier},
      {"app-1", ""},
      {"_app", ""},
      {"caf\xC3\xA9", ""},
  };
  for (const auto& c : cases) {
    auto err = ValidateComponentName(c.name);
    EXPECT_EQ(!err.ok() ? err.Text() : "", c.want) << c.name;
  }
}

TEST(ComponentSourceRef, RefusesTheSourceAndWhatLiesInsideIt) {
  ::testutil::ScopedWorkDir wd("zvsourceref");
  // A directory whose name merely begins with two dots. A check that looked only for a leading
  // ".." in the relative path would wrongly place src/..x outside src.
  wd.Write("src/..x/keep", "");
  wd.Write("other/keep", "");
  fs::create_directory_symlink("src", "into-src");
  std::string abs = wd.Path().string();
  struct Case {
    std::string source, output, want;
  };
  // "src/." and the absolute spelling are the source under another name. The into-src rows look
  // like siblings of src and are caught only once the link is resolved. "." is the parent of the
  // source and is allowed, and other/new/deeper does not exist yet, so resolving real paths must
  // cope with missing directories.
  const Case cases[] = {
      {"src", "src/.", "output path \"src/.\" must be different from source path \"src\""},
      {"src", abs + "/src", "output path \"" + abs + "/src\" must be different from source path \"src\""},
      {"src", "src/out", "output path \"src/out\" must not be inside source path \"src\""},
      {"src", "src/..x", "output path \"src/..x\" must not be inside source path \"src\""},
      {"src", "into-src/out", "output path \"into-src/out\" must not be inside source path \"src\""},
      {"src", "into-src", "output path \"into-src\" must be different from source path \"src\""},
      {"src", ".", ""},
      {"src", "other/new/deeper", ""},
  };
  for (const auto& c : cases) {
    auto ref = ComponentSourceRef(c.source, c.output, "app");
    if (c.want.empty()) {
      ASSERT_TRUE(ref.ok()) << c.output << ": " << ref.error().Text();
      EXPECT_EQ(*ref, "./app");
    } else {
      ASSERT_FALSE(ref.ok()) << c.output;
      EXPECT_EQ(ref.error().Text(), c.want);
    }
  }
}

// Nesting goes by whole path elements: "/ab" shares a text prefix with "/a" but is no child of it,
// while "/a/..b" is one. Equal paths are not nested, and a relative base never matches an absolute
// target.
TEST(IsNestedPath, LexicalAndStrict) {
  EXPECT_TRUE(isNestedPath("/a", "/a/b"));
  EXPECT_TRUE(isNestedPath("/a", "/a/..b"));
  EXPECT_FALSE(isNestedPath("/a", "/a"));
  EXPECT_FALSE(isNestedPath("/a", "/ab"));
  EXPECT_FALSE(isNestedPath("/a/b", "/a"));
  EXPECT_FALSE(isNestedPath("a", "/a/b"));
}

// Holds one requirement of each kind: aws as a one-line object that can take aliases, google which
// has them already, and plain as a bare version string. The provider blocks stand between runs of
// empty lines, so removing them also exercises the collapsing.
const char* kMain = R"(zorvath {
  required_providers {
    aws = { source = "acme/aws", version = "~> 5.0" }
    google = {
      source                = "acme/google"
      configuration_aliases = [google.x]
    }
    plain = "1.0"
  }
}

provider "aws" {
  region = "eu"
}


# kept
resource "x" "y" {}



provider "aws" {
  alias = "east"
}
)";

// Each test gets its own scratch directory through the member, so the fixed names src and out
// cannot clash between tests.
class WriteStackTest : public ::testing::Test {
 protected:
  WriteStackTest() : wd_("zvwritestack") {}

  // Each entry stands for one rule of the copy. providers.zv and only.zv.json hold nothing but
  // providers, broken.zv does not parse, mod/sub.zv lies below the top level, and the links cover
  // a relative target, an absolute one, one that leaves the module and one to the module itself.
  // The fifo would block a copy that tried to open it for reading.
  void writeModule() {
    wd_.Write("src/main.zv", kMain);
    wd_.Write("src/providers.zv", "provider \"aws\" {}\n\n\n");
    wd_.Write("src/same.zv", "locals {\n    a=1\n}\n");
    wd_.Write("src/broken.zv", "provider {{{\n");
    wd_.Write("src/only.zv.json", R"({"provider": {"aws": {}}})");
    wd_.Write("src/mixed.zv.json",
              R"({"resource": {"x": {"y": {"v": "<&>", "n": 1.50}}}, "provider": {}, "locals": {"a": 1}, "locals": {"b": [1,2]}})");
    wd_.Write("src/mod/sub.zv",
              "zorvath {\n  required_providers {\n    aws = { source = \"acme/aws\" }\n  }\n}\nprovider \"aws\" {}\n");
    wd_.Write("src/.git/HEAD", "x");
    wd_.Write("src/.zorvath/x", "x");
    wd_.Write("src/mod/.git/HEAD", "x");
    wd_.Write("src/mod/dev.zvstate", "x");
    wd_.Write("src/mod/dev.zvvars", "x");
    wd_.Write("src/run.sh", "#!/bin/sh\n");
    ::chmod("src/run.sh", 0750);
    fs::create_symlink("run.sh", "src/rel-link");
    fs::create_symlink(wd_.Path().string() + "/src/run.sh", "src/abs-link");
    fs::create_symlink("../outside", "src/leaving-link");
    fs::create_symlink(".", "src/loop");  // the source itself: dropped, never followed
    ::mkfifo("src/fifo", 0644);
  }

  ::testutil::ScopedWorkDir wd_;
};

TEST_F(WriteStackTest, CopiesTheModuleWithoutProvidersAndWritesTheFiles) {
  writeModule();
  // Only aws should change: google already has its aliases, and "none" has neither aliases nor a
  // requirement in the module.
  AliasMap aliases = {{"aws", {"east", "west"}}, {"google", {"x"}}, {"none", {}}};
  auto paths = WriteStack("out", "app", "src", "component\n", "deployment\n", aliases, "1.9.0");
  ASSERT_TRUE(paths.ok()) << paths.error().Text();
  EXPECT_EQ(paths->ComponentFile, "out/components.zvcomponent.vexl");
  EXPECT_EQ(paths->DeploymentFile, "out/deployments.zvdeploy.vexl");
  // What is absent matters as much as what is listed: the two files left empty by stripping, the
  // .git and .zorvath directories, the state and variable files, the leaving and looping links and
  // the fifo. Copied files keep their modes, such as 0750 for run.sh, while the generated ones get
  // 0600.
  EXPECT_THAT(tree("out"),
              ElementsAre(".zorvath-version 0600", "app/", "app/abs-link -> " + wd_.Path().string() + "/src/run.sh",
                          "app/broken.zv 0644", "app/main.zv 0644", "app/mixed.zv.json 0644",
                          "app/mod/", "app/mod/sub.zv 0644", "app/rel-link -> run.sh", "app/run.sh 0750",
                          "app/same.zv 0644", "components.zvcomponent.vexl 0600", "deployments.zvdeploy.vexl 0600"));
  EXPECT_EQ(ReadFile("out/.zorvath-version"), "1.9.0\n");
  EXPECT_EQ(ReadFile("out/components.zvcomponent.vexl"), "component\n");
  // The odd indentation and the unspaced "a=1" survive, because a file in which nothing was
  // stripped or added must not be laid out again.
  EXPECT_EQ(ReadFile("out/app/same.zv"), "locals {\n    a=1\n}\n");
  EXPECT_EQ(ReadFile("out/app/broken.zv"), "provider {{{\n");
  // The aws object gains its line before the closing brace, which then moves to a line of its own.
  // Both provider blocks are gone, and the empty lines around them shrink to one, including the
  // one at the end of the file.
  EXPECT_EQ(ReadFile("out/app/main.zv"), R"(zorvath {
  required_providers {
    aws = { source = "acme/aws", version = "~> 5.0"
      configuration_aliases = [aws.east, aws.west]
    }
    google = {
      source                = "acme/google"
      configuration_aliases = [google.x]
    }
    plain = "1.0"
  }
}

# kept
resource "x" "y" {}

)");
  // The provider block goes at this depth too, but no aliases are added although the map names
  // aws, since only the top level receives them.
  EXPECT_EQ(ReadFile("out/app/mod/sub.zv"),
            "zorvath {\n  required_providers {\n    aws = { source = \"acme/aws\" }\n  }\n}\n");
  // Top-level members come out sorted, and of the two "locals" the last one wins. Nested values
  // keep their order, with "v" before "n", and 1.50 keeps its written digits instead of becoming
  // 1.5.
  EXPECT_EQ(ReadFile("out/app/mixed.zv.json"), R"({
  "locals": {
    "b": [
      1,
      2
    ]
  },
  "resource": {
    "x": {
      "y": {
        "v": "\u003c\u0026\u003e",
        "n": 1.50
      }
    }
  }
}
)");
}

TEST_F(WriteStackTest, VersionPinFromTheSourceOrTheStateOrNone) {
  wd_.Write("src/main.zv", "");
  // With no pin in the source and an empty version there is nothing to write, so no pin file
  // appears.
  ASSERT_TRUE(WriteStack("o1", "app", "src", "", "", std::nullopt, "").ok());
  EXPECT_FALSE(fs::exists("o1/.zorvath-version"));
  // The state version replaces a pin the source does not have.
  wd_.Write("o2/.zorvath-version", "0.1\n");
  ASSERT_TRUE(WriteStack("o2", "app", "src", "", "", std::nullopt, "1.2.3").ok());
  EXPECT_EQ(ReadFile("o2/.zorvath-version"), "1.2.3\n");
  wd_.Write("src/.zorvath-version", "1.5.0 \r\n");
  ASSERT_TRUE(WriteStack("o3", "app", "src", "", "", std::nullopt, "1.2.3").ok());
  // A pin in the source wins over the state version 1.2.3 and is copied byte for byte, with its
  // trailing space and carriage return.
  EXPECT_EQ(ReadFile("o3/.zorvath-version"), "1.5.0 \r\n");
}

TEST_F(WriteStackTest, RefusesWhatExistsAndWritesNothing) {
  wd_.Write("src/main.zv", "");
  // Because the pin comes from the source here, an existing output pin is refused rather than
  // replaced.
  wd_.Write("src/.zorvath-version", "1.0\n");
  struct Case {
    std::string existing;  // below out/; a trailing "/" makes a directory
    std::string want;
  };
  // A plain file named app is refused with the same words as a directory, since either one
  // occupies the component's place.
  const Case cases[] = {
      {"app/", "refusing to overwrite existing directory out/app"},
      {"app", "refusing to overwrite existing directory out/app"},
      {"components.zvcomponent.vexl", "refusing to overwrite existing file out/components.zvcomponent.vexl"},
      {"deployments.zvdeploy.vexl", "refusing to overwrite existing file out/deployments.zvdeploy.vexl"},
      {".zorvath-version", "refusing to overwrite existing file out/.zorvath-version"},
  };
  for (const auto& c : cases) {
    fs::remove_all("out");
    if (c.existing.ends_with("/")) {
      fs::create_directories("out/" + c.existing);
    } else {
      wd_.Write("out/" + c.existing, "old");
    }
    // The snapshots compare names, modes and link targets, not contents. Equality shows that the
    // checks run before the first write, even for the pin and the two generated files.
    auto before = tree("out");
    auto paths = WriteStack("out", "app", "src", "c", "d", std::nullopt, "2.0");
    ASSERT_FALSE(paths.ok()) << c.existing;
    EXPECT_EQ(paths.error().Text(), c.want);
    EXPECT_EQ(tree("out"), before);
  }
}

TEST_F(WriteStackTest, AFailedCopyLeavesThePartialDirectoryAndNoFiles) {
  // Root ignores the directory's permission bits, so the copy would succeed and the test would
  // have nothing to check.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  wd_.Write("src/a.txt", "a");
  wd_.Write("src/locked/b.txt", "b");
  ::chmod("src/locked", 0);
  auto paths = WriteStack("out", "app", "src", "c", "d", std::nullopt, "");
  ::chmod("src/locked", 0755);
  // The mode is restored before the first assertion that can return early, so the scratch
  // directory can still be cleaned up.
  ASSERT_FALSE(paths.ok());
  EXPECT_EQ(paths.error().Text(), "failed to read source path src/locked: open src/locked: permission denied");
  EXPECT_THAT(tree("out"), ElementsAre("app/", "app/a.txt 0644", "app/locked/"));
  // The partial app directory now blocks a second run, so a user has to remove it before trying
  // again.
  auto again = WriteStack("out", "app", "src", "c", "d", std::nullopt, "");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().Text(), "refusing to overwrite existing directory out/app");
}

// Only a top-level "provider" member counts. Text that is no object or is cut short comes back
// unchanged with false. When providers were all it held, the result is empty text with true, as
// for only.zv.json above.
TEST(StripProviderBlocksJSON, LeavesWhatItCannotReadOrDoesNotHold) {
  EXPECT_EQ(stripProviderBlocksJSON("[1]"), std::make_pair(std::string("[1]"), false));
  EXPECT_EQ(stripProviderBlocksJSON("{\"a\": 1"), std::make_pair(std::string("{\"a\": 1"), false));
  EXPECT_EQ(stripProviderBlocksJSON("{\"a\": {\"provider\": 1}}").second, false);
  EXPECT_EQ(stripProviderBlocksJSON(" {\"provider\": 1, \"provider\": 2} "), std::make_pair(std::string(), true));
  // The string holds an escaped quote followed by a brace, which a scan for brackets must not take
  // for the end of the object. 1e5 stays as written.
  EXPECT_EQ(stripProviderBlocksJSON("{\"z\": \"a\\\"}b\", \"provider\": [], \"a\": 1e5}"),
            std::make_pair(std::string("{\n  \"a\": 1e5,\n  \"z\": \"a\\\"}b\"\n}\n"), true));
}

TEST(AddConfigurationAliases, OnlyObjectsWithoutAliases) {
  // Gets an expression's tokens by parsing it as the argument v, so they carry the space that
  // followed the equals sign.
  auto tokensOf = [](const std::string& expr) {
    auto parsed = vexlwrite::ParseConfig("v = " + expr + "\n", "t", vexl::Pos{1, 1, 0});
    return parsed.File->Body()->GetAttribute("v")->Expr()->BuildTokens({});
  };
  EXPECT_FALSE(addConfigurationAliases(tokensOf("\"1.0\""), "aws", {"a"}).has_value());
  EXPECT_FALSE(addConfigurationAliases(tokensOf("{ configuration_aliases = [] }"), "aws", {"a"}).has_value());
  // The aliases inside x belong to a nested object and do not count, so the outer object still
  // gets its own. The added tokens have no spaces around them; main.zv above shows them after
  // layout.
  auto nested = addConfigurationAliases(tokensOf("{ x = { configuration_aliases = 1 } }"), "aws", {"a", "b"});
  ASSERT_TRUE(nested.has_value());
  EXPECT_EQ(nested->Bytes(), " { x = { configuration_aliases = 1 }\nconfiguration_aliases=[aws.a,aws.b]\n }");
}

TEST(CollapseBlankLines, KeepsAtMostOneEmptyLine) {
  // Three empty lines between a and b become one. The line holding only a carriage return is not
  // counted as empty, so it stays and one empty line may still follow it.
  EXPECT_EQ(collapseBlankLines("a\n\n\n\nb\r\n\r\n\n\nc\n"), "a\n\nb\r\n\r\n\nc\n");
}

}  // namespace
}  // namespace translateconfig
