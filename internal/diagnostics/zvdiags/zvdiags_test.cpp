/*
 * Checks the text, number and vexl forms of severities, the conversion and printing of source
 * ranges, and the accessors of rpcFriendlyDiag. The range cases build absolute names from the real
 * working directory, so they hold wherever the test is started.
 */
#include "internal/diagnostics/zvdiags/zvdiags.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace zvdiags {
namespace {

TEST(Severity, TextFormsAndLanguageSeverity) {
  EXPECT_EQ(String(Error), "Error");
  EXPECT_EQ(String(Warning), "Warning");
  // 65 is neither 'E' (69) nor 'W' (87), so the numeric fallback is taken.
  EXPECT_EQ(String(static_cast<Severity>(65)), "Severity(65)");
  EXPECT_EQ(text::Sprintf("%s %d", Warning, Warning), "Warning 87");
  EXPECT_EQ(ToVEXL(Error), vexl::DiagError);
  EXPECT_EQ(ToVEXL(Warning), vexl::DiagWarning);
}

TEST(SourceRange, ToVEXLAndStartString) {
  SourceRange r{"main.vexl", {2, 3, 10}, {2, 8, 15}};
  EXPECT_EQ(r.ToVEXL(), (vexl::Range{"main.vexl", vexl::Pos{2, 3, 10}, vexl::Pos{2, 8, 15}}));
  // A relative name cannot be related to the absolute working directory.
  EXPECT_EQ(r.StartString(), "main.vexl:2,3");

  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  const std::string dir = cwd;
  struct Case {
    std::string file, want;
  };
  std::vector<Case> cases = {
      {dir + "/sub/a.vexl", "sub/a.vexl:2,3"},
      {dir + "/sub/../b.vexl", "b.vexl:2,3"},
  };
  // At the root, "/../x.vexl" normalizes to "/x.vexl" and would give "x.vexl", without the "../"
  // this case expects.
  if (dir != "/") cases.push_back({dir + "/../x.vexl", "../x.vexl:2,3"});
  for (const auto& c : cases) {
    SourceRange abs{c.file, {2, 3, 0}, {}};
    EXPECT_EQ(abs.StartString(), c.want) << c.file;
  }
}

TEST(RpcFriendlyDiag, GivesItsFields) {
  rpcFriendlyDiag d;
  d.Severity_ = Warning;
  d.Summary_ = "sum";
  d.Detail_ = "det";
  d.Subject_ = SourceRange{"a", {1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(d.Severity(), Warning);
  EXPECT_EQ(d.Description().Address, "");
  EXPECT_EQ(d.Description().Summary, "sum");
  EXPECT_EQ(d.Description().Detail, "det");
  ASSERT_TRUE(d.Source().Subject);
  EXPECT_EQ(d.Source().Subject->End.Byte, 6);
  // Context_ was left unset, and an unset range must stay absent rather than become an empty one.
  EXPECT_FALSE(d.Source().Context);
  EXPECT_FALSE(d.FromExpr());
  EXPECT_FALSE(d.ExtraInfo().has_value());
}

TEST(SeverityDeathTest, UnknownSeverityHasNoLanguageForm) {
  // The threadsafe style runs the test binary again for the dying statement instead of continuing
  // from a bare fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The expected text is a regular expression, hence the escaped parentheses.
  EXPECT_DEATH((void)ToVEXL(static_cast<Severity>(65)), "unknown diagnostic severity Severity\\(65\\)");
}

}  // namespace
}  // namespace zvdiags
