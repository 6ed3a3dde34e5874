/*
 * Checks the cluster iterator and the cluster count against a hand-written table, then the
 * iterator alone against the break test file when it is installed. Both tests collect the clusters
 * through one helper and compare them as lists of strings, so a failure shows where a boundary
 * went wrong.
 */
#include "platform/unicode/grapheme.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/unicode/utf8.h"

namespace {

// Copies each view into a string of its own, so the result does not depend on s staying alive.
std::vector<std::string> clusters(std::string_view s) {
  std::vector<std::string> out;
  for (std::string_view c : unicode::GraphemeClusters(s)) out.emplace_back(c);
  return out;
}

TEST(GraphemeClusters, Table) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // man ZWJ woman ZWJ girl
  // Four regional indicators in a row with nothing between them: they must pair up from the left,
  // two to a cluster.
  const std::string flags = "\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7";    // DE FR
  struct Case {
    std::string name, in;
    std::vector<std::string> want;
  } cases[] = {
      {"empty", "", {}},
      {"ascii", "abc", {"a", "b", "c"}},
      {"CRLF is one cluster", "\r\n", {"\r\n"}},
      {"lone CR then LF then CR", "\n\r", {"\n", "\r"}},
      {"CR before a letter", "\ra", {"\r", "a"}},
      {"combining acute joins its base", "e\u0301x", {"e\u0301", "x"}},
      {"control does not take a mark", "\n\u0301", {"\n", "\u0301"}},
      {"two flags", flags, {"\U0001F1E9\U0001F1EA", "\U0001F1EB\U0001F1F7"}},
      {"ZWJ family", family, {family}},
      {"Hangul L V T", "\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},
      {"invalid byte is its own cluster", "a\xff\u0301b", {"a", "\xff", "\u0301", "b"}},
      {"truncated sequence", "\xe2\x82", {"\xe2", "\x82"}},
      {"NUL is a control", std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(clusters(c.in), c.want) << c.name;
    // The count runs its own loop over FirstGraphemeCluster and not the iterator, so it is checked
    // separately.
    EXPECT_EQ(unicode::GraphemeClusterCount(c.in), c.want.size()) << c.name;
  }
}

// Runs the conformance file of the Unicode standard where Debian's
// unicode-data package has installed it.
TEST(GraphemeClusters, UnicodeBreakTestFile) {
  const char* path = "/usr/share/unicode/auxiliary/GraphemeBreakTest.txt";
  std::ifstream in(path);
  if (!in) GTEST_SKIP() << path << " is not installed (Debian package unicode-data)";
  std::string line;
  int checked = 0;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    // Without a '#', find gives npos and the whole line is kept.
    line = line.substr(0, line.find('#'));
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // Tokens: "÷" (break), "×" (no break) and hexadecimal code points.
    std::istringstream tokens(line);
    std::string tok;
    std::string text;
    std::vector<std::string> want;
    std::string current;
    bool representable = true;
    while (tokens >> tok) {
      // A break closes the cluster collected so far. The one that opens a line finds current empty
      // and adds nothing; the one at the end stores the last cluster. So "÷ 000D × 000A ÷ 0061 ÷"
      // gives the two clusters CR LF and "a".
      if (tok == "\u00F7") {
        if (!current.empty()) want.push_back(current);
        current.clear();
      } else if (tok == "\u00D7") {
      } else {
        unsigned long cp = std::stoul(tok, nullptr, 16);
        if (cp >= 0xD800 && cp <= 0xDFFF) representable = false;  // surrogates have no UTF-8 form
        std::string enc = unicode::EncodeRune(static_cast<unicode::Rune>(cp));
        text += enc;
        current += enc;
      }
    }
    // EncodeRune writes U+FFFD in place of a surrogate, so the text would no longer be the one the
    // line describes.
    if (!representable) continue;
    EXPECT_EQ(clusters(text), want) << "line " << lineNo << ": " << line;
    ++checked;
  }
  // Guards against a file that opens but holds few or no usable lines, which would otherwise pass
  // unnoticed.
  EXPECT_GT(checked, 500);
}

}  // namespace
