/*
 * Runs real programs from /bin and checks what comes back: captured output, exit statuses, error
 * texts, cancellation and path lookup. Most cases are small shell scripts built by one helper. The
 * cancellation test needs a second thread, because Run blocks until the child is gone.
 */
#include "platform/exec/exec.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

namespace {

namespace fs = std::filesystem;

exec::Cmd sh(std::string script, exec::StderrMode mode = exec::StderrMode::Drop) {
  return exec::Cmd{.Path = "/bin/sh", .Args = {"-c", std::move(script)}, .Stderr = mode};
}

TEST(Run, CapturesOutputAndExitStatus) {
  struct Case {
    std::string script;
    exec::StderrMode mode;
    std::string output;
    int exit;
  } cases[] = {
      {"echo out; echo err >&2", exec::StderrMode::Drop, "out\n", 0},
      {"echo out; echo err >&2", exec::StderrMode::Merge, "out\nerr\n", 0},
      {"echo partial; exit 3", exec::StderrMode::Drop, "partial\n", 3},
      {"cat; echo end", exec::StderrMode::Drop, "end\n", 0},  // standard input is /dev/null
      // Only the three standard descriptors are open in the child.
      {"ls /proc/self/fd | grep -v '^[012]$' | wc -l | tr -d ' '", exec::StderrMode::Drop, "1\n", 0},
  };
  // In the descriptor case the one line counted is the descriptor ls itself opens to read the
  // directory, hence "1" and not "0".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    auto run = exec::Run(context::Context::Background(), sh(c.script, c.mode));
    ASSERT_TRUE(run.ok()) << run.error().Text();
    EXPECT_EQ(run->Output, c.output);
    EXPECT_EQ(run->ExitCode, c.exit);
  }
}

// With a shell in between, "$HOME" would be expanded and ";ls" would run as a command.
TEST(Run, ArgumentsAreNotInterpretedAndTheDirectoryIsSet) {
  auto run = exec::Run(context::Context::Background(),
                       exec::Cmd{.Path = "/bin/echo", .Args = {"$HOME", "a b", ";ls"}, .Dir = "/"});
  ASSERT_TRUE(run.ok());
  EXPECT_EQ(run->Output, "$HOME a b ;ls\n");
  auto pwd = exec::Run(context::Context::Background(), exec::Cmd{.Path = "/bin/pwd", .Dir = "/tmp"});
  EXPECT_EQ(pwd->Output, "/tmp\n");
}

TEST(Output, FailuresAreErrors) {
  auto ctx = context::Context::Background();
  EXPECT_EQ(exec::Output(ctx, sh("exit 1")).error().Text(), "exit status 1");
  // $$ is the shell's own pid, so the shell ends by signal 9 and never reaches an exit status.
  EXPECT_EQ(exec::Output(ctx, sh("kill -9 $$")).error().Text(), "signal: Killed");
  EXPECT_EQ(exec::Output(ctx, exec::Cmd{.Path = "/nonexistent/prog"}).error().Text(),
            "exec: \"/nonexistent/prog\": no such file or directory");
  // A failed change of directory surfaces as a start failure, and the message names the program,
  // not the directory.
  EXPECT_EQ(exec::Output(ctx, exec::Cmd{.Path = "/bin/true", .Dir = "/nonexistent"}).error().Text(),
            "exec: \"/bin/true\": no such file or directory");
  EXPECT_EQ(*exec::Output(ctx, sh("printf ok")), "ok");
}

TEST(Run, ACancelledRunKillsAndReapsTheChild) {
  fs::path marker = fs::temp_directory_path() / ("zvexec-" + std::to_string(::getpid()));
  // A marker left over from before would let the canceller fire before the child has started.
  fs::remove(marker);
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  std::thread canceller([&, cancel = cancel] {
    // Waits for the child to be running, then cancels.
    while (!fs::exists(marker)) std::this_thread::yield();
    cancel();
  });
  // exec replaces the shell with sleep, so the pid that Run kills is the sleeping process itself
  // and nothing lingers for 1000 seconds.
  auto run = exec::Run(ctx, sh("touch " + marker.string() + "; exec sleep 1000"));
  canceller.join();
  fs::remove(marker);
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().Text(), ctx.Err().Text());
  auto before = exec::Run(ctx, sh("echo never"));  // an ended context starts nothing
  EXPECT_FALSE(before.ok());
}

TEST(LookPath, OnlyAbsoluteEntries) {
  EXPECT_EQ(*exec::lookPathIn("sh", "relative:/nonexistent::/bin"), "/bin/sh");
  // The three entries are ".", "bin" and the empty one after the last colon; none is absolute, so
  // nothing is tried.
  EXPECT_EQ(exec::lookPathIn("sh", ".:bin:").error().Text(), "exec: \"sh\": executable file not found in $PATH");
  EXPECT_EQ(*exec::lookPathIn("/bin/sh", ""), "/bin/sh");
  EXPECT_FALSE(exec::lookPathIn("/etc/passwd", "").ok());  // not executable
  EXPECT_FALSE(exec::lookPathIn("", "/bin").ok());
}

}  // namespace
