/*
 * Checks what the fmt summary writes to each stream, comparing captured output write by write. One
 * test sends a real parse error and a sourceless warning through the plain rendering; the other
 * checks the coloured failure line and that a warning alone does not bring it out.
 */
#include "internal/format/fmt.h"

#include <gtest/gtest.h>

#include "internal/format/view_test_util.h"
#include "lib/vexlsyntax/parse.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

TEST(HumanFmtView, SummaryRendersEveryDiagnosticThenTheFailureLine) {
  auto files = std::make_shared<configs::Files>();
  const std::string src = "component \"db\" {\n  source = \n}\n";
  auto added = files->AddVexlFile("a.zvcomponent.vexl", src);
  ASSERT_TRUE(added.Diags.HasErrors());
  diagnostics::Diagnostics diags;
  diags = diags.Append(added.Diags.front(),
                       diagnostics::Sourceless(diagnostics::Warning, "Odd spacing", "Spaces were odd."));
  Streams s;
  format::humanFmtView v(format::humanView{s.view(/*noColor=*/true), files});
  v.Summary(diags);

  // Each diagnostic gives two entries, its text and then "\n", so two diagnostics make four. The
  // warning has no source, hence no "on ... line" part.
  EXPECT_EQ(s.err->get(), (Msgs{"\nError: Invalid expression\n"
                                "\n"
                                "  on a.zvcomponent.vexl line 2, in component \"db\":\n"
                                "   2:   source = \n"
                                "   3: }\n"
                                "\n"
                                "Expected the start of an expression, but found an invalid expression token.",
                                "\n", "\nWarning: Odd spacing\n\nSpaces were odd.", "\n"}));
  EXPECT_EQ(s.out->get(), (Msgs{"Formatting Failed! The Zorvath Stacks configuration could not be formatted to the "
                                "canonical format. Please review the errors above and correct them.",
                                "\n"}));
}

TEST(HumanFmtView, TheFailureLineIsRedAndOnlyComesWithAnError) {
  Streams s;
  format::humanFmtView v(format::humanView{s.view(), nullptr});
  v.Summary(diagnostics::Diagnostics().Append(diagnostics::Sourceless(diagnostics::Warning, "W", "")));
  EXPECT_TRUE(s.out->get().empty());
  v.Summary(diagnostics::Diagnostics().Append(diagnostics::Sourceless(diagnostics::Error, "E", "")));
  // The first summary left this stream empty, so both entries come from the second one.
  ASSERT_EQ(s.out->get().size(), 2u);
  EXPECT_EQ(s.out->get()[0].rfind("\x1b[31m\x1b[1mFormatting Failed!\x1b[0m The Zorvath", 0), 0u);
}

}  // namespace
