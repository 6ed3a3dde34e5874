// fmt end to end: the built plugin, started by zvhost, formats temporary
// trees; what a user sees on each stream, and the exit code.
#include <signal.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/e2e_test_util.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;
using e2e::testutil::lines;
using e2e::testutil::Ran;
using ::testing::HasSubstr;
using ::testing::Not;

// The attributes differ from kPretty in indentation and in the alignment of the equals signs:
// "count" gets one extra space to match the six letters of "source". Both texts have four lines,
// which the hunk header in DiffAfterTheRewrite counts on.
const char kUgly[] = "component \"db\" {\nsource=\"./db\"\n  count = 1\n}\n";
const char kPretty[] = "component \"db\" {\n  source = \"./db\"\n  count  = 1\n}\n";
// Has no line feed at the end: tests that compare the whole output add one, and tests that go
// through lines() use it as the last element.
const char kFailed[] =
    "Formatting Failed! The Zorvath Stacks configuration could not be formatted to the canonical format. Please "
    "review the errors above and correct them.";

// GoogleTest builds a new fixture object for each test, so every test starts with its own empty
// wd_. The command is given no directory, and the names in its output are relative to wd_.
class E2EFmt : public ::testing::Test {
 protected:
  // zvhost -- -no-color fmt ARGS, with standard input from stdinPath and
  // the given environment entries on top of the test's.
  Ran fmt(std::vector<std::string> args, const std::vector<std::string>& env = {},
          const std::string& stdinPath = "/dev/null", bool raw = false) {
    // Order matters: -mux and -raw are options of zvhost and must stand before "--", while what
    // follows "--" belongs to the plugin. The test's args come after "fmt", so {"-chdir=sub"}
    // becomes "-- -no-color fmt -chdir=sub".
    std::vector<std::string> argv = {e2e::testutil::zvhostBin()};
    if (e2e::testutil::muxOn()) argv.push_back("-mux");
    if (raw) argv.push_back("-raw");
    for (const char* a : {"--", "-no-color", "fmt"}) argv.push_back(a);
    argv.insert(argv.end(), args.begin(), args.end());
    return e2e::testutil::run(argv, e2e::testutil::withEnv(env), std::chrono::seconds(60), stdinPath);
  }
  // Opened in binary mode so that the comparison is byte for byte. A file that cannot be opened
  // gives an empty string, so a missing file shows up as a content mismatch.
  std::string read(const std::string& rel) const {
    std::ifstream in(wd_.Path() / rel, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  fs::path path(const std::string& rel) const { return wd_.Path() / rel; }

  testutil::ScopedWorkDir wd_{"zve2efmt"};
};

TEST_F(E2EFmt, OnlyTheDifferingFileIsListedAndRewritten) {
  wd_.Write("a.zvcomponent.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kPretty);
  // Taken before the run, because the content of b.zvdeploy.vexl would look the same even if it
  // had been written again.
  struct stat before {};
  ASSERT_EQ(::stat(path("b.zvdeploy.vexl").c_str(), &before), 0);
  Ran r = fmt({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "a.zvcomponent.vexl\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read("a.zvcomponent.vexl"), kPretty);
  struct stat after {};
  ASSERT_EQ(::stat(path("b.zvdeploy.vexl").c_str(), &after), 0);
  // The same inode rules out a replacement by rename, and the same modification time rules out
  // writing equal bytes in place. The nanoseconds are needed because such a write could fall
  // within the same second.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(E2EFmt, WhatIsScannedNamedAndPrinted) {
  // Every file gets text that needs formatting, so a name absent from the listing was skipped and
  // not merely found in order already. "#x.zvdeploy.vexl" has only the leading mark and is
  // scanned; "#c.zvdeploy.vexl#" has both and is not.
  for (const char* name : {"~", "#x#", ".hidden.zvdeploy.vexl", "b.zvdeploy.vexl~", "#c.zvdeploy.vexl#", "main.zv",
                           "#x.zvdeploy.vexl", "a.zvdeploy.vexl", "sub/s.zvdeploy.vexl", "other/o.zvcomponent.vexl"})
    wd_.Write(name, kUgly);
  // All cases share one tree, which works only because each passes -write=false; a case that wrote
  // would leave nothing for the next to list.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    // Compared in order: "#" sorts before "a", and with -recursive "other/" and "sub/" follow the
    // files by name. With status 1 the closing kFailed is the last line.
    std::vector<std::string> out;
  } cases[] = {
      {"the skipped names", {"-write=false"}, 0, {"#x.zvdeploy.vexl", "a.zvdeploy.vexl"}},
      {"-recursive: a subdirectory at its place in the order",
       {"-write=false", "-recursive"},
       0,
       {"#x.zvdeploy.vexl", "a.zvdeploy.vexl", "other/o.zvcomponent.vexl", "sub/s.zvdeploy.vexl"}},
      {"a module file as an argument", {"-write=false", "main.zv", "a.zvdeploy.vexl"}, 1,
       {"a.zvdeploy.vexl", kFailed}},
      {"a hidden file as an argument", {"-write=false", ".hidden.zvdeploy.vexl"}, 0, {".hidden.zvdeploy.vexl"}},
      {"-chdir: names relative to it", {"-chdir=sub", "-write=false"}, 0, {"s.zvdeploy.vexl"}},
      {"an absolute argument seen from -chdir",
       {"-chdir=sub", "-write=false", wd_.Path().string() + "/sub/../other/o.zvcomponent.vexl"},
       0,
       {"../other/o.zvcomponent.vexl"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ran r = fmt(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(lines(r.out), c.out);
    // Only the case with main.zv fails. The valid file after it is still processed and listed, so
    // one bad argument does not end the run.
    if (c.status == 1) {
      EXPECT_THAT(r.err, HasSubstr("Unsupported file extension: \"main.zv\" (only .zvcomponent.vexl and "
                                   ".zvdeploy.vexl files can be processed with zorvath stacks fmt)"));
    }
  }
  EXPECT_EQ(read("a.zvdeploy.vexl"), kUgly);

  // Neither listing nor writing: the formatted text of each file, through
  // the forwarded standard output.
  Ran r = fmt({"-list=false", "-write=false", "a.zvdeploy.vexl", "#x.zvdeploy.vexl"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Both files hold the same text, so the expected output is kPretty twice, with no file names and
  // nothing in between.
  EXPECT_EQ(r.out, std::string(kPretty) + kPretty);
  EXPECT_EQ(read("a.zvdeploy.vexl"), kUgly);
}

TEST_F(E2EFmt, StandardInput) {
  // The in-* files lack the extensions fmt accepts; they serve only as standard input.
  wd_.Write("in-ugly", kUgly);
  wd_.Write("in-pretty", kPretty);
  wd_.Write("in-broken", "component \"db\" {\n  source = \n}\n");
  wd_.Write("a.zvdeploy.vexl", kUgly);
  // A leading "-" selects standard input, and the file named after it is ignored: it is neither
  // printed here nor rewritten, as the read after the loop shows. Text already in canonical form
  // is printed too, so both inputs give the same output.
  for (const char* in : {"in-ugly", "in-pretty"}) {
    SCOPED_TRACE(in);
    Ran r = fmt({"-", "a.zvdeploy.vexl"}, {}, path(in).string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, kPretty);  // nothing listed
  }
  EXPECT_EQ(read("a.zvdeploy.vexl"), kUgly);

  Ran r = fmt({"-"}, {}, path("in-broken").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("on <stdin> line 2, in component \"db\":"));
  // The exact comparison also shows that the broken input is not echoed; standard output carries
  // only the closing message, and the details go to standard error.
  EXPECT_EQ(r.out, std::string(kFailed) + "\n");

  // Only this part depends on the diff program, so the rest of the test still runs without it.
  if (fs::exists("/usr/bin/diff")) {
    r = fmt({"-diff", "-"}, {}, path("in-ugly").string());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("--- old/<stdin>\n+++ new/<stdin>\n@@"));
  }

  // The position decides: after another argument, "-" is an ordinary path, and no file of that
  // name exists.
  r = fmt({"a.zvdeploy.vexl", "-"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to stat path \"-\": stat -: no such file or directory"));
}

TEST_F(E2EFmt, DiffAfterTheRewrite) {
  if (!fs::exists("/usr/bin/diff")) GTEST_SKIP() << "no diff in /usr/bin";
  wd_.Write("a.zvcomponent.vexl", kUgly);
  // Planted in the configuration: a relative PATH entry never finds it.
  wd_.Write("diff", "#!/bin/sh\ntouch planted-ran\necho planted\n");
  // The script needs its execute bit; without it a lookup would pass it over anyway, and the check
  // for planted-ran would prove nothing.
  fs::permissions(path("diff"), fs::perms::owner_all);
  Ran r = fmt({"-diff"}, {"PATH=.:/usr/bin"}, "/dev/null", true);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("a.zvcomponent.vexl"), kPretty);
  // With -raw each line holds a stream name and a quoted message, so line feeds inside a message
  // appear as a backslash and an n. A difference of many lines therefore fills a single line here.
  auto lns = lines(r.out);
  // ASSERT and not EXPECT, because lns[2] is read below and would be out of range in a shorter
  // output.
  ASSERT_GE(lns.size(), 3u) << r.out;
  EXPECT_EQ(lns[0], "stdout \"a.zvcomponent.vexl\"");
  // The whole difference is one message.
  EXPECT_THAT(lns[2], ::testing::StartsWith(
                          "stdout \"--- old/a.zvcomponent.vexl\\n+++ new/a.zvcomponent.vexl\\n@@ -1,4 +1,4 @@\\n"));
  EXPECT_FALSE(fs::exists(path("planted-ran")));

  // The first run has already formatted the file, so it has to be made ugly again to give this run
  // something to do.
  wd_.Write("a.zvcomponent.vexl", kUgly);
  r = fmt({"-diff"}, {"PATH=/nonexistent"});
  EXPECT_EQ(r.status, 1);
  // The file is rewritten before diff is looked up, so a missing diff program fails the run but
  // does not undo the formatting. The name has been listed by then as well.
  EXPECT_EQ(read("a.zvcomponent.vexl"), kPretty);
  EXPECT_EQ(r.out, "a.zvcomponent.vexl\n" + std::string(kFailed) + "\n");
  EXPECT_THAT(r.err, HasSubstr("Failed to diff\n\nFailed to diff file \"a.zvcomponent.vexl\": exec: \"diff\": "
                               "executable file not found in $PATH"));
}

TEST_F(E2EFmt, ASyntaxErrorLeavesItsFileAlone) {
  const std::string broken = "component \"db\" {\n  source = \n}\n";
  // The broken file lies between two good ones in name order, so finding c.zvdeploy.vexl formatted
  // shows that the run goes on after the error.
  wd_.Write("a.zvdeploy.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", broken);
  wd_.Write("c.zvdeploy.vexl", kUgly);
  Ran r = fmt({});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"a.zvdeploy.vexl", "c.zvdeploy.vexl", kFailed}));
  EXPECT_THAT(r.err, HasSubstr("Error: Invalid expression\n\n  on b.zvdeploy.vexl line 2, in component \"db\":"));
  EXPECT_EQ(read("b.zvdeploy.vexl"), broken);
  EXPECT_EQ(read("a.zvdeploy.vexl"), kPretty);
  EXPECT_EQ(read("c.zvdeploy.vexl"), kPretty);
}

TEST_F(E2EFmt, LinksAndModesStay) {
  // The target lies in a subdirectory, which is not scanned without -recursive, so it is reached
  // through the link alone and listed under the link's name.
  wd_.Write("real/a.zvdeploy.vexl", kUgly);
  fs::create_symlink("real/a.zvdeploy.vexl", path("l.zvdeploy.vexl"));
  wd_.Write("secret.zvdeploy.vexl", kUgly);
  // Set explicitly, so the starting mode does not depend on the umask of the test process.
  ASSERT_EQ(::chmod(path("secret.zvdeploy.vexl").c_str(), 0600), 0);
  Ran r = fmt({});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"l.zvdeploy.vexl", "secret.zvdeploy.vexl"}));
  // Renaming a new file over the link would turn it into a regular file and leave the target
  // unformatted; this and the next check catch both.
  EXPECT_TRUE(fs::is_symlink(path("l.zvdeploy.vexl")));
  EXPECT_EQ(read("real/a.zvdeploy.vexl"), kPretty);
  struct stat st {};
  ASSERT_EQ(::stat(path("secret.zvdeploy.vexl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(read("secret.zvdeploy.vexl"), kPretty);
}

TEST_F(E2EFmt, Check) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kPretty);
  wd_.Write("in-ugly", kUgly);
  wd_.Write("in-pretty", kPretty);
  // The second list shows that -list=false does not silence -check: the name is printed either
  // way. The in-* files need no mention, as their names lack an accepted extension.
  for (std::vector<std::string> args : {std::vector<std::string>{"-check"}, {"-check", "-list=false"}}) {
    Ran r = fmt(args);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.out, "a.zvdeploy.vexl\n");
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(read("a.zvdeploy.vexl"), kUgly);
  Ran r = fmt({"-check", "b.zvdeploy.vexl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");

  // For standard input -check still prints the formatted text, and the exit code alone tells
  // whether the input differed.
  r = fmt({"-check", "-"}, {}, path("in-ugly").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kPretty);  // the formatted text, no name
  r = fmt({"-check", "-"}, {}, path("in-pretty").string());
  EXPECT_EQ(r.status, 0);
}

// A write cut short by the file-size limit leaves the old content. The
// limit and the ignored SIGXFSZ are inherited by zvhost and the plugin.
TEST_F(E2EFmt, ACutWriteLeavesTheOriginal) {
  std::string big = "# header\n";
  // The text comes to 1589 bytes: 9 for the header, then 10 lines of 5, 90 of 7 and 100 of 9. That
  // is well over the limit of 512 set below, and the missing spaces around "=" make sure that a
  // write is attempted.
  for (int i = 0; i < 200; ++i) big += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  wd_.Write("a.zvdeploy.vexl", big);
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process. When it is ignored, the write beyond the limit fails
  // with an error instead, which the plugin can then report.
  auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit is lowered. The hard limit keeps its value, since a process without
  // privileges could not raise it again to restore the old setting.
  rlimit small{512, old.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  Ran r = fmt({});
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Failed to write file \"a.zvdeploy.vexl\": write "));
  EXPECT_THAT(r.err, HasSubstr("file too large"));
  EXPECT_EQ(read("a.zvdeploy.vexl"), big);
  // One entry means that only the original is left, with no temporary or partial file beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(wd_.Path()), fs::directory_iterator()), 1);
}

// What is no small regular file, named or met in the directory: its error at
// once, little memory, nothing written. (A directory is formatted as one.)
TEST_F(E2EFmt, WhatIsNoSmallRegularFileIsRefusedAtOnce) {
  // Already canonical, so the runs over the whole directory have nothing to rewrite and the tree
  // snapshots can be equal.
  wd_.Write("ok.zvdeploy.vexl", kPretty);
  for (const auto& k : e2e::testutil::specialKinds()) {
    if (k.kind == e2e::testutil::Special::Directory) continue;
    SCOPED_TRACE(k.name);
    // The same path serves every kind and nothing in this loop removes the previous one, so
    // makeSpecial is relied on to replace what stands there.
    ASSERT_TRUE(e2e::testutil::makeSpecial(path("zz.zvdeploy.vexl"), k.kind));
    // The sparse file is a regular one and is refused for its size, 3221225472 bytes or 3 GiB; the
    // other kinds are refused for their type. Hence the two sets of messages below.
    const bool big = k.kind == e2e::testutil::Special::Sparse;
    for (bool named : {true, false}) {
      SCOPED_TRACE(named ? "named" : "in the directory");
      auto before = e2e::testutil::treeSnapshot(wd_.Path());
      Ran r = fmt(named ? std::vector<std::string>{"zz.zvdeploy.vexl"} : std::vector<std::string>{});
      EXPECT_EQ(r.status, 1) << r.err;
      if (big) {
        EXPECT_THAT(r.err, HasSubstr("Source too large"));
        EXPECT_THAT(r.err, HasSubstr("The configuration source is 3221225472 bytes long"));
      } else {
        // The wording tells the two routes apart: a named file gives "file at", one met while
        // scanning gives "file".
        EXPECT_THAT(r.err, HasSubstr(named ? "Failed to open file at \"zz.zvdeploy.vexl\": not a regular file"
                                           : "Failed to open file \"zz.zvdeploy.vexl\": not a regular file"));
      }
      // Opening some special files can block, a FIFO without a writer for one, so a run ended by
      // the time limit must not count as a refusal.
      EXPECT_THAT(r.err, Not(HasSubstr("[killed: timeout]")));
      // A peak of zero would mean that nothing was measured, and the upper limit below would then
      // hold for no reason.
      EXPECT_GT(r.peakKiB, 0);
      EXPECT_LT(r.peakKiB, e2e::testutil::kPeakLimitKiB);
      EXPECT_EQ(e2e::testutil::treeSnapshot(wd_.Path()), before);
    }
  }
}

// A hard-linked file is formatted in place: the other name sees it too.
TEST_F(E2EFmt, AHardLinkedFileKeepsItsLinks) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  fs::create_hard_link(path("a.zvdeploy.vexl"), path("other-name"));
  struct stat before {};
  ASSERT_EQ(::stat(path("a.zvdeploy.vexl").c_str(), &before), 0);
  Ran r = fmt({"a.zvdeploy.vexl"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read("other-name"), kPretty);
  struct stat after {};
  ASSERT_EQ(::stat(path("a.zvdeploy.vexl").c_str(), &after), 0);
  // A replacement by rename would give this name a new inode with a link count of 1 and leave the
  // old text under other-name.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 2u);
}

// Run as nobody (where this runs as root, as CI does): a read-only file is
// refused and left alone; a file of a group nobody is not in keeps its
// group and mode; a file in a read-only directory is formatted in place.
// Run as root: a file of nobody's keeps its owner and group.
TEST_F(E2EFmt, OwnersGroupsModesAndRightsAreKept) {
  struct passwd* pw = ::getpwnam("nobody");
  if (::geteuid() != 0 || pw == nullptr || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root, a user nobody and setpriv to run the plugin as another user";
  // getpwnam returns a pointer to storage that later calls may overwrite, so the two ids are
  // copied out.
  const uid_t uid = pw->pw_uid;
  const gid_t gid = pw->pw_gid;
  // ASSERT_EQ needs a function that returns void, which this lambda is. A failure ends only this
  // call, not the whole test.
  auto own = [&](const std::string& rel, uid_t u, gid_t g, mode_t mode) {
    ASSERT_EQ(::chown(path(rel).c_str(), u, g), 0);
    ASSERT_EQ(::chmod(path(rel).c_str(), mode), 0);
  };
  wd_.Write("ro.zvdeploy.vexl", kUgly);
  wd_.Write("group.zvdeploy.vexl", kUgly);
  wd_.Write("closed/c.zvdeploy.vexl", kUgly);
  wd_.Write("theirs.zvdeploy.vexl", kUgly);
  own("ro.zvdeploy.vexl", uid, gid, 0444);
  // Group 0 is one the plugin will not belong to, so a newly created file could not be given that
  // group again; writing in place keeps it.
  own("group.zvdeploy.vexl", uid, 0, 0640);
  own("closed/c.zvdeploy.vexl", uid, gid, 0644);
  // Without write permission on the directory no temporary file can be created in it, which leaves
  // writing in place as the only way.
  own("closed", uid, gid, 0555);
  own("theirs.zvdeploy.vexl", uid, gid, 0640);
  // The work directory itself must be open to nobody, or the plugin could not reach the files by
  // their relative names.
  own(".", uid, gid, 0755);

  // Built by hand because fmt() starts zvhost directly. setpriv takes the arguments up to the
  // zvhost path, switches the ids and then runs the rest; --clear-groups drops the groups
  // inherited from root.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
                                   "--clear-groups", e2e::testutil::zvhostBin()};
  if (e2e::testutil::muxOn()) argv.push_back("-mux");
  for (const char* a : {"--", "-no-color", "fmt", "ro.zvdeploy.vexl", "group.zvdeploy.vexl", "closed/c.zvdeploy.vexl"})
    argv.push_back(a);
  Ran r = e2e::testutil::run(argv, e2e::testutil::withEnv({}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_THAT(r.err, HasSubstr("Failed to write file \"ro.zvdeploy.vexl\": open ro.zvdeploy.vexl: permission denied"));
  EXPECT_EQ(read("ro.zvdeploy.vexl"), kUgly);
  EXPECT_EQ(read("group.zvdeploy.vexl"), kPretty);
  EXPECT_EQ(read("closed/c.zvdeploy.vexl"), kPretty);
  EXPECT_EQ(std::distance(fs::directory_iterator(path("closed")), fs::directory_iterator()), 1);

  // Root could write any of these files, so the point is ownership: a new file made by root would
  // belong to root and not to nobody.
  Ran asRoot = fmt({"theirs.zvdeploy.vexl"});
  EXPECT_EQ(asRoot.status, 0) << asRoot.err;
  EXPECT_EQ(read("theirs.zvdeploy.vexl"), kPretty);

  struct Want {
    const char* rel;
    uid_t uid;
    gid_t gid;
    mode_t mode;
  } wants[] = {{"ro.zvdeploy.vexl", uid, gid, 0444},
               {"group.zvdeploy.vexl", uid, 0, 0640},
               {"closed/c.zvdeploy.vexl", uid, gid, 0644},
               {"theirs.zvdeploy.vexl", uid, gid, 0640}};
  for (const auto& w : wants) {
    struct stat st {};
    ASSERT_EQ(::stat(path(w.rel).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, w.uid) << w.rel;
    EXPECT_EQ(st.st_gid, w.gid) << w.rel;
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions, and drops the
    // file type.
    EXPECT_EQ(st.st_mode & 07777, w.mode) << w.rel;
  }
  ::chmod(path("closed").c_str(), 0755);
}

}  // namespace

namespace {

// Names and contents from the user's files are shown as written: markup,
// tabs and line feeds in them stay text.
TEST_F(E2EFmt, FileNamesAndContentsAreShownLiterally) {
  const char kMarked[] = "component \"db\" {\nsource=\"./db\"\n  note = \"[red]urgent[reset]\"\n}\n";
  wd_.Write("[red]alert.zvdeploy.vexl", kMarked);
  wd_.Write("tab\there.zvdeploy.vexl", kUgly);
  Ran r = fmt({"-check"});
  EXPECT_EQ(r.status, 1);
  // Square brackets pass through unchanged, while the tab is printed as the four characters \x09.
  // "[" sorts before "t", which gives the order.
  EXPECT_EQ(r.out, "[red]alert.zvdeploy.vexl\ntab\\x09here.zvdeploy.vexl\n");
  EXPECT_EQ(r.err, "");

  if (!fs::exists("/usr/bin/diff")) GTEST_SKIP() << "no diff in /usr/bin";
  r = fmt({"-diff", "-write=false", "[red]alert.zvdeploy.vexl"}, {"PATH=/usr/bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr("--- old/[red]alert.zvdeploy.vexl"));
  // The leading "+" is diff's mark, followed by the indent of two; "note" is padded by two spaces
  // to the width of "source".
  EXPECT_THAT(r.out, HasSubstr("+  note   = \"[red]urgent[reset]\""));
  // No escape character in the output means that "[red]" was not turned into a terminal colour.
  EXPECT_THAT(r.out, Not(HasSubstr("\x1b")));

  // A line feed in a name stays inside the header lines of the difference.
  wd_.Write("two\nlines.zvdeploy.vexl", kUgly);
  r = fmt({"-diff", "-write=false", "two\nlines.zvdeploy.vexl"}, {"PATH=/usr/bin"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The line feed becomes \x0a; written raw, it would break each header in two, and the second
  // half would read as a line of the difference.
  EXPECT_THAT(r.out, HasSubstr("--- old/two\\x0alines.zvdeploy.vexl\n+++ new/two\\x0alines.zvdeploy.vexl\n"));
}

}  // namespace
