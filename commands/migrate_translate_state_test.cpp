/*
 * Exercises the input checks behind the translate-state command against real files and
 * directories, and the expansion of a leading tilde in a path. Each check returns its diagnostics,
 * which are flattened to strings so that whole lists can be compared, including the empty list
 * that means the input passed. The file system cases share a fixture that owns a scratch
 * directory, while the home directory case only changes the environment. Command runs and
 * translation itself are not covered here.
 */
#include "commands/migrate_translate_state.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"

namespace commands {
namespace {

using Strings = std::vector<std::string>;

// "summary: detail" of each diagnostic.
Strings texts(const diagnostics::Diagnostics& diags) {
  Strings out;
  for (const auto& d : diags) out.push_back(d->Summary() + ": " + d->Detail());
  return out;
}

// GoogleTest builds a new fixture object for each test, so the two tests set up their files
// independently. Paths are joined onto the scratch directory because the expected messages quote
// the path just as it was passed in.
class TranslateStateChecks : public ::testing::Test {
 protected:
  std::string path(const std::string& rel) const { return (wd_.Path() / rel).string(); }
  ::testutil::ScopedWorkDir wd_{"translatestatechecks"};
};

TEST_F(TranslateStateChecks, StateFile) {
  struct Case {
    std::string name, content;
    std::string want;  // the one diagnostic, or empty
  };
  // Ends in an open quote on purpose: the loop appends the case's path, and the rest of the
  // message follows it.
  const std::string validJSON = "Invalid Zorvath state file: Expected Zorvath state file \"";
  // The good case shows that decoding stops after the first JSON value, so trailing text does no
  // harm. Zero and a missing version give the same error, and 4.0 is refused although its value is
  // whole.
  std::vector<Case> cases = {
      {"good", R"({"version": 4} and text after it that is not JSON)", ""},
      {"zero", R"({"version": 0})", "top-level version field."},
      {"absent", R"({"serial": 1})", "top-level version field."},
      {"string", R"({"version": "4"})", "to be valid JSON: cannot decode a string"},
      {"float", R"({"version": 4.0})", "to be valid JSON: cannot decode the number 4.0"},
      {"broken", R"({"version": 4,)", "to be valid JSON: unexpected end of JSON input"},
  };
  for (const auto& c : cases) {
    wd_.Write(c.name, c.content);
    Strings got = texts(validateZVStatePath(path(c.name)));
    if (c.want.empty()) {
      EXPECT_EQ(got, Strings{}) << c.name;
    } else {
      ASSERT_EQ(got.size(), 1u) << c.name;
      // Prefix and fragment are matched separately because the table holds only the telling part
      // of each message.
      EXPECT_TRUE(got[0].starts_with(validJSON + path(c.name))) << got[0];
      EXPECT_NE(got[0].find(c.want), std::string::npos) << got[0];
    }
  }
  std::filesystem::create_directory(path("dir"));
  EXPECT_EQ(texts(validateZVStatePath(path("dir"))),
            Strings{"Invalid Zorvath state file: Expected Zorvath state file \"" + path("dir") + "\" to be a file."});
  EXPECT_EQ(texts(validateZVStatePath(path("none"))),
            Strings{"Missing Zorvath state file: Expected Zorvath state file \"" + path("none") + "\" to exist: stat " +
                    path("none") + ": no such file or directory"});
  // A FIFO is refused without being opened: opening it would wait for a writer.
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  Strings fifo = texts(validateZVStatePath(path("fifo")));
  ASSERT_EQ(fifo.size(), 1u);
  EXPECT_TRUE(fifo[0].starts_with("Unreadable Zorvath state file: ")) << fifo[0];
  // Root bypasses permission bits and could read the file even with mode 0, so this part runs only
  // for ordinary users.
  if (::geteuid() != 0) {
    wd_.Write("locked", R"({"version": 4})");
    ::chmod(path("locked").c_str(), 0);
    Strings locked = texts(validateZVStatePath(path("locked")));
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_TRUE(locked[0].starts_with("Unreadable Zorvath state file: ")) << locked[0];
  }
}

TEST_F(TranslateStateChecks, Directories) {
  wd_.Write("src/main.zv", "");
  wd_.Write("plain", "");
  wd_.Write("nozv/readme.md", "");
  std::filesystem::create_directories(path("nozv/sub.zv"));  // a directory never counts
  EXPECT_EQ(texts(validateSourceConfigDir(path("src"))), Strings{});
  EXPECT_EQ(texts(validateSourceConfigDir(path("plain"))),
            Strings{"Invalid source configuration: Expected \"" + path("plain") + "\" to be a directory."});
  EXPECT_EQ(texts(validateSourceConfigDir(path("nozv"))),
            Strings{"Invalid source configuration: Expected source configuration directory \"" + path("nozv") +
                    "\" to contain at least one .zv or .zv.json file."});
  // 29 is the length of the expected prefix including its colon; the rest of the message is not
  // compared.
  EXPECT_EQ(texts(validateSourceConfigDir(path("gone")))[0].substr(0, 29), "Missing source configuration:");

  // One file is vexl and the other JSON: each kind is satisfied by either format, and the two may
  // be mixed.
  wd_.Write("stack/a.zvcomponent.vexl", "");
  wd_.Write("stack/d.zvdeploy.json", "");
  EXPECT_EQ(texts(validateStackConfigDir(path("stack"))), Strings{});
  // Both kinds are missing, so two errors come back, the component one first.
  EXPECT_EQ(texts(validateStackConfigDir(path("nozv"))),
            (Strings{"Invalid stacks configuration: Expected stacks configuration directory \"" + path("nozv") +
                         "\" to contain at least one .zvcomponent.vexl or .zvcomponent.json file.",
                     "Invalid stacks configuration: Expected stacks configuration directory \"" + path("nozv") +
                         "\" to contain at least one .zvdeploy.vexl or .zvdeploy.json file."}));
  // A path that is no directory ends the check there, without the two errors about missing files.
  EXPECT_EQ(texts(validateStackConfigDir(path("plain"))),
            Strings{"Invalid stacks configuration: Expected \"" + path("plain") + "\" to be a directory."});
}

TEST(TranslateStateHome, Expansion) {
  // Shared by both halves: the successful expansions must leave it empty, so the later count of
  // one belongs to the failure alone.
  diagnostics::Diagnostics diags;
  {
    ::testutil::ScopedEnv home("HOME", "/home/me");
    EXPECT_EQ(expandHomePath("~/s.zvstate", "zvstate", diags), "/home/me/s.zvstate");
    EXPECT_EQ(expandHomePath("~", "zvstate", diags), "/home/me");
    EXPECT_EQ(expandHomePath("", "zvstate", diags), "");
    EXPECT_TRUE(diags.empty());
  }
  ::testutil::ScopedEnv noHome("HOME", std::nullopt);
  // With no HOME to resolve against, the path comes back unchanged and the error carries the
  // flag's name with a dash in front.
  EXPECT_EQ(expandHomePath("~/s.zvstate", "zvstate", diags), "~/s.zvstate");
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]->Summary(), "Failed to expand path for `-zvstate`");
  EXPECT_TRUE(diags[0]->Detail().starts_with("Could not resolve \"~/s.zvstate\" against the current user's home "
                                             "directory: "));
}

}  // namespace
}  // namespace commands
