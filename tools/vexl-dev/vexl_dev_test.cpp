// Runs the built vexl-dev on small files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// What one run left behind: the exit code, or -1 when the shell did not exit normally, and
// standard output and standard error merged in one string.
struct Result {
  int status;
  std::string out;
};

// shell runs before the program, in the same shell (a ulimit, for one).
Result run(const std::string& args, const std::string& shell = "") {
  // The arguments reach the shell unquoted, so a caller must quote whatever the shell would split
  // or expand.
  std::string cmd = shell + std::string(VEXL_DEV) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  // Reads to the end of the output before pclose waits, so a program printing more than the pipe
  // holds can still finish. The count from fread is used, so zero bytes survive.
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  int st = pclose(p);
  return Result{WIFEXITED(st) ? WEXITSTATUS(st) : -1, out};
}

// Gives each test a directory for its input files. The name holds the process id, so test
// processes running at the same time do not share one; tests within one process reuse the name,
// which is why TearDown must empty it.
class VexlDev : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("vexl-dev-test-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Creates or overwrites a file in the test's directory and returns its full path, ready to be
  // put into a command line.
  std::string write(const std::string& name, const std::string& content) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }

  std::filesystem::path dir_;
};

// Pins the position format: lines and columns count from 1, byte offsets from 0, and each end is
// exclusive. In the first input the two bytes of the interpolation opener are columns 7-9 and
// bytes 6-8.
TEST_F(VexlDev, LexesInEachMode) {
  std::string f = write("a.vexl", "a = \"x${b}\"\n");
  Result r = run("lex --mode=config " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "TokenIdent \"a\" 1,1-1,2 @0-1\n"
            "TokenEqual \"=\" 1,3-1,4 @2-3\n"
            "TokenOQuote \"\\\"\" 1,5-1,6 @4-5\n"
            "TokenQuotedLit \"x\" 1,6-1,7 @5-6\n"
            "TokenTemplateInterp \"${\" 1,7-1,9 @6-8\n"
            "TokenIdent \"b\" 1,9-1,10 @8-9\n"
            "TokenTemplateSeqEnd \"}\" 1,10-1,11 @9-10\n"
            "TokenCQuote \"\\\"\" 1,11-1,12 @10-11\n"
            "TokenNewline \"\\n\" 1,12-2,1 @11-12\n"
            "TokenEOF \"\" 2,1-2,1 @12-12\n");

  // The doubled dollar escapes the interpolation, so b is literal text and not an identifier. The
  // lone byte ff is not valid UTF-8 and becomes a one-byte token of its own; the program still
  // exits with 0.
  f = write("t.txt", "a $${b}\xff");
  r = run("lex --mode=template " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "TokenStringLit \"a \" 1,1-1,3 @0-2\n"
            "TokenStringLit \"$${\" 1,3-1,6 @2-5\n"
            "TokenStringLit \"b}\" 1,6-1,8 @5-7\n"
            "TokenBadUTF8 \"\\xff\" 1,8-1,9 @7-8\n"
            "TokenEOF \"\" 1,9-1,9 @8-8\n");

  f = write("i.txt", "a b");
  // Here the path stands where the command belongs, so it is refused as an unknown command.
  r = run(f + " --mode=ident");  // command first, then any order
  EXPECT_EQ(r.status, 2);
  r = run("lex " + f + " --mode=ident");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "TokenIdent \"a\" 1,1-1,2 @0-1\n"
            "TokenInvalid \" \" 1,2-1,3 @1-2\n"
            "TokenIdent \"b\" 1,3-1,4 @2-3\n"
            "TokenEOF \"\" 1,4-1,4 @3-3\n");
}

TEST_F(VexlDev, ParsesFilesAndExpressions) {
  // The first line takes bytes 0-10 with its newline, so the block starts at byte 10; the whole
  // input is 33 bytes, where the body's end range lies.
  std::string f = write("p.vexl", "a = 1 + 2\nb \"x\" {\n  c = d.e[0]\n}\n");
  Result r = run("parse " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "Body end=5,1-5,1 @33-33 1,1-5,1 @0-33\n"
            "  Attributes 1,1-1,10 @0-9\n"
            "    Attribute \"a\" name=1,1-1,2 @0-1 equals=1,3-1,4 @2-3 1,1-1,10 @0-9\n"
            "      BinaryOpExpr + 1,5-1,10 @4-9\n"
            "        LiteralValueExpr 1 1,5-1,6 @4-5\n"
            "        LiteralValueExpr 2 1,9-1,10 @8-9\n"
            "  Blocks 2,1-4,2 @10-32\n"
            "    Block \"b\" \"x\"(2,3-2,6 @12-15) open=2,7-2,8 @16-17 close=4,1-4,2 @31-32 2,1-4,2 @10-32\n"
            "      Body end=4,2-4,2 @32-32 2,7-4,2 @16-32\n"
            "        Attributes 3,3-3,13 @20-30\n"
            "          Attribute \"c\" name=3,3-3,4 @20-21 equals=3,5-3,6 @22-23 3,3-3,13 @20-30\n"
            "            ScopeTraversalExpr d.e[0] 3,7-3,13 @24-30\n"
            "        Blocks 0,0-0,0 @0-0\n");

  // Diagnostics first; an error makes the exit status 1.
  r = run("parse-expr 'a ? b'");
  // The single quotes keep the expression one argument and the question mark away from the shell's
  // file matching. The subject is the empty range at column 6, just after the five characters, and
  // the tree that remains is the condition alone.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "error: Missing false expression in conditional; The conditional operator (...?...:...) requires a false "
            "expression, delimited by a colon. [subject 1,6-1,6, context 1,1-1,6]\n"
            "ScopeTraversalExpr a 1,1-1,2 @0-1\n");
}

// Separates the two failure codes: 2 for a command line that is not understood, 1 for a file that
// cannot be read.
TEST_F(VexlDev, BadArguments) {
  std::string f = write("a.vexl", "a");
  EXPECT_EQ(run("").status, 2);
  EXPECT_EQ(run("frobnicate " + f).status, 2);
  EXPECT_EQ(run("parse").status, 2);
  EXPECT_EQ(run("parse " + f + " " + f).status, 2);
  EXPECT_EQ(run("parse-expr").status, 2);
  EXPECT_EQ(run("parse " + (dir_ / "missing.vexl").string()).status, 1);
  // json is a command of its own but not a scanner mode, so the lexer's option check must refuse
  // it.
  Result r = run("lex --mode=json " + f);
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.out, testing::HasSubstr("unknown mode \"json\""));
  EXPECT_EQ(run("lex").status, 2);
  EXPECT_EQ(run("lex " + f + " " + f).status, 2);
  r = run("lex " + (dir_ / "missing.vexl").string());
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, testing::HasSubstr("cannot read"));
}

TEST_F(VexlDev, PrintsTheJSONTreeAndDiagnostics) {
  std::string f = write("a.json", "{\"a\": [1, \"x\"],\n \"b\": {\"c\": }}");
  Result r = run("json " + f);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "error: Missing JSON value; A JSON value must start with a brace, a bracket, a number, a string, or a "
            "keyword. [subject 2,13-2,14, context -]\n"
            "object 1,1-2,15\n"
            "  property \"a\" 1,2-1,5\n"
            "    array 1,7-1,15\n"
            "      number 1 1,8-1,9\n"
            "      string \"x\" 1,11-1,14\n"
            "  property \"b\" 2,2-2,5\n"
            "    object 2,7-2,14\n"
            "      property \"c\" 2,8-2,11\n"
            "        invalid 2,13-2,14\n");

  f = write("b.json", "[true, null]");
  r = run("json " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "array 1,1-1,13\n  bool true 1,2-1,6\n  null 1,8-1,12\n");

  EXPECT_EQ(run("json").status, 2);
  EXPECT_EQ(run("json " + f + " " + f).status, 2);
  EXPECT_EQ(run("json " + (dir_ / "missing.json").string()).status, 1);
}

// The formatter pads names so that the equals signs of neighbouring lines align: a gets one extra
// space to match the two letters of bb. Spaces just inside the brackets go, and the comment stays.
TEST_F(VexlDev, FormatsAndDumpsTheWriterTree) {
  std::string f = write("f.vexl", "a=1\nbb = [ 2 ] # c\n");
  Result r = run("fmt " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "a  = 1\nbb = [2] # c\n");

  // Shows which node owns which token: the dot belongs to the second traversal step, the newline
  // to the attribute, and the end of input to the file. The spaces get no lines of their own.
  f = write("w.vexl", "a = x.y\n");
  r = run("wtree " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "File\n"
            "  Tokens (empty)\n"
            "  Body\n"
            "    Attribute\n"
            "      comments (empty)\n"
            "      identifier\n"
            "        TokenIdent \"a\"\n"
            "      Tokens\n"
            "        TokenEqual \"=\"\n"
            "      Expression\n"
            "        Traversal\n"
            "          TraverseName\n"
            "            identifier\n"
            "              TokenIdent \"x\"\n"
            "          TraverseName\n"
            "            Tokens\n"
            "              TokenDot \".\"\n"
            "            identifier\n"
            "              TokenIdent \"y\"\n"
            "      comments (empty)\n"
            "      Tokens\n"
            "        TokenNewline \"\\n\"\n"
            "  Tokens\n"
            "    TokenEOF \"\"\n");

  f = write("bad.vexl", "a = \n");
  r = run("wtree " + f);
  EXPECT_EQ(r.status, 1);
  // Only the start is compared, because the diagnostics come before any tree.
  EXPECT_THAT(r.out, testing::StartsWith("error: "));
  EXPECT_EQ(run("fmt").status, 2);
}

// Long flat chains are no nesting: parsed and formatted with no diagnostics
// on a 1 MiB stack, and the formatted file parses to the same tree.
// The tree dump with every range ("L,C-L,C @B-B") taken out, in one pass:
// the outputs run to megabytes.
std::string withoutPositions(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  // Matches digits, then sep, from j; the end of the match, or npos.
  auto digitsThen = [&](size_t j, std::string_view sep) -> size_t {
    size_t k = j;
    while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
    // At least one digit is required. An empty sep matches anywhere, which lets the last number of
    // a range end without a separator.
    if (k == j || s.substr(k, sep.size()) != sep) return std::string_view::npos;
    return k + sep.size();
  };
  while (i < s.size()) {
    size_t j = i;
    // The six numbers of a range with what follows each: in "1,5-1,6 @4-5" the pieces are "1,"
    // "5-" "1," "6 @" "4-" and "5".
    for (std::string_view sep : {",", "-", ",", " @", "-", ""}) {
      j = digitsThen(j, sep);
      if (j == std::string_view::npos) break;
    }
    // A range may start only at the first digit of a number, never in its middle.
    bool range = j != std::string_view::npos && (i == 0 || s[i - 1] < '0' || s[i - 1] > '9');
    if (range) {
      i = j;
    } else {
      // Everything else is copied one character at a time. In "LiteralValueExpr 1 1,5-1,6 @4-5"
      // the value 1 is followed by a space, not a comma, so it stays and only the range after it
      // goes.
      out += s[i++];
    }
  }
  return out;
}

TEST_F(VexlDev, LongChainsParseAndFormatOnASmallStack) {
  std::string src = "x = a";
  // Each round adds the three operands b, c and d, so with the leading a there are 3 * 33333 + 1 =
  // 100000. The uneven spacing gives the formatter something to change.
  for (int i = 0; i < 33333; ++i) src += " +  b*c -d";  // 10^5 terms
  src += "\ny = a";
  for (int i = 0; i < 5000; ++i) src += "[ k ].b";  // 10^4 steps
  src += "\n";
  std::string f = write("long.vexl", src);
  // ulimit -s counts in KiB, so 1024 is 1 MiB, and the program inherits the limit from the shell.
  // With && it does not run at all if the limit cannot be set.
  const std::string smallStack = "ulimit -s 1024 && ";

  Result parsed = run("parse " + f, smallStack);
  // The output can run to megabytes, so a failure message shows just its first 300 characters.
  ASSERT_EQ(parsed.status, 0) << parsed.out.substr(0, 300);
  EXPECT_EQ(parsed.out.find("error:"), std::string::npos);
  Result formatted = run("fmt " + f, smallStack);
  ASSERT_EQ(formatted.status, 0) << formatted.out.substr(0, 300);
  EXPECT_NE(formatted.out, src) << "the spacing is canonical afterwards";
  Result tree = run("wtree " + f, smallStack);
  EXPECT_EQ(tree.status, 0) << tree.out.substr(0, 300);

  std::string g = write("long-formatted.vexl", formatted.out);
  Result reparsed = run("parse " + g, smallStack);
  ASSERT_EQ(reparsed.status, 0) << reparsed.out.substr(0, 300);
  // The same tree; only the byte positions moved.
  EXPECT_TRUE(withoutPositions(reparsed.out) == withoutPositions(parsed.out));
  // Formatting what is already formatted must change nothing.
  EXPECT_EQ(run("fmt " + g, smallStack).out, formatted.out);
}

}  // namespace

namespace {

// Both runs load the same directory, so the second sees the valid file and the broken one
// together: one bad file is enough for exit code 1, and the JSON summary is still printed with its
// diagnostics.
TEST_F(VexlDev, PrintsTheModuleSummaryOfADirectory) {
  write("main.zv", "variable \"region\" {\n  default = \"eu\"\n}\n");
  auto ok = run("module " + dir_.string());
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_THAT(ok.out, testing::HasSubstr("\"default\": \"eu\""));
  write("bad.zv", "variable {\n");
  auto bad = run("module " + dir_.string());
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_THAT(bad.out, testing::HasSubstr("\"diagnostics\""));
}

}  // namespace

namespace {

TEST_F(VexlDev, ShowsTheVersionOneSyntax) {
  std::string f = write("v1.vexl", "a = \"\\q\" # c\n");
  Result r = run("v1-lex " + f);
  // One bad escape makes the exit code 1 without ending the scan. The report names column 7, the
  // q, and comes before the line of its string token, which starts at column 5.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out,
            "1:1 IDENT \"a\"\n"
            "1:3 ASSIGN \"=\"\n"
            "report 1:7 illegal char escape\n"
            "1:5 STRING \"\\\"\\\\q\\\"\"\n"
            "1:10 COMMENT \"# c\"\n"
            "2:1 EOF \"\"\n");

  f = write("ok.vexl", "a { b = 1 }\n");
  // A block has no equals sign, so its item shows a dash for assign, while b shows column 7. The
  // two positions of the ObjectType are its braces, columns 3 and 11.
  r = run("v1-parse " + f);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "File\n"
            "  ObjectList 1:1\n"
            "    ObjectItem 1:1 assign -\n"
            "      ObjectKey 1:1 IDENT \"a\"\n"
            "      ObjectType 1:3 1:11\n"
            "        ObjectList 1:5\n"
            "          ObjectItem 1:5 assign 1:7\n"
            "            ObjectKey 1:5 IDENT \"b\"\n"
            "            LiteralType 1:9 NUMBER \"1\"\n");

  // After two keys the parser wants a brace, so the equals sign at column 5 fails the parse; the
  // error line is the whole output, with no partial tree.
  r = run("v1-parse " + write("bad.vexl", "a b = 1\n"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "error: At 1:5: nested object expected: LBRACE got: ASSIGN\n");

  r = run("v1-json " + write("v1.json", "{\"a\": {\"b\": {\"c\": true}}}"));
  EXPECT_EQ(r.status, 0);
  // The nested objects a and b come out as one item with two keys instead of two levels. Its
  // assign position, 1:5, is the colon after a; the colon after b at column 11 does not appear.
  EXPECT_EQ(r.out,
            "File\n"
            "  ObjectList -\n"
            "    ObjectItem - assign 1:5\n"
            "      ObjectKey - STRING \"\\\"a\\\"\"\n"
            "      ObjectKey - STRING \"\\\"b\\\"\"\n"
            "      ObjectType - -\n"
            "        ObjectList -\n"
            "          ObjectItem - assign 1:17\n"
            "            ObjectKey - STRING \"\\\"c\\\"\"\n"
            "            LiteralType - BOOL \"true\"\n");
  EXPECT_EQ(run("v1-json").status, 2);
}

}  // namespace
