/*
 * Tests the version probe in two layers: the parsing of output text alone, and whole runs against
 * a fake host executable from the build tree. The fake is steered through environment variables
 * that set its output, exit status and delay, and it writes how it was called to a record file.
 * That file serves both as evidence of the arguments and as the signal that the fake has started.
 */
#include "zorvath/version.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/testutil/env.h"
#include "tests/testutil/workdir.h"

namespace {

namespace fs = std::filesystem;

TEST(VersionFromOutput, Cases) {
  struct Case {
    std::string output;
    std::string want;  // the version, or the error text (a prefix when it ends in "...")
  } cases[] = {
      {R"({"platform":"linux_amd64","zorvath_version":"1.9.0-beta1","provider_selections":{}})", "1.9.0-beta1"},
      {R"({"zorvath_version":"1.9"})", "1.9.0"},
      {"not json", "failed to extract zorvath version: ..."},
      {"[1,2]", "failed to extract zorvath version: cannot read a JSON array as the version response"},
      {"{}", "empty version string"},
      {R"({"zorvath_version":null})", "empty version string"},
      {R"({"zorvath_version":19})", "failed to extract zorvath version: \"zorvath_version\" is a JSON number, not a string"},
      {R"({"zorvath_version":"v1.9.0"})", "a \"v\" prefix should not be used"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto v = zorvath::versionFromOutput(c.output);
    std::string got = v.ok() ? v->String() : v.error().Text();
    // Drops the three dots and compares only the prefix, which leaves the JSON parser's own
    // wording open.
    if (c.want.ends_with("...")) {
      EXPECT_TRUE(got.starts_with(c.want.substr(0, c.want.size() - 3))) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

// Runs the built stand-in host executable in a fresh directory.
class ProbeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("ZV_BUILD_DIR");
    // A fatal failure in SetUp keeps the test body from running, so fake_ is never used unset.
    ASSERT_NE(build, nullptr);
    fake_ = std::string(build) + "/tests/fakezorvath/fakezorvath";
    record_ = (dir_ / "record").string();
  }
  // A record file that does not exist reads as an empty string.
  std::string recorded() {
    std::ifstream in(record_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  testutil::ScopedWorkDir wd_{"zvprobe"};
  // Refers into wd_, so it must be declared after it: members are initialised in order of
  // declaration.
  const fs::path& dir_ = wd_.Path();
  std::string fake_, record_;
};

TEST_F(ProbeTest, RunsVersionJsonInTheWorkingDirectoryAndIgnoresStandardError) {
  testutil::ScopedEnv out("FAKEZORVATH_STDOUT", R"({"zorvath_version":"1.9.0"})");
  testutil::ScopedEnv noise("FAKEZORVATH_STDERR", "warning: something\n");
  testutil::ScopedEnv rec("FAKEZORVATH_RECORD", record_);
  auto v = zorvath::Version(context::Context::Background(), fake_);
  ASSERT_TRUE(v.ok()) << v.error().Text();
  EXPECT_EQ(v->String(), "1.9.0");
  // The record is one line, the working directory and then each argument, separated by tabs.
  EXPECT_EQ(recorded(), dir_.string() + "\tversion\t-json\n");
}

// The "exit 1" case prints a valid version, so only the status can make it fail. The two missing
// programs differ by the slash: the first skips the PATH lookup and fails at the start, the second
// fails in the lookup.
TEST_F(ProbeTest, Failures) {
  struct Case {
    std::string name;
    std::string path;  // "" for the fake
    std::string exit, stdout_;
    std::string want;
  } cases[] = {
      {"exit 1", "", "1", R"({"zorvath_version":"1.9.0"})", "failed to get zorvath version: exit status 1"},
      {"garbage", "", "0", "garbage", "failed to extract zorvath version: ..."},
      {"missing program", "/nonexistent/zorvath", "0", "",
       "failed to get zorvath version: exec: \"/nonexistent/zorvath\": no such file or directory"},
      {"a bare name not on PATH", "no-such-zorvath-program", "0", "",
       "failed to get zorvath version: exec: \"no-such-zorvath-program\": executable file not found in $PATH"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScopedEnv exitStatus("FAKEZORVATH_EXIT", c.exit);
    testutil::ScopedEnv out("FAKEZORVATH_STDOUT", c.stdout_);
    auto v = zorvath::Version(context::Context::Background(), c.path.empty() ? fake_ : c.path);
    ASSERT_FALSE(v.ok());
    if (c.want.ends_with("...")) {
      EXPECT_TRUE(v.error().Text().starts_with(c.want.substr(0, c.want.size() - 3))) << v.error().Text();
    } else {
      EXPECT_EQ(v.error().Text(), c.want);
    }
  }
  // Tested outside the table because an empty path there stands for the fake.
  EXPECT_EQ(zorvath::Version(context::Context::Background(), "").error().Text(),
            "failed to get zorvath version: exec: no command");
}

TEST_F(ProbeTest, AHangingProbeIsKilledWhenTheContextEnds) {
  testutil::ScopedEnv rec("FAKEZORVATH_RECORD", record_);
  testutil::ScopedEnv sleep("FAKEZORVATH_SLEEP", "1000");
  auto [ctx, cancel] = context::WithCancel(context::Context::Background());
  // Cancelling waits for the record file, so the context ends while the fake is running and not
  // before it starts.
  std::thread canceller([&, cancel = cancel] {
    while (!fs::exists(record_)) std::this_thread::yield();  // the fake is running
    cancel();
  });
  auto v = zorvath::Version(ctx, fake_);
  // Joined before any ASSERT can return, since destroying a joinable thread ends the whole
  // program.
  canceller.join();
  ASSERT_FALSE(v.ok());
  // The error carries the context's own text, not the exit status of the killed process.
  EXPECT_EQ(v.error().Text(), "failed to get zorvath version: " + ctx.Err().Text());
}

}  // namespace
