// The human and JSON forms of diagnostics, byte for byte.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "internal/format/human.h"
#include "internal/format/json_view.h"
#include "internal/format/snippet.h"
#include "internal/format/view_test_util.h"
#include "platform/moment/moment.h"
#include "platform/timing/fake.h"

namespace {

using format::testutil::Msgs;
using format::testutil::Streams;

// line:                      1
const std::string kMain =
    "# Stack components.\n"
    "\n"
    "variable \"region\" {\n"
    "  type = string\n"
    "}\n"  // 5
    "\n"
    "required_providers {\n"
    "  aws = \"x\"\n"
    "}\n"
    "component \"db\" {\n"  // 10
    "  source = \"./db\"\n"
    "  sise   = 3\n"
    "\n"
    "  inputs = 1\n"
    "}\n";  // 15
const char* kMainName = "main.zvcomponent.vexl";

// The position of a line and column (ASCII text) in src.
vexl::Pos posAt(const std::string& src, int line, int col) {
  size_t off = 0;
  for (int l = 1; l < line; ++l) off = src.find('\n', off) + 1;
  return vexl::Pos{line, col, static_cast<int>(off) + col - 1};
}

// Both ends are looked up in src, which must therefore be the text stored under name, or line and
// byte would disagree. The end is exclusive: 12,3 to 12,7 covers the four letters of sise, bytes
// 132 to 136.
vexl::Range span(int64_t l1, int64_t c1, int64_t l2, int64_t c2, const std::string& src = kMain,
                 std::string name = kMainName) {
  return vexl::Range{std::move(name), posAt(src, l1, c1), posAt(src, l2, c2)};
}

struct fakeDiag : diagnostics::Diagnostic {
  diagnostics::Severity sev = diagnostics::Error;
  std::string summary = "Unsupported argument";
  std::string detail = "An argument named \"sise\" is not expected here.";
  std::optional<vexl::Range> subject = span(12, 3, 12, 7);
  std::optional<vexl::Range> context;

  std::optional<vexl::Range> Context() const override { return context; }
  std::string Detail() const override { return detail; }
  std::any Extra() const override { return {}; }
  diagnostics::Severity Severity() const override { return sev; }
  std::optional<vexl::Range> Subject() const override { return subject; }
  std::string Summary() const override { return summary; }
};

// first.vexl opens with a block at byte 0, where kMain opens with a comment;
// SubjectAtTheFirstByteHasNoEnclosingBlock needs that.
std::shared_ptr<configs::Files> mainFiles() {
  auto files = std::make_shared<configs::Files>();
  files->AddVexlFile(kMainName, kMain);
  files->AddVexlFile("first.vexl", "component \"db\" {\n  source = \"./db\"\n}\n");
  return files;
}

// ---- human ----

using namespace format::testutil::ansi;

// One set of streams and files for a test. render may be called repeatedly, and a change to files
// between calls counts, because the view is built anew each time.
struct Human {
  Streams s;
  std::shared_ptr<configs::Files> files = mainFiles();
  // The one Error message of one diagnostic, its line end checked.
  std::string render(const fakeDiag& d, bool noColor = false) {
    format::humanView v{s.view(noColor), files};
    v.Diagnostics(diagnostics::Diagnostics().Append(std::make_shared<fakeDiag>(d)));
    auto got = s.err->get();
    s.err->list.clear();
    EXPECT_TRUE(s.out->get().empty());
    // One diagnostic has to arrive as one Error call, that is a text and a line end. Anything else
    // fails the test and returns an empty text, so got[0] below is never read from an empty list.
    if (got.size() != 2 || got[1] != "\n") {
      ADD_FAILURE() << "not one Error call: " << testing::PrintToString(got);
      return "";
    }
    return got[0];
  }
};

// With colour, a frame runs down the left side and the subject is underlined. Without it, the
// frame gives way to a leading empty line, body lines move one column left, and nothing marks the
// subject.
TEST(HumanDiagnostics, ErrorBoxWithSnippetAndDetail) {
  Human h;
  fakeDiag d;
  EXPECT_EQ(h.render(d), R + "╷" + Z + "\n" +                                                                     //
                             R + "│" + Z + " " + R + B + "Error: " + Z + B + "Unsupported argument" + Z + "\n" +  //
                             R + "│" + Z + "\n" +                                                                 //
                             R + "│" + Z + "   on main.zvcomponent.vexl line 12, in component \"db\":\n" +        //
                             R + "│" + Z + "   12:   " + U + "sise" + Z + "   = 3\n" +                            //
                             R + "│" + Z + "\n" +                                                                 //
                             R + "│" + Z + " An argument named \"sise\" is not expected here.\n" +                //
                             R + "╵" + Z);
  EXPECT_EQ(h.render(d, true),
            "\nError: Unsupported argument\n\n"
            "  on main.zvcomponent.vexl line 12, in component \"db\":\n"
            "  12:   sise   = 3\n"
            "\n"
            "An argument named \"sise\" is not expected here.");
}

TEST(HumanDiagnostics, WarningAndOtherSeverities) {
  Human h;
  fakeDiag d;
  d.sev = diagnostics::Warning;
  d.subject.reset();
  EXPECT_EQ(h.render(d), Y + "╷" + Z + "\n" +                                                                       //
                             Y + "│" + Z + " " + Y + B + "Warning: " + Z + B + "Unsupported argument" + Z + "\n" +  //
                             Y + "│" + Z + "\n" +                                                                   //
                             Y + "│" + Z + " An argument named \"sise\" is not expected here.\n" +                  //
                             Y + "╵" + Z);
  EXPECT_EQ(h.render(d, true), "\nWarning: Unsupported argument\n\nAn argument named \"sise\" is not expected here.");

  // A severity that is neither error nor warning gets no frame and no label, even in colour, yet
  // the subject is still underlined. The coloured form then ends in a newline, the plain one does
  // not.
  d.sev = static_cast<diagnostics::Severity>(42);
  d.subject = span(12, 3, 12, 7);
  EXPECT_EQ(h.render(d), "\n" + Z + B + "Unsupported argument" + Z + "\n" +  //
                             "\n" +                                          //
                             "  on main.zvcomponent.vexl line 12, in component \"db\":\n" + "  12:   " + U + "sise" +
                             Z + "   = 3\n" +  //
                             "\n" +            //
                             "An argument named \"sise\" is not expected here.\n");
  EXPECT_EQ(h.render(d, true),
            "\nUnsupported argument\n\n"
            "  on main.zvcomponent.vexl line 12, in component \"db\":\n"
            "  12:   sise   = 3\n\n"
            "An argument named \"sise\" is not expected here.");
}

TEST(HumanDiagnostics, NoSubjectAndNoDetail) {
  Human h;
  fakeDiag d;
  d.subject.reset();
  d.detail.clear();
  EXPECT_EQ(h.render(d), R + "╷" + Z + "\n" + R + "│" + Z + " " + R + B + "Error: " + Z + B + "Unsupported argument" +
                             Z + "\n" + R + "│" + Z + "\n" + R + "╵" + Z);
  EXPECT_EQ(h.render(d, true), "\nError: Unsupported argument\n\n");
}

TEST(HumanDiagnostics, AVanishedFileHasNoSource) {
  Human h;
  fakeDiag d;
  // No file of this name is stored in h.files. The location line is then built from the range
  // alone, without a block name, and the detail follows with no empty line between.
  d.subject = vexl::Range{"gone.vexl", {3, 1, 30}, {3, 4, 33}};
  EXPECT_EQ(h.render(d), R + "╷" + Z + "\n" +                                                                     //
                             R + "│" + Z + " " + R + B + "Error: " + Z + B + "Unsupported argument" + Z + "\n" +  //
                             R + "│" + Z + "\n" +                                                                 //
                             R + "│" + Z + "   on gone.vexl line 3:\n" +                                          //
                             R + "│" + Z + "   (source code not available)\n" +                                   //
                             R + "│" + Z + " An argument named \"sise\" is not expected here.\n" +                //
                             R + "╵" + Z);
  EXPECT_EQ(h.render(d, true),
            "\nError: Unsupported argument\n\n  on gone.vexl line 3:\n  (source code not available)\n"
            "An argument named \"sise\" is not expected here.");
  // Without any file set, likewise.
  h.files = nullptr;
  d.subject = span(12, 3, 12, 7);
  EXPECT_NE(h.render(d, true).find("line 12:\n  (source code not available)\n"), std::string::npos);
}

// The quoted lines of one rendering, without the frame.
std::string codeLines(const std::string& box) {
  // Picks out the source lines of a coloured box. Their numbers are padded to four columns, so
  // behind the bar and its space a colon stands at index 4: "  12:" and "   1:" pass, "  on main"
  // does not.
  std::string out;
  const std::string prefix = R + "│" + Z + " ";
  for (size_t pos = 0; pos < box.size();) {
    size_t nl = box.find('\n', pos);
    // At the last line nl is npos; the length then exceeds what is left, and substr stops at the
    // end of box.
    std::string line = box.substr(pos, nl - pos);
    if (line.starts_with(prefix) && line.size() > prefix.size() + 4 && line[prefix.size() + 4] == ':') {
      out += line.substr(prefix.size()) + "\n";
    }
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return out;
}

TEST(HumanDiagnostics, SnippetLines) {
  struct Case {
    const char* name;
    std::optional<vexl::Range> subject, context;
    std::string lines;
  } cases[] = {
      {"a zero-length subject is underlined over one byte", span(12, 3, 12, 3), std::nullopt,
       "  12:   " + U + "s" + Z + "ise   = 3\n"},
      {"a context over lines 10 to 14 leaves the blank line out, and numbers on", span(12, 3, 12, 7),
       span(10, 1, 14, 13),
       "  10: component \"db\" {\n"
       "  11:   source = \"./db\"\n"
       "  12:   " +
           U + "sise" + Z +
           "   = 3\n"
           "  13:   inputs = 1\n"},
      {"a subject across lines", span(11, 12, 12, 5), std::nullopt,
       "  11:   source = " + U + "\"./db\"\n  12:   si" + Z + "se   = 3\n"},
      {"a subject at a line end", span(12, 13, 12, 13), std::nullopt, "  12:   sise   = 3" + U + Z + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Human h;
    fakeDiag d;
    d.subject = c.subject;
    d.context = c.context;
    EXPECT_EQ(codeLines(h.render(d)), c.lines);
  }
}

TEST(HumanDiagnostics, SubjectAtTheFirstByteHasNoEnclosingBlock) {
  // The block name is asked for the byte before the subject, here -1.
  Human h;
  fakeDiag d;
  // Bytes 0 to 9 are the word component. The location lacks the "in component" part even though
  // the subject opens that block.
  d.subject = vexl::Range{"first.vexl", {1, 1, 0}, {1, 10, 9}};
  d.detail.clear();
  EXPECT_EQ(h.render(d, true),
            "\nError: Unsupported argument\n\n  on first.vexl line 1:\n   1: component \"db\" {\n\n");
  EXPECT_EQ(codeLines(h.render(d)), "   1: " + U + "component" + Z + " \"db\" {\n");
}

TEST(HumanDiagnostics, JSONFilesNameThePathToTheValue) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zvformat-" + std::to_string(::getpid()) + ".zvcomponent.json"))
          .string();
  const std::string src = "{\n  \"component\": {\n    \"db\": {\n      \"source\": \"./db\"\n    }\n  }\n}\n";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before render needs it. The path is not added to h.files, so the quoted line comes from
  // disk.
  std::ofstream(path) << src;
  Human h;
  fakeDiag d;
  d.subject = vexl::Range{path, {4, 17, 45}, {4, 23, 51}};
  d.detail.clear();
  std::string got = h.render(d, true);
  std::filesystem::remove(path);
  EXPECT_EQ(got, "\nError: Unsupported argument\n\n  on " + path +
                     " line 4, in component.db:\n   4:       \"source\": \"./db\"\n\n");
}

// A diagnostic on the first line of a file, its texts from outside.
fakeDiag outsideDiag(Human& h, const std::string& file, const std::string& source, std::string summary,
                     std::string detail, int subjectEnd) {
  // The file is stored in h.files, so the same h must render the result. The subject runs from
  // byte 0 to subjectEnd, exclusive: 1 marks the a that starts evil.vexl, 6 the word source. On
  // the first line the column is the byte plus one.
  h.files->AddVexlFile(file, source);
  fakeDiag d;
  d.summary = std::move(summary);
  d.detail = std::move(detail);
  d.subject = vexl::Range{file, {1, 1, 0}, {1, subjectEnd + 1, subjectEnd}};
  return d;
}

TEST(HumanDiagnostics, OutsideTextCannotDriveTheTerminal) {
  Human h;
  // Escape sequences from the summary and the source come out as visible text, and the carriage
  // returns before newlines are dropped. The bytes 0xff and 0x9b stand alone, are not valid UTF-8,
  // and pass through unchanged.
  fakeDiag d = outsideDiag(h, "evil.vexl", "a = \"\x1b]0;title\x07\"\r\nb = 1\n", "Bad \x1b[2J\xff",
                           "line one\r\nline two \x9b", 1);
  std::string plain = h.render(d, true);
  EXPECT_EQ(plain,
            "\nError: Bad \\x1b[2J\xff\n\n  on evil.vexl line 1:\n   1: a = \"\\x1b]0;title\\x07\"\n\n"
            "line one\nline two \x9b");
  std::string boxed = h.render(d);
  // The coloured form holds escapes of its own, so the checks look for the sequences that came
  // from outside and not for the escape byte.
  EXPECT_EQ(boxed.find("\x1b]"), std::string::npos);
  EXPECT_EQ(boxed.find("\x1b[2J"), std::string::npos);
  EXPECT_EQ(boxed.find('\r'), std::string::npos);
  EXPECT_NE(boxed.find(R + "│" + Z + " line two \x9b\n"), std::string::npos) << "a lone 0x9b is not UTF-8 and stays";
}

// Bracketed words must survive in the summary, the file name, the source line and the detail. In
// the coloured form they stand beside the view's own escapes, and expanding them would put a reset
// into the middle of the quoted path.
TEST(HumanDiagnostics, MarkupInOutsideTextIsShownAsWrittenInBothForms) {
  Human h;
  fakeDiag d = outsideDiag(h, "[red]x.vexl", "source = \"./missing[reset]dir\"\n", "Invalid source [bold]",
                           "The source \"./missing[reset]dir\" does not exist.", 6);
  EXPECT_EQ(h.render(d, true),
            "\nError: Invalid source [bold]\n\n  on [red]x.vexl line 1:\n   1: source = \"./missing[reset]dir\"\n\n"
            "The source \"./missing[reset]dir\" does not exist.");
  std::string boxed = h.render(d);
  EXPECT_NE(boxed.find(R + B + "Error: " + Z + B + "Invalid source [bold]" + Z), std::string::npos) << boxed;
  EXPECT_NE(boxed.find("on [red]x.vexl line 1"), std::string::npos) << boxed;
  EXPECT_NE(boxed.find(U + "source" + Z + " = \"./missing[reset]dir\""), std::string::npos) << boxed;
  EXPECT_NE(boxed.find(" The source \"./missing[reset]dir\" does not exist."), std::string::npos) << boxed;
}

TEST(HumanDiagnostics, EveryBodyLineIsFramedWhateverItsLength) {
  Human h;
  // More than 70000 bytes on one source line. The detail behind it must still get its bar and the
  // box its last corner, so framing must not depend on a line buffer of fixed size.
  std::string longLine = "a = \"" + std::string(70000, 'x') + "\"\n";
  h.files->AddVexlFile("wide.vexl", longLine);
  fakeDiag d;
  d.subject = vexl::Range{"wide.vexl", {1, 1, 0}, {1, 2, 1}};
  d.detail = "after the long line";
  std::string box = h.render(d);
  EXPECT_NE(box.find(R + "│" + Z + " after the long line\n" + R + "╵" + Z), std::string::npos);
}

TEST(HumanDiagnostics, RangesFromOutsideNeverBreakTheRendering) {
  // The limits of int test the offset arithmetic: stepping one beyond either of them would
  // overflow an int.
  const int big = std::numeric_limits<int>::max(), small = std::numeric_limits<int>::min();
  vexl::Range cases[] = {
      {kMainName, {12, 7, 136}, {12, 3, 132}},  // start after end
      {kMainName, {90, 1, 9000}, {91, 1, 9100}}, {kMainName, {0, 0, 0}, {0, 0, 0}},
      {kMainName, {-3, -1, -20}, {-2, 1, -5}},   {kMainName, {1, 1, big}, {1, 1, big}},
      {kMainName, {1, 1, small}, {1, 1, small}}, {kMainName, {1, 1, small}, {1, 1, big}},
  };
  for (const auto& r : cases) {
    SCOPED_TRACE(r.String());
    Human h;
    fakeDiag d;
    d.subject = r;
    d.context = r;
    h.render(d);
    h.render(d, true);
    auto snip = format::Snippet(d, h.files.get());
    ASSERT_TRUE(snip.has_value());
    // Slicing Code into the parts before, inside and after the highlight needs start <= end <=
    // size.
    EXPECT_LE(snip->HighlightStartOffset, snip->HighlightEndOffset);
    EXPECT_LE(snip->HighlightEndOffset, snip->Code.size());
  }
}

TEST(Snippet, NormalizeRanges) {
  auto r = [](int s, int e, std::string f = "a") {
    return vexl::Range{std::move(f), {1, s + 1, s}, {1, e + 1, e}};
  };
  struct Case {
    const char* name;
    vexl::Range subject;
    std::optional<vexl::Range> context;
    vexl::Range wantSubject, wantContext;
  } cases[] = {
      {"empty subject, no context", r(4, 4), std::nullopt, r(4, 5), r(4, 5)},
      {"context around", r(4, 6), r(2, 9, "b"), r(4, 6), r(2, 9, "b")},
      {"empty context widened", r(4, 6), r(8, 8), r(4, 6), r(4, 9)},
      {"subject beyond the context", r(1, 12), r(2, 9), r(1, 12), r(1, 12)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [s, ctx] = format::normalizeRanges(c.subject, c.context);
    EXPECT_EQ(s, c.wantSubject);
    EXPECT_EQ(ctx, c.wantContext);
  }
}

// ---- JSON ----

// TZ for one test; the old value comes back afterwards.
class JSONDiagnostics : public ::testing::Test {
 protected:
  void SetUp() override {
    // old_ stays unset when TZ was not set, which TearDown needs to tell an absent variable from
    // an empty one. The value is copied before zone changes the environment, as the pointer from
    // getenv may not survive that.
    if (const char* old = std::getenv("TZ")) old_ = old;
    zone("UTC");
  }
  void TearDown() override {
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // tzset is needed after the change, since the local-time functions may otherwise keep the zone
  // they read before.
  void zone(const char* tz) {
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Builds a view per call around the shared clock and files, so a test can advance the clock or
  // change the zone between two lines.
  std::string line(const fakeDiag& d, const format::JSONContext& ctx = {}) {
    format::jsonView v{s.view(), files, ctx, &clock};
    return v.formatDiagnosticAsJSON(d);
  }

  Streams s;
  std::shared_ptr<configs::Files> files = mainFiles();
  timing::FakeClock clock{moment::Time::Date(2026, 3, 4, 9, 5, 0, 120000000, 0).ToSystem()};
  std::optional<std::string> old_;
};

TEST_F(JSONDiagnostics, KeyOrderAndSnippet) {
  fakeDiag d;
  format::jsonView v{s.view(), files, {}, &clock};
  v.Diagnostics(diagnostics::Diagnostics().Append(std::make_shared<fakeDiag>(d)));
  EXPECT_EQ(
      s.out->get(),
      (Msgs{
          R"({"@level":"error","@message":"Error: Unsupported argument","@module":"zorvath.stacks.ui",)"
          R"("@timestamp":"2026-03-04T09:05:00.12Z","diagnostic":{"detail":"An argument named \"sise\" is not expected here.",)"
          R"("range":{"end":{"byte":136,"column":7,"line":12},"filename":"main.zvcomponent.vexl",)"
          R"("start":{"byte":132,"column":3,"line":12}},"severity":"error","snippet":{"code":"  sise   = 3",)"
          R"("context":"component \"db\"","highlight_end_offset":6,"highlight_start_offset":2,"start_line":12,)"
          R"("values":[]},"summary":"Unsupported argument"}})",
          "\n"}));
  EXPECT_TRUE(s.err->get().empty());
}

// A subject of no length keeps its range of 132 to 132, while the highlight in the snippet is
// widened, from 2 to 3.
TEST_F(JSONDiagnostics, Fields) {
  struct Case {
    const char* name;
    std::function<void(fakeDiag&)> change;
    std::string want;  // a part of the line
  } cases[] = {
      {"two paragraphs become one run of text", [](fakeDiag& d) { d.detail = "First ends.\n\nSecond starts."; },
       R"("detail":"First ends.Second starts.")"},
      {"another severity is info", [](fakeDiag& d) { d.sev = static_cast<diagnostics::Severity>(42); },
       R"({"@level":"info","@message":"Info: Unsupported argument",)"},
      {"another severity's own text", [](fakeDiag& d) { d.sev = static_cast<diagnostics::Severity>(42); },
       R"j("severity":"severity(42)")j"},
      {"a warning", [](fakeDiag& d) { d.sev = diagnostics::Warning; },
       R"({"@level":"warning","@message":"Warning: Unsupported argument",)"},
      {"html characters", [](fakeDiag& d) { d.summary = "a<b>&c"; }, R"("summary":"a\u003cb\u003e\u0026c")"},
      {"invalid UTF-8", [](fakeDiag& d) { d.summary = "bad \xff byte"; }, R"("summary":"bad \ufffd byte")"},
      {"markup stays as it is", [](fakeDiag& d) { d.summary = "[red]x[reset]"; }, R"("summary":"[red]x[reset]")"},
      {"a missing file keeps the range",
       [](fakeDiag& d) {
         // The wanted text runs from severity straight to summary. A snippet key would sort
         // between the two, so the match also proves that there is none.
         d.subject = vexl::Range{"gone.vexl", {3, 1, 30}, {3, 4, 33}};
       },
       R"("range":{"end":{"byte":33,"column":4,"line":3},"filename":"gone.vexl","start":{"byte":30,"column":1,"line":3}},"severity":"error","summary")"},
      {"no subject: neither range nor snippet", [](fakeDiag& d) { d.subject.reset(); },
       R"("diagnostic":{"detail":"An argument named \"sise\" is not expected here.","severity":"error","summary")"},
      {"the snippet keeps the subject, the range as given", [](fakeDiag& d) { d.subject = span(12, 3, 12, 3); },
       R"("range":{"end":{"byte":132,"column":3,"line":12},"filename":"main.zvcomponent.vexl","start":{"byte":132,"column":3,"line":12}},"severity":"error","snippet":{"code":"  sise   = 3","context":"component \"db\"","highlight_end_offset":3,"highlight_start_offset":2,)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakeDiag d;
    c.change(d);
    std::string got = line(d);
    EXPECT_NE(got.find(c.want), std::string::npos) << got;
    EXPECT_TRUE(json::Valid(got)) << got;
  }
}

TEST_F(JSONDiagnostics, Timestamps) {
  fakeDiag d;
  d.subject.reset();
  EXPECT_NE(line(d).find(R"("@timestamp":"2026-03-04T09:05:00.12Z")"), std::string::npos);
  // 0.12 s plus 0.88 s is a full second: the seconds go from 00 to 01 and the fraction disappears.
  clock.Advance(std::chrono::milliseconds(880));
  EXPECT_NE(line(d).find(R"("@timestamp":"2026-03-04T09:05:01Z")"), std::string::npos);
  // The zone is looked up as the line is made; the same instant is 09:05:01 plus 5:30, so
  // 14:35:01.
  zone("Asia/Kolkata");
  EXPECT_NE(line(d).find(R"("@timestamp":"2026-03-04T14:35:01+05:30")"), std::string::npos);
  timing::FakeClock whole{moment::Time::Date(2026, 3, 4, 9, 5, 0, 0, 0).ToSystem()};
  zone("UTC");
  EXPECT_EQ(format::Timestamp(whole), "2026-03-04T09:05:00Z");
}

TEST_F(JSONDiagnostics, ContextEntries) {
  fakeDiag d;
  d.subject.reset();
  format::jsonView base{s.view(), files, {{"deployment", json::Value("prod")}}, &clock};
  std::string first = base.formatDiagnosticAsJSON(d);
  EXPECT_NE(first.find(R"("@timestamp":"2026-03-04T09:05:00.12Z","deployment":"prod","diagnostic":{)"),
            std::string::npos)
      << first;

  // WithContext replaces the whole context; a key equal to a common key
  // replaces that key.
  auto other = base.WithContext({{"@module", json::Value("other")}, {"format_version", json::Value("1.0")}});
  std::string second = other.formatDiagnosticAsJSON(d);
  EXPECT_EQ(second.find("deployment"), std::string::npos);
  EXPECT_NE(second.find(R"("@module":"other","@timestamp")"), std::string::npos) << second;
  EXPECT_NE(second.find(R"(},"format_version":"1.0"})"), std::string::npos) << second;
  // The new view shares the output and the files with base but has a context of its own, so base
  // keeps its one entry.
  EXPECT_EQ(base.context.size(), 1u);
  EXPECT_EQ(other.View, base.View);
  EXPECT_EQ(other.files, base.files);
}

TEST_F(JSONDiagnostics, AValueThatCannotBeEncodedGivesTheFallback) {
  fakeDiag d;
  d.subject.reset();
  // JSON has no number for infinity, so encoding fails. The method returns a plain string, so the
  // failure comes back as a JSON error text in place of the line.
  std::string got = line(d, {{"n", json::Value(std::numeric_limits<double>::infinity())}});
  EXPECT_TRUE(got.starts_with("{\"error\": \"Failed to marshal diagnostic: ")) << got;
}

TEST_F(JSONDiagnostics, EventLines) {
  // Keys are sorted inside nested objects too, also in those within an array: z before a and y
  // before b go in, a before z and b before y come out.
  auto ev =
      format::EventLine(clock, "error", "Failed to <go>", "thing_failure")
          .FormatVersion()
          .Error("boom")
          .Set("data",
               json::Value(json::Value::Object{
                   {"z", 1},
                   {"a", json::Value(json::Value::Array{json::Value(json::Value::Object{{"y", 1}, {"b", 2}})})}}));
  auto text = ev.Marshal();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"@error":"boom","@level":"error","@message":"Failed to \u003cgo\u003e","@module":"zorvath.stacks.ui",)"
            R"("@timestamp":"2026-03-04T09:05:00.12Z","data":{"a":[{"b":2,"y":1}],"z":1},"format_version":"1.0",)"
            R"("type":"thing_failure"})");
  // Merge replaces type, which the constructor had set. Without FormatVersion the line has no
  // format_version key.
  auto plain = format::EventLine(clock, "info", "m", "t_notice").Merge({{"type", json::Value("replaced")}}).Marshal();
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(
      *plain,
      R"({"@level":"info","@message":"m","@module":"zorvath.stacks.ui","@timestamp":"2026-03-04T09:05:00.12Z","type":"replaced"})");
}

}  // namespace
