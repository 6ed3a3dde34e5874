/*
 * Pins the exact text that formatting, quoting and error wrapping produce, comparing each result
 * with a literal. Two small local types enter through different customisation points: one offers
 * only a String member, the other free functions found by argument-dependent lookup. The last test
 * checks which verb links an error to its cause, not just how the message reads.
 */
#include "platform/text/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Named {
  std::string name;
  std::string String() const { return "named:" + name; }
};

struct Point {
  int x, y;
};
// Must stay in the namespace of Point, or argument-dependent lookup from the header's templates
// misses it. It takes precedence over String and range formatting. For Point{1, 2}, %v gives "{1
// 2}" and %+v gives "{X:1 Y:2}".
std::string FormatValue(const Point& p, const text::Spec& s) {
  return s.plus ? text::Sprintf("{X:%d Y:%d}", p.x, p.y) : text::Sprintf("{%d %d}", p.x, p.y);
}
std::string TypeNameOf(const Point&) { return "geo.Point"; }

TEST(Quote, EscapesAsTheMessagesNeed) {
  // The input is a std::string so that it can hold a NUL byte; the last row passes the length 5
  // explicitly because a plain literal would end at the NUL.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"a\nb", "\"a\\nb\""},
      {"a\tb", "\"a\\tb\""},
      {"\x01", "\"\\x01\""},
      {"\x7f", "\"\\x7f\""},
      {"nb\u00a0sp", "\"nb\\u00a0sp\""},
      {"bad\xffz", "\"bad\\xffz\""},
      {"emoji \U0001F600", "\"emoji \U0001F600\""},
      {"caf\u00e9", "\"caf\u00e9\""},
      {"\u2028", "\"\\u2028\""},
      {"", "\"\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
  };
  for (const auto& c : cases) EXPECT_EQ(text::Quote(c.in), c.want) << c.in;
}

TEST(Sprintf, Verbs) {
  errors::Error err = errors::New("boom");
  // A default error counts as ok, so Arg turns it into Nil and %v prints "<nil>".
  errors::Error none;
  // A range hands the same directive to each element, so %q quotes "a" and "b" separately inside
  // the brackets.
  std::vector<std::string> list = {"a", "b"};
  Named n{"x"};
  Point p{1, 2};
  const Point* pp = &p;
  struct Case {
    std::string got, want;
  } cases[] = {
      {text::Sprintf("%s=%d", "k", 42), "k=42"},
      {text::Sprintf("%q", "a\"b"), "\"a\\\"b\""},
      {text::Sprintf("%v %v %v", true, -7, 2.5), "true -7 2.5"},
      {text::Sprintf("%v", 1e6), "1e+06"},
      {text::Sprintf("%v", 123456.0), "123456"},
      {text::Sprintf("%v", 0.000012), "1.2e-05"},
      {text::Sprintf("%v", 0.1), "0.1"},
      {text::Sprintf("%.2f", 3.14159), "3.14"},
      {text::Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {text::Sprintf("%x %X %#x %o %b", 255, 255, 255, 8, 5), "ff FF 0xff 10 101"},
      {text::Sprintf("%s", err), "boom"},
      {text::Sprintf("%v", none), "<nil>"},
      {text::Sprintf("%w", err), "boom"},
      {text::Sprintf("%T %T %T %T", "s", 1, err, p), "string int *errors.errorString geo.Point"},
      {text::Sprintf("%v", list), "[a b]"},
      {text::Sprintf("%q", list), "[\"a\" \"b\"]"},
      {text::Sprintf("%s", n), "named:x"},
      {text::Sprintf("%v %+v", p, p), "{1 2} {X:1 Y:2}"},
      {text::Sprintf("%T", pp), "*geo.Point"},
      {text::Sprintf("%d", "x"), "%!d(string=x)"},
      {text::Sprintf("%d"), "%!d(MISSING)"},
      {text::Sprintf("x", 1), "x%!(EXTRA int=1)"},
      {text::Sprintf("100%%"), "100%"},
      {text::Sprintf("%-6s|%6s", "ab", "ab"), "ab    |    ab"},
      {text::Sprintf("%.3s", "abcdef"), "abc"},
      {text::Sprintf("%c %U", 0x41, 0x1F600), "A U+1F600"},
      {text::Sprintf("%*d", 4, 7), "   7"},
      {text::Sprintf("%t", false), "false"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Errorf, WrapsTheCauseOfW) {
  errors::Error cause = errors::New("disk full");
  errors::Error err = text::Errorf("failed to write %q: %w", "f.txt", cause);
  EXPECT_EQ(err.Text(), "failed to write \"f.txt\": disk full");
  EXPECT_TRUE(errors::Is(err, cause));
  EXPECT_EQ(err.Unwrap(), cause);

  // With %v the cause contributes only its text, so the chain ends here and Is finds nothing.
  errors::Error plain = text::Errorf("no cause %v", cause);
  EXPECT_EQ(plain.Text(), "no cause disk full");
  EXPECT_FALSE(errors::Is(plain, cause));

  // The cause now sits two links down, so Is has to follow the whole chain.
  errors::Error twice = text::Errorf("%w", err);
  EXPECT_TRUE(errors::Is(twice, cause));
}

}  // namespace
