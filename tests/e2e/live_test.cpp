// The live terminal view through the real processes on a real terminal:
// a tmux pane runs zvhost with the test plugin's `live` command, the test
// types keys into the pane and reads what the pane shows.
//
// Nothing here waits for a time: the test reads the pane's output through
// a pipe until the frame it expects has arrived, and tmux's wait-for
// channel tells it that the command line in the pane has finished.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/tmux_test_util.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using e2e::testutil::haveTmux;
using tmuxPane = e2e::testutil::TmuxPane;


TEST(E2ELive, ListPagesWithKeysAndLeavesTheTerminalAsItWas) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());

  ASSERT_TRUE(pane.start("list 3"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Page 1 of 3"));
  EXPECT_THAT(screen, HasSubstr("run-1-1"));
  EXPECT_THAT(screen, HasSubstr("Press q to quit, > to go to next page"));

  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("Page 2 of 3"));
  screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("run-2-1"));
  EXPECT_THAT(screen, HasSubstr("Press q to quit, < to go to previous page, > to go to next page"));

  // "Q" is not "q": the view is still there for the "<" after it.
  pane.keys("Q");
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("Page 1 of 3"));
  EXPECT_THAT(pane.screen(), Not(HasSubstr("$ Q")));

  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
  EXPECT_FALSE(pane.file("before").empty());

  ASSERT_TRUE(pane.start("list 3"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, WatchPagesWithKeysAndLeavesTheTerminalAsItWas) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());

  ASSERT_TRUE(pane.start("watch 2"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Deployment group production, page 1 of 2"));
  EXPECT_THAT(screen, HasSubstr("Deployment Run: 'run-1-1'"));

  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("page 2 of 2"));
  EXPECT_THAT(pane.screen(), HasSubstr("Press q to quit, < to go to previous page"));

  pane.keys("Q");
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("page 1 of 2"));

  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));

  ASSERT_TRUE(pane.start("watch 2"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, TheStackListPagesToTheLastStackAndQuits) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());

  ASSERT_TRUE(pane.start("stacks 21"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit, > to go to next page"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Stack Name"));
  EXPECT_THAT(screen, HasSubstr("stack-20"));
  EXPECT_THAT(screen, Not(HasSubstr("stack-21")));

  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("stack-21"));
  screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Press q to quit, < to go to previous page"));
  EXPECT_THAT(screen, Not(HasSubstr("stack-20")));

  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, TheGroupListShowsItsHeadingHintAndFailureFooter) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());

  ASSERT_TRUE(pane.start("groups 25"));
  ASSERT_TRUE(pane.awaitOutput("Failed deployment groups detected."));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("Deployment Groups for configuration stc-e2e:"));
  EXPECT_THAT(screen, HasSubstr("Press q to quit, > to go to next page"));
  EXPECT_THAT(screen, HasSubstr("group-2 (sdg-2): zorvath stacks deployment-run list -deployment-group-id=sdg-2"));

  pane.keys("C-c", false);
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, TheRunWatchShowsItsThreeLevelsAndQuitsWithQ) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.start("run-watch 12"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("[Configuration Id: stc-e2e]"));
  EXPECT_THAT(screen, HasSubstr("Deployment Group: 'production'"));
  EXPECT_THAT(screen, HasSubstr("Deployment Run:"));
  EXPECT_THAT(screen, HasSubstr("'sdr-e2e'"));
  EXPECT_THAT(screen, HasSubstr("Deployment Step:"));
  EXPECT_THAT(screen, HasSubstr("'sds-10'"));
  EXPECT_THAT(screen, Not(HasSubstr("'sds-11'")));
  EXPECT_THAT(screen, HasSubstr("> to go to next page"));

  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, TheConfigurationWatchShowsItsHeaderAndGroups) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.start("config-watch 3"));
  ASSERT_TRUE(pane.awaitOutput("Press q to quit"));
  std::string screen = pane.screen();
  EXPECT_THAT(screen, HasSubstr("[Configuration Sequence Number: 3]"));
  EXPECT_THAT(screen, HasSubstr("Configuration:"));
  EXPECT_THAT(screen, HasSubstr("Deployment Group: 'group-3'"));

  pane.keys("q");
  ASSERT_TRUE(pane.awaitDone());
  EXPECT_EQ(pane.file("exit"), "0\n");
}

}  // namespace

namespace {

TEST(E2ELive, QAndCtrlCEndAWatchWhoseRefreshTheServiceHolds) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());
  for (const std::string quit : {"q", "C-c"}) {
    // held-watch: the first page comes, every fetch after it is held.
    ASSERT_TRUE(pane.start("held-watch 12"));
    ASSERT_TRUE(pane.awaitOutput("> to go to next page"));
    pane.keys(">");  // the next page's fetch is held
    pane.keys(quit, quit == "q");
    ASSERT_TRUE(pane.endedWith("0\n"));
  }
}

TEST(E2ELive, FramesFitA80x24WindowAndFollowAResizeTo60x20) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());
  pane.resize(80, 24);
  ASSERT_TRUE(pane.start("groups 25"));
  // 20 rows of a page and the lines around them are more than 24: the
  // frame stops at the last row, so the bottom of the page is cut off.
  ASSERT_TRUE(pane.awaitOutput("group-19 "));
  auto whole = [&](size_t width) {
    std::string screen = pane.screen();
    EXPECT_THAT(screen, HasSubstr("Name"));  // the header is still on the first line
    EXPECT_EQ(screen.find("Deployment Groups for configuration"), 0u) << screen;
    for (size_t at = 0, nl; (nl = screen.find('\n', at)) != std::string::npos; at = nl + 1) {
      EXPECT_LE(nl - at, width * 3) << screen;  // bytes: at most three a cell
    }
  };
  whole(80);
  pane.resize(60, 20);
  // The redraw after the resize: the header row cut at 60 columns, six
  // cells into its third column (and its colour ended there).
  ASSERT_TRUE(pane.awaitOutput("|      \x1b[0m\x1b[K"));
  ASSERT_TRUE(pane.awaitOutput("\x1b[J"));
  whole(60);
  pane.keys(">");
  ASSERT_TRUE(pane.awaitOutput("group-25"));
  whole(60);
  pane.keys("<");
  ASSERT_TRUE(pane.awaitOutput("group-15 "));
  whole(60);
  pane.keys("q");
  ASSERT_TRUE(pane.endedWith("0\n"));
}

TEST(E2ELive, AListPipedIntoCatPrintsEveryRowAndExitsZero) {
  if (!haveTmux()) GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
  tmuxPane pane;
  ASSERT_TRUE(pane.ok());
  ASSERT_TRUE(pane.run("-plugin " + e2e::testutil::testPlugin() + " -- live stacks 45 | cat > " + pane.path("out")));
  std::string out = pane.file("out");
  for (int i = 1; i <= 45; ++i) EXPECT_THAT(out, HasSubstr("stack-" + std::to_string(i) + " ")) << i;
  EXPECT_THAT(out, Not(HasSubstr("Press q")));
  EXPECT_THAT(out, Not(HasSubstr("\x1b[?1049h")));
}

}  // namespace
