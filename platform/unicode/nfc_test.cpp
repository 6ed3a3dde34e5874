/*
 * Compares NFC's output byte for byte with expected strings, including input that is not valid
 * UTF-8, and checks that a second pass changes nothing.
 */
#include "platform/unicode/nfc.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(NFC, Table) {
  // The row with NUL bytes passes explicit lengths, because a string built from a bare literal
  // would end at the first NUL.
  struct Case {
    std::string name, in, want;
  } cases[] = {
      {"ascii unchanged", "hello, world", "hello, world"},
      {"empty", "", ""},
      {"e + combining acute composes", "e\u0301", "\u00E9"},
      {"composition after an ASCII lead", "caf" "e\u0301!", "caf\u00E9!"},
      {"already composed", "\u00E9t\u00E9", "\u00E9t\u00E9"},
      {"Hangul L V T composes", "\u1100\u1161\u11A8", "\uAC01"},
      {"canonical order of marks", "a\u0323\u0307", "\u1EA1\u0307"},
      {"singleton decomposition (ohm sign)", "\u2126", "\u03A9"},
      {"invalid byte kept in place", "a\xffz", "a\xffz"},
      {"invalid bytes around text that composes", "\xfe" "e\u0301" "\xc0\xaf", "\xfe\u00E9\xc0\xaf"},
      {"no composition across an invalid byte", "e\xff\u0301", "e\xff\u0301"},
      {"truncated sequence at the end", "\u00E9\xe2\x82", "\u00E9\xe2\x82"},
      {"NUL bytes kept", std::string("a\0e\u0301\0", 6), std::string("a\0\u00E9\0", 5)},
      {"encoded surrogate is invalid and kept", "\xed\xa0\x80" "e\u0301", "\xed\xa0\x80\u00E9"},
  };
  for (const auto& c : cases) EXPECT_EQ(unicode::NFC(c.in), c.want) << c.name;
}

TEST(NFC, IsIdempotent) {
  // The FF byte splits this into two runs. The first composes to U+00C5, U+00C4 and U+AC00; in the
  // second, U+212B becomes U+00C5.
  std::string s = "A\u030A\u0041\u0308\u1100\u1161\xff\u212B\u00C5";
  std::string once = unicode::NFC(s);
  EXPECT_EQ(unicode::NFC(once), once);
}

}  // namespace
