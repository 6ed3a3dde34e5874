/*
 * Checks decoding, encoding, character classes and trimming against tables whose rows pair an
 * input with its expected result. The size a decode reports matters as much as the rune, because a
 * caller steps through a text by it. The class rows sit where printable, graphic and space part
 * ways, and the trimming rows put multi-byte spaces beside invalid bytes. The tests share no
 * state.
 */
#include "platform/unicode/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using unicode::Rune;

// U+FFFD is both a real character and the error value, so the size tells them apart: the bytes EF
// BF BD give 0xFFFD with size 3, while a lone FF gives it with size 1. The NUL row is built with a
// count, since a plain "\0" literal would become an empty string.
TEST(UTF8, Decode) {
  struct Case {
    std::string in;
    Rune rune;
    size_t size;
  } cases[] = {
      {"", unicode::RuneError, 0},
      {"a", 'a', 1},
      {std::string(1, '\0'), 0, 1},
      {"\u00E9x", 0xE9, 2},
      {"\u20AC", 0x20AC, 3},
      {"\U0001F600", 0x1F600, 4},
      {"\xef\xbf\xbd", 0xFFFD, 3},
      {"\xff", unicode::RuneError, 1},
      {"\xc0\xaf", unicode::RuneError, 1},           // overlong
      {"\xe0\x80\xaf", unicode::RuneError, 1},       // overlong
      {"\xed\xa0\x80", unicode::RuneError, 1},       // surrogate
      {"\xf4\x90\x80\x80", unicode::RuneError, 1},   // beyond U+10FFFF
      {"\xe2\x82", unicode::RuneError, 1},           // truncated
      {"\x80", unicode::RuneError, 1},               // lone continuation byte
  };
  for (const auto& c : cases) {
    auto d = unicode::DecodeRune(c.in);
    EXPECT_EQ(d.rune, c.rune) << c.in;
    EXPECT_EQ(d.size, c.size) << c.in;
  }
  EXPECT_EQ(unicode::DecodeLastRune("a\u00E9").rune, 0xE9u);
  EXPECT_EQ(unicode::DecodeLastRune("a\u00E9").size, 2u);
  // C3 opens a two-byte sequence that is cut short, so the last character is that one invalid byte
  // and not the "a" before it.
  EXPECT_EQ(unicode::DecodeLastRune("a\xc3").size, 1u);
  EXPECT_EQ(unicode::RuneCount("a\u00E9\xff\U0001F600"), 4u);
  EXPECT_TRUE(unicode::ValidString("a\u00E9\U0001F600"));
  EXPECT_FALSE(unicode::ValidString("a\xff"));
  EXPECT_EQ(unicode::EncodeRune(0x1F600), "\U0001F600");
  EXPECT_EQ(unicode::EncodeRune(0xD800), "\xef\xbf\xbd") << "a surrogate encodes as U+FFFD";
}

// Whatever is printable here is graphic too; the two answers differ just for the space separators
// U+00A0 and U+3000.
TEST(UTF8, Printable) {
  struct Case {
    Rune r;
    bool print, graphic;
  } cases[] = {
      {'a', true, true},
      {' ', true, true},
      {'~', true, true},
      {'\t', false, false},
      {'\n', false, false},
      {0, false, false},
      {0x7F, false, false},        // DEL
      {0x85, false, false},        // a C1 control
      {0xA0, false, true},         // no-break space: a space, not printable
      {0x2028, false, false},      // line separator
      {0x3000, false, true},       // ideographic space
      {0xE9, true, true},
      {0x301, true, true},         // a combining mark
      {0x20AC, true, true},        // a currency symbol
      {0x1F600, true, true},       // an emoji
      {0x200D, false, false},      // zero width joiner: a format character
      {0xFEFF, false, false},      // byte order mark
      {0xE000, false, false},      // private use
      {0x378, false, false},       // unassigned
      {0xD800, false, false},      // surrogate
      {0x110000, false, false},    // beyond the code space
  };
  for (const auto& c : cases) {
    // The cast gives the stream an integer to show in hex; C++20 deletes the insertion of a
    // char32_t into a narrow stream.
    EXPECT_EQ(unicode::IsPrint(c.r), c.print) << std::hex << static_cast<uint32_t>(c.r);
    EXPECT_EQ(unicode::IsGraphic(c.r), c.graphic) << std::hex << static_cast<uint32_t>(c.r);
  }
}

TEST(UTF8, Classes) {
  EXPECT_TRUE(unicode::IsSpace(0x2003));
  EXPECT_TRUE(unicode::IsSpace('\v'));
  EXPECT_FALSE(unicode::IsSpace(0x200B)) << "zero width space is a format character";
  EXPECT_TRUE(unicode::IsLetter(0x3042));
  EXPECT_FALSE(unicode::IsLetter('1'));
  EXPECT_TRUE(unicode::IsDigit(0x0663));  // Arabic-Indic three
  EXPECT_TRUE(unicode::IsUpper(0xC9));
  EXPECT_TRUE(unicode::IsLower(0xE9));
}

TEST(UTF8, TrimSpace) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"", ""},
      {" \t\r\n", ""},
      {"  a b  ", "a b"},
      {"\xE2\x80\x83x\xC2\xA0", "x"},  // em space, no-break space
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B"},  // zero width space stays
      {" \xFFx\xC3 ", "\xFFx\xC3"},  // invalid bytes are not space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(unicode::TrimSpace(c.in), c.want) << testing::PrintToString(c.in);
  }
}

}  // namespace
