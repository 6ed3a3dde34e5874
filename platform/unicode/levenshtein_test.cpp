#include "platform/unicode/levenshtein.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Levenshtein, Table) {
  struct Case {
    std::string a, b;
    size_t want;
  } cases[] = {
      {"", "", 0},
      {"abc", "", 3},
      {"", "abc", 3},
      {"kitten", "sitting", 3},
      {"upper", "uper", 1},
      {"Upper", "upper", 1},  // case-sensitive
      {"flaw", "lawn", 2},
      {"\u00E9", "e", 1},              // composed e-acute against e: one code point differs
      {"e\u0301", "e", 1},             // decomposed: one code point more
      {"\u00E9t\u00E9", "\u00E9t\u00E8", 1},
      {"\U0001F600a", "a", 1},         // a four-byte character is one unit
      {"a\xff", "a\xfe", 1},           // invalid bytes are units of their own
      {"a\xff", "a\xff", 0},
      {"\xef\xbf\xbd", "\xff", 1},     // U+FFFD is not an invalid byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::Levenshtein(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(unicode::Levenshtein(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

}  // namespace
