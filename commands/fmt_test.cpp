/*
 * Runs the fmt command in a scratch directory and checks its exit code, its messages, the text it
 * prints and the files it leaves behind. A Call connects one command to in-memory streams, and its
 * run gathers the results in a Ran. View messages and formatted text travel separately: the first
 * end up in out and err, the second in printed, because the command writes formatted text straight
 * to its Stdout. Tests often take a snapshot of the tree before and after a run to show that
 * nothing else changed. The -diff tests add a PATH of their own, often with a scripted diff
 * program, and a temporary directory that must be empty afterwards.
 */
#include "commands/fmt.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "commands/harness_test_util.h"
#include "tests/testutil/env.h"
#include "tests/testutil/unprivileged.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using ::testing::StartsWith;

// kPretty is the exact canonical form of kUgly: two spaces of indent and the equals signs lined
// up, which is why "count" is followed by two spaces. The tests compare bytes, so the two must be
// changed together.
const char kUgly[] = "component \"db\" {\nsource=\"./db\"\n  count = 1\n}\n";
const char kPretty[] = "component \"db\" {\n  source = \"./db\"\n  count  = 1\n}\n";
const char kBroken[] = "component \"db\" {\n  source = \n}\n";

// Gives its text in pieces of at most 7 bytes, then EOF or the error.
class scriptedReader : public io::Reader {
 public:
  // Any error other than EOF makes a stream that breaks after its whole text was delivered.
  explicit scriptedReader(std::string text, errors::Error end = errors::ErrEOF)
      : text_(std::move(text)), end_(std::move(end)) {}
  // Short pieces force the caller to keep reading until the end, as it must with a pipe.
  io::ReadResult Read(char* buf, size_t len) override {
    // The smallest of the buffer, what is left and 7. For a text of 10 bytes and a large buffer
    // the reads give 7, then 3, then the end.
    size_t n = std::min({len, text_.size() - pos_, size_t{7}});
    // The end comes in a call of its own with 0 bytes, so no data is ever delivered together with
    // an error.
    if (n == 0) return {0, end_};
    text_.copy(buf, n, pos_);
    pos_ += n;
    return {n, nullptr};
  }

 private:
  std::string text_;
  size_t pos_ = 0;
  errors::Error end_;
};

// The last line feed adds no empty entry: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as "".
std::string readText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What one run left behind. outWrites holds the messages one by one, and out holds them joined,
// with a line feed after each.
struct Ran {
  int code = -1;
  std::string out, err, printed;  // printed: what went to the process's standard output
  std::vector<std::string> outWrites;
  // After a failed run this also contains the closing "Formatting Failed!" line, since that goes
  // to the same stream as the list.
  std::vector<std::string> listed() const { return lines(out); }
};

// One fmt call: global options, then the command's own arguments.
struct Call {
  std::shared_ptr<commands::testutil::Messages> out = std::make_shared<commands::testutil::Messages>();
  std::shared_ptr<commands::testutil::Messages> err = std::make_shared<commands::testutil::Messages>();
  std::shared_ptr<io::Buffer> printed = std::make_shared<io::Buffer>();
  std::shared_ptr<commands::Fmt> cmd;

  // Both streams are set before Run, because the command falls back to the process's own input and
  // output where they are unset. The empty input keeps a test from waiting on a terminal.
  explicit Call(std::vector<std::string> global = {"-no-color"}, context::Context ctx = {}) {
    auto parsed = commands::InitFlags(std::move(global));
    auto meta = commands::NewMeta(std::move(ctx), {}, out, err, std::move(parsed.Flags));
    cmd = std::make_shared<commands::Fmt>(meta);
    cmd->Stdout = printed;
    cmd->Input = std::make_shared<scriptedReader>("");
  }
  // The streams belong to the Call and not to the run, so the tests make a new Call for each run
  // to see one run's output alone.
  Ran run(std::vector<std::string> args) {
    Ran r;
    r.code = cmd->Run(std::move(args));
    r.out = out->joined();
    r.outWrites = out->list();
    r.err = err->joined();
    r.printed = printed->str();
    return r;
  }
};

// The usual way to run the command when a test needs no input or context of its own.
Ran fmt(std::vector<std::string> args, std::vector<std::string> global = {"-no-color"}) {
  return Call(std::move(global)).run(std::move(args));
}

// Gives each test a fresh scratch directory that is also the working directory, so relative names
// in the arguments and in the listing refer to it.
class FmtCommand : public ::testing::Test {
 protected:
  fs::path path(const std::string& rel) const { return wd_.Path() / rel; }
  // Every file's bytes below the directory, by relative path.
  std::map<std::string, std::string> tree() const {
    // Temporary files count too, so a leftover one shows up as an extra entry when two snapshots
    // are compared.
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(wd_.Path()))
      if (e.is_regular_file()) out[fs::relative(e.path(), wd_.Path()).string()] = readText(e.path());
    return out;
  }
  // An executable script.
  void script(const std::string& rel, const std::string& body) const {
    // The script sets its own PATH because the tests point PATH at a directory that holds little
    // more than the fake program. Without this line cat, stat or sleep would not be found.
    wd_.Write(rel, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body);
    // The program search needs the execute permission, which a freshly written file lacks.
    fs::permissions(path(rel), fs::perms::owner_all);
  }

  testutil::ScopedWorkDir wd_{"zvfmt"};
};

TEST_F(FmtCommand, OnlyTheDifferingFileIsListedAndRewritten) {
  wd_.Write("a.zvcomponent.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kPretty);
  struct stat before {};
  ASSERT_EQ(::stat(path("b.zvdeploy.vexl").c_str(), &before), 0);

  Ran r = fmt({});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "a.zvcomponent.vexl\n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(readText(path("a.zvcomponent.vexl")), kPretty);
  struct stat after {};
  ASSERT_EQ(::stat(path("b.zvdeploy.vexl").c_str(), &after), 0);
  // The same inode and time show that the file was not written at all. Comparing contents would
  // miss a rewrite with equal bytes.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  // Nanoseconds matter because a quick rewrite could fall within the same second.
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

  // A second run finds nothing to do.
  r = fmt({});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
}

TEST_F(FmtCommand, ScansSkipHiddenBackupAndLockNamesAndOtherSuffixes) {
  for (const char* name : {".x.zvdeploy.vexl", ".zorvath/m.zvdeploy.vexl", "a.zvdeploy.vexl~", "#a.zvdeploy.vexl#",
                           "main.zv", "c.zvcomponent.json", "notes.vexl"})
    wd_.Write(name, kUgly);
  // Starts with "#" but does not end with it, so it is no lock name and is the one file the scan
  // picks up.
  wd_.Write("#b.zvdeploy.vexl", kUgly);
  auto before = tree();

  Ran r = fmt({});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"#b.zvdeploy.vexl"}));
  auto after = tree();
  EXPECT_EQ(after["#b.zvdeploy.vexl"], kPretty);
  // With the one expected change undone, a single comparison shows that all other files kept their
  // bytes.
  after["#b.zvdeploy.vexl"] = kUgly;
  EXPECT_EQ(after, before);

  // Named as an argument, a hidden file is formatted.
  r = fmt({".x.zvdeploy.vexl"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.listed(), (std::vector<std::string>{".x.zvdeploy.vexl"}));
}

// The single characters are the edge cases: in "#" the first and last character are the same one,
// so it is skipped. The empty name must be answered before its first character is looked at.
TEST_F(FmtCommand, IgnoredNames) {
  struct Case {
    std::string name;
    bool ignored;
  } cases[] = {{"", false},     {".", true},    {".git", true},  {"a~", true},  {"~", true},   {"#", true},
               {"#x#", true},   {"#x", false},  {"x#", false},   {"a.b", false}, {"x~y", false}};
  for (const auto& c : cases) EXPECT_EQ(commands::isIgnoredFile(c.name), c.ignored) << c.name;
}

TEST_F(FmtCommand, RecursiveVisitsEntriesInNameOrder) {
  for (const char* name : {"z.zvdeploy.vexl", "m/x.zvdeploy.vexl", "m/deeper/y.zvcomponent.vexl", "a.zvdeploy.vexl"})
    wd_.Write(name, kUgly);
  fs::create_directory_symlink(path("m"), path("n"));  // a link to a directory is never entered

  // Not writing keeps the files unformatted, so the later runs in this test find them again.
  Ran r = fmt({"-recursive", "-write=false"});
  EXPECT_EQ(r.code, 0) << r.err;
  // Files and directories are visited in one sorted sequence, and a directory is finished before
  // the next entry: all of "m" comes between "a" and "z", and "deeper" comes before "x".
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"a.zvdeploy.vexl", "m/deeper/y.zvcomponent.vexl",
                                                  "m/x.zvdeploy.vexl", "z.zvdeploy.vexl"}));
  r = fmt({"-write=false"});
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"a.zvdeploy.vexl", "z.zvdeploy.vexl"}));
  // A directory given as a target is scanned one level deep, so "m/deeper" is left out. The names
  // are still relative to the working directory and not to the target.
  r = fmt({"-write=false", "m"});
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"m/x.zvdeploy.vexl"}));
}

// With neither a list nor a rewrite asked for, the formatted text itself is the output.
TEST_F(FmtCommand, WithoutListAndWriteEveryFileIsPrinted) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kPretty);
  auto before = tree();
  Ran r = fmt({"-list=false", "-write=false"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // The file that was already canonical is printed too, right after the first with nothing between
  // them.
  EXPECT_EQ(r.printed, std::string(kPretty) + kPretty);
  EXPECT_EQ(tree(), before);

  // Without listing only, the file is rewritten and nothing is printed.
  r = fmt({"-list=false"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.printed, "");
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kPretty);
}

TEST_F(FmtCommand, NamesAreRelativeToTheChdirDirectory) {
  wd_.Write("sub/a.zvdeploy.vexl", kUgly);
  wd_.Write("other/x.zvcomponent.vexl", kUgly);
  Ran r = fmt({}, {"-no-color", "-chdir=sub"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"a.zvdeploy.vexl"}));

  // Absolute and not cleaned on purpose. Seen from "sub", it becomes
  // "../other/x.zvcomponent.vexl".
  const std::string abs = wd_.Path().string() + "/sub/../other/./x.zvcomponent.vexl";
  // The same relative -chdir works a second time, so the run before must have returned to the
  // scratch directory.
  r = fmt({abs}, {"-no-color", "-chdir=sub"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"../other/x.zvcomponent.vexl"}));
  EXPECT_EQ(readText(path("other/x.zvcomponent.vexl")), kPretty);
}

TEST_F(FmtCommand, NormalizePath) {
  const std::string base = wd_.Path().string();
  // A relative path is taken as lying below the base, so "a.zvdeploy.vexl" with base "sub" comes
  // back unchanged. The last case computes its expected value, because the number of "../" steps
  // depends on where the scratch directory lies.
  struct Case {
    std::string base, path, want;
  } cases[] = {
      {base, base, "."},
      {".", "sub/./a.zvdeploy.vexl", "sub/a.zvdeploy.vexl"},
      {"sub", "a.zvdeploy.vexl", "a.zvdeploy.vexl"},
      {base + "/sub", base + "/other/x", "../other/x"},
      {base, "/", std::string(fs::relative("/", wd_.Path()).string())},
  };
  for (const auto& c : cases) EXPECT_EQ(commands::NormalizePath(c.base, c.path), c.want) << c.base << " " << c.path;
}

TEST_F(FmtCommand, StandardInputIsPrintedNeverListedOrWritten) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  // Canonical input must be printed as well, or a pipe through the command would lose it.
  for (std::string input : {std::string(kUgly), std::string(kPretty)}) {
    Call c;
    c.cmd->Input = std::make_shared<scriptedReader>(input);
    // What follows the "-" is dropped.
    Ran r = c.run({"-", "a.zvdeploy.vexl"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.printed, kPretty);
  }
  // The file named after the dash was neither formatted nor listed.
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kUgly);

  Call broken;
  broken.cmd->Input = std::make_shared<scriptedReader>(kBroken);
  Ran r = broken.run({"-"});
  EXPECT_EQ(r.code, 1);
  // Nothing is printed for broken input, so a caller does not get half a result.
  EXPECT_EQ(r.printed, "");
  // Quoted from the bytes read, under the input's name.
  EXPECT_THAT(r.err, HasSubstr("on <stdin> line 2, in component \"db\":\n   2:   source = \n"));
  // The details go to the error stream and the closing message to the normal one.
  EXPECT_THAT(r.out, HasSubstr("Formatting Failed!"));

  Call failing;
  // "a = 1" would parse, but a read that ends in an error discards the input instead of formatting
  // the part that arrived.
  failing.cmd->Input = std::make_shared<scriptedReader>("a = 1", errors::New("broken pipe"));
  r = failing.run({"-"});
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to read file\n\nFailed to read file \"<stdin>\": broken pipe"));

  // A "-" after another argument is a path.
  r = fmt({"a.zvdeploy.vexl", "-"});
  EXPECT_EQ(r.code, 1);
  // Targets are handled in order, so the first was finished before the second failed.
  EXPECT_EQ(r.listed().front(), "a.zvdeploy.vexl");
  EXPECT_THAT(r.err, HasSubstr("Failed to stat path \"-\": stat -: no such file or directory"));
}

TEST_F(FmtCommand, FailuresAreReportedAndTheOtherTargetsGoOn) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  wd_.Write("broken.zvdeploy.vexl", kBroken);
  wd_.Write("main.zv", "");
  wd_.Write("dir/fifo-holder", "");
  // Opening a pipe with no writer in the ordinary way would block, so the run coming back at all
  // is part of the test.
  ASSERT_EQ(::mkfifo(path("pipe.zvdeploy.vexl").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(path("dir/f.zvcomponent.vexl").c_str(), 0600), 0);
  wd_.Write("z.zvdeploy.vexl", kUgly);

  Ran r = fmt({"missing.zvdeploy.vexl", "main.zv", "pipe.zvdeploy.vexl", "broken.zvdeploy.vexl", "dir", "."});
  EXPECT_EQ(r.code, 1);
  // Both names come from the scan of ".", which runs last, after every named target has failed.
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"a.zvdeploy.vexl", "z.zvdeploy.vexl", "Formatting Failed! The "
                                                  "Zorvath Stacks configuration could not be formatted to the "
                                                  "canonical format. Please review the errors above and correct "
                                                  "them."}));
  // In the order of the targets. A file named as a target is reported with "file at", one found by
  // a scan without "at", which tells the two reports of the pipe apart.
  const std::string want[] = {
      "Failed to stat path \"missing.zvdeploy.vexl\": stat missing.zvdeploy.vexl: no such file or directory",
      "Unsupported file extension: \"main.zv\" (only .zvcomponent.vexl and .zvdeploy.vexl files can be processed "
      "with zorvath stacks fmt)",
      "Failed to open file at \"pipe.zvdeploy.vexl\": not a regular file",
      "on broken.zvdeploy.vexl line 2, in component \"db\"",
      "Failed to open file \"dir/f.zvcomponent.vexl\": not a regular file",
      // The scan of "." meets both again.
      "Failed to open file \"pipe.zvdeploy.vexl\": not a regular file",
  };
  // Each search starts behind the previous match, so the order of the messages is checked and not
  // just their presence.
  size_t at = 0;
  for (const auto& w : want) {
    size_t found = r.err.find(w, at);
    ASSERT_NE(found, std::string::npos) << w << "\nin:\n" << r.err;
    at = found + w.size();
  }
  // The file with the syntax error is as it was, the others are rewritten.
  EXPECT_EQ(readText(path("broken.zvdeploy.vexl")), kBroken);
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kPretty);
  EXPECT_EQ(readText(path("z.zvdeploy.vexl")), kPretty);
}

// A directory without read permission cannot be listed. Root passes over
// the permission, so the command runs without that privilege, as any other
// user would.
TEST_F(FmtCommand, ADirectoryThatCannotBeListedIsOneErrorAndTheOthersGoOn) {
  wd_.Write("d/a.zvdeploy.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kUgly);
  // Write and search permission stay, so the directory passes the stat and fails when its entries
  // are read.
  ASSERT_EQ(::chmod("d", 0300), 0);
  // The outcome comes back as one string: the exit code, the listing, a "--" line and the errors.
  auto got = testutil::RunUnprivileged([] {
    Ran r = fmt({"-write=false", "d", "b.zvdeploy.vexl"});
    return std::to_string(r.code) + "\n" + r.out + "--\n" + r.err;
  });
  ::chmod("d", 0755);
  // Checked after the permission is restored, so a failure here does not leave a directory that
  // cannot be read.
  ASSERT_TRUE(got.ok()) << got.error().Text();
  // The exit code, then the other file listed as it differs.
  EXPECT_THAT(*got, StartsWith("1\nb.zvdeploy.vexl\n"));
  EXPECT_THAT(*got, HasSubstr("Failed to read directory \"d\": open d: permission denied"));
  EXPECT_EQ(readText(path("b.zvdeploy.vexl")), kUgly);  // -write=false
}

TEST_F(FmtCommand, ALinkedFileHasItsTargetReplacedAndKeepsItsMode) {
  wd_.Write("real/a.zvdeploy.vexl", kUgly);
  // Differs from the 0644 that a newly created file gets, so a lost mode would show.
  ASSERT_EQ(::chmod(path("real/a.zvdeploy.vexl").c_str(), 0600), 0);
  fs::create_symlink("real/a.zvdeploy.vexl", path("l.zvdeploy.vexl"));
  Ran r = fmt({});
  EXPECT_EQ(r.code, 0) << r.err;
  // Listed once, under the link's name: without -recursive the scan does not enter "real".
  EXPECT_EQ(r.listed(), (std::vector<std::string>{"l.zvdeploy.vexl"}));
  // The rewrite must go through the link. Replacing the link itself would leave the real file
  // unformatted.
  EXPECT_TRUE(fs::is_symlink(path("l.zvdeploy.vexl")));
  EXPECT_EQ(readText(path("real/a.zvdeploy.vexl")), kPretty);
  struct stat st {};
  ASSERT_EQ(::stat(path("real/a.zvdeploy.vexl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(fs::directory_iterator(path("real"))->path().filename(), "a.zvdeploy.vexl");  // no temporary file left
}

TEST_F(FmtCommand, ACutWriteLeavesTheOriginalWhole) {
  std::string big = "# header\n";
  // The text comes to 1589 bytes before any spaces are added, well past the limit of 512 set
  // below.
  for (int i = 0; i < 200; ++i) big += "v" + std::to_string(i) + "=" + std::to_string(i) + "\n";
  wd_.Write("a.zvdeploy.vexl", big);
  // The size limit and the ignored signal apply to a whole process and the limit cannot be raised
  // again without privilege, so they are confined to a child.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  // By default the signal for exceeding the size limit ends the process. Ignored, it lets the
  // write fail with an error that the command can report.
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{512, 512};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    Ran r = fmt({});
    // The child answers through its exit status: 0 when the run failed with the expected message,
    // otherwise 10 plus the run's code. It leaves with _exit, so no destructor or exit handler of
    // the parent's copied state runs.
    bool reported = r.err.find("Failed to write file \"a.zvdeploy.vexl\": write ") != std::string::npos &&
                    r.err.find("file too large") != std::string::npos;
    ::_exit(r.code == 1 && reported ? 0 : 10 + r.code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), big);
  // One file means that the part written before the limit was removed again.
  EXPECT_EQ(tree().size(), 1u);
}

TEST_F(FmtCommand, CheckListsDifferingFilesWritesNothingAndFails) {
  wd_.Write("a.zvdeploy.vexl", kUgly);
  wd_.Write("b.zvdeploy.vexl", kPretty);
  auto before = tree();
  // An explicit -list=false or -write=true gives way to -check.
  for (std::vector<std::string> args : {std::vector<std::string>{"-check"}, {"-check", "-list=false"},
                                        {"-check", "-write=true"}}) {
    Ran r = fmt(args);
    EXPECT_EQ(r.code, 1) << args.back();
    EXPECT_EQ(r.out, "a.zvdeploy.vexl\n") << args.back();
    // A difference is a result and not an error, so the exit code is 1 with nothing on the error
    // stream.
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.printed, "");
    EXPECT_EQ(tree(), before);
  }
  Ran r = fmt({"-check", "b.zvdeploy.vexl"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "");

  // Standard input has no name to list; its formatted text is printed.
  for (auto [input, code] : {std::pair{kUgly, 1}, std::pair{kPretty, 0}}) {
    Call c;
    c.cmd->Input = std::make_shared<scriptedReader>(input);
    // The exit code is the one sign of a difference here, as the printed text is the same for both
    // inputs.
    r = c.run({"-check", "-"});
    EXPECT_EQ(r.code, code);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.printed, kPretty);
  }
}

// ---- -diff ----

class FmtDiff : public FmtCommand {
 protected:
  // Starts each test with one file that differs and an empty "tmp". The scans here are not
  // recursive, so they do not enter it.
  void SetUp() override {
    fs::create_directory(path("tmp"));
    wd_.Write("a.zvdeploy.vexl", kUgly);
  }
  // fmt with PATH set and temporary files made in ./tmp.
  Ran run(std::vector<std::string> args, const std::string& pathValue, context::Context ctx = {}) {
    // Has to last until the run ends, because the diff program is looked up in PATH during the
    // run.
    testutil::ScopedEnv env("PATH", pathValue);
    Call c({"-no-color"}, std::move(ctx));
    c.cmd->Meta->Env.TmpDir = path("tmp").string();
    return c.run(std::move(args));
  }
  // Holds after success, failure and cancellation alike, as the temporary files are removed
  // whichever way the comparison ends.
  bool tmpEmpty() const { return fs::is_empty(path("tmp")); }
};

TEST_F(FmtDiff, TheRealDiffAfterTheRewrite) {
  if (!fs::exists("/usr/bin/diff")) GTEST_SKIP() << "no diff in /usr/bin";
  Ran r = run({"-diff"}, "/usr/bin:/bin");
  EXPECT_EQ(r.code, 0) << r.err;
  // The file already has its new text when diff runs. The old side still appears because the
  // comparison uses the bytes read earlier and not the file.
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kPretty);
  // The listing, then the whole difference in one message.
  ASSERT_EQ(r.outWrites.size(), 4u) << r.out;
  EXPECT_EQ(r.outWrites[0], "a.zvdeploy.vexl");
  // The labels replace the names of the temporary files, which would differ from run to run.
  EXPECT_EQ(r.outWrites[2],
            "--- old/a.zvdeploy.vexl\n+++ new/a.zvdeploy.vexl\n@@ -1,4 +1,4 @@\n component \"db\" {\n"
            "-source=\"./db\"\n-  count = 1\n+  source = \"./db\"\n+  count  = 1\n }\n");
  EXPECT_TRUE(tmpEmpty());
}

TEST_F(FmtDiff, TheDiffProgramGetsExactlyFiveArgumentsAndItsErrorsAreMerged) {
  // The fourth and fifth arguments are the old and the new text. The script shows a line of each,
  // the mode of the first file and something on standard error, then exits with 1 as a real diff
  // does when the inputs differ.
  script("bin/diff",
         "echo \"argc=$#\"\nfor a in \"$@\"; do echo \"[$a]\"; done\n"
         "echo \"old:$(cat \"$4\" | head -1) mode:$(stat -c %a \"$4\")\"\necho \"new:$(cat \"$5\" | sed -n 2p)\"\n"
         "echo to-stderr >&2\nexit 1\n");
  Ran r = run({"-diff", "-write=false"}, path("bin").string());
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string tmp = path("tmp").string();
  // The system picks the last part of the temporary names, so a pattern stands there. The empty
  // line at the end comes from the script's own line feed followed by the one that ends the
  // message.
  EXPECT_THAT(r.out, MatchesRegex("a.zvdeploy.vexl\n"
                                  "argc=5\n"
                                  "\\[--label=old/a.zvdeploy.vexl\\]\n"
                                  "\\[--label=new/a.zvdeploy.vexl\\]\n"
                                  "\\[-u\\]\n"
                                  "\\[" + tmp + "/[^/]+\\]\n"
                                  "\\[" + tmp + "/[^/]+\\]\n"
                                  "old:component \"db\" \\{ mode:600\n"
                                  "new:  source = \"./db\"\n"
                                  "to-stderr\n\n"));
  EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kUgly);
  EXPECT_TRUE(tmpEmpty());

  // Standard input is labelled by its name.
  testutil::ScopedEnv env("PATH", path("bin").string());
  // Built by hand because the fixture's run offers no way to set the input.
  Call c;
  c.cmd->Meta->Env.TmpDir = path("tmp").string();
  c.cmd->Input = std::make_shared<scriptedReader>(kUgly);
  r = c.run({"-diff", "-"});
  EXPECT_THAT(r.out, HasSubstr("[--label=old/<stdin>]\n[--label=new/<stdin>]\n"));
  // The difference goes through the view, so it does not mix with the formatted text.
  EXPECT_EQ(r.printed, kPretty);
}

TEST_F(FmtDiff, FailuresOfTheDiffProgram) {
  script("quiet/diff", "exit 2\n");
  script("silent/diff", "exit 0\n");
  // Planted in the directory being formatted: never run through a relative PATH entry.
  script("diff", "touch planted-ran\necho planted\n");
  // Without output the exit status decides: 2 is an error, 0 is an empty difference that adds no
  // message. The first case uses "tmp" as PATH, which holds no program.
  struct Case {
    const char* name;
    std::string pathValue;
    std::string detail;  // "" for no error
  } cases[] = {
      {"no diff on PATH", path("tmp").string(),
       "Failed to diff file \"a.zvdeploy.vexl\": exec: \"diff\": executable file not found in $PATH"},
      {"a relative PATH entry", ".",
       "Failed to diff file \"a.zvdeploy.vexl\": exec: \"diff\": executable file not found in $PATH"},
      {"exit status 2 without output", path("quiet").string(),
       "Failed to diff file \"a.zvdeploy.vexl\": exit status 2"},
      {"success without output", path("silent").string(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The run before has rewritten the file, and without a difference diff would not be started.
    wd_.Write("a.zvdeploy.vexl", kUgly);
    Ran r = run({"-diff"}, c.pathValue);
    EXPECT_EQ(readText(path("a.zvdeploy.vexl")), kPretty);  // rewritten before the diff
    EXPECT_THAT(r.out, ::testing::StartsWith("a.zvdeploy.vexl\n"));
    if (c.detail.empty()) {
      EXPECT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(r.out, "a.zvdeploy.vexl\n");
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_THAT(r.err, HasSubstr("Failed to diff\n\n" + c.detail));
    }
    EXPECT_TRUE(tmpEmpty());
  }
  // Checked after all cases, since the planted script would leave this file behind if it had run
  // even once.
  EXPECT_FALSE(fs::exists(path("planted-ran")));
}

TEST_F(FmtDiff, ACancelledCommandKillsTheDiff) {
  // Serves as the signal from the fake diff that it is running, so the test needs no waiting time
  // of its own.
  ASSERT_EQ(::mkfifo(path("started").c_str(), 0600), 0);
  // With exec the sleep takes over the shell's process, so killing the started program ends the
  // sleep as well.
  script("slow/diff", "echo started > \"$FMT_STARTED\"\nexec sleep 600\n");
  testutil::ScopedEnv started("FMT_STARTED", path("started").string());
  auto withCancel = context::WithCancel(context::Context::Background());
  context::Context ctx = withCancel.ctx;
  Ran r;
  // Run does not return until the diff ends, so the cancellation has to come from another thread.
  std::thread t([&] { r = run({"-diff"}, path("slow").string(), ctx); });
  // Opening the FIFO waits for the fake diff to open it: the diff runs now.
  {
    std::ifstream in(path("started"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "started");
  }
  // Not before the script has reported, so that a running program is killed and not merely kept
  // from starting.
  withCancel.cancel();
  // The other thread writes r, so it may be read only after the join.
  t.join();
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.err, HasSubstr("Failed to diff file \"a.zvdeploy.vexl\": context canceled"));
  EXPECT_TRUE(tmpEmpty());
}

}  // namespace
