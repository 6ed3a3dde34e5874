/*
 * Checks scanTokens in two ways. Table cases and a few separate tests compare exact tokens for
 * small inputs, while the property tests run generated text and seed files through all three modes
 * and ask only that verifyTokens finds nothing broken. In the table path, lex scans and verifies
 * the input, then render turns each token into a string that is matched against the expected list.
 * Byte offsets and file names do not appear in those strings, so the byte-order-mark and
 * start-position tests look at the tokens directly.
 */
#include "lib/vexlsyntax/scanner.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/vexlsyntax/tokencheck.h"
#include "platform/text/format.h"

namespace vexlsyntax {
namespace {

// In the order line, column, byte offset: lines and columns count from 1, bytes from 0.
const vexl::Pos kStart{1, 1, 0};

// One token as `Ident "a" 1,1-1,2`: type without its prefix, quoted bytes,
// start and end line,column.
std::string render(const Token& t) {
  std::string name = String(t.Type);
  // 5 is the length of the prefix, and the check keeps a name without it whole.
  if (name.starts_with("Token")) name.erase(0, 5);
  // The end is the position just past the token: a one-column token at the start reads 1,1-1,2 and
  // its direct neighbour begins at 1,2. Quoting makes line ends and bad bytes visible, so an
  // expected string holds the escape and not the raw byte.
  return text::Sprintf("%s %q %d,%d-%d,%d", name, t.Bytes, t.Range.Start.Line, t.Range.Start.Column,
                       t.Range.End.Line, t.Range.End.Column);
}

// Scans src and returns one rendered string per token. The strings own their text, so the result
// stays valid after src is gone, which the tokens themselves would not.
std::vector<std::string> lex(std::string_view src, ScanMode mode) {
  Tokens toks = scanTokens(src, "t.vexl", kStart, mode);
  // Needs the same source, file name and start as the scan above, since the tokens are checked
  // against them.
  std::string broken = verifyTokens(src, "t.vexl", kStart, toks);
  // A broken list is reported without stopping, so the caller still compares the tokens and the
  // failure shows both what rule was broken and which tokens came out.
  EXPECT_EQ(broken, "") << "input " << text::Quote(src);
  std::vector<std::string> out;
  for (const Token& t : toks) out.push_back(render(t));
  return out;
}

struct ScanCase {
  // Serves as the printed label and, with everything but ASCII letters and digits turned into
  // underscores, as the test's name. It must stay unique after that change.
  std::string name;
  // Filled from a string literal, so the text would end at the first zero byte written in it.
  std::string src;
  ScanMode mode;
  // In the format of render and in source order. A row has to spell out each token, because the
  // comparison fails on a missing or extra one as well as on a different one.
  std::vector<std::string> want;
};

constexpr ScanMode N = scanNormal, T = scanTemplate, I = scanIdentOnly;

// Each case gives the whole token list, end-of-file token included.
const ScanCase kCases[] = {
    {"empty", "", N, {R"(EOF "" 1,1-1,1)"}},
    {"crlf between identifiers", "a\r\nb", N,
     {R"(Ident "a" 1,1-1,2)", R"(Newline "\r\n" 1,2-2,1)", R"(Ident "b" 2,1-2,2)", R"(EOF "" 2,2-2,2)"}},
    {"lone cr in a comment is one column", "#a\rb", N, {R"(Comment "#a\rb" 1,1-1,5)", R"(EOF "" 1,5-1,5)"}},
    {"tab skipped", "a\tb", N, {R"(Ident "a" 1,1-1,2)", R"(Ident "b" 1,3-1,4)", R"(EOF "" 1,4-1,4)"}},
    {"comment keeps its crlf", "# c\r\nx", N,
     {R"(Comment "# c\r\n" 1,1-2,1)", R"(Ident "x" 2,1-2,2)", R"(EOF "" 2,2-2,2)"}},
    {"slash comment to end", "// x", N, {R"(Comment "// x" 1,1-1,5)", R"(EOF "" 1,5-1,5)"}},

    // Numbers.
    {"exponent after dot", "1.e5", N, {R"(NumberLit "1.e5" 1,1-1,5)", R"(EOF "" 1,5-1,5)"}},
    {"leading dot", ".5", N, {R"(Dot "." 1,1-1,2)", R"(NumberLit "5" 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"hex is a number and an identifier", "0x10", N,
     {R"(NumberLit "0" 1,1-1,2)", R"(Ident "x10" 1,2-1,5)", R"(EOF "" 1,5-1,5)"}},
    {"trailing dot", "1.", N, {R"(NumberLit "1" 1,1-1,2)", R"(Dot "." 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"bare exponent letter", "1e", N, {R"(NumberLit "1" 1,1-1,2)", R"(Ident "e" 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"malformed numbers stay whole", "1..2 1.5.6 1e5e5 1.5e-3", N,
     {R"(NumberLit "1..2" 1,1-1,5)", R"(NumberLit "1.5.6" 1,6-1,11)", R"(NumberLit "1e5e5" 1,12-1,17)",
      R"(NumberLit "1.5e-3" 1,18-1,24)", R"(EOF "" 1,24-1,24)"}},
    {"exponent sign without digit", "1e+x", N,
     {R"(NumberLit "1" 1,1-1,2)", R"(Ident "e" 1,2-1,3)", R"(Plus "+" 1,3-1,4)", R"(Ident "x" 1,4-1,5)",
      R"(EOF "" 1,5-1,5)"}},

    // Identifiers.
    {"dashes inside identifiers", "a-b x--y -x", N,
     {R"(Ident "a-b" 1,1-1,4)", R"(Ident "x--y" 1,5-1,9)", R"(Minus "-" 1,10-1,11)", R"(Ident "x" 1,11-1,12)",
      R"(EOF "" 1,12-1,12)"}},
    {"identifiers beyond ascii", "é ℕ Ⅰ 𞤀 _a", N,
     {R"(Ident "é" 1,1-1,2)", R"(Ident "ℕ" 1,3-1,4)", R"(Ident "Ⅰ" 1,5-1,6)", R"(Ident "𞤀" 1,7-1,8)",
      R"(Ident "_a" 1,9-1,11)", R"(EOF "" 1,11-1,11)"}},
    {"letter added after unicode 9", "\u0860", N, {"Invalid \"\u0860\" 1,1-1,2", R"(EOF "" 1,2-1,2)"}},
    {"middle dot continues only", "a\u00b7 \u00b7a", N,
     {R"(Ident "a·" 1,1-1,3)", R"(Invalid "·" 1,4-1,5)", R"(Ident "a" 1,5-1,6)", R"(EOF "" 1,6-1,6)"}},
    {"zero width joiner", "\u200d", N, {R"(Invalid "\u200d" 1,1-1,2)", R"(EOF "" 1,2-1,2)"}},
    {"combining accent is one column", "e\u0301x", N, {"Ident \"e\u0301x\" 1,1-1,3", R"(EOF "" 1,3-1,3)"}},

    // Comments.
    {"unterminated block comment", "/* x", N,
     {R"(Slash "/" 1,1-1,2)", R"(Star "*" 1,2-1,3)", R"(Ident "x" 1,4-1,5)", R"(EOF "" 1,5-1,5)"}},
    {"empty block comment", "/**/", N, {R"(Comment "/**/" 1,1-1,5)", R"(EOF "" 1,5-1,5)"}},
    {"block comments do not nest", "/* a /* b */ */", N,
     {R"(Comment "/* a /* b */" 1,1-1,13)", R"(Star "*" 1,14-1,15)", R"(Slash "/" 1,15-1,16)", R"(EOF "" 1,16-1,16)"}},
    {"block comment over lines", "/*\n*/x", N,
     {R"(Comment "/*\n*/" 1,1-2,3)", R"(Ident "x" 2,3-2,4)", R"(EOF "" 2,4-2,4)"}},

    // Operators and braces.
    {"operators of several characters", "== != >= <= && || :: ... => **", N,
     {R"(EqualOp "==" 1,1-1,3)", R"(NotEqual "!=" 1,4-1,6)", R"(GreaterThanEq ">=" 1,7-1,9)",
      R"(LessThanEq "<=" 1,10-1,12)", R"(And "&&" 1,13-1,15)", R"(Or "||" 1,16-1,18)",
      R"(DoubleColon "::" 1,19-1,21)", R"(Ellipsis "..." 1,22-1,25)", R"(FatArrow "=>" 1,26-1,28)",
      R"(Star "*" 1,29-1,30)", R"(Star "*" 1,30-1,31)", R"(EOF "" 1,31-1,31)"}},
    {"single characters", "=[](),%?:!<>", N,
     {R"(Equal "=" 1,1-1,2)", R"(OBrack "[" 1,2-1,3)", R"(CBrack "]" 1,3-1,4)", R"(OParen "(" 1,4-1,5)",
      R"x(CParen ")" 1,5-1,6)x", R"(Comma "," 1,6-1,7)", R"(Percent "%" 1,7-1,8)", R"(Question "?" 1,8-1,9)",
      R"(Colon ":" 1,9-1,10)", R"(Bang "!" 1,10-1,11)", R"(LessThan "<" 1,11-1,12)",
      R"(GreaterThan ">" 1,12-1,13)", R"(EOF "" 1,13-1,13)"}},
    {"dollar brace outside templates", "a = ${b}", N,
     {R"(Ident "a" 1,1-1,2)", R"(Equal "=" 1,3-1,4)", R"(Invalid "$" 1,5-1,6)", R"(OBrace "{" 1,6-1,7)",
      R"(Ident "b" 1,7-1,8)", R"(CBrace "}" 1,8-1,9)", R"(EOF "" 1,9-1,9)"}},
    {"percent brace outside templates", "%{", N,
     {R"(Percent "%" 1,1-1,2)", R"(OBrace "{" 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"close brace at top level", "}", N, {R"(CBrace "}" 1,1-1,2)", R"(EOF "" 1,2-1,2)"}},
    {"strip close at top level", "~}", N, {R"(TemplateSeqEnd "~}" 1,1-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"tilde alone", "~ }", N, {R"(BitwiseNot "~" 1,1-1,2)", R"(CBrace "}" 1,3-1,4)", R"(EOF "" 1,4-1,4)"}},
    {"less-than pair without heredoc", "<<EOT", N,
     {R"(LessThan "<" 1,1-1,2)", R"(LessThan "<" 1,2-1,3)", R"(Ident "EOT" 1,3-1,6)", R"(EOF "" 1,6-1,6)"}},

    // Quoted templates.
    {"escaped quote stays in the literal", R"("a\"b")", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "a\\\"b" 1,2-1,6)", R"(CQuote "\"" 1,6-1,7)", R"(EOF "" 1,7-1,7)"}},
    {"escaped backslash then quote ends", R"("a\\"b)", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "a\\\\" 1,2-1,5)", R"(CQuote "\"" 1,5-1,6)", R"(Ident "b" 1,6-1,7)",
      R"(EOF "" 1,7-1,7)"}},
    {"newline in a quoted string", "\"a\nb\"", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "a" 1,2-1,3)", R"(QuotedNewline "\n" 1,3-2,1)",
      R"(QuotedLit "b" 2,1-2,2)", R"(CQuote "\"" 2,2-2,3)", R"(EOF "" 2,3-2,3)"}},
    {"line breaks in one run", "\"\r\n\n\r\"", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedNewline "\r\n\n\r" 1,2-3,2)", R"(CQuote "\"" 3,2-3,3)",
      R"(EOF "" 3,3-3,3)"}},
    {"extra close brace after a sequence", R"("${a}}")", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(TemplateInterp "${" 1,2-1,4)", R"(Ident "a" 1,4-1,5)",
      R"(TemplateSeqEnd "}" 1,5-1,6)", R"(QuotedLit "}" 1,6-1,7)", R"(CQuote "\"" 1,7-1,8)", R"(EOF "" 1,8-1,8)"}},
    {"doubled introducers in quotes", R"("$${x}%%{~y")", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "$${" 1,2-1,5)", R"(QuotedLit "x}" 1,5-1,7)",
      R"(QuotedLit "%%{~" 1,7-1,11)", R"(QuotedLit "y" 1,11-1,12)", R"(CQuote "\"" 1,12-1,13)",
      R"(EOF "" 1,13-1,13)"}},
    {"dollar splits quoted text", R"("a$b")", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "a" 1,2-1,3)", R"(QuotedLit "$" 1,3-1,4)", R"(QuotedLit "b" 1,4-1,5)",
      R"(CQuote "\"" 1,5-1,6)", R"(EOF "" 1,6-1,6)"}},
    {"dollar at end of a quoted string", R"("$)", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(Invalid "$" 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"backslash before line end", "\"a\\\n\"", N,
     {R"(OQuote "\"" 1,1-1,2)", R"(QuotedLit "a" 1,2-1,3)", R"(Invalid "\\" 1,3-1,4)",
      R"(QuotedNewline "\n" 1,4-2,1)", R"(CQuote "\"" 2,1-2,2)", R"(EOF "" 2,2-2,2)"}},
    {"braces inside a sequence", "${ {x = 1} }", T,
     {R"(TemplateInterp "${" 1,1-1,3)", R"(OBrace "{" 1,4-1,5)", R"(Ident "x" 1,5-1,6)", R"(Equal "=" 1,7-1,8)",
      R"(NumberLit "1" 1,9-1,10)", R"(CBrace "}" 1,10-1,11)", R"(TemplateSeqEnd "}" 1,12-1,13)",
      R"(EOF "" 1,13-1,13)"}},
    {"strip markers are part of their tokens", "${~x~}%{~ if a }", T,
     {R"(TemplateInterp "${~" 1,1-1,4)", R"(Ident "x" 1,4-1,5)", R"(TemplateSeqEnd "~}" 1,5-1,7)",
      R"(TemplateControl "%{~" 1,7-1,10)", R"(Ident "if" 1,11-1,13)", R"(Ident "a" 1,14-1,15)",
      R"(TemplateSeqEnd "}" 1,16-1,17)", R"(EOF "" 1,17-1,17)"}},
    {"columns of a combining accent and a zwj emoji", "\"e\u0301\U0001F469\u200D\U0001F4BBx\"", N,
     {R"(OQuote "\"" 1,1-1,2)", "QuotedLit \"e\u0301\U0001F469\\u200d\U0001F4BBx\" 1,2-1,5", R"(CQuote "\"" 1,5-1,6)", R"(EOF "" 1,6-1,6)"}},

    // Heredocs.
    {"heredoc", "<<EOT\nhello\nEOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(StringLit "hello\n" 2,1-3,1)", R"(CHeredoc "EOT" 3,1-3,4)",
      R"(Newline "\n" 3,4-4,1)", R"(EOF "" 4,1-4,1)"}},
    {"indented marker", "<<-EOT\n  x\n  EOT\n", N,
     {R"(OHeredoc "<<-EOT\n" 1,1-2,1)", R"(StringLit "  x\n" 2,1-3,1)", R"(CHeredoc "  EOT" 3,1-3,6)",
      R"(Newline "\n" 3,6-4,1)", R"(EOF "" 4,1-4,1)"}},
    {"indented marker of a plain heredoc", "<<EOT\n\tEOT \n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(CHeredoc "\tEOT " 2,1-2,6)", R"(Newline "\n" 2,6-3,1)",
      R"(EOF "" 3,1-3,1)"}},
    {"longer word is text", "<<EOT\nEOTX\nEOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(StringLit "EOTX\n" 2,1-3,1)", R"(CHeredoc "EOT" 3,1-3,4)",
      R"(Newline "\n" 3,4-4,1)", R"(EOF "" 4,1-4,1)"}},
    {"marker at end of file stays open", "<<EOT\nhello\nEOT", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(StringLit "hello\n" 2,1-3,1)", R"(StringLit "EOT" 3,1-3,4)",
      R"(EOF "" 3,4-3,4)"}},
    {"crlf heredoc", "<<EOT\r\nx\r\nEOT\r\n", N,
     {R"(OHeredoc "<<EOT\r\n" 1,1-2,1)", R"(StringLit "x\r\n" 2,1-3,1)", R"(CHeredoc "EOT" 3,1-3,4)",
      R"(Newline "\r\n" 3,4-4,1)", R"(EOF "" 4,1-4,1)"}},
    {"marker after a sequence is text", "<<EOT\n${a}EOT\nEOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(TemplateInterp "${" 2,1-2,3)", R"(Ident "a" 2,3-2,4)",
      R"(TemplateSeqEnd "}" 2,4-2,5)", R"(StringLit "EOT\n" 2,5-3,1)", R"(CHeredoc "EOT" 3,1-3,4)",
      R"(Newline "\n" 3,4-4,1)", R"(EOF "" 4,1-4,1)"}},
    {"lone cr in a heredoc takes the rest", "<<EOT\na\rb\nEOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(StringLit "a" 2,1-2,2)", R"(Invalid "\rb\nEOT\n" 2,2-4,1)",
      R"(EOF "" 4,1-4,1)"}},
    {"heredoc in a sequence in a heredoc", "<<A\n${<<B\nx\nB\n}\nA\n", N,
     {R"(OHeredoc "<<A\n" 1,1-2,1)", R"(TemplateInterp "${" 2,1-2,3)", R"(OHeredoc "<<B\n" 2,3-3,1)",
      R"(StringLit "x\n" 3,1-4,1)", R"(CHeredoc "B" 4,1-4,2)", R"(Newline "\n" 4,2-5,1)",
      R"(TemplateSeqEnd "}" 5,1-5,2)", R"(StringLit "\n" 5,2-6,1)", R"(CHeredoc "A" 6,1-6,2)",
      R"(Newline "\n" 6,2-7,1)", R"(EOF "" 7,1-7,1)"}},
    {"dollars in heredoc lines", "<<EOT\na$b\na$bc\n$${x}\n$${\nEOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(StringLit "a" 2,1-2,2)", R"(StringLit "$b" 2,2-2,4)",
      R"(StringLit "\n" 2,4-3,1)", R"(StringLit "a" 3,1-3,2)", R"(StringLit "$" 3,2-3,3)",
      R"(StringLit "bc\n" 3,3-4,1)", R"(StringLit "$${" 4,1-4,4)", R"(StringLit "x}\n" 4,4-5,1)",
      R"(StringLit "$${\n" 5,1-6,1)", R"(CHeredoc "EOT" 6,1-6,4)", R"(Newline "\n" 6,4-7,1)",
      R"(EOF "" 7,1-7,1)"}},
    {"dollar at end of a heredoc", "<<EOT\n$", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(Invalid "$" 2,1-2,2)", R"(EOF "" 2,2-2,2)"}},
    {"bad byte keeps the start of a heredoc line", "<<EOT\n\xff" "EOT\n", N,
     {R"(OHeredoc "<<EOT\n" 1,1-2,1)", R"(BadUTF8 "\xff" 2,1-2,2)", R"(CHeredoc "EOT" 2,2-2,5)",
      R"(Newline "\n" 2,5-3,1)", R"(EOF "" 3,1-3,1)"}},
    {"heredoc opener needs a line end", "<<EOT x\n", N,
     {R"(LessThan "<" 1,1-1,2)", R"(LessThan "<" 1,2-1,3)", R"(Ident "EOT" 1,3-1,6)", R"(Ident "x" 1,7-1,8)",
      R"(Newline "\n" 1,8-2,1)", R"(EOF "" 2,1-2,1)"}},

    // Bare templates.
    {"lone cr in a template", "a\rb", T, {R"(StringLit "a" 1,1-1,2)", R"(StringLit "\rb" 1,2-1,4)", R"(EOF "" 1,4-1,4)"}},
    {"dollar at end of a template", "a$", T, {R"(StringLit "a" 1,1-1,2)", R"(StringLit "$" 1,2-1,3)", R"(EOF "" 1,3-1,3)"}},
    {"doubled introducers in a template", "$${a}%%{\nb", T,
     {R"(StringLit "$${" 1,1-1,4)", R"(StringLit "a}" 1,4-1,6)", R"(StringLit "%%{\n" 1,6-2,1)",
      R"(StringLit "b" 2,1-2,2)", R"(EOF "" 2,2-2,2)"}},
    {"template lines", "x\nEOT\n", T, {R"(StringLit "x\n" 1,1-2,1)", R"(StringLit "EOT\n" 2,1-3,1)", R"(EOF "" 3,1-3,1)"}},
    {"quoted string in a sequence of a template", "${\"a\"}", T,
     {R"(TemplateInterp "${" 1,1-1,3)", R"(OQuote "\"" 1,3-1,4)", R"(QuotedLit "a" 1,4-1,5)",
      R"(CQuote "\"" 1,5-1,6)", R"(TemplateSeqEnd "}" 1,6-1,7)", R"(EOF "" 1,7-1,7)"}},
    {"catch-all inside a sequence is invalid", "${<<A\n\r", T,
     {R"(TemplateInterp "${" 1,1-1,3)", R"(OHeredoc "<<A\n" 1,3-2,1)", R"(Invalid "\r" 2,1-2,2)",
      R"(EOF "" 2,2-2,2)"}},

    // Identifier only.
    {"identifier only skips nothing", "a b", I,
     {R"(Ident "a" 1,1-1,2)", R"(Invalid " " 1,2-1,3)", R"(Ident "b" 1,3-1,4)", R"(EOF "" 1,4-1,4)"}},
    {"identifier only with a bad byte", "é\xff\"", I,
     {R"(Ident "é" 1,1-1,2)", R"(BadUTF8 "\xff" 1,2-1,3)", R"(Invalid "\"" 1,3-1,4)", R"(EOF "" 1,4-1,4)"}},
};

// GoogleTest finds this overload by argument lookup, so it has to stay in the namespace of
// ScanCase. It makes a failing case print its name in place of a dump of the struct.
void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }

class ScanTable : public testing::TestWithParam<ScanCase> {};

// Runs once per row of kCases. The verification inside lex and the comparison here fail
// independently, so one bad row can report both.
TEST_P(ScanTable, Tokens) {
  const ScanCase& c = GetParam();
  EXPECT_THAT(lex(c.src, c.mode), testing::ElementsAreArray(c.want)) << "input " << text::Quote(c.src);
}

// GoogleTest accepts only letters, digits and underscores in these names and stops on duplicates.
// The row "crlf between identifiers" becomes crlf_between_identifiers, and two rows that differ
// only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, ScanTable, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name;
  // The cast matters because isalnum is undefined for negative values, which a plain char can hold
  // for bytes above 0x7F.
  for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

// Compares positions directly because the mark shows up in the byte offset alone, and render
// leaves that out.
TEST(Scanner, ByteOrderMark) {
  // Only the mark: the end-of-file token at byte 3, still column 1.
  Tokens toks = scanTokens("\xEF\xBB\xBF", "t.vexl", kStart, scanNormal);
  // Stops the test on a wrong count, since the lines below index into the list.
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].Type, TokenEOF);
  EXPECT_EQ(toks[0].Range.Start, (vexl::Pos{1, 1, 3}));
  // Equal to the start, as the end-of-file token has no length.
  EXPECT_EQ(toks[0].Range.End, (vexl::Pos{1, 1, 3}));

  // Offsets count the mark, columns do not; bytes are the rest of the input.
  std::string src = "\xEF\xBB\xBF" "a";
  // src is a named string because the tokens point into it and are read by the checks that follow.
  toks = scanTokens(src, "t.vexl", kStart, scanNormal);
  ASSERT_EQ(toks.size(), 2u);
  EXPECT_EQ(toks[0].Bytes, "a");
  // Compares addresses, not text: the token has to be a view into the caller's buffer, three bytes
  // in, and not a copy.
  EXPECT_EQ(toks[0].Bytes.data(), src.data() + 3);
  EXPECT_EQ(toks[0].Range.Start, (vexl::Pos{1, 1, 3}));
  // One letter moves the column from 1 to 2 and the byte from 3 to 4, so the mark's three bytes
  // are in the offset but not in the column.
  EXPECT_EQ(toks[0].Range.End, (vexl::Pos{1, 2, 4}));

  // A mark after the start is a character the language does not use.
  EXPECT_THAT(lex("a\uFEFF", scanNormal),
              testing::ElementsAre(R"(Ident "a" 1,1-1,2)", R"(Invalid "\ufeff" 1,2-1,3)", R"(EOF "" 1,3-1,3)"));
}

// Scans from a position in the middle of a file, as for a text embedded in a larger one. The
// letter a takes byte 100, the newline byte 101 and the letter b byte 102.
TEST(Scanner, StartPositionAndFileName) {
  Tokens toks = scanTokens("a\nb", "dir/x.vexl", vexl::Pos{10, 5, 100}, scanNormal);
  ASSERT_EQ(toks.size(), 4u);
  EXPECT_EQ(toks[0].Range.Filename, "dir/x.vexl");
  EXPECT_EQ(toks[0].Range.Start, (vexl::Pos{10, 5, 100}));
  // The column after a newline goes back to 1, not to the starting column 5, while the byte offset
  // runs on: 100 + 2 = 102.
  EXPECT_EQ(toks[1].Range.End, (vexl::Pos{11, 1, 102}));
  EXPECT_EQ(toks[2].Range.Start, (vexl::Pos{11, 1, 102}));
  // The end-of-file token sits just past the last letter, at byte 100 + 3 = 103.
  EXPECT_EQ(toks[3].Range.Start, (vexl::Pos{11, 2, 103}));
  EXPECT_EQ(verifyTokens("a\nb", "dir/x.vexl", vexl::Pos{10, 5, 100}, toks), "");
}

// GoogleTest runs suites whose names end in DeathTest before the others, which keeps the process
// that it forks or restarts free of what other tests leave behind.
TEST(ScannerDeathTest, InvalidMode) {
  // 3 is the first value past the known modes, and the cast is well defined because ScanMode has
  // int as its fixed underlying type. The statement runs in a child process whose error output has
  // to match the text.
  EXPECT_DEATH(scanTokens("a", "t", kStart, static_cast<ScanMode>(3)), "invalid scanMode");
}

// Pieces the generated inputs are made of: every construct with a context of
// its own, its breakers, and bytes that are not UTF-8.
const std::vector<std::string> kFragments = {
    "a",   "b1",  "-",   " ",    "\t",    "\n",     "\r\n",   "\r",  "{",   "}",    "~}",  "${",  "%{",
    "${~", "$",   "%",   "$${",  "%%{",   "\"",     "\\",     "\\\"", "#",  "//",   "/*",  "*/",  "<<EOT\n",
    "<<-EOT\n", "EOT", "  EOT\n", "EOT\n", "1.5e3", ".", "é", "e\u0301", "\U0001F469\u200D\U0001F4BB", "\xff",
    "\xc3", "\x80", "\xe2\x80\x9c", "\xEF\xBB\xBF", ";", "'", "`", "&", "|", "^", "@", "\x7f", "\u00a0", "=",
};

// Joins 0 to 24 random fragments, so the empty input comes up too. Neighbours can merge into
// constructs that neither holds alone: "$" followed by "${" gives the escape "$${". The generator
// is taken by reference so that each call continues its sequence.
std::string generate(std::mt19937& rng) {
  // Both bounds of the distribution are inclusive, hence the size minus one.
  std::uniform_int_distribution<size_t> len(0, 24), pick(0, kFragments.size() - 1);
  std::string s;
  for (size_t n = len(rng); n > 0; --n) s += kFragments[pick(rng)];
  return s;
}

// Scans src six times, in three modes from two starts, and checks structure only; which tokens
// come out is not compared. The function returns void because ASSERT_EQ needs that.
void expectWellFormed(std::string_view src) {
  for (ScanMode mode : {scanNormal, scanTemplate, scanIdentOnly}) {
    // The second start differs from the first in line, column and byte, so position code that
    // assumes the beginning of a file shows up as a broken list.
    for (vexl::Pos start : {kStart, vexl::Pos{3, 7, 40}}) {
      Tokens toks = scanTokens(src, "p.vexl", start, mode);
      std::string broken = verifyTokens(src, "p.vexl", start, toks);
      // Leaves only this function on the first failure, so the calling test goes on with its next
      // input. The quoted input in the message is enough to repeat the case.
      ASSERT_EQ(broken, "") << "mode " << mode << ", input " << text::Quote(src);
    }
  }
}

TEST(ScannerProperties, GeneratedCorpus) {
  // The fixed seed gives the same inputs on each run with a given standard library. Another
  // library may map the same random numbers to other lengths and fragments.
  std::mt19937 rng(12);
  for (int i = 0; i < 3000; ++i) expectWellFormed(generate(rng));
}

// Puts each entry directly inside the seed directory through the same checks as the generated
// inputs.
TEST(ScannerProperties, FuzzSeeds) {
  const char* root = std::getenv("ZV_SOURCE_DIR");
  // Without the environment variable the path is relative to the working directory, so the test
  // then depends on where it is started.
  std::filesystem::path dir = std::filesystem::path(root ? root : "../..") / "fuzz" / "seeds" / "vexlsyntax";
  // Checked first because directory_iterator throws when it cannot open the directory.
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // Binary mode keeps CRLF pairs as they are on platforms that would otherwise translate them,
    // and those pairs matter to the scanner.
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    // Adds the seed's path to failures reported inside expectWellFormed, which does not know the
    // file.
    SCOPED_TRACE(entry.path().string());
    // The temporary string lives until the call returns, which covers the views that the tokens
    // hold into it.
    expectWellFormed(buf.str());
    ++seen;
  }
  // An empty directory would otherwise pass without checking anything.
  EXPECT_GT(seen, 0);
}

}  // namespace
}  // namespace vexlsyntax
