// The diagnostics command's view, byte for byte.
#include "internal/format/service_diagnostics.h"

#include <gtest/gtest.h>

#include "internal/format/view_test_util.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

using namespace format::testutil::ansi;

// The smallest diagnostic: it has no detail, range or snippet, so a test adds just the parts it is
// about and the expected text stays short.
client::ConfigurationDiagnostic summaryOnly(std::string severity = "error") {
  client::ConfigurationDiagnostic d;
  d.Severity = std::move(severity);
  d.Summary = "Invalid reference";
  return d;
}

client::ConfigurationDiagnostic full() {
  client::ConfigurationDiagnostic d = summaryOnly();
  // The leading blanks and the final line feed tell the two views apart: the human text drops
  // them, the JSON document keeps them.
  d.Detail = "  A variable named \"regoin\" is not declared.\n";
  d.Range = client::ConfigurationDiagnosticRange{"main.zvcomponent.vexl", {3, 12, 40}, {3, 23, 51}};
  d.Snippet = client::ConfigurationDiagnosticSnippet{
      "component \"db\" {\n  region = var.regoin", {}, "component \"db\"", 2, 0, 0};
  return d;
}

TEST(HumanServiceDiagnostics, AnEmptyListSaysSo) {
  // Both colour settings expect the same plain sentence, so an empty list must not draw a box.
  for (bool noColor : {false, true}) {
    Streams s;
    format::humanDiagnosticsView v{{s.view(noColor), nullptr}, {}};
    EXPECT_TRUE(v.Render({}).ok());
    // The sentence and its line feed are recorded as two entries, so this compares where one write
    // ends and the next begins, not just the joined text.
    EXPECT_EQ(s.out->get(), (Msgs{"No diagnostics found.", "\n"}));
    EXPECT_TRUE(s.err->get().empty());
  }
}

TEST(HumanServiceDiagnostics, PlainForm) {
  // Keeps the snippet and loses the range. The context is printed as part of the "on" line, so it
  // has to disappear together with that line.
  auto noSnippetRange = full();
  noSnippetRange.Range.reset();
  auto codeEndsInLineFeed = summaryOnly();
  codeEndsInLineFeed.Snippet = client::ConfigurationDiagnosticSnippet{"a = 1\n", {}, std::nullopt, 7, 0, 0};
  auto rangeOnly = summaryOnly("warning");
  // The end is left at zero, which the human text does not mind: it names the start line alone,
  // here 9.
  rangeOnly.Range = client::ConfigurationDiagnosticRange{"x.vexl", {9, 1, 0}, {0, 0, 0}};
  auto hostile = summaryOnly();
  // The [red] here is text from the service, not markup, and has to come out as those five
  // characters.
  hostile.Summary = "bad\x1b]0;title\x07 [red]word";
  // 0xff and 0xfe are not valid UTF-8 and pass through unchanged, while c2 9b is the valid
  // encoding of the control character U+009B and is shown as \x9b. The carriage return before the
  // line feed is dropped.
  hostile.Detail = "\xff\xfe detail\r\nsecond\xc2\x9b";
  hostile.Snippet = client::ConfigurationDiagnosticSnippet{"x\x1b[2J", {}, "in\x01", 1, 0, 0};

  struct Case {
    std::string name;
    client::ConfigurationDiagnostic diag;
    std::string want;
  } cases[] = {
      {"an error with everything", full(),
       "\nError: Invalid reference\n\n"
       "  on main.zvcomponent.vexl line 3, in component \"db\":\n"
       "   2: component \"db\" {\n"
       "   3:   region = var.regoin\n"
       "\n"
       "A variable named \"regoin\" is not declared."},
      {"the word Warning with blanks around it", summaryOnly(" Warning "), "\nWarning: Invalid reference\n\n"},
      {"info is shown as an error", summaryOnly("info"), "\nError: Invalid reference\n\n"},
      {"an empty severity is an error", summaryOnly(""), "\nError: Invalid reference\n\n"},
      {"a snippet without a range has no on line", noSnippetRange,
       "\nError: Invalid reference\n\n"
       "   2: component \"db\" {\n"
       "   3:   region = var.regoin\n"
       "\n"
       "A variable named \"regoin\" is not declared."},
      {"code ending in a line feed numbers an empty last line", codeEndsInLineFeed,
       "\nError: Invalid reference\n\n   7: a = 1\n   8: \n\n"},
      {"a range without a snippet", rangeOnly, "\nWarning: Invalid reference\n\n  on x.vexl line 9:\n"},
      {"control bytes are made visible, invalid UTF-8 kept", hostile,
       "\nError: bad\\x1b]0;title\\x07 [red]word\n\n"
       "   1: x\\x1b[2J\n"
       "\n"
       "\xff\xfe detail\nsecond\\x9b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The returned text is still escaped for a later Output call. Unescape takes that off, so want
    // can hold the text as a terminal shows it.
    EXPECT_EQ(markup::Unescape(format::renderHumanDiagnostic(c.diag, /*colourDisabled=*/true)), c.want);
  }

  // Through the view: one Output call per diagnostic; the service's text as it came.
  Streams s;
  format::humanDiagnosticsView v{{s.view(/*noColor=*/true), nullptr}, {}};
  // Two inputs of the table again, now without Unescape, because Output has resolved the escapes
  // itself. Four entries come out: a text and a line feed per diagnostic.
  EXPECT_TRUE(v.Render({summaryOnly("info"), hostile}).ok());
  EXPECT_EQ(s.out->get(),
            (Msgs{"\nError: Invalid reference\n\n", "\n",
                  "\nError: bad\\x1b]0;title\\x07 [red]word\n\n   1: x\\x1b[2J\n\n\xff\xfe detail\nsecond\\x9b", "\n"}));
  EXPECT_TRUE(s.err->get().empty());
}

TEST(HumanServiceDiagnostics, ColouredBoxes) {
  {
    SCOPED_TRACE("summary only: two prefix-only lines before the bottom");
    Streams s;
    format::humanDiagnosticsView v{{s.view(), nullptr}, {}};
    EXPECT_TRUE(v.Render({summaryOnly()}).ok());
    // A bar on an empty line has no blank after it, so a prefix that carried its own trailing
    // space would fail here.
    EXPECT_EQ(s.out->get(),
              (Msgs{R + "╷" + Z + "\n" +                                                                  //
                        R + "│" + Z + " " + R + B + "Error: " + Z + B + "Invalid reference" + Z + "\n" +  //
                        R + "│" + Z + "\n" +                                                              //
                        R + "│" + Z + "\n" +                                                              //
                        R + "╵" + Z,
                    "\n"}));
  }
  {
    SCOPED_TRACE("a warning with a snippet and a detail");
    auto d = full();
    // Letter case does not matter: this must still choose the warning word and the warning colour.
    d.Severity = "WARNING";
    Streams s;
    format::humanDiagnosticsView v{{s.view(), nullptr}, {}};
    EXPECT_TRUE(v.Render({d}).ok());
    // The prefix of the lines between the corners. A line with text gets one blank after the bar,
    // so the two-blank indent of the "on" line shows as three.
    const std::string p = Y + "│" + Z;
    EXPECT_EQ(s.out->get(),
              (Msgs{Y + "╷" + Z + "\n" +                                                          //
                        p + " " + Y + B + "Warning: " + Z + B + "Invalid reference" + Z + "\n" +  //
                        p + "\n" +                                                                //
                        p + "   on main.zvcomponent.vexl line 3, in component \"db\":\n" +        //
                        p + "    2: component \"db\" {\n" +                                       //
                        p + "    3:   region = var.regoin\n" +                                    //
                        p + "\n" +                                                                //
                        p + " A variable named \"regoin\" is not declared.\n" +                   //
                        p + "\n" +                                                                //
                        Y + "╵" + Z,
                    "\n"}));
  }
  // The markup is left for Output: the function's own text still holds it.
  const std::string box = format::renderHumanDiagnosticColor(summaryOnly(), /*warning=*/false);
  // Before Output the tags are still literal text, so a caller that printed this string directly
  // would show [red] to the user.
  EXPECT_TRUE(box.starts_with("[red]╷[reset]\n")) << box;
}

TEST(HumanServiceDiagnostics, DiagsUseTheSharedRendererAndNeverFail) {
  Streams s;
  format::humanDiagnosticsView v{{s.view(true), nullptr}, {}};
  // Problems of the command itself go to the error stream, so the output stream holds nothing but
  // rendered service diagnostics.
  auto err = v.Diags(diagnostics::Diagnostics().Append(
      diagnostics::Sourceless(diagnostics::Error, "Missing required flag `-id`", "Please provide it.")));
  EXPECT_TRUE(err.ok());
  EXPECT_EQ(s.err->get(), (Msgs{"\nError: Missing required flag `-id`\n\nPlease provide it.", "\n"}));
  EXPECT_TRUE(s.out->get().empty());
}

TEST(JSONServiceDiagnostics, Documents) {
  auto endless = full();
  // The JSON form trims and lowers the severity too, so this is expected as "warning".
  endless.Severity = " Warning ";
  endless.Range->End = {0, 0, 0};
  // A missing context leaves its key out of the snippet instead of writing null or an empty
  // string.
  endless.Snippet->Context.reset();
  endless.Detail = "two\nlines\n";
  auto info = summaryOnly("info");
  info.Summary = "[red]<tag>";
  auto hostile = summaryOnly("\x1b[31merror");
  hostile.Summary = "\xff\x1b]0;x\x07";
  auto blank = summaryOnly("  ");
  blank.Range = client::ConfigurationDiagnosticRange{"b.vexl", {1, 2, 3}, {0, 4, 0}};

  struct Case {
    std::string name;
    std::vector<client::ConfigurationDiagnostic> diags;
    // An empty id leaves its key out, so the cases with both empty expect neither key.
    std::string configurationID, stepID;
    // Keys are in alphabetical order at each level of the expected documents, which lets them be
    // compared as one string.
    std::string want;
  } cases[] = {
      {"an empty list for a step",
       {},
       "",
       "sds-1",
       R"({"deployment_step_id":"sds-1","diagnostics":[],"format_version":"1.0"})"},
      {"a configuration",
       {full()},
       "stc-1",
       "",
       R"({"configuration_id":"stc-1","diagnostics":[{"detail":"  A variable named \"regoin\" is not declared.\n",)"
       R"("range":{"end":{"column":23,"line":3},"filename":"main.zvcomponent.vexl","start":{"column":12,"line":3}},)"
       R"("severity":"error","snippet":{"code":"component \"db\" {\n  region = var.regoin","context":"component \"db\""},)"
       R"("summary":"Invalid reference"}],"format_version":"1.0"})"},
      {"end 0/0, no context, untrimmed detail",
       {endless},
       "",
       "",
       R"({"diagnostics":[{"detail":"two\nlines\n","range":{"filename":"main.zvcomponent.vexl","start":{"column":12,"line":3}},)"
       R"("severity":"warning","snippet":{"code":"component \"db\" {\n  region = var.regoin"},"summary":"Invalid reference"}],)"
       R"("format_version":"1.0"})"},
      {"info stays info, markup stays text, a blank severity is an error, an end column alone keeps the end",
       {info, blank},
       "",
       "",
       R"({"diagnostics":[{"detail":"","severity":"info","summary":"[red]\u003ctag\u003e"},)"
       R"({"detail":"","range":{"end":{"column":4,"line":0},"filename":"b.vexl","start":{"column":2,"line":1}},)"
       R"("severity":"error","summary":"Invalid reference"}],"format_version":"1.0"})"},
      {"control bytes escaped, invalid UTF-8 replaced", {hostile}, "", "",
       R"({"diagnostics":[{"detail":"","severity":"\u001b[31merror","summary":"\ufffd\u001b]0;x\u0007"}],)"
       R"("format_version":"1.0"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The colour setting must not reach the document: both runs expect the same bytes.
    for (bool noColor : {false, true}) {
      Streams s;
      format::jsonDiagnosticsView v{{s.view(noColor), nullptr}, {}, c.configurationID, c.stepID};
      EXPECT_TRUE(v.Render(c.diags).ok());
      EXPECT_EQ(s.out->get(), (Msgs{c.want, "\n"}));
      EXPECT_TRUE(s.err->get().empty());
    }
  }
}

TEST(JSONServiceDiagnostics, AnEncodingFailureIsReturnedAndNothingWritten) {
  Streams s;
  format::jsonDiagnosticsView v{{s.view(), nullptr}, {}, "stc-1", ""};
  // The encoder is a replaceable member of the view, which lets the test force a failure without
  // building a value that cannot be encoded.
  v.encode = [](const json::Value&) -> errors::Result<std::string> {
    return errors::New("json: unsupported value: NaN");
  };
  auto err = v.Render({full()});
  // The error text is itself a JSON object. It goes back to the caller, who has to report it,
  // since both streams stay empty.
  EXPECT_EQ(err.Text(), R"({"error": "failed to marshal diagnostics: json: unsupported value: NaN"})");
  EXPECT_TRUE(s.out->get().empty());
  EXPECT_TRUE(s.err->get().empty());
}

TEST(JSONServiceDiagnostics, DiagsWriteDiagnosticLines) {
  Streams s;
  // The true selects the JSON view, as the @level line expected below shows.
  auto v = format::NewDiagnosticsView({}, s.view(), nullptr, true, "", "");
  EXPECT_TRUE(v->Diags(diagnostics::Diagnostics().Append(
                           diagnostics::Sourceless(diagnostics::Error, "Invalid value for `-id`", "")))
                  .ok());
  // Unlike the human view, this one puts command diagnostics on the output stream. ASSERT ends the
  // test on a wrong size, because the next line reads entry 0.
  ASSERT_EQ(s.out->get().size(), 2u);
  EXPECT_NE(s.out->get()[0].find(R"("@level":"error","@message":"Error: Invalid value for `-id`")"), std::string::npos);
  EXPECT_TRUE(s.err->get().empty());
}

}  // namespace
