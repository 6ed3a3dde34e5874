/*
 * Tests Meta::Execute, the runner around every command body: flag parsing, the -chdir switch and
 * its restore, the local source bundle and the exclusion between concurrent bodies. A MetaCall
 * stands for one command call with its own flags and captured output, and the body passed to
 * Execute records what it sees. The working directory is shared by the whole process, so tests
 * that move it themselves put it back before their temporary directory is removed.
 */
#include "commands/meta.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "commands/harness_test_util.h"
#include "zorvath/configs/configs.h"

namespace {

namespace fs = std::filesystem;

std::string cwd() { return fs::current_path().string(); }

// A fresh directory below the temporary directory, removed afterwards.
struct TempDir {
  std::string path;
  TempDir() {
    // mkdtemp replaces the X characters in place, so it needs a writable string and not a literal.
    std::string tmpl = (fs::temp_directory_path() / "zvcmd-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
    // the physical path, as the working directory reports it
    path = fs::canonical(path).string();
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the test process.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

struct MetaCall {
  std::shared_ptr<commands::testutil::Messages> out = std::make_shared<commands::testutil::Messages>();
  std::shared_ptr<commands::testutil::Messages> err = std::make_shared<commands::testutil::Messages>();
  std::shared_ptr<commands::Meta> meta;
  // global holds the options that precede a command, such as -chdir. A command's own flags are
  // registered on meta->Flags.FlagSet afterwards and must be there before Execute parses its
  // arguments.
  explicit MetaCall(std::vector<std::string> global = {}) {
    auto parsed = commands::InitFlags(std::move(global));
    meta = commands::NewMeta({}, {}, out, err, std::move(parsed.Flags));
  }
};

TEST(MetaExecute, FlagErrorsStopBeforeTheBody) {
  MetaCall c;
  bool json = false;
  c.meta->Flags.FlagSet.BoolVar(&json, "json", false, "");
  bool ran = false;
  int code = c.meta->Execute({"-nope"}, [&](auto, auto, auto, auto) {
    ran = true;
    return 0;
  });
  EXPECT_EQ(code, 1);
  EXPECT_FALSE(ran);
  // The view ends a message with a line break of its own, so the text and the extra "\n" arrive as
  // two entries.
  EXPECT_EQ(c.err->list(), (commands::testutil::Msgs{"invalid arguments: flag provided but not defined: -nope\n", "\n"}));
}

TEST(MetaExecute, BodyGetsParsedFlagsAndPositionals) {
  MetaCall c;
  std::string name;
  c.meta->Flags.FlagSet.StringVar(&name, "name", "", "");
  // Flag parsing stops at the first positional: after "a", the unregistered "-b" is kept as an
  // argument instead of failing as an unknown flag. The 7 shows that the body's exit code comes
  // back unchanged.
  int code = c.meta->Execute({"--name=n", "a", "-b"}, [&](context::Context, qvlog::LoggerPtr logger,
                                                          std::shared_ptr<format::View> view, auto files) {
    EXPECT_NE(logger, nullptr);
    EXPECT_EQ(view, c.meta->View);
    EXPECT_NE(files, nullptr);
    EXPECT_EQ(c.meta->Flags.FlagSet.Args(), (std::vector<std::string>{"a", "-b"}));
    return 7;
  });
  EXPECT_EQ(code, 7);
  EXPECT_EQ(name, "n");
}

TEST(MetaExecute, ChdirRunsTheBodyThereAndRestores) {
  TempDir dir;
  const std::string before = cwd();
  // Success and failure codes must both lead back to the starting directory.
  for (int result : {0, 1}) {
    MetaCall c({"-chdir", dir.path});
    std::string seen;
    int code = c.meta->Execute({}, [&](auto, auto, auto, auto) {
      seen = cwd();
      std::ofstream(fs::path("written.txt")) << "x";
      return result;
    });
    EXPECT_EQ(code, result);
    EXPECT_EQ(seen, dir.path);
    EXPECT_EQ(cwd(), before);
    EXPECT_TRUE(fs::exists(fs::path(dir.path) / "written.txt"));
  }

  // a relative -chdir is taken from the current directory
  fs::create_directory(fs::path(dir.path) / "sub");
  // The test moves the process itself here, so "./sub/" has a known base and the restore must lead
  // to dir.path, not to before.
  fs::current_path(dir.path);
  {
    MetaCall c({"-chdir=./sub/"});
    std::string seen;
    c.meta->Execute({}, [&](auto, auto, auto, auto) {
      seen = cwd();
      return 0;
    });
    EXPECT_EQ(seen, dir.path + "/sub");
    EXPECT_EQ(cwd(), dir.path);
  }
  // Leaves the temporary directory before its destructor deletes it; later tests would otherwise
  // start in a removed directory.
  fs::current_path(before);
}

TEST(MetaExecute, FilesReadThroughTheLocalBundleWhenItOpens) {
  TempDir dir;
  const fs::path root(dir.path);
  fs::create_directories(root / ".zorvath/modules/pkg");
  std::ofstream(root / ".zorvath/modules/pkg/main.vexl") << "a = 1\n";
  // The part before the last "//" is the package source listed in the manifest, the rest a path
  // inside that package. With "local" set to "pkg" the key leads to
  // .zorvath/modules/pkg/main.vexl.
  const std::string key = "git::https://example.com/a.git//main.vexl";
  // Makes a new call each time, because Execute opens the bundle anew for each run and so picks up
  // the manifest as it then is. A bundle that can't be opened must neither print anything nor
  // change the exit code.
  auto bodyReads = [&] {
    MetaCall c({"-chdir=" + dir.path});
    bool read = false;
    int code = c.meta->Execute({}, [&](auto, auto, auto, std::shared_ptr<configs::Files> files) {
      read = files->Get(key).File != nullptr;
      return 0;
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(c.err->list().empty());
    return read;
  };
  EXPECT_FALSE(bodyReads()) << "no manifest: no bundle, and no message";
  std::ofstream(root / ".zorvath/modules/zorvath-sources.json") << "{\"zorvath_source_bundle\": 7}";
  EXPECT_FALSE(bodyReads()) << "an invalid manifest: no bundle either";
  std::ofstream(root / ".zorvath/modules/zorvath-sources.json")
      << R"({"zorvath_source_bundle": 1, "packages": [{"source": "git::https://example.com/a.git", "local": "pkg"}]})";
  EXPECT_TRUE(bodyReads());
}

TEST(MetaExecute, RestoresWhenTheBodyThrows) {
  TempDir dir;
  const std::string before = cwd();
  MetaCall c({"-chdir=" + dir.path});
  // The explicit int is needed: a lambda that only throws would deduce void and not convert to
  // Body. The directory is restored by the guard's destructor while the exception unwinds Execute.
  EXPECT_THROW(c.meta->Execute({}, [](auto, auto, auto, auto) -> int { throw std::runtime_error("boom"); }),
               std::runtime_error);
  EXPECT_EQ(cwd(), before);
}

// A failed switch is reported and gives exit code 1 without running the body. The two cases differ
// only in the system's reason: a path that doesn't exist and a path that is a regular file.
TEST(MetaExecute, ChdirFailures) {
  TempDir dir;
  const std::string before = cwd();
  std::ofstream(fs::path(dir.path) / "file") << "x";
  struct Case {
    std::string chdir, cause;
  };
  const Case cases[] = {
      {dir.path + "/missing", "no such file or directory"},
      {dir.path + "/file", "not a directory"},
  };
  for (const auto& k : cases) {
    MetaCall c({"-chdir", k.chdir});
    c.meta->Env.Pwd = "";  // the messages name the physical path
    bool ran = false;
    int code = c.meta->Execute({}, [&](auto, auto, auto, auto) {
      ran = true;
      return 0;
    });
    EXPECT_EQ(code, 1);
    EXPECT_FALSE(ran);
    EXPECT_EQ(c.err->list(), (commands::testutil::Msgs{"failed to change working directory from " + before + " to " + k.chdir +
                                                ": chdir " + k.chdir + ": " + k.cause,
                                            "\n"}));
    EXPECT_EQ(cwd(), before);
  }
}

TEST(MetaExecute, TheCurrentDirectoryIsNoSwitch) {
  const std::string here = cwd();
  const std::string name = fs::path(here).filename().string();
  // Six spellings of the current directory; the last goes up to the parent and back down by name.
  for (const std::string& chdir : std::vector<std::string>{".", "", here, here + "/", "./", "../" + name}) {
    MetaCall c({"-chdir=" + chdir});
    // At trace level a real switch writes a log line to the output, so empty output shows that
    // none was made.
    c.meta->Env.LogLevel = "trace";
    c.meta->Env.Pwd = "";  // the log names the physical path
    c.meta->Execute({}, [](auto, auto, auto, auto) { return 0; });
    EXPECT_EQ(c.out->joined(), "") << chdir;
  }
  // The counterpart: a different directory does produce the log line at this level, so the empty
  // output above is meaningful.
  TempDir dir;
  MetaCall c({"-chdir=" + dir.path});
  c.meta->Env.LogLevel = "trace";
  c.meta->Env.Pwd = "";
  c.meta->Execute({}, [](auto, auto, auto, auto) { return 0; });
  EXPECT_NE(c.out->joined().find("Switching to requested working directory: from=" + here + " to=" + dir.path),
            std::string::npos)
      << c.out->joined();
}

// A shell started in a linked directory names it in $PWD: "-chdir" is taken
// from that name, as the user sees it, while $PWD names the current
// directory.
TEST(MetaExecute, ChdirFromALinkedDirectory) {
  TempDir dir;
  // The parents differ on purpose: ".." is b by the link's name and a by the physical path, so the
  // result shows which name was used.
  const std::string real = dir.path + "/a/real", link = dir.path + "/b/link";
  fs::create_directories(real);
  fs::create_directories(dir.path + "/b");
  fs::create_directory_symlink(real, link);
  const std::string before = cwd();
  fs::current_path(link);
  // Runs one call with the given $PWD and -chdir, and returns the directory the body saw with the
  // log text. After each run the process must be back in real, the physical name of the directory
  // entered through link.
  auto run = [&](const std::string& pwd, const std::string& chdir) {
    MetaCall c({"-chdir=" + chdir});
    c.meta->Env.LogLevel = "trace";
    c.meta->Env.Pwd = pwd;
    std::string seen;
    c.meta->Execute({}, [&](auto, auto, auto, auto) {
      seen = cwd();
      return 0;
    });
    EXPECT_EQ(cwd(), real) << chdir;
    return std::pair{seen, c.out->joined()};
  };
  // ".." is the parent the user sees, not the link target's.
  auto [seen, log] = run(link, "..");
  EXPECT_EQ(seen, dir.path + "/b");
  EXPECT_NE(log.find("from=" + link + " to=" + dir.path + "/b"), std::string::npos) << log;
  // Each of these leads back to the linked directory itself, so there is no switch and nothing is
  // logged.
  for (const std::string& here : {link, std::string("."), std::string("../link")}) {
    auto [seen_here, log_here] = run(link, here);
    EXPECT_EQ(seen_here, real) << here;
    EXPECT_EQ(log_here, "") << here;
  }
  // A $PWD that names another directory, or is not absolute, is not used.
  for (const std::string& stale : {dir.path + "/b", std::string("b/link")}) {
    // With $PWD ignored, ".." is taken from the physical path: the parent of a/real is a.
    EXPECT_EQ(run(stale, "..").first, dir.path + "/a") << stale;
  }
  fs::current_path(before);
}

TEST(MetaExecute, FailedRestoreIsOnlyLogged) {
  TempDir outer;
  fs::create_directory(fs::path(outer.path) / "a");
  fs::create_directory(fs::path(outer.path) / "b");
  const std::string before = cwd();
  fs::current_path(fs::path(outer.path) / "a");
  MetaCall c({"-chdir=" + outer.path + "/b"});
  int code = c.meta->Execute({}, [&](auto, auto, auto, auto) {
    // Deletes the directory the call started in while the body runs in b, so the way back no
    // longer exists. The body's 3 must survive the failed restore.
    fs::remove(fs::path(outer.path) / "a");
    return 3;
  });
  EXPECT_EQ(code, 3);
  EXPECT_NE(c.out->joined().find("Failed to reset working directory"), std::string::npos) << c.out->joined();
  // The failed restore left the process in b, so the test returns by itself.
  fs::current_path(before);
}

TEST(MetaExecute, BodiesOfConcurrentCallsNeverOverlap) {
  TempDir a, b;
  const std::string before = cwd();
  // Atomic because bodies on both threads write them if the exclusion fails, the very case this
  // test looks for.
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false}, wrongDir{false};
  auto worker = [&](const std::string& dir) {
    for (int i = 0; i < 50; ++i) {
      MetaCall c({"-chdir", dir});
      c.meta->Execute({}, [&](auto, auto, auto, auto) {
        // fetch_add returns the value before the addition, so anything but 0 means another body is
        // still inside.
        if (inside.fetch_add(1) != 0) overlapped = true;
        for (int k = 0; k < 20; ++k) {
          // A switch by the other thread would change this body's directory too. Checking 20 times
          // with a yield in between gives that thread the chance to interfere.
          if (cwd() != dir) wrongDir = true;
          std::this_thread::yield();
        }
        inside.fetch_sub(1);
        return 0;
      });
    }
  };
  std::thread t1(worker, a.path), t2(worker, b.path);
  // Both threads must have ended before the flags are read and the captured locals go out of
  // scope.
  t1.join();
  t2.join();
  EXPECT_FALSE(overlapped);
  EXPECT_FALSE(wrongDir);
  EXPECT_EQ(cwd(), before);
}

}  // namespace
