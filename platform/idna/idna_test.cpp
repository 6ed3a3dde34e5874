/*
 * Table tests for both conversions: names that must convert, with their exact results, names that
 * must be refused, with the exact error text, and names of a megabyte.
 */
#include "platform/idna/idna.h"

#include <gtest/gtest.h>

namespace {

TEST(IDNA, ConvertsBothWays) {
  // Each given name goes through both functions separately. The row starting with xn-- shows that
  // ToASCII leaves its own output unchanged. In the fullwidth row the literal is split before
  // "example", because a hex escape takes every hex digit that follows and would swallow the e.
  struct Case {
    std::string given, ascii, unicode;
  } cases[] = {
      {"Host.EXAMPLE", "host.example", "host.example"},
      {"bücher.example", "xn--bcher-kva.example", "bücher.example"},
      {"xn--bcher-kva.example", "xn--bcher-kva.example", "bücher.example"},
      {"BÜCHER.example", "xn--bcher-kva.example", "bücher.example"},
      // Nontransitional: the sharp s stays a sharp s.
      {"straße.example", "xn--strae-oqa.example", "straße.example"},
      // Fullwidth digits and the ideographic full stop are mapped.
      {"\xef\xbc\x91\xef\xbc\x92\xe3\x80\x82" "example", "12.example", "12.example"},
      // No length checks: empty labels and long labels pass.
      {"a..b", "a..b", "a..b"},
      {"a.", "a.", "a."},
      {std::string(100, 'a') + ".example", std::string(100, 'a') + ".example", std::string(100, 'a') + ".example"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    auto a = idna::ToASCII(c.given);
    // ASSERT ends the test here, since the next line reads the value, which is there only on
    // success.
    ASSERT_TRUE(a.ok()) << c.given << ": " << a.error().Text();
    EXPECT_EQ(*a, c.ascii) << c.given;
    auto u = idna::ToUnicode(c.given);
    ASSERT_TRUE(u.ok()) << c.given << ": " << u.error().Text();
    EXPECT_EQ(*u, c.unicode) << c.given;
  }
}

TEST(IDNA, RefusesWhatTheProfileForbids) {
  // The name with a NUL inside is built with its length of 5; from the bare literal the string
  // would end after "nul".
  struct Case {
    std::string given, want;
  } cases[] = {
      {"a_b.example", "idna: disallowed character"},  // STD3 rules
      {"a b", "idna: disallowed character"},
      {"-ab.example", "idna: label begins with a hyphen"},
      {"ab-.example", "idna: label ends with a hyphen"},
      {"ab--cd.example", "idna: label has hyphens in its third and fourth positions"},
      {"xn--zz.example", "idna: invalid punycode"},
      {"xn--a.example", "idna: invalid punycode label"},
      {"a\u200db.example", "idna: joiner character in an invalid context"},
      {"\u05d0a.example", "idna: label breaks the bidirectional text rule"},
      {"bad\xff.example", "idna: disallowed character"},
      {std::string("nul\0x", 5), "idna: disallowed character"},
  };
  for (const auto& c : cases) {
    auto a = idna::ToASCII(c.given);
    ASSERT_FALSE(a.ok()) << c.given;
    EXPECT_EQ(a.error().Text(), c.want) << c.given;
    // Only the refusal is checked for this direction, not its text.
    EXPECT_FALSE(idna::ToUnicode(c.given).ok()) << c.given;
  }
}

TEST(IDNA, LargeInputIsAnErrorNotACrash) {
  std::string big(1 << 20, 'a');
  // One underscore deep inside the name must be enough to refuse all of it.
  big[500000] = '_';
  EXPECT_FALSE(idna::ToASCII(big).ok());
  // The upper-case input shows that mapping reaches every byte, as the result must be lower case
  // throughout.
  auto ok = idna::ToASCII(std::string(1 << 20, 'A'));
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, std::string(1 << 20, 'a'));
}

}  // namespace
