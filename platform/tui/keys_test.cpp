/*
 * Feeds byte strings to a KeyDecoder and compares the keys that come out with the expected ones.
 * The table covers input that arrives in one chunk and is then flushed. The tests after it cover
 * what such a table cannot show: key types, bytes held between calls, the length limit and random
 * input.
 */
#include "platform/tui/keys.h"

#include <gtest/gtest.h>

#include <random>

namespace tui {
namespace {

// Type is left out of the result, so keys with equal Text look alike here.
std::string texts(const std::vector<KeyMsg>& keys) {
  std::string out;
  for (const auto& k : keys) {
    if (!out.empty()) out += " ";
    out += k.Text;
  }
  return out;
}

struct keyCase {
  std::string name;
  std::string bytes;
  std::string keys;  // the decoded key texts, space-separated
};

class KeyTable : public ::testing::TestWithParam<keyCase> {};

TEST_P(KeyTable, DecodesOneChunk) {
  KeyDecoder dec;
  auto keys = dec.Feed(GetParam().bytes);
  // Gives out what Feed held back: "\x1b[" still lacks its final byte and becomes "alt+[" here.
  auto rest = dec.Flush();
  keys.insert(keys.end(), rest.begin(), rest.end());
  EXPECT_EQ(texts(keys), GetParam().keys);
}

// In "\x1b[99;99;99xq" the x is the final byte, so q is a key of its own. A literal ends at its
// first zero byte when it becomes a std::string, so a NUL key cannot be listed this way.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTable,
    ::testing::Values(keyCase{"letters", "qQ", "q Q"}, keyCase{"paging", "<>", "< >"},
                      keyCase{"ctrlC", "\x03", "ctrl+c"}, keyCase{"ctrlD", "\x04", "ctrl+d"},
                      keyCase{"enterTabBackspace", "\r\t\x7f", "enter tab backspace"},
                      keyCase{"utf8", "é✓", "é ✓"}, keyCase{"invalidByte", "\xff", "\xEF\xBF\xBD"},
                      keyCase{"arrowsAreNotBrackets", "\x1b[D\x1b[C", "left right"},
                      keyCase{"altLetterIsNotTheLetter", "\x1bq", "alt+q"},
                      keyCase{"loneEscape", "\x1b", "esc"}, keyCase{"twoEscapes", "\x1b\x1b", "esc esc"},
                      keyCase{"escapeThenArrow", "\x1b\x1b[A", "esc up"},
                      keyCase{"ss3Arrow", "\x1bOB", "down"}, keyCase{"functionKeys", "\x1bOP\x1b[15~", "f1 f5"},
                      keyCase{"modifiedArrow", "\x1b[1;5A", "ctrl+up"}, keyCase{"pageDown", "\x1b[6~", "pgdown"},
                      keyCase{"shiftTab", "\x1b[Z", "shift+tab"},
                      keyCase{"unknownSequenceIsOneKey", "\x1b[99;99;99xq", "unknown q"},
                      keyCase{"brokenSequenceThenCtrlC", "\x1b[1\x03", "unknown ctrl+c"},
                      keyCase{"altCtrlC", "\x1b\x03", "alt+ctrl+c"},
                      keyCase{"altBracketAtEnd", "\x1b[", "alt+["}),
    [](const auto& info) { return info.param.name; });

TEST(KeyDecoder, OnlyTheByte3IsCtrlC) {
  KeyDecoder dec;
  auto keys = dec.Feed("\x03\x1b\x03q");
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].Type, KeyType::CtrlC);
  EXPECT_EQ(keys[1].Type, KeyType::Named);
  EXPECT_EQ(keys[2], (KeyMsg{KeyType::Runes, "q"}));
}

TEST(KeyDecoder, SplitCharactersAndSequencesWaitForTheirRest) {
  KeyDecoder dec;
  EXPECT_TRUE(dec.Feed("\xe2\x9c").empty());
  // 0x93 completes the e2 9c held from the call before; the unfinished "\x1b[1;" then waits for
  // "5B".
  EXPECT_EQ(texts(dec.Feed("\x93\x1b[1;")), "✓");
  EXPECT_EQ(texts(dec.Feed("5B")), "ctrl+down");
  EXPECT_TRUE(dec.Feed("\xc3").empty());
  EXPECT_EQ(texts(dec.Flush()), "\xEF\xBF\xBD");
}

TEST(KeyDecoder, AnEndlessSequenceIsNotWaitedForForEver) {
  KeyDecoder dec;
  // Makes 34 bytes, over the limit of 32, and a digit never ends a sequence.
  std::string s = "\x1b[" + std::string(kMaxSequence, '1');
  EXPECT_EQ(texts(dec.Feed(s)), "unknown");
  EXPECT_EQ(texts(dec.Feed("q")), "q");
}

TEST(KeyDecoder, RandomBytesAlwaysDecodeAndNothingIsHeldBackAtTheEnd) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(29);
  for (int round = 0; round < 200; ++round) {
    KeyDecoder dec;
    std::string all;
    for (int chunk = 0; chunk < 8; ++chunk) {
      std::string bytes(rng() % 16, '\0');
      for (auto& b : bytes) b = static_cast<char>(rng());
      all += bytes;
      for (const auto& k : dec.Feed(bytes)) EXPECT_FALSE(k.Text.empty());
    }
    (void)dec.Flush();
    // The first Flush must have emptied the buffer, so a second one finds no keys.
    EXPECT_TRUE(dec.Flush().empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace tui
