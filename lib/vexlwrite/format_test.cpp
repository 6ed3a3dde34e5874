/*
 * Checks the layout by example and by property. Tables and golden files pin exact output, while
 * the other tests draw sources from two corpora, from exhaustive short sequences and from seeded
 * random text, and check relations that need no expected text. Two relations recur: the laid-out
 * text scans to the same token types and bytes as its source, and laying it out a second time
 * changes nothing. The tests that compare with a parsed tree rely on ParseConfig giving no File
 * for a source with errors.
 */
#include "lib/vexlwrite/format.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "lib/vexlsyntax/parse.h"
#include "lib/vexlwrite/corpus_test_util.h"
#include "lib/vexlwrite/parser.h"

namespace vexlwrite {
namespace {

using namespace vexlsyntax;

// The scanner's tokens of src as (type, bytes) pairs.
std::vector<std::pair<TokenType, std::string>> scan(std::string_view src) {
  // SpacesBefore is left out of the pairs, so two texts that differ just in the blanks between
  // tokens compare equal. The bytes are copied into strings because the token list is a temporary
  // that ends with the loop.
  std::vector<std::pair<TokenType, std::string>> out;
  for (const auto& t : LexConfig(src, "", vexl::Pos{1, 1, 0}).Toks) out.emplace_back(t.Type, std::string(t.Bytes));
  return out;
}

TEST(Format, GoldenCases) {
  auto dir = testutil::sourceDir() / "lib/vexlwrite/testdata/format";
  auto inputs = testutil::filesIn(dir, {".in"});
  // Without this floor a missing or emptied directory would let the loop below pass without
  // checking a file.
  ASSERT_GT(inputs.size(), 30u);
  for (const auto& in : inputs) {
    // Dropping three characters removes the ".in" suffix, so "lists.in" is compared with
    // "lists.out" beside it.
    std::string outPath = in.name.substr(0, in.name.size() - 3) + ".out";
    ASSERT_TRUE(std::filesystem::exists(outPath)) << outPath;
    EXPECT_EQ(Format(in.src), testutil::readFile(outPath)) << in.name;
  }
}

TEST(Format, SmallCases) {
  struct Case {
    std::string in, want;
  };
  // The layout adds no final line break where the source has none, and a line of blanks loses
  // them: "\n  \n" becomes two bare line breaks.
  for (const Case& c : std::vector<Case>{
           {"", ""},
           {"a = 1", "a = 1"},
           {"a=1\n", "a = 1\n"},
           {"  a = 1\n", "a = 1\n"},
           {"\n  \n", "\n\n"},
           {"x = \"${ a }\"\n", "x = \"${a}\"\n"},
           {"x = \"x${ a }y\"\n", "x = \"x${a}y\"\n"},
           {"x = [ for x in [ 1 ] : x ]\n", "x = [for x in [1] : x]\n"},
           {"x = a . b [ 0 ]\n", "x = a.b[0]\n"},
           {"x = f( a,b )\n", "x = f(a, b)\n"},
           {"x = a - b\n", "x = a - b\n"},
           {"x = - x\n", "x = -x\n"},
           {"a { b = 1 }\n", "a { b = 1 }\n"},
           // An unclosed opener leaves the rest deeper.
           {"a {\nb {\nc = 1\n", "a {\n  b {\n    c = 1\n"},
       }) {
    EXPECT_EQ(Format(c.in), c.want) << c.in;
  }
}

TEST(Format, IndentStackGrowsPastTenLevels) {
  std::string in, want;
  // The opener at depth i gets 2 * i spaces, so the fourteen openers run from 0 to 26 spaces.
  for (int i = 0; i < 14; ++i) {
    in += "b {\n";
    want += std::string(2 * i, ' ') + "b {\n";
  }
  // A closer stands at the depth of its own opener, so the first one written, for i = 13, has 26
  // spaces and the last has none.
  for (int i = 13; i >= 0; --i) {
    in += "}\n";
    want += std::string(2 * i, ' ') + "}\n";
  }
  EXPECT_EQ(Format(in), want);
}

// Blanks that keep neighbouring tokens from merging into other tokens.
TEST(Format, KeepsTokensFromMerging) {
  struct Case {
    std::string in, want;
  };
  for (const Case& c : std::vector<Case>{
           {"x = a.0 .1\n", "x = a.0 .1\n"},
           {"x = 1 .5\n", "x = 1 .5\n"},
           {"x = 1. 5\n", "x = 1 .5\n"},
           {"x = a.0.b\n", "x = a.0.b\n"},
           {"x = a . 0 . b\n", "x = a.0.b\n"},
           // A number runs on over dots and ellipses to a digit or an
           // exponent further on.
           {"j =.... 1\n", "j =....1\n"},
           {"j = 7.... 1\n", "j = 7.... 1\n"},
           {"z = 0 ....6\n", "z = 0.... 6\n"},
           {"x = 7 ... ... .1\n", "x = 7....... 1\n"},
           {"x = a.0 ... .1\n", "x = a.0.... 1\n"},
           {"x = 1 ... .e5\n", "x = 1.... e5\n"},
           {"x = 1 ... .e-5\n", "x = 1.... e-5\n"},
           {"x = 1 ... .exp\n", "x = 1....exp\n"},
           {"x = ! =\n", "x = ! =\n"},
           {"x = . . .\n", "x =. . .\n"},
           {"x = \"${ ~ }\"\n", "x = \"${ ~ }\"\n"},
           {"x = \"${ ~}\"\n", "x = \"${ ~}\"\n"},
           {"x = \"%{ ~a}\"\n", "x = \"%{ ~ a}\"\n"},
           {"a = 1\r  \n", "a = 1 \r \n"},
           // Stray bytes and line breaks in a string are its text.
           {"x = \"a\n%{ b }\xff${ c }\"", "x = \"a\n%{b}\xff${c}\""},
           // A mark that is not the file's own stays off the start.
           {"\xEF\xBB\xBF\xEF\xBB\xBF" "a", " \xEF\xBB\xBF a"},
           {"  \xEF\xBB\xBF", " \xEF\xBB\xBF"},
       }) {
    EXPECT_EQ(Format(c.in), c.want) << c.in;
    // The expected text alone would not show that a moved blank is harmless. For "x = 1. 5" the
    // blank goes from after the dot to before it, and the tokens are still 1, the dot and 5.
    EXPECT_EQ(scan(Format(c.in)), scan(c.in)) << c.in;
  }
}

// Every short sequence of the pieces that the number rule runs over, with
// and without blanks between: the layout never joins them into other tokens.
TEST(Format, TokenPreservingOverNumberRuns) {
  static const std::vector<std::string> pieces = {"1", "2.5", ".", "...", "e5", "e-5", "E", "a", "[", "-"};
  // Holds one index into pieces for each position of the sequence. With ten pieces and lengths one
  // to four that makes 11110 sequences, each tried with both gaps.
  std::vector<size_t> at;
  for (size_t n = 1; n <= 4; ++n) {
    at.assign(n, 0);
    while (true) {
      for (const char* gap : {"", " "}) {
        std::string src = "x = ";
        // The gap goes between pieces and not before the first: indexes 0 and 2 give "x = 1."
        // without a gap and "x = 1 ." with one.
        for (size_t k = 0; k < n; ++k) src += (k ? gap : "") + pieces[at[k]];
        const std::string once = Format(src);
        ASSERT_EQ(scan(once), scan(src)) << text::Quote(src) << " -> " << text::Quote(once);
      }
      // Counts up like an odometer with its fastest digit first: an index that reaches the end
      // returns to 0 and carries to the next, so {9, 0} becomes {0, 1}. When the carry runs past
      // the last position, k equals n and this length is done.
      size_t k = 0;
      while (k < n && ++at[k] == pieces.size()) at[k++] = 0;
      if (k == n) break;
    }
  }
}

TEST(Format, LayoutDependsOnlyOnTokens) {
  std::mt19937 rng(7);
  // Negative counts are included, so the layout has to overwrite what it finds rather than adjust
  // it.
  std::uniform_int_distribution<int> spaces(-2, 9);
  for (const auto& f : testutil::handCorpus()) {
    Tokens toks = lexConfig(f.src);
    // Read before the loop below overwrites every record, the last one included.
    int eofSpaces = toks.back()->SpacesBefore;
    for (auto& t : toks) t->SpacesBefore = spaces(rng);
    toks.back()->SpacesBefore = eofSpaces;  // belongs to no line: kept as given
    format(toks);
    // The records now hold spacing computed from random counts, while Format starts from the
    // source's own blanks. Equal text means that the old counts had no influence.
    EXPECT_EQ(toks.Bytes(), Format(f.src)) << f.name;
  }
}

// Takes sources with and without errors: the first two checks need no parse, and the tree is
// compared just when there is one.
void expectStable(const testutil::CorpusFile& f) {
  std::string once = Format(f.src);
  EXPECT_EQ(Format(once), once) << f.name;
  EXPECT_EQ(scan(once), scan(f.src)) << f.name;
  auto parsed = ParseConfig(f.src, f.name, vexl::Pos{1, 1, 0});
  if (parsed.File) {
    EXPECT_EQ(parsed.File->Bytes(), once) << f.name;
    // File::Bytes respaces the records that the tree itself holds, so this second call starts from
    // laid-out records instead of scanned ones.
    EXPECT_EQ(parsed.File->Bytes(), once) << f.name;  // writing again changes nothing
  }
}

// FormatConfig gives what writing the writer's tree gives, and the same
// diagnostics, for every file of the corpus and for sources with errors
// (whose layout it leaves out).
TEST(Format, FormatConfigWritesAsTheTreeDoes) {
  auto files = testutil::handCorpus();
  for (const auto& f : testutil::generatedCorpus()) files.push_back(f);
  for (const char* bad :
       {"x = \n", "a = 1\na = 2\nb {\n", "x = \"\xff\" ; y = [1,\n", "\xEF\xBB\xBF" "b \"l\" {\n  c = 1 +\n}\n"}) {
    files.push_back({"bad.vexl", bad});
  }
  int formatted = 0;
  int refused = 0;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    auto tree = ParseConfig(f.src, f.name, vexl::Pos{1, 1, 0});
    auto checked = FormatConfig(f.src, f.name, vexl::Pos{1, 1, 0});
    // Stops the test on a different count, since the loop below indexes both lists by the size of
    // one.
    ASSERT_EQ(checked.Diags.size(), tree.Diags.size());
    for (size_t i = 0; i < tree.Diags.size(); ++i) EXPECT_EQ(checked.Diags[i]->Error(), tree.Diags[i]->Error());
    // Either both give a result or neither does, which makes the dereference of Formatted further
    // down valid.
    ASSERT_EQ(checked.Formatted.has_value(), tree.File != nullptr);
    if (!tree.File) {
      ++refused;
      continue;
    }
    ++formatted;
    EXPECT_TRUE(*checked.Formatted == tree.File->Bytes());
  }
  // Guards against a corpus that exercises just one branch. The four sources appended above are
  // meant to supply the refused ones.
  EXPECT_GT(formatted, 10);
  EXPECT_GE(refused, 4);
}

TEST(Format, IdempotentAndTokenPreservingOverTheCorpus) {
  for (const auto& f : testutil::handCorpus()) expectStable(f);
}

TEST(Format, IdempotentOverTheGeneratedCorpus) {
  auto files = testutil::generatedCorpus();
  for (const auto& f : files) {
    std::string once = Format(f.src);
    ASSERT_EQ(Format(once), once) << f.name;
  }
  // Tokens are compared for the first generated file alone; the loop checks idempotence for all of
  // them.
  EXPECT_EQ(scan(Format(files.front().src)), scan(files.front().src));
}

// Random text from fragments that stress the scanner and the layout.
TEST(Format, TokenPreservingOnGeneratedText) {
  // Several fragments are halves of a construct, such as an opening quote, a heredoc start without
  // its end, or a lone byte of a UTF-8 sequence. Random joining therefore yields unclosed and
  // malformed input as well as valid input.
  static const std::vector<std::string> fragments = {
      "a",     "b1",   "in",   "for",  " ",     "\t",   "\n",   "\r\n",  "{",   "}",    "[",   "]",     "(",
      ")",     "~}",   "${",   "%{",   "${~",   "~",    "!",    "=",     "==",  "!=",   "-",   "+",     "*",
      "/",     ".",    "...",  "1",    "1.5e3", "0",    ",",    ":",     "::",  "?",    "=>",  "\"",    "\"x\"",
      "#c\n",  "//c\n", "/*c*/", "<<EOT\n", "EOT\n", "<<-E\n", "  E\n", "e\xcc\x81", "\xff", "\xc3", "'",
      "&",     "|",    "&&",   "||",   "<",     ">=",   "%",    "$",     "\xEF\xBB\xBF", "\r"};
  const char* env = std::getenv("VEXLWRITE_FORMAT_ITERATIONS");
  // A value that does not start with a number makes atoi return 0, and then the loop does not run
  // at all.
  const int iterations = env ? std::atoi(env) : 4000;
  std::mt19937 rng(15);
  // Both bounds of the distribution are inclusive, hence size() - 1. A length of 0 is possible and
  // tests the empty source.
  std::uniform_int_distribution<size_t> len(0, 30), pick(0, fragments.size() - 1);
  for (int i = 0; i < iterations; ++i) {
    std::string src;
    for (size_t n = len(rng); n > 0; --n) src += fragments[pick(rng)];
    std::string once = Format(src);
    ASSERT_EQ(scan(once), scan(src)) << text::Quote(src) << " -> " << text::Quote(once);
    ASSERT_EQ(Format(once), once) << text::Quote(src);
  }
}

}  // namespace
}  // namespace vexlwrite
