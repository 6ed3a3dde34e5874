/*
 * Checks the helpers shared by the migrate commands, mostly with tables of input and expected
 * output. The gate and home directory cases call the variants that take the variable's value, so
 * no test alters the environment. The state file cases compare whole messages where they can,
 * which fixes the order in which problems are joined. The directory cases each work in a temporary
 * directory, and one of them may fork a child to give up root rights.
 */
#include "internal/migrate/migrate.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace migrate {
namespace {

TEST(Gate, OnlyExactlyTrueEnablesTheCommands) {
  EXPECT_TRUE(enabledBy("true"));
  // The whole text is compared, so another case, a blank on either side or another word for yes
  // leaves the commands off.
  for (const char* v : {"TRUE", "True", "1", " true", "true ", "", "yes"}) EXPECT_FALSE(enabledBy(v)) << v;
  EXPECT_FALSE(enabledBy(nullptr));
}

TEST(Paths, DefaultManifestFileResolveAndExpand) {
  EXPECT_EQ(DefaultManifestFile("   "), "migrate-manifest.json");
  EXPECT_EQ(DefaultManifestFile(""), "migrate-manifest.json");
  // Blanks matter only when there is nothing else: a name with blanks around it is not trimmed.
  EXPECT_EQ(DefaultManifestFile(" m.json "), " m.json ");

  // Rows hold base, path and result. The absolute path keeps its double slash because it is not
  // cleaned, while joined paths are: "a/c" with "../b" gives "a/b", and "../x" cannot climb above
  // the root. Two empty parts give an empty result, not ".".
  const std::tuple<const char*, const char*, const char*> resolve[] = {
      {"any", "/data//x", "/data//x"},
      {".", "./zvstates/a.zvstate", "zvstates/a.zvstate"},
      {"a/c", "../b", "a/b"},
      {"base/", "", "base"},
      {"", "", ""},
      {"/", "../x", "/x"},
  };
  for (const auto& [base, path, want] : resolve) EXPECT_EQ(ResolvePath(base, path), want) << base << " " << path;

  // A null and an empty home are separate rows because both must count as unset. Rows with a null
  // home that still succeed show that it is consulted only for paths that need it.
  struct {
    const char* path;
    const char* home;
    const char* want;  // null: an error
  } expand[] = {
      {"~", "/home/u", "/home/u"},     {"~/", "/home/u", "/home/u"},      {"~/a/../b", "/home/u", "/home/u/b"},
      {"~\\x", "/home/u", "/home/u/x"}, {"~x", "/home/u", "~x"},          {"a/~/b", "/home/u", "a/~/b"},
      {"", nullptr, ""},               {"a", nullptr, "a"},              {"~/a", nullptr, nullptr},
      {"~", "", nullptr},              {"~user/x", nullptr, "~user/x"},
  };
  for (const auto& c : expand) {
    auto got = expandUserPath(c.path, c.home);
    if (!c.want) {
      EXPECT_FALSE(got.ok()) << c.path;
      continue;
    }
    ASSERT_TRUE(got.ok()) << c.path << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.path;
  }
  EXPECT_EQ(DirOf("migrate-manifest.json"), ".");
  EXPECT_EQ(DirOf("/srv/m/migrate-manifest.json"), "/srv/m");
  EXPECT_EQ(DirOf("/m.json"), "/");
}

TEST(StateFile, ProblemsAndVersion) {
  // Two accepted variants in one document: 4.0 equals 4 by value, and the version may carry a
  // leading v, which extraction must give back.
  const std::string good = R"({"version": 4.0, "zorvath_version": "v1.13.0", "serial": 1, "lineage": "l",
                              "outputs": {}, "resources": []})";
  EXPECT_EQ(ValidateZorvathStateBytes(good), "");
  EXPECT_EQ(*ExtractZorvathVersion(good), "v1.13.0");

  // Several faults per input fix the order of the joined parts. The last row has a good version
  // number but the wrong kind for each of the four remaining members, so every kind check fails
  // once.
  const std::pair<std::string, std::string> cases[] = {
      {"", "file is empty"},
      {" \n\t", "file is empty"},
      {"null",
       "missing or invalid top-level \"version\" number; missing or invalid top-level \"zorvath_version\" string; "
       "missing or invalid top-level \"serial\" number; missing or invalid top-level \"lineage\" string; missing or "
       "invalid top-level \"outputs\" object; missing or invalid top-level \"resources\" array"},
      {R"({"version": 3, "zorvath_version": "1.12.9", "serial": 1, "lineage": "l", "outputs": {}, "resources": []})",
       "unsupported top-level \"version\" value 3 (expected 4); \"zorvath_version\" \"1.12.9\" is below the minimum "
       "required version 1.13.0"},
      {R"({"version": 4.5, "zorvath_version": "1.13.0-beta1", "serial": 1, "lineage": "l", "outputs": {}, "resources": []})",
       "unsupported top-level \"version\" value 4.5 (expected 4); \"zorvath_version\" \"1.13.0-beta1\" is below the "
       "minimum required version 1.13.0"},
      {R"({"version": 4, "zorvath_version": "abc", "serial": "1", "lineage": 2, "outputs": [], "resources": {}})",
       "\"zorvath_version\" \"abc\" is not a valid semver string; missing or invalid top-level \"serial\" number; "
       "missing or invalid top-level \"lineage\" string; missing or invalid top-level \"outputs\" object; missing or "
       "invalid top-level \"resources\" array"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(ValidateZorvathStateBytes(in), want) << in;
  // Only the prefix is compared here, which leaves the detail after it free to change.
  EXPECT_TRUE(ValidateZorvathStateBytes("[]").starts_with("could not be parsed as JSON: ")) << ValidateZorvathStateBytes("[]");
  EXPECT_TRUE(ValidateZorvathStateBytes("{").starts_with("could not be parsed as JSON: "));

  EXPECT_EQ(ExtractZorvathVersion("").error().Text(), "file is empty");
  // An empty object lacks all six members, yet extraction names just the one it needs.
  EXPECT_EQ(ExtractZorvathVersion("{}").error().Text(), "missing or invalid top-level zorvath_version string");
  EXPECT_TRUE(ExtractZorvathVersion(R"({"zorvath_version": "abc"})")
                  .error()
                  .Text()
                  .starts_with("zorvath_version \"abc\" is not a valid semver string: "));
  EXPECT_TRUE(ExtractZorvathVersion("x").error().Text().starts_with("could not be parsed as JSON: "));
}

// A separate directory for each test, whose cleanup also copes with a test that took away write
// permission.
class TempDir : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "zvmigrate-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Without write permission on the directory, an ordinary user could not delete entries in it,
    // so the owner's rights are restored before the removal.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
    std::filesystem::remove_all(dir_);
  }
  // One byte of content is enough, as ComponentFiles goes by name and entry type and never opens a
  // file.
  void touch(const std::string& name) { std::ofstream(dir_ + "/" + name) << "x"; }
  std::string dir_;
};

TEST_F(TempDir, ComponentFilesAreListedInByteOrder) {
  touch("b.zvcomponent.json");
  touch("a.zvcomponent.vexl");
  touch("c.zvdeploy.vexl");
  // The directory has a matching name but must be left out. The link below points nowhere and must
  // stay, because the entry itself is examined and not its target.
  std::filesystem::create_directory(dir_ + "/d.zvcomponent.vexl");
  std::filesystem::create_symlink("/nonexistent", dir_ + "/e.zvcomponent.vexl");
  auto [names, diags] = ComponentFiles(dir_);
  EXPECT_TRUE(diags.empty());
  EXPECT_EQ(names, (std::vector<std::string>{"a.zvcomponent.vexl", "b.zvcomponent.json", "e.zvcomponent.vexl"}));

  auto [none, missing] = ComponentFiles(dir_ + "/missing");
  EXPECT_TRUE(none.empty());
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_TRUE(missing.HasErrors());
}

TEST_F(TempDir, WritableDirectoryProbeLeavesNothing) {
  EXPECT_TRUE(ValidateWritableDirectory(dir_).ok());
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  // The probe cannot be created in a directory that does not exist. The message names that
  // directory before the colon; the system's reason follows and is not compared.
  auto err = ValidateWritableDirectory(dir_ + "/missing");
  ASSERT_FALSE(err.ok());
  EXPECT_TRUE(err.Text().starts_with("expected directory \"" + dir_ + "/missing\" to be writable: ")) << err.Text();
}

// A directory the user may read but not write. Tests may run as root, who
// writes anywhere, so the check then runs in a child as an unprivileged user.
TEST_F(TempDir, UnwritableDirectoryIsReported) {
  // Others get read and search permission as well. mkdtemp creates the directory as 0700, under
  // which the child would be refused for lack of search permission and not for lack of write
  // permission.
  ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
  if (::geteuid() != 0) {
    EXPECT_FALSE(ValidateWritableDirectory(dir_).ok());
    return;
  }
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // The child leaves through _exit, so it never returns into the test runner and never runs
  // TearDown on the directory that the parent still uses. Its status is 0 when the write was
  // refused as it should be, 1 when it was allowed, and 2 when the user could not be switched.
  if (pid == 0) {
    // The group must change first: once setuid has given up root, the process may no longer set
    // its group.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
    ::_exit(ValidateWritableDirectory(dir_).ok() ? 1 : 0);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // WEXITSTATUS has a meaning only after a normal exit, so a child ended by a signal has to fail
  // here.
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot switch to an unprivileged user";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace migrate
