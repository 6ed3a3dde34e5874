// The reader and the writer of the user's files, on real files of every
// kind; what needs another user runs in a child process as nobody.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/osfs/osfs.h"

namespace osfs {
namespace {

namespace fs = std::filesystem;

// Gives a test an empty directory and a known file-creation mask, with helpers that take names
// relative to that directory. The helpers use the standard library and plain system calls, so what
// osfs wrote is judged independently of osfs.
class UserFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("osfs-user-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The mode expectations depend on this mask: a new file asked for with 0777 comes out as 0755.
    // The mask belongs to the whole process, so TearDown puts the old one back.
    oldMask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldMask_);
    // Errors go into ec here, so that a directory which cannot be changed does not stop the
    // cleanup at this point.
    std::error_code ec;
    // A test may leave a directory without write permission, such as "locked" with 0555, and a
    // user other than root could not delete the entries in it.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto& e : fs::recursive_directory_iterator(dir_, ec))
      if (e.is_directory()) fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void write(const std::string& name, const std::string& s, mode_t mode = 0644) {
    // The stream is a temporary, so the file is flushed and closed before the chmod below.
    std::ofstream(dir_ / name, std::ios::binary) << s;
    // An explicit chmod is needed because the mask would cut the mode at creation, for example
    // 0666 to 0644.
    ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
  }
  std::string read(const std::string& name) const {
    // This follows links, and a file that cannot be opened reads as an empty string, the same as
    // an empty file.
    std::ifstream in(dir_ / name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  struct stat statOf(const std::string& name) const {
    // Zeroed first, so that a failed stat is reported and the caller still gets defined values.
    struct stat st {};
    EXPECT_EQ(::stat(path(name).c_str(), &st), 0) << name;
    return st;
  }
  // The names in the directory: no temporary file may stay.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
    // Directory iteration has no promised order; sorting lets the tests compare with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
  }
  fs::path dir_;
  mode_t oldMask_ = 0;
};

// nobody's ids, when this process may become nobody (it is root).
std::optional<std::pair<uid_t, gid_t>> nobody() {
  // Only root may give files away and switch to another user, so without root the tests that need
  // this are skipped.
  if (::geteuid() != 0) return std::nullopt;
  struct passwd* pw = ::getpwnam("nobody");
  if (pw == nullptr) return std::nullopt;
  return std::make_pair(pw->pw_uid, pw->pw_gid);
}

// Runs body in a child process, as nobody when asNobody; the child's
// failed expectations come back as its exit status.
void inChild(bool asNobody, const std::function<void()>& body) {
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (asNobody) {
      auto ids = nobody();
      // The order matters: groups are dropped first and the user id last, because after setuid the
      // process no longer has the right to change its groups. Status 3 tells a failed switch from
      // failed expectations, which give 1.
      if (!ids || ::setgroups(0, nullptr) != 0 || ::setgid(ids->second) != 0 || ::setuid(ids->first) != 0) ::_exit(3);
    }
    // A failed ASSERT only returns from body, and HasFailure then picks it up. The child leaves
    // through _exit, so it never runs the fixture's TearDown, which would delete the directory the
    // parent still checks.
    body();
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  // Waiting here means that what the child wrote is complete when the parent looks at it.
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so that case is caught before the status is
  // read.
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child's expectations failed (its output is above)";
}

TEST_F(UserFileTest, ReadUserFileRefusesWhatIsNoRegularFileOrTooLarge) {
  write("f", "data");
  fs::create_symlink(dir_ / "f", dir_ / "link");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // A link to a device that never ends: reading it until end of file would not finish.
  fs::create_symlink("/dev/zero", dir_ / "zero");
  fs::create_directory(dir_ / "dir");
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string sp = path("sock");
  // sun_path is a short fixed array, so a long temporary directory must fail here and not overflow
  // the copy below. The strict comparison also leaves room for the terminating zero, which the
  // zeroed struct supplies.
  ASSERT_LT(sp.size(), sizeof addr.sun_path);
  std::copy(sp.begin(), sp.end(), addr.sun_path);
  // Binding is what creates the socket file in the directory.
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A sparse file past the limit: nothing of it may be read.
  write("sparse", "");
  // 3 << 30 is 3221225472, above the default limit of 2147483647. The shift needs the 64-bit type
  // because the result does not fit in an int, and truncate extends the file without writing its
  // data.
  ASSERT_EQ(::truncate(path("sparse").c_str(), int64_t{3} << 30), 0);

  EXPECT_EQ(*ReadUserFile(path("f")), "data");
  EXPECT_EQ(*ReadUserFile(path("link")), "data");
  auto root = Root::Open(dir_.string());
  ASSERT_TRUE(root.ok());
  EXPECT_EQ(*root->ReadFile("f"), "data");
  for (const char* name : {"fifo", "zero", "dir", "sock"}) {
    auto r = ReadUserFile(path(name));
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error().Text(), "read " + path(name) + ": not a regular file");
    // The text alone could match by chance of wording; this checks that the sentinel can still be
    // found inside the path error.
    EXPECT_TRUE(errors::Is(r.error(), ErrNotRegular)) << name;
    // Below a root an absolute link leads out, whatever its target.
    if (std::string_view(name) == "zero") continue;
    auto inRoot = root->ReadFile(name);
    ASSERT_FALSE(inRoot.ok()) << name;
    // Errors from a Root carry the name as it was given, not the full path.
    EXPECT_EQ(inRoot.error().Text(), std::string("read ") + name + ": not a regular file");
  }
  auto big = ReadUserFile(path("sparse"));
  ASSERT_FALSE(big.ok());
  auto tooLarge = errors::As<TooLargeError>(big.error());
  ASSERT_NE(tooLarge, nullptr) << big.error().Text();
  EXPECT_EQ(tooLarge->Size, int64_t{3} << 30);
  EXPECT_EQ(big.error().Text(),
            "read " + path("sparse") + ": the file is 3221225472 bytes long; at most 2147483647 bytes can be read");
  EXPECT_NE(errors::As<TooLargeError>(root->ReadFile("sparse").error()), nullptr);
  // The limit itself is still read; one byte more is not.
  write("four", "1234");
  // The limit is inclusive: four bytes pass a limit of 4 and fail a limit of 3.
  EXPECT_EQ(*ReadUserFile(path("four"), 4), "1234");
  EXPECT_EQ(ReadUserFile(path("four"), 3).error().Text(),
            "read " + path("four") + ": the file is 4 bytes long; at most 3 bytes can be read");
  // A missing file fails at the opening and says "open", while a wrong kind or size says "read".
  EXPECT_EQ(ReadUserFile(path("nope")).error().Text(), "open " + path("nope") + ": no such file or directory");
  ::close(sock);
}

TEST_F(UserFileTest, ReplaceKeepsModeLinksAndLeavesNoTemporary) {
  write("target", "old", 0640);
  fs::create_symlink("target", dir_ / "link");
  // The write goes through the link, so the checks below look for the link still in place, the new
  // content in "target" and the old mode 0640 there.
  ASSERT_TRUE(Replace(path("link"), "new").ok());
  EXPECT_TRUE(fs::is_symlink(dir_ / "link"));
  EXPECT_EQ(read("target"), "new");
  EXPECT_EQ(statOf("target").st_mode & 07777, 0640u);

  // A mode the mask would cut is kept whole.
  write("wide", "old", 0666);
  // The replacement is a new file, and creating it with 0666 under mask 022 would give 0644, so
  // the old mode has to be set explicitly.
  ASSERT_TRUE(Replace(path("wide"), "new").ok());
  EXPECT_EQ(statOf("wide").st_mode & 07777, 0666u);

  // A new file gets NewMode under the mask; a dangling link's target is made.
  ASSERT_TRUE(Replace(path("fresh"), "made", {.NewMode = 0777}).ok());
  // 0777 without the mask bits 022 is 0755.
  EXPECT_EQ(statOf("fresh").st_mode & 07777, 0755u);
  fs::create_symlink("made-by-link", dir_ / "dangling");
  ASSERT_TRUE(Replace(path("dangling"), "through").ok());
  EXPECT_EQ(read("made-by-link"), "through");
  EXPECT_TRUE(fs::is_symlink(dir_ / "dangling"));

  // Mode holds whether the file is new or rewritten.
  write("secret", "old", 0644);
  // Without Mode the rewritten file would keep its old 0644.
  ASSERT_TRUE(Replace(path("secret"), "s", {.Mode = 0600}).ok());
  // With both given, Mode wins over NewMode.
  ASSERT_TRUE(Replace(path("secret-new"), "s", {.NewMode = 0644, .Mode = 0600}).ok());
  EXPECT_EQ(statOf("secret").st_mode & 07777, 0600u);
  EXPECT_EQ(statOf("secret-new").st_mode & 07777, 0600u);

  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "fresh", "link", "made-by-link", "secret", "secret-new",
                                               "target", "wide"}));
}

TEST_F(UserFileTest, ReplaceRefusesWhatItCannotWriteAndWritesHardLinksInPlace) {
  fs::create_directory(dir_ / "dir");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  EXPECT_EQ(Replace(path("dir"), "x").Text(), "open " + path("dir") + ": is a directory");
  // The writers return this error bare, so it compares equal, unlike the "open <path>" errors
  // around it.
  EXPECT_EQ(Replace(path("fifo"), "x"), ErrNotRegular);
  // Replace does not make missing parent directories.
  EXPECT_EQ(Replace(path("missing/f"), "x").Text(), "open " + path("missing/f") + ": no such file or directory");

  write("a", "old");
  fs::create_hard_link(dir_ / "a", dir_ / "b");
  // The inode tells the two ways of writing apart. A rename would give "a" a new inode and leave
  // "b" with the old content; writing in place keeps the inode, the link count of 2 and the shared
  // content.
  const ino_t ino = statOf("a").st_ino;
  ASSERT_TRUE(Replace(path("a"), "new and longer").ok());
  EXPECT_EQ(read("b"), "new and longer");
  EXPECT_EQ(statOf("a").st_ino, ino);
  EXPECT_EQ(statOf("a").st_nlink, 2u);
  // The shorter content tests the cut to length: without it the 14 bytes of "new and longer" would
  // turn into "shortnd longer".
  ASSERT_TRUE(Replace(path("b"), "short").ok());
  EXPECT_EQ(read("a"), "short");
  EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "dir", "fifo"}));
}

TEST_F(UserFileTest, AFailedStepLeavesTheOldFileByteForByte) {
  const std::string old = "old content\n";
  for (const char* step : {"open", "write", "sync", "rename"}) {
    // A second hard link is what forces the write in place, so both ways of writing go through the
    // same failures.
    for (bool linked : {false, true}) {
      if (linked && std::string_view(step) == "rename") continue;  // nothing is renamed in place
      SCOPED_TRACE(std::string(step) + (linked ? " in place" : ""));
      // Each round starts from an empty directory, so a leftover of one round cannot change the
      // next.
      fs::remove_all(dir_);
      fs::create_directories(dir_);
      write("f", old, 0640);
      if (linked) fs::create_hard_link(dir_ / "f", dir_ / "g");
      WriteOptions opts;
      // A default Error means success, so only the chosen step fails and the steps before it
      // really run.
      opts.Fault = [&](std::string_view at) { return at == step ? errors::New("injected") : errors::Error(); };
      errors::Error err = Replace(path("f"), "new content, longer than the old\n", opts);
      EXPECT_FALSE(err.ok());
      // The message must name the target, not the temporary file the step worked on.
      EXPECT_NE(err.Text().find(path("f") + ": injected"), std::string::npos) << err.Text();
      // In place, the flush comes after the old bytes were written over, so the content is not
      // checked for that one combination. In the other cases the target has not been touched when
      // the step fails.
      if (std::string_view(step) != "sync" || !linked) {
        EXPECT_EQ(read("f"), old);
      }
      EXPECT_EQ(statOf("f").st_mode & 07777, 0640u);
      // One name, or two with the hard link, means that no temporary file was left behind.
      EXPECT_EQ(names().size(), linked ? 2u : 1u);
    }
  }
}

// A write in place takes its room before it touches the old content: a
// size limit (as a full disk would) stops it with the old file whole.
TEST_F(UserFileTest, AWriteInPlaceCutShortLeavesTheOldFile) {
  const std::string old(100, 'o');
  write("f", old);
  fs::create_hard_link(dir_ / "f", dir_ / "g");
  // The size limit and the ignored signal stay in the child and end with it; no other user is
  // needed, so this runs without root too.
  inChild(false, [&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // 512 bytes lies between the old 100 and the new 4096, so a write that did not take its room
    // first could begin, destroy the old content and then stop partway.
    rlimit small{512, 512};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    errors::Error err = Replace(path("f"), std::string(4096, 'n'));
    // With SIGXFSZ ignored, exceeding the limit comes back as an ordinary error; by default the
    // signal would end the process.
    EXPECT_NE(err.Text().find("file too large"), std::string::npos) << err.Text();
  });
  EXPECT_EQ(read("f"), old);
  EXPECT_EQ(names(), (std::vector<std::string>{"f", "g"}));
}

TEST_F(UserFileTest, ReplaceKeepsOwnerAndGroup) {
  auto ids = nobody();
  if (!ids) GTEST_SKIP() << "needs root to give files away";
  write("theirs", "old", 0640);
  // The process runs as root, so a replacement file would belong to root unless the owner and
  // group were carried over.
  ASSERT_EQ(::chown(path("theirs").c_str(), ids->first, ids->second), 0);
  ASSERT_TRUE(Replace(path("theirs"), "new").ok());
  struct stat st = statOf("theirs");
  EXPECT_EQ(st.st_uid, ids->first);
  EXPECT_EQ(st.st_gid, ids->second);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(read("theirs"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"theirs"}));
}

// As a user who is not root: a read-only file is refused and left alone, a
// file of a group the user is not in is written in place (its group
// stays), and so is a file in a directory that takes no new files.
TEST_F(UserFileTest, AsAnotherUserRightsAndGroupsAreKept) {
  auto ids = nobody();
  if (!ids) GTEST_SKIP() << "needs root to become nobody";
  // The child must be able to make files here; otherwise "ro" and "group" would fall under the
  // same case as "locked/f".
  ASSERT_EQ(::chown(dir_.c_str(), ids->first, ids->second), 0);
  write("ro", "old", 0444);
  write("group", "old", 0660);
  fs::create_directory(dir_ / "locked");
  std::ofstream(dir_ / "locked" / "f") << "old";
  // The files belong to nobody but have group 0, which the child has left, so it cannot give that
  // group to a new file.
  for (const char* name : {"ro", "group", "locked/f"}) ASSERT_EQ(::chown(path(name).c_str(), ids->first, 0), 0);
  ASSERT_EQ(::chmod(path("locked/f").c_str(), 0644), 0);
  ASSERT_EQ(::chown(path("locked").c_str(), ids->first, ids->second), 0);
  // 0555 comes last, once the file inside exists. It refuses new files even to the directory's
  // owner.
  ASSERT_EQ(::chmod(path("locked").c_str(), 0555), 0);
  // The checks need a child without root's rights, since root is not held back by permission bits.
  inChild(true, [&] {
    // The child owns the directory and could rename a new file over this one, so the refusal has
    // to come from the file's own mode.
    EXPECT_EQ(Replace(path("ro"), "new").Text(), "open " + path("ro") + ": permission denied");
    // The check made beforehand gives the same text as the write itself.
    EXPECT_EQ(CheckReplace(path("ro")).Text(), "open " + path("ro") + ": permission denied");
    EXPECT_TRUE(Replace(path("group"), "new").ok());
    errors::Error err = Replace(path("locked/f"), "new");
    EXPECT_TRUE(err.ok()) << err.Text();
    // Writing in place needs an existing file; "g" does not exist and cannot be made here, so the
    // error reaches the caller.
    EXPECT_EQ(Replace(path("locked/g"), "new").Text(), "open " + path("locked/g") + ": permission denied");
    EXPECT_EQ(CreateNew(path("locked/g"), "new", 0644).Text(), "open " + path("locked/g") + ": permission denied");
  });
  EXPECT_EQ(read("ro"), "old");
  EXPECT_EQ(statOf("ro").st_mode & 07777, 0444u);
  EXPECT_EQ(read("group"), "new");
  // Group 0 shows that the file was written in place, as a file made by the child could not have
  // it.
  EXPECT_EQ(statOf("group").st_gid, 0u);
  EXPECT_EQ(statOf("group").st_mode & 07777, 0660u);
  EXPECT_EQ(read("locked/f"), "new");
  EXPECT_EQ(names(), (std::vector<std::string>{"group", "locked", "ro"}));
}

TEST_F(UserFileTest, CreateNewNeverReplaces) {
  ASSERT_TRUE(CreateNew(path("f"), "data", 0640).ok());
  EXPECT_EQ(read("f"), "data");
  EXPECT_EQ(statOf("f").st_mode & 07777, 0640u);
  EXPECT_EQ(CreateNew(path("f"), "again", 0640).Text(), "open " + path("f") + ": file exists");
  fs::create_symlink("nowhere", dir_ / "dangling");
  EXPECT_EQ(CreateNew(path("dangling"), "x", 0640).Text(), "open " + path("dangling") + ": file exists");
  // The link was not followed, so its target was not made either.
  EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

  // Made by someone else between the start and the commit: still refused.
  auto pending = PendingFile::BeginNew(path("late"), 0600);
  ASSERT_TRUE(pending.ok());
  ASSERT_TRUE(pending->Write("mine").err.ok());
  write("late", "theirs");
  EXPECT_EQ(pending->Commit().Text(), "open " + path("late") + ": file exists");
  EXPECT_EQ(read("late"), "theirs");

  // Dropped without a commit: nothing stays.
  {
    // The block ends the object's life without a Commit, and its destructor has to clean up.
    auto dropped = PendingFile::Begin(path("f"));
    ASSERT_TRUE(dropped.ok());
    ASSERT_TRUE(dropped->Write("never").err.ok());
  }
  EXPECT_EQ(read("f"), "data");
  // The refused "late" commit left no temporary file either, although its PendingFile is still
  // alive here.
  EXPECT_EQ(names(), (std::vector<std::string>{"dangling", "f", "late"}));
}

TEST_F(UserFileTest, ChecksOfTargetsBeforeAnyWrite) {
  write("f", "x");
  fs::create_directory(dir_ / "dir");
  fs::create_symlink("nowhere", dir_ / "dangling");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::string checkNew, checkReplace;  // "" for no error
  };
  // "dangling" splits the two checks: the name is taken for a new file, but a replacement would
  // make the link's target. A missing parent passes both, while a regular file used as a parent,
  // as in "f/below", fails both. The parent must still exist by the time of the write, since
  // Replace does not make it.
  const Case cases[] = {
      {"missing", "", ""},
      {"missing-dir/f", "", ""},
      {"f", "open " + path("f") + ": file exists", ""},
      {"dir", "open " + path("dir") + ": file exists", "open " + path("dir") + ": is a directory"},
      {"dangling", "open " + path("dangling") + ": file exists", ""},
      {"fifo", "open " + path("fifo") + ": file exists", "not a regular file"},
      {"f/below", "open " + path("f/below") + ": not a directory", "open " + path("f/below") + ": not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckNew(path(c.name)).Text(), c.checkNew) << c.name;
    EXPECT_EQ(CheckReplace(path(c.name)).Text(), c.checkReplace) << c.name;
  }
}

TEST_F(UserFileTest, RootReplaceStaysInItsDirectory) {
  auto root = Root::Open(dir_.string());
  ASSERT_TRUE(root.ok());
  ASSERT_TRUE(root->Replace("f", "one", {.NewMode = 0600}).ok());
  // The default NewMode of 0644 applies only to files made new, so the second write keeps the 0600
  // of the first.
  ASSERT_TRUE(root->Replace("f", "two").ok());
  EXPECT_EQ(read("f"), "two");
  EXPECT_EQ(statOf("f").st_mode & 07777, 0600u);
  // The name must be a single element, so any path with a parent in it is refused.
  EXPECT_FALSE(root->Replace("../f", "x").ok());
  // A link there is replaced, not written through.
  write("kept", "kept");
  // The link is absolute, which a read through the Root would refuse; replacing works because the
  // link is never followed.
  fs::create_symlink(dir_ / "kept", dir_ / "out");
  ASSERT_TRUE(root->Replace("out", "x").ok());
  EXPECT_FALSE(fs::is_symlink(dir_ / "out"));
  EXPECT_EQ(read("kept"), "kept");
  // "out" now holds its own content as a regular file, and "kept", its former target, is
  // unchanged.
  EXPECT_EQ(read("out"), "x");
  EXPECT_EQ(names(), (std::vector<std::string>{"f", "kept", "out"}));
}

}  // namespace
}  // namespace osfs
