/*
 * Checks the lock file in three stages: reading text into a map, writing the map in its canonical
 * layout, and replacing the file on disk. The fixtures share a scratch working directory, so the
 * relative paths given to the library and those read back name the same files. Read tests go
 * through load(), layout tests mostly through roundTrip(), which feeds a loaded map straight back
 * into Save. The writing tests start from a one-entry map built in memory and compare both the
 * rendered diagnostics and the names left in the directory. Where a real failure is hard to
 * provoke, they swap single operations in replaceOps.
 */
#include "internal/providers/lockfile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/io/io.h"
#include "tests/testutil/unprivileged.h"
#include "tests/testutil/workdir.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Spelled out here instead of shared with the implementation, so a changed header line shows up as
// a failure. An empty map saves as exactly these bytes.
constexpr std::string_view kHead =
    "# This file is maintained automatically by \"zorvath stacks providers-lock\".\n"
    "# Manual edits may be lost in future updates.\n";

// A read failure comes back as its error text in angle brackets, so a comparison fails with the
// reason in its output.
std::string slurp(const std::string& path) {
  auto s = io::ReadFile(path);
  return s.ok() ? *s : "<" + s.error().Text() + ">";
}

// Gives the same key as LoadLockFile, because both use ParseProviderSource: "acme/aws" and
// "registry.zorvath.io/acme/aws" yield equal addresses. Pass only text that is known to parse.
zvaddr::Provider providerAddr(std::string_view s) { return zvaddr::ParseProviderSource(s).value(); }

// Reads text as the lock file of a fresh directory.
struct loaded {
  providers::LoadResult res;
  // Held beside the result so the parsed sources outlive load(); diagnostics can quote them.
  std::shared_ptr<configs::Files> files;
  // Leaves out the severity; the writing tests have their own texts() that includes it.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& d : res.Diags) out.push_back(d->Summary() + " / " + d->Detail());
    return out;
  }
};

class LockFileTest : public ::testing::Test {
 protected:
  // Uses a new Files for every call, so a second load of the same path in one test cannot meet
  // what an earlier one parsed.
  loaded load(const std::string& text) {
    wd_.Write(".zorvath.lock.vexl", text);
    loaded l;
    l.files = std::make_shared<configs::Files>();
    l.res = providers::LoadLockFile(".", ".zorvath.lock.vexl", *l.files);
    return l;
  }
  // Loads text and saves it again; the bytes written.
  std::string roundTrip(const std::string& text) {
    auto l = load(text);
    // The streamed message is evaluated only when the check fails, and then there is at least one
    // diagnostic, so index 0 exists.
    EXPECT_TRUE(l.res.Diags.empty()) << l.texts()[0];
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // a null map needs its own way out.
    if (!l.res.Locks) return "<no map>";
    auto diags = l.res.Locks->Save(".", ".zorvath.lock.vexl");
    EXPECT_TRUE(diags.empty());
    return slurp(".zorvath.lock.vexl");
  }
  // GoogleTest builds a new fixture object per test, so one test's files are not seen by the next.
  testutil::ScopedWorkDir wd_{"zvlockfile"};
};

TEST_F(LockFileTest, NoFileIsAnEmptyMapAndSavesTheTwoCommentLines) {
  configs::Files files;
  auto res = providers::LoadLockFile(".", ".zorvath.lock.vexl", files);
  ASSERT_TRUE(res.Locks);
  EXPECT_TRUE(res.Locks->empty());
  EXPECT_TRUE(res.Diags.empty());
  // With no old file the status is ErrNotExist, which counts as "nothing to back up": the save
  // goes straight to the write and has no backup to remove.
  EXPECT_TRUE(res.Locks->Save(".", ".zorvath.lock.vexl").empty());
  EXPECT_EQ(slurp(".zorvath.lock.vexl"), kHead);
}

// The input is out of order in both respects. Hosts sort as aaa.example, registry.zorvath.io,
// zorvath.example; under the shared host and namespace, aws precedes dns. "acme/dns" is written
// back with its default host, and its checksums zh:2, h1:9, h1:1 become h1:1, h1:9, zh:2.
TEST_F(LockFileTest, SavesSortedByHostNamespaceAndTypeWithSortedChecksums) {
  std::string got = roundTrip(
      "provider \"zorvath.example/b/a\" {\n  version = \"1.0.0\"\n}\n"
      "provider \"acme/dns\" {\n  version = \"2.0.0\"\n  hashes = [\"zh:2\", \"h1:9\", \"h1:1\"]\n}\n"
      "provider \"registry.zorvath.io/acme/aws\" {\n  version = \"5.1.0\"\n  hashes = [\"zh:b\", \"zh:a\"]\n}\n"
      "provider \"aaa.example/z/z\" {\n  version = \"3.0.0\"\n}\n");
  EXPECT_EQ(got, std::string(kHead) +
                     "\n"
                     "provider \"aaa.example/z/z\" {\n"
                     "  version = \"3.0.0\"\n"
                     "}\n"
                     "\n"
                     "provider \"registry.zorvath.io/acme/aws\" {\n"
                     "  version = \"5.1.0\"\n"
                     "  hashes = [\n"
                     "    \"zh:a\",\n"
                     "    \"zh:b\",\n"
                     "  ]\n"
                     "}\n"
                     "\n"
                     "provider \"registry.zorvath.io/acme/dns\" {\n"
                     "  version = \"2.0.0\"\n"
                     "  hashes = [\n"
                     "    \"h1:1\",\n"
                     "    \"h1:9\",\n"
                     "    \"zh:2\",\n"
                     "  ]\n"
                     "}\n"
                     "\n"
                     "provider \"zorvath.example/b/a\" {\n"
                     "  version = \"1.0.0\"\n"
                     "}\n");
}

// Guards against needless changes to a file under version control: pre-release and build parts of
// a version survive, and an entry without checksums gains no "hashes" argument.
TEST_F(LockFileTest, CanonicalFilesComeBackByteForByte) {
  const std::string canonical = std::string(kHead) +
                                "\n"
                                "provider \"registry.zorvath.io/acme/aws\" {\n"
                                "  version = \"1.2.0-beta1+build5\"\n"
                                "  hashes = [\n"
                                "    \"h1:abc=\",\n"
                                "    \"zh:0123\",\n"
                                "  ]\n"
                                "}\n"
                                "\n"
                                "provider \"registry.zorvath.io/acme/null\" {\n"
                                "  version = \"0.0.0\"\n"
                                "}\n";
  EXPECT_EQ(roundTrip(canonical), canonical);
}

TEST_F(LockFileTest, ReadingKeepsWhatTheFileSaysAndDropsTheRest) {
  // Duplicates survive; an empty version is 0.0.0; an extra argument is
  // dropped; of two equivalent address forms the later wins.
  auto l = load(
      "provider \"registry.zorvath.io/acme/aws\" {\n  version = \"1.0.0\"\n}\n"
      "provider \"acme/aws\" {\n  version = \"\"\n  constraints = \">= 1.0\"\n"
      "  hashes = [\"h1:b\", \"h1:a\", \"h1:b\"]\n}\n");
  ASSERT_TRUE(l.res.Locks) << l.texts()[0];
  // Both labels parse to one address, so the second block's entry is assigned over the first and
  // 1.0.0 is gone.
  ASSERT_EQ(l.res.Locks->size(), 1u);
  const auto& entry = l.res.Locks->at(providerAddr("acme/aws"));
  // Empty version text skips ParseExact, which leaves the entry's default version in place.
  EXPECT_EQ(entry->Version, semver::Version{});
  EXPECT_THAT(entry->Hashes, ElementsAre("h1:a", "h1:b", "h1:b"));
  // The search for "h1:b" lands on the first of the two copies and inserts nothing; "h1:0" sorts
  // before everything and goes to the front. The list grows from three to four, and the old
  // duplicate stays.
  entry->AddHash({"h1:b", "h1:0"});
  EXPECT_THAT(entry->Hashes, ElementsAre("h1:0", "h1:a", "h1:b", "h1:b"));
  ASSERT_TRUE(l.res.Locks->Save(".", ".zorvath.lock.vexl").empty());
  EXPECT_EQ(slurp(".zorvath.lock.vexl"), std::string(kHead) +
                                             "\n"
                                             "provider \"registry.zorvath.io/acme/aws\" {\n"
                                             "  version = \"0.0.0\"\n"
                                             "  hashes = [\n"
                                             "    \"h1:0\",\n"
                                             "    \"h1:a\",\n"
                                             "    \"h1:b\",\n"
                                             "    \"h1:b\",\n"
                                             "  ]\n"
                                             "}\n");
}

// A label of one part is a provider type alone: it takes the default host
// and the namespace of that form, so the entry is the one a required
// provider written the same way looks up.
TEST_F(LockFileTest, ABareTypeTakesTheDefaultsOfTheSourceSyntax) {
  auto l = load("provider \"Aws\" {\n  version = \"5.1.0\"\n  hashes = [\"h1:a\"]\n}\n");
  ASSERT_TRUE(l.res.Locks) << l.texts()[0];
  EXPECT_TRUE(l.res.Diags.empty()) << l.texts()[0];
  ASSERT_EQ(l.res.Locks->size(), 1u);
  const auto& [addr, entry] = *l.res.Locks->begin();
  // The label was "Aws": parsing folds the case, so the key equals the one for "aws".
  EXPECT_EQ(addr, providerAddr("aws"));
  EXPECT_EQ(addr.Hostname, zvaddr::DefaultProviderRegistryHost());
  EXPECT_EQ(addr.Type, "aws");
  EXPECT_EQ(entry->Version.String(), "5.1.0");
  EXPECT_THAT(entry->Hashes, ElementsAre("h1:a"));
  // The full form has no namespace to give it that reads again: it is
  // written back as the type, and the file reads as it did.
  const std::string written = std::string(kHead) +
                              "\n"
                              "provider \"aws\" {\n"
                              "  version = \"5.1.0\"\n"
                              "  hashes = [\n"
                              "    \"h1:a\",\n"
                              "  ]\n"
                              "}\n";
  EXPECT_EQ(l.res.Locks->Bytes(), written);
  // Reads the written form once more: if the bare type did not parse back to the same address, the
  // bytes would differ or the load would report an error.
  EXPECT_EQ(roundTrip(written), written);
}

TEST(AddHash, KeepsTheListSortedAndFreeOfNewDuplicates) {
  providers::ProviderHashes h;
  // Each checksum is searched for separately, so the argument may be unsorted and repeat itself:
  // zh:2 goes in first, h1:1 before it, the second zh:2 is found, and h1:0 goes to the front. What
  // must be sorted is the list already held.
  h.AddHash({"zh:2", "h1:1", "zh:2", "h1:0"});
  EXPECT_THAT(h.Hashes, ElementsAre("h1:0", "h1:1", "zh:2"));
  h.AddHash({});
  h.AddHash({"h1:1"});
  EXPECT_THAT(h.Hashes, ElementsAre("h1:0", "h1:1", "zh:2"));
}

// LockFile::Bytes skips the argument for an empty list, so this form is reached by calling the
// function directly. The tokens carry no indentation; the saved layout gets it later.
TEST(EncodeHashSetTokens, EmptyListStillHasItsBrackets) {
  EXPECT_EQ(providers::encodeHashSetTokens({}).Bytes(), "[\n]");
  EXPECT_EQ(providers::encodeHashSetTokens({"h1:a"}).Bytes(), "[\n\"h1:a\",\n]");
}

TEST_F(LockFileTest, ReadErrorsNameTheBlockAndGiveNoMap) {
  struct row {
    std::string name, text;
    // Beginnings of the expected messages, since two of them end in the parser's own wording. The
    // number of entries must match the number of diagnostics.
    std::vector<std::string> want;
  };
  std::vector<row> rows = {
      {"bad address",
       "provider \"a/b/c/d\" {\n  version = \"1.0.0\"\n}\n",
       {"Invalid locks file / The current lock file is invalid; provider \"a/b/c/d\" has an invalid address: "}},
      {"no version",
       "provider \"acme/aws\" {\n  hashes = []\n}\n",
       {"Invalid locks file / The current lock file is invalid; provider \"acme/aws\" is missing a version "
        "attribute."}},
      {"bad version",
       "provider \"acme/aws\" {\n  version = \"one\"\n}\n",
       {"Invalid locks file / The current lock file is invalid; provider \"acme/aws\" has an invalid version "
        "\"one\": "}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // A good block follows the faulty one. It adds no diagnostic, yet the map is still withheld:
    // one error anywhere means no map at all.
    auto l = load(r.text + "provider \"acme/dns\" {\n  version = \"1.0.0\"\n}\n");
    EXPECT_FALSE(l.res.Locks);
    auto texts = l.texts();
    ASSERT_EQ(texts.size(), r.want.size());
    EXPECT_THAT(texts[0], ::testing::StartsWith(r.want[0]));
    const auto& d = l.res.Diags[0];
    EXPECT_EQ(d->Severity(), diagnostics::Error);
    ASSERT_TRUE(d->Subject());
    // The header from the word "provider" to the end of the label.
    EXPECT_EQ(d->Subject()->Start.Line, 1);
    EXPECT_EQ(d->Subject()->Start.Column, 1);
    EXPECT_EQ(d->Subject()->End.Line, 1);
    // The zero-based offset of the brace equals the one-based column just past the label, as one
    // space lies between them. For "a/b/c/d" the label fills columns 10 to 18, the end is 19, and
    // the brace is at offset 19.
    EXPECT_EQ(d->Subject()->End.Column, static_cast<int64_t>(r.text.find('{')));
  }
}

TEST_F(LockFileTest, UnknownItemsAreLanguageErrorsWhileTheRestIsRead) {
  auto l = load(
      "other = 1\n"
      "module \"x\" {}\n"
      "provider \"acme/aws\" {\n  version = \"1.0.0\"\n  nested {}\n}\n"
      "provider \"acme/dns\" {\n  version = \"one\"\n}\n");
  EXPECT_FALSE(l.res.Locks);
  auto texts = l.texts();
  // Four separate problems: the argument at the top, the "module" block, the nested block and the
  // bad version. None of the first three stops the decoding.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_THAT(texts, ::testing::Contains(HasSubstr("Unsupported argument")));
  EXPECT_THAT(texts, ::testing::Contains(HasSubstr("Unsupported block type")));
  // The blocks that match were still read: the bad version is reported.
  EXPECT_THAT(texts, ::testing::Contains(HasSubstr("provider \"acme/dns\" has an invalid version")));
}

TEST_F(LockFileTest, SyntaxErrorsGiveNoMap) {
  // The unclosed block fails in Files::Get, so LoadLockFile returns before it creates a map.
  auto l = load("provider \"acme/aws\" {\n");
  EXPECT_FALSE(l.res.Locks);
  EXPECT_TRUE(l.res.Diags.HasErrors());
}

// ---- writing failures ----

class LockFileWrite : public LockFileTest {
 protected:
  void SetUp() override {
    locks_[providerAddr("acme/aws")] = std::make_shared<providers::ProviderHashes>(
        providers::ProviderHashes{.Version = *semver::Parse("1.0.0"), .Hashes = {}});
  }
  // Gives an empty string when there are no diagnostics, so comparing with "" rules out warnings
  // as well as errors.
  static std::string texts(const diagnostics::Diagnostics& diags) {
    std::string out;
    for (const auto& d : diags)
      out += text::Sprintf("%s: %s / %s\n", diagnostics::String(d->Severity()), d->Summary(), d->Detail());
    return out;
  }
  // Only the lock file and what the test made are left in the directory.
  static std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    // Directory iteration has no specified order.
    std::sort(out.begin(), out.end());
    return out;
  }
  providers::LockFile locks_;
};

TEST_F(LockFileWrite, ReplacesTheFileAndRemovesTheBackup) {
  ::umask(022);
  std::filesystem::create_directories("s");
  EXPECT_EQ(texts(locks_.Save("s", ".zorvath.lock.vexl")), "");
  struct stat st {};
  ASSERT_EQ(::stat("s/.zorvath.lock.vexl", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // made new: 0777 before the mask

  // An existing file keeps its mode and its other names.
  wd_.Write("s/.zorvath.lock.vexl", "old");
  ASSERT_EQ(::chmod("s/.zorvath.lock.vexl", 0640), 0);
  // A second hard link shows whether the bytes went into the existing file: renaming a new file
  // over the path would leave this name with "old".
  ASSERT_EQ(::link("s/.zorvath.lock.vexl", "s/other-name"), 0);
  EXPECT_EQ(texts(locks_.Save("s", ".zorvath.lock.vexl")), "");
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), locks_.Bytes());
  EXPECT_EQ(slurp("s/other-name"), locks_.Bytes());
  EXPECT_THAT(names("s"), ElementsAre(".zorvath.lock.vexl", "other-name"));
  ASSERT_EQ(::stat("s/.zorvath.lock.vexl", &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(LockFileWrite, AReadOnlyDirectoryLeavesTheOldFile) {
  wd_.Write("s/.zorvath.lock.vexl", "old");
  ASSERT_EQ(::chmod("s", 0555), 0);
  // Root passes over the directory's mode: the save runs without that
  // privilege, as any other user would.
  auto saved = testutil::RunUnprivileged([&] { return texts(locks_.Save("s", ".zorvath.lock.vexl")); });
  ::chmod("s", 0755);
  // The directory's mode is restored before this check, because a failed ASSERT returns at once
  // and would leave the directory read-only.
  ASSERT_TRUE(saved.ok()) << saved.error().Text();
  EXPECT_EQ(*saved, "Error: Failed to write locks / Failed to create backup of existing lock file: "
                    "open s/.zorvath.lock.vexl.backup: permission denied\n");
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), "old");
  EXPECT_THAT(names("s"), ElementsAre(".zorvath.lock.vexl"));
}

TEST_F(LockFileWrite, ABackupNameThatIsADirectoryStopsBeforeTheOldFileMoves) {
  wd_.Write("s/.zorvath.lock.vexl", "old");
  // Writing a file below the backup name makes that name a directory, so the backup cannot be
  // opened for writing.
  wd_.Write("s/.zorvath.lock.vexl.backup/keep", "x");
  auto diags = locks_.Save("s", ".zorvath.lock.vexl");
  EXPECT_EQ(texts(diags), "Error: Failed to write locks / Failed to create backup of existing lock file: "
                         "open s/.zorvath.lock.vexl.backup: is a directory\n");
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), "old");
  EXPECT_THAT(names("s"), ElementsAre(".zorvath.lock.vexl", ".zorvath.lock.vexl.backup"));
}

TEST_F(LockFileWrite, AStatusQueryThatFailsIsReportedAndNothingMoves) {
  wd_.Write("s/.zorvath.lock.vexl", "old");
  auto ops = providers::systemReplaceOps();
  // This error is not ErrNotExist, so it must not pass for a missing file; otherwise the old
  // contents would be overwritten without a backup.
  ops.status = [](const std::string&) -> errors::Result<osfs::FileInfo> { return errors::New("input/output error"); };
  auto diags = providers::replaceLockFile("s/.zorvath.lock.vexl", "new", ops);
  EXPECT_EQ(texts(diags),
            "Error: Failed to write locks / The status of the existing lock file could not be retrieved: input/output "
            "error\n");
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), "old");
  EXPECT_THAT(names("s"), ElementsAre(".zorvath.lock.vexl"));
}

TEST_F(LockFileWrite, AWriteCutByTheFileSizeLimitLeavesTheOldFile) {
  wd_.Write("s/.zorvath.lock.vexl", "old");
  // Far above the child's limit of 100 bytes, while the 3-byte backup of "old" fits. The failure
  // therefore falls on the new file and not on the backup.
  std::string big(4096, 'x');
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The size limit holds for a whole process, and a lowered hard limit cannot be raised again
  // without privilege, so the save runs in a child. Its diagnostics come back through the pipe.
  // The child must end in _exit, or it would carry on with the test and clean up the directory it
  // shares with the parent.
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::close(fds[0]);
    ::signal(SIGXFSZ, SIG_IGN);
    // Sets both the soft and the hard limit. With SIGXFSZ ignored, a write past it fails with
    // EFBIG instead of killing the child.
    struct rlimit lim {
      100, 100
    };
    ::setrlimit(RLIMIT_FSIZE, &lim);
    std::string t = texts(providers::replaceLockFile("s/.zorvath.lock.vexl", big, providers::systemReplaceOps()));
    (void)!::write(fds[1], t.data(), t.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string got;
  char buf[512];
  // Ends when no write end is open any more, which is why the parent closes its own copy first.
  // Reading comes before waitpid so that the child cannot block on a full pipe.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  EXPECT_EQ(got, "Error: Failed to write locks / Failed to write new lock file: write s/.zorvath.lock.vexl: file too "
                 "large\n");
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), "old");
  EXPECT_THAT(names("s"), ElementsAre(".zorvath.lock.vexl"));
}

// A failed replacement leaves the old file whole, and the backup goes; only
// where the old file did not survive is the backup kept and named.
TEST_F(LockFileWrite, AFailedWriteKeepsTheOldFileOrNamesTheBackup) {
  struct row {
    std::string name;
    bool damages;  // the failed write has changed the old file
    std::string want;
    std::vector<std::string> left;
    std::string leftOld;  // the name holding "old" afterwards
  } rows[] = {
      {"old file whole",
       false,
       "Error: Failed to write locks / Failed to write new lock file: disk on fire\n",
       {".zorvath.lock.vexl"},
       ".zorvath.lock.vexl"},
      {"old file damaged",
       true,
       "Error: Failed to write locks / Failed to write new lock file: disk on fire\n\nThe previous lock file has "
       "been preserved at s/.zorvath.lock.vexl.backup.\n",
       {".zorvath.lock.vexl", ".zorvath.lock.vexl.backup"},
       ".zorvath.lock.vexl.backup"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    wd_.Write("s/.zorvath.lock.vexl", "old");
    auto ops = providers::systemReplaceOps();
    // Copied before ops.write is replaced; the new function forwards to this copy and would
    // otherwise call itself.
    auto real = ops.write;
    ops.write = [&](const std::string& path, std::string_view data, const osfs::WriteOptions& opts) -> errors::Error {
      // The backup path ends in ".backup" and is really written; only the write to the lock file
      // itself fails.
      if (!path.ends_with(".lock.vexl")) return real(path, data, opts);
      // "ol" no longer equals the remembered "old", and that comparison decides whether the backup
      // is kept and named.
      if (r.damages) wd_.Write(path, "ol");
      return errors::New("disk on fire");
    };
    auto diags = providers::replaceLockFile("s/.zorvath.lock.vexl", "new", ops);
    EXPECT_EQ(texts(diags), r.want);
    EXPECT_EQ(slurp("s/" + r.leftOld), "old");
    EXPECT_EQ(names("s"), r.left);
    // Clears the backup that a damaged row leaves behind, so every row starts from a directory
    // holding nothing but its own old file.
    std::filesystem::remove_all("s");
  }
}

TEST_F(LockFileWrite, AFailedBackupRemovalIsOnlyAWarning) {
  wd_.Write("s/.zorvath.lock.vexl", "old");
  auto ops = providers::systemReplaceOps();
  auto realRemove = ops.remove;
  ops.remove = [&](const std::string& path) -> errors::Error {
    if (path.ends_with(".backup")) return errors::New("busy");
    return realRemove(path);
  };
  auto diags = providers::replaceLockFile("s/.zorvath.lock.vexl", "new", ops);
  EXPECT_EQ(texts(diags),
            "Warning: Failed to remove previous locks / Failed to remove s/.zorvath.lock.vexl.backup after the new "
            "lock file was created: busy\n");
  // The removal comes after the successful write, so the save has taken effect whatever happens to
  // the backup.
  EXPECT_EQ(slurp("s/.zorvath.lock.vexl"), "new");
}

}  // namespace
