// The entry points: identifier test, lexing, and what ParseConfig returns.
#include "lib/vexlsyntax/parse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lib/vexlsyntax/expressions.h"
#include "lib/vexlsyntax/parse_tokens.h"
#include "lib/vexlsyntax/parser_check.h"
#include "lib/vexlsyntax/parser_dump.h"
#include "lib/vexlsyntax/parser_test_util.h"
#include "platform/text/format.h"

namespace vexlsyntax {
namespace {

using testutil::diagString;

TEST(ValidIdentifier, OnlyOneBareIdentifier) {
  // The two bytes C3 A9 are one UTF-8 letter. The word null passes because the test looks only at
  // token types, and the scan yields a plain identifier for it.
  for (const char* ok : {"foo-bar_1", "\xC3\xA9", "x", "_a", "null"}) EXPECT_TRUE(ValidIdentifier(ok)) << ok;
  // ValidIdentifier wants exactly an identifier token and the end token, so the empty text fails,
  // and so does a blank on either side.
  for (const char* bad : {"", " x", "x ", "x y", "1x", "x.y", "-x", "foo bar", "\"x\""}) {
    EXPECT_FALSE(ValidIdentifier(bad)) << bad;
  }
}

TEST(Lex, ModesAndInvalidTokenReports) {
  const vexl::Pos start{1, 1, 0};
  // The quotes are at columns 5 and 7, but only the first is reported.
  LexResult r = LexConfig("a = 'x'\n", "l.vexl", start);
  EXPECT_EQ(r.Toks.back().Type, TokenEOF);
  EXPECT_EQ(diagString(r.Diags), "Invalid character@1,5-1,6");

  r = LexExpression("a ; b", "l.vexl", start);
  EXPECT_EQ(diagString(r.Diags), "Invalid character@1,3-1,4");

  // In template mode the text outside an interpolation is literal, so the leading a is a string
  // token and not an identifier.
  r = LexTemplate("a ${b}", "l.vexl", start);
  ASSERT_GE(r.Toks.size(), 2u);
  EXPECT_EQ(r.Toks[0].Type, TokenStringLit);
  EXPECT_TRUE(r.Diags.empty());
}

TEST(ParseConfig, ScanDiagnosticsComeFirst) {
  // Both reports concern the & at column 7. The parser pulls tokens from the scan as it goes, yet
  // parseConfig puts the scan's reports first; the part after the slash is the context.
  auto res = testutil::parseConfig("a = 1 & 2\n");
  EXPECT_EQ(diagString(res.Diags),
            "Unsupported operator@1,7-1,8; Missing newline after argument@1,7-1,8/1,1-1,8");
}

TEST(ParseConfig, SourcePastTheLargestIsReadAsEmpty) {
  // A fragment that starts near the largest offset a position holds.
  const vexl::Pos start{1, 1, static_cast<int>(vexl::MaxSourceBytes - 3)};
  // The source has six bytes where only three fit. The parser is given an empty text, hence no
  // attributes, while Bytes still holds the source as given.
  ParseConfigResult res = ParseConfig("a = 1\n", "big.vexl", start);
  EXPECT_EQ(diagString(res.Diags), "Source too large@1,1-1,1");
  ASSERT_NE(res.File, nullptr);
  EXPECT_EQ(res.File->Bytes, "a = 1\n");
  const auto* body = dynamic_cast<const Body*>(res.File->Body.get());
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(body->Attributes->empty());

  // An empty body is valid but an empty expression is not, so here the parser adds a report of its
  // own.
  EXPECT_EQ(diagString(ParseExpression("a + 1", "big.vexl", start).Diags),
            "Source too large@1,1-1,1; Missing expression@1,1-1,1");
  EXPECT_EQ(diagString(ParseConfig("a=1", "big.vexl", start).Diags), "") << "three bytes still fit";
}

TEST(ParseConfig, OutlivesItsSource) {
  // The file keeps its own copy of the bytes: the tree and the file stay
  // good after the caller's buffer is gone.
  ParseConfigResult res;
  {
    std::string src = "name = \"value\"\nblk \"lbl\" {}\n";
    res = ParseConfig(src, "o.vexl", vexl::Pos{1, 1, 0});
    // Overwriting the buffer before it is freed makes a leftover reference into it show up as
    // wrong text instead of passing by luck.
    src.assign(src.size(), 'x');
  }
  EXPECT_EQ(res.File->Bytes, "name = \"value\"\nblk \"lbl\" {}\n");
  const auto* root = dynamic_cast<const Body*>(res.File->Body.get());
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Attributes->at("name")->Name(), "name");
  EXPECT_EQ(root->Blocks->front()->Labels()[0], "lbl");
}

// Every report in full: summary, detail, subject and context.
std::string fullReports(const vexl::Diagnostics& diags) {
  // Keeps the order of the reports and, unlike the summaries and ranges expected above, the detail
  // text, so two parses compare equal only if they report the same things in the same order.
  std::string out;
  for (const auto& d : diags) {
    out += d->Summary + "|" + d->Detail + "|" + (d->Subject ? d->Subject->String() : "-");
    if (d->Context) out += "|" + d->Context->String();
    out += "\n";
  }
  return out;
}

// The parse that hands its tokens on, whose literals hold stand-ins.
ParseConfigResult parseWithTokens(const std::string& src) {
  // Passing a sink at all is what matters: it makes parseConfig build its parser with false as the
  // second argument. The tokens themselves are not needed.
  discardTokens sink;
  return parseConfigTokens(src, "g.vexl", vexl::Pos{1, 1, 0}, sink).Parsed;
}

TEST(ParseConfigTokens, StandInValuesKeepReportsAndTypes) {
  // Numbers the quick check accepts, ones it leaves to the number parser,
  // index keys of both kinds, a literal that reports and strings of one
  // literal, which stand alone.
  const char* src =
      "a = 1.5e3\nb = 00012\nc = 123456789012345678901234567890\nd = 1e1234567\ne = x[0][\"k\"].1\n"
      "f = \"s${x[\"q\"]}\\q\"\ng = 1.\nh = x.1.2\ni = 1e999999999\nj = {\"a\" = \"b\"}\n"
      "k = <<EOT\nplain\nEOT\nl = \"s\".t\nm = x[<<EOT\nkey\nEOT\n]\n";
  auto full = ParseConfig(src, "g.vexl", vexl::Pos{1, 1, 0});
  auto lean = parseWithTokens(src);
  // Guards the next comparison, which would also hold if neither parse reported anything.
  EXPECT_NE(fullReports(full.Diags), "");
  EXPECT_EQ(fullReports(lean.Diags), fullReports(full.Diags));
  const auto& fullAttrs = *dynamic_cast<const Body&>(*full.File->Body).Attributes;
  const auto& leanAttrs = *dynamic_cast<const Body&>(*lean.File->Body).Attributes;
  // Equal sizes, together with the lookup of each name below, show that both bodies have the same
  // attributes.
  ASSERT_EQ(leanAttrs.size(), fullAttrs.size());
  for (const auto& [name, attr] : fullAttrs) {
    const auto& other = *leanAttrs.at(name);
    EXPECT_EQ(other.Expr->Range(), attr->Expr->Range()) << name;
    auto vars = attr->Expr->Variables(), leanVars = other.Expr->Variables();
    ASSERT_EQ(leanVars.size(), vars.size()) << name;
    for (size_t i = 0; i < vars.size(); ++i) {
      ASSERT_EQ(leanVars[i].size(), vars[i].size()) << name;
      for (size_t k = 0; k < vars[i].size(); ++k) {
        auto* idx = dynamic_cast<const vexl::TraverseIndex*>(vars[i][k].get());
        if (!idx) continue;
        // Only the type of a key is compared, since its value may differ between the two parses:
        // in e, x[0] must keep a number key and ["k"] a string key.
        EXPECT_TRUE(static_cast<const vexl::TraverseIndex&>(*leanVars[i][k]).Key.type().Equals(idx->Key.type()))
            << name << " step " << k;
      }
    }
  }
}

// What the fuzz target checks, over the fuzz seeds and over random soups of
// the language's fragments, so that every build runs a bounded search.
void expectComplete(const std::string& src) {
  // A failed ASSERT leaves only this function, so the calling loop goes on to its next input.
  const vexl::Pos start{1, 1, 0};
  auto cfg = ParseConfig(src, "g.vexl", start);
  ASSERT_NE(cfg.File->Body, nullptr);
  const auto* body = dynamic_cast<const Body*>(cfg.File->Body.get());
  ASSERT_NE(body, nullptr);
  // verifyParse gives an empty string when it finds nothing wrong, and otherwise the text that the
  // failure prints.
  ASSERT_EQ(verifyParse(*body, cfg.Diags, start, src.size()), "") << text::Quote(src);
  ASSERT_EQ(fullReports(parseWithTokens(src).Diags), fullReports(cfg.Diags)) << text::Quote(src);
  auto expr = ParseExpression(src, "g.vexl", start);
  ASSERT_NE(expr.Expr, nullptr);
  ASSERT_EQ(verifyParse(*expr.Expr, expr.Diags, start, src.size()), "") << text::Quote(src);
  auto tmpl = ParseTemplate(src, "g.vexl", start);
  ASSERT_NE(tmpl.Expr, nullptr);
  ASSERT_EQ(verifyParse(*tmpl.Expr, tmpl.Diags, start, src.size()), "") << text::Quote(src);
  auto trav = ParseTraversalAbs(src, "g.vexl", start);
  // A traversal has no tree to pass, so the template's tree, already checked just above, takes its
  // place; what is new in this check is trav.Diags.
  ASSERT_EQ(verifyParse(*tmpl.Expr, trav.Diags, start, src.size()), "") << text::Quote(src);
  for (const auto& step : trav.Traversal) {
    vexl::Range r = step->SourceRange();
    // Offsets count from start, whose byte is 0. A range may be empty, and its end may equal the
    // source size because it is exclusive.
    ASSERT_TRUE(r.Start.Byte >= 0 && r.End.Byte >= r.Start.Byte && r.End.Byte <= static_cast<int64_t>(src.size()))
        << text::Quote(src);
  }
}

TEST(ParseProperties, FuzzSeedsAndMutations) {
  const char* root = std::getenv("ZV_SOURCE_DIR");
  std::vector<std::string> seeds;
  for (const char* name : {"vexlparse", "vexlsyntax"}) {
    // Without the variable the path is relative to the working directory. A missing directory
    // fails the test rather than leaving it with no seeds.
    auto dir = std::filesystem::path(root ? root : "../..") / "fuzz" / "seeds" / name;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      // Binary mode keeps line endings and odd bytes just as they are in the seed file.
      std::ifstream in(entry.path(), std::ios::binary);
      std::stringstream buf;
      buf << in.rdbuf();
      seeds.push_back(buf.str());
    }
  }
  // The fixed seed repeats the same numbers on each run. One generator serves the whole list, so
  // the mutations a seed gets depend on its place in seeds, and directory_iterator promises no
  // order.
  std::mt19937 rng(7);
  for (const std::string& seed : seeds) {
    expectComplete(seed);
    // Cut, repeat and overwrite bytes of the seed.
    for (int i = 0; i < 150 && !seed.empty(); ++i) {
      std::string s = seed;
      size_t at = rng() % s.size();
      // Since at is inside s, erase and substr cut an overlong count at the end of the string.
      // Repeating two bytes at 1 turns abcd into abcbcd. A count of zero leaves the seed
      // unchanged.
      switch (rng() % 3) {
        case 0: s.erase(at, rng() % 8); break;
        case 1: s.insert(at, s.substr(at, rng() % 16)); break;
        default: s[at] = static_cast<char>(rng() % 256); break;
      }
      expectComplete(s);
    }
  }
}

TEST(ParseProperties, FragmentSoup) {
  // Openers, closers and heredoc markers are separate entries, so most soups are unbalanced or
  // left open; \xff is never valid UTF-8.
  const char* fragments[] = {"a",  "b", " = ", "{", "}", "[", "]", "(", ")", "\"", "${", "%{", "~}", "*", ".", "0",
                             "1.5", "\n", ",", "?", ":", "+", "-", "!", "&&", "<<EOT\n", "EOT\n", "#c\n", "/*",
                             "*/", "null", "...", "=>", "::", "\\", "\xff", "for ", " in ", "if ", "else",
                             "endif", "endfor", "<<-EOT\n", "  ", "\t", "$${", "~", "f(", "x,"};
  std::mt19937 rng(11);
  for (int i = 0; i < 3000; ++i) {
    std::string s;
    // From 1 to 40 fragments, repeats allowed. Adding a fragment to the array changes the soups
    // that this generator seed produces.
    int n = 1 + static_cast<int>(rng() % 40);
    for (int j = 0; j < n; ++j) s += fragments[rng() % std::size(fragments)];
    expectComplete(s);
  }
}

}  // namespace
}  // namespace vexlsyntax
