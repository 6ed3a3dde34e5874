/*
 * Runs both validate views over captured streams and checks what reaches standard output and
 * standard error. Tables of severities drive Summary and its verdict, and the last test calls
 * Diagnostics alone to show that no verdict follows. Each view is built with null files.
 */
#include "internal/format/validate.h"

#include <gtest/gtest.h>

#include "internal/format/view_test_util.h"

namespace {

// The lines written, whatever the messages were.
std::vector<std::string> messageLines(format::testutil::messages& m) {
  std::string all;
  // Messages are joined before splitting, because a line may arrive in several writes and one
  // write may hold several lines.
  for (const auto& x : m.get()) all += x;
  std::vector<std::string> out;
  for (size_t i = 0; i < all.size();) {
    size_t j = all.find('\n', i);
    // Text after the last break still counts as a line, while a final break adds no empty one:
    // "a\nb\n" gives "a" and "b".
    if (j == std::string::npos) j = all.size();
    out.push_back(all.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

TEST(HumanValidateView, Verdicts) {
  const std::string success =
      "Success! Zorvath Stacks configuration is valid and ready for use within QCP Zorvath.\n";
  struct Case {
    std::string name;
    diagnostics::Diagnostics diags;
    size_t blocks;  // diagnostics on standard error
    std::string line;
  } cases[] = {
      {"no diagnostics", format::testutil::numberedProblems({}), 0, success},
      {"only warnings", format::testutil::numberedProblems({diagnostics::Warning, diagnostics::Warning}), 2,
       "Success! Zorvath Stacks configuration is valid and ready for use within QCP Zorvath.\n\nSome warnings were "
       "produced by the validation process, and are rendered above.\n"},
      {"another severity counts as a warning here", format::testutil::numberedProblems({static_cast<diagnostics::Severity>('I')}), 1,
       "Success! Zorvath Stacks configuration is valid and ready for use within QCP Zorvath.\n\nSome warnings were "
       "produced by the validation process, and are rendered above.\n"},
      {"one error among warnings", format::testutil::numberedProblems({diagnostics::Warning, diagnostics::Error, diagnostics::Warning}), 3,
       "Failure! Zorvath Stacks configuration is not valid, please check and fix the errors printed above.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    format::testutil::Streams s;
    auto v = format::NewValidateView(false, s.view(/*noColor=*/true), nullptr);
    v->Summary(c.diags);
    size_t blocks = 0;
    // Adds one per message that contains the marker, however often it occurs there, so the count
    // fits only while each diagnostic's "Problem " text arrives in its own message.
    for (const auto& m : s.err->get()) blocks += m.find("Problem ") != std::string::npos;
    EXPECT_EQ(blocks, c.blocks);
    // The writes are joined so that the comparison does not depend on whether the line break comes
    // separately.
    std::string out;
    for (const auto& m : s.out->get()) out += m;
    EXPECT_EQ(out, c.line);
  }
}

TEST(HumanValidateView, TheVerdictIsColoured) {
  format::testutil::Streams s;
  format::NewValidateView(false, s.view(), nullptr)->Summary(format::testutil::numberedProblems({diagnostics::Error}));
  // Stops the test here when nothing was written, since the next line indexes the first message.
  ASSERT_FALSE(s.out->get().empty());
  // Position 0 means the message opens with the red and bold codes, and the reset must come right
  // after the word.
  EXPECT_EQ(s.out->get()[0].find("\x1b[31m\x1b[1mFailure!\x1b[0m"), 0u) << s.out->get()[0];
}

TEST(JSONValidateView, CountsErrorsAndWarningsOnly) {
  // The last case mixes in a severity that is neither error nor warning: its diagnostic still gets
  // a line but changes neither count.
  struct Case {
    diagnostics::Diagnostics diags;
    std::string summary;
  } cases[] = {
      {format::testutil::numberedProblems({}), R"({"error_count":0,"format_version":"1.0","valid":true,"warning_count":0})"},
      {format::testutil::numberedProblems({diagnostics::Error, diagnostics::Warning, diagnostics::Error}),
       R"({"error_count":2,"format_version":"1.0","valid":false,"warning_count":1})"},
      {format::testutil::numberedProblems({static_cast<diagnostics::Severity>('I'), diagnostics::Warning}),
       R"({"error_count":0,"format_version":"1.0","valid":true,"warning_count":1})"},
  };
  for (const auto& c : cases) {
    format::testutil::Streams s;
    format::NewValidateView(true, s.view(), nullptr)->Summary(c.diags);
    auto out = messageLines(*s.out);
    // The extra line is the summary, so three diagnostics need four lines. A mismatch ends the
    // test before out is indexed past its end.
    ASSERT_EQ(out.size(), c.diags.size() + 1);
    for (size_t i = 0; i < c.diags.size(); ++i) EXPECT_NE(out[i].find("\"summary\":\"Problem "), std::string::npos);
    // Comparing the whole text also pins the order of the keys and the absence of spaces.
    EXPECT_EQ(out.back(), c.summary);
    EXPECT_TRUE(s.err->get().empty());
  }
}

TEST(ValidateView, DiagnosticsRendersOnlyTheList) {
  format::testutil::Streams human, js;
  format::NewValidateView(false, human.view(true), nullptr)->Diagnostics(format::testutil::numberedProblems({diagnostics::Error}));
  format::NewValidateView(true, js.view(), nullptr)->Diagnostics(format::testutil::numberedProblems({diagnostics::Error}));
  EXPECT_FALSE(human.err->get().empty());
  // Human diagnostics go to standard error, so an empty standard output shows that no verdict was
  // written.
  EXPECT_TRUE(human.out->get().empty());
  auto out = messageLines(*js.out);
  // In JSON the diagnostics and the summary share standard output, so exactly one line rules out a
  // summary.
  ASSERT_EQ(out.size(), 1u);
  EXPECT_NE(out[0].find("\"@level\":\"error\""), std::string::npos);
}

}  // namespace
