#include "platform/dynval/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using dynval::Number;

Number parse(const std::string& s) {
  auto n = Number::Parse(s);
  EXPECT_TRUE(n.ok()) << s << ": " << n.error().Text();
  return n.ok() ? *n : Number();
}

std::string textOf(const Number& n) {
  auto s = n.ToString();
  EXPECT_TRUE(s.ok()) << s.error().Text();
  return s.ok() ? *s : "";
}

Number numOf(int64_t v) { return Number::FromInt64(v); }

TEST(Number, ParseGrammar) {
  const char* valid[] = {"0", "-0", "+1", "007", "1.5", "-1.5", "1.", ".5", "-.5", "1e5", "1E+5", "1.5e-3",
                         "1.e5", ".5e1", "123456789012345678901234567890", "0.000", "1e0"};
  for (const char* s : valid) EXPECT_TRUE(Number::Parse(s).ok()) << s;
  const char* invalid[] = {"", " 1", "1 ", "\t1", "inf", "Inf", "+Inf", "-inf", "infinity", "nan", "NaN",
                           "0x10", "0X1p3", "0b1", "1_000", "1e", "1e+", "e5", ".", "+", "-", "+-1", "1..2",
                           "1.5.6", "1e5e5", "@inf@", "1@5", "1f", "1,5", "\xd9\xa3", "١", "1e5.0", "--1"};
  for (const char* s : invalid) {
    auto n = Number::Parse(s);
    EXPECT_FALSE(n.ok()) << "\"" << s << "\"";
    if (!n.ok()) {
      EXPECT_EQ(n.error().Text(), "invalid number syntax");
    }
  }
  EXPECT_FALSE(Number::Parse(std::string("1\0", 2)).ok()) << "a NUL byte ends nothing";
}

TEST(Number, Goldens) {
  const std::string pow2_600 =
      "4149515568880992958512407863691161151012446232242436899995657329690652811412908146399707048947103794288197"
      "8866113007891823951510754117753078868748341139637" +
      std::string(26, '0');
  struct Case {
    std::string in, want;
  } cases[] = {
      {"0.1", "0.1"},
      {"1e3", "1000"},
      {"1e-5", "0.00001"},
      {"-0", "0"},
      {"-0.0e7", "0"},
      {"1.5e-3", "0.0015"},
      {"-1.25", "-1.25"},
      {"100", "100"},
      {"1.0", "1"},
      {"9007199254740993", "9007199254740993"},
      {"123456789012345678901234567890", "123456789012345678901234567890"},
      {"1e300", "1" + std::string(300, '0')},
      {"1e-300", "0." + std::string(299, '0') + "1"},
      {"3.14159265358979323846264338327950288419716939937510", "3.1415926535897932384626433832795028841971693993751"},
      // 2^600 has 181 digits; 155 significant ones identify it at 512 bits.
      {"4149515568880992958512407863691161151012446232242436899995657329690652811412908146399707048947103794288197"
       "886611300789182395151075411775307886874834113963687061181803401509523685376",
       pow2_600},
  };
  for (const auto& c : cases) EXPECT_EQ(textOf(parse(c.in)), c.want) << c.in;

  // Printing gives the fewest digits that identify the value at the stored
  // precision, not every digit of its exact binary value: 2^600 (exact in
  // binary) prints with trailing zeros.
  Number p = numOf(1);
  for (int i = 0; i < 600; ++i) p = *Number::Mul(p, numOf(2));
  EXPECT_EQ(textOf(p), pow2_600);
  EXPECT_EQ(parse(pow2_600), p);

  // The double nearest 0.1 is exact at this precision, so all its digits show.
  EXPECT_EQ(textOf(Number::FromDouble(0.1)), "0.1000000000000000055511151231257827021181583404541015625");

  // 1/3 has as many digits as the precision needs (155), and reads back;
  // the last digit is the one nearest the binary value, not a 3.
  std::string third = textOf(*Number::Div(numOf(1), numOf(3)));
  EXPECT_EQ(third, "0." + std::string(154, '3') + "5");
  EXPECT_EQ(parse(third), *Number::Div(numOf(1), numOf(3)));

  EXPECT_EQ(textOf(Number::Infinity()), "+Inf");
  EXPECT_EQ(textOf(Number::Infinity(true)), "-Inf");
}

TEST(Number, NegativeZeroIsNeverSeen) {
  Number zero;
  Number results[] = {zero.Neg(), *Number::Mul(zero, numOf(-1)), *Number::Mod(numOf(-4), numOf(2)),
                      *Number::Add(numOf(-3), numOf(3)), parse("-0"), *Number::Div(zero, numOf(-5)),
                      Number::FromDouble(-0.0), parse("-0e999999999")};
  for (const auto& r : results) {
    EXPECT_TRUE(r.IsZero());
    EXPECT_EQ(textOf(r), "0");
    EXPECT_EQ(mpfr_signbit(r.raw()), 0);
  }
}

TEST(Number, ComparisonAndWholeNumbers) {
  EXPECT_EQ(parse("1"), parse("1.0"));
  EXPECT_EQ(parse("1"), parse("0.1e1"));
  EXPECT_NE(parse("1"), parse("1.0000000001"));
  EXPECT_LT(parse("-2"), parse("1.5"));
  EXPECT_LT(parse("1e300"), Number::Infinity());
  EXPECT_GT(parse("-1e300"), Number::Infinity(true));

  struct Case {
    std::string in;
    bool integer;
    std::optional<int64_t> i64;
  } cases[] = {
      {"0", true, 0},          {"1", true, 1},         {"1.0", true, 1},        {"-3", true, -3},
      {"1.5", false, {}},      {"1e-300", false, {}},  {"1e300", true, {}},     {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", true, {}}, {"-9223372036854775808", true, INT64_MIN},
  };
  for (const auto& c : cases) {
    Number n = parse(c.in);
    EXPECT_EQ(n.IsInteger(), c.integer) << c.in;
    EXPECT_EQ(n.Int64(), c.i64) << c.in;
  }
  EXPECT_FALSE(Number::Infinity().IsInteger());
  EXPECT_EQ(parse("-7").Sign(), -1);
  EXPECT_EQ(Number().Sign(), 0);
}

TEST(Number, Arithmetic) {
  EXPECT_EQ(textOf(*Number::Mod(numOf(-5), numOf(3))), "-2") << "the remainder takes the dividend's sign";
  EXPECT_EQ(textOf(*Number::Mod(numOf(5), numOf(-3))), "2");
  EXPECT_EQ(textOf(*Number::Mod(parse("-5.5"), numOf(2))), "-1.5");
  EXPECT_EQ(textOf(*Number::Mod(numOf(5), Number::Infinity())), "5");
  EXPECT_EQ(textOf(*Number::Add(parse("0.1"), parse("0.2"))), "0.3");
  // 0.9 is rounded when read, and 1 - 0.9 keeps that rounding error: the
  // result is not the number nearest 0.1, so it does not print as "0.1".
  EXPECT_EQ(textOf(*Number::Sub(numOf(1), parse("0.9"))), "0.1" + std::string(153, '0') + "3");
  EXPECT_NE(*Number::Sub(numOf(1), parse("0.9")), parse("0.1"));
  EXPECT_EQ(textOf(*Number::Mul(parse("1.5"), numOf(-4))), "-6");
  EXPECT_EQ(textOf(*Number::Div(numOf(1), numOf(8))), "0.125");
  EXPECT_EQ(textOf(*Number::Div(numOf(1), Number())), "+Inf");
  EXPECT_EQ(textOf(*Number::Div(numOf(-1), Number())), "-Inf");
  EXPECT_EQ(textOf(parse("2.5").Neg()), "-2.5");

  // A huge dividend: the remainder is exact and needs no quotient.
  Number huge = parse("1e300000000");
  ASSERT_FALSE(huge.IsInf());
  Number r = *Number::Mod(huge, numOf(7));
  EXPECT_TRUE(r.IsInteger());
  EXPECT_GE(r, Number());
  EXPECT_LT(r, numOf(7));

  // Whatever would be NaN is an error.
  Number inf = Number::Infinity(), zero;
  struct Case {
    errors::Result<Number> got;
    std::string want;
  } failures[] = {
      {Number::Div(zero, zero), "cannot divide zero by zero"},
      {Number::Div(inf, inf.Neg()), "cannot divide an infinity by an infinity"},
      {Number::Add(inf, inf.Neg()), "cannot add infinities of opposite signs"},
      {Number::Sub(inf, inf), "cannot subtract an infinity from an infinity of the same sign"},
      {Number::Mul(zero, inf), "cannot multiply zero by an infinity"},
      {Number::Mod(numOf(1), zero), "cannot take the remainder of a division by zero"},
      {Number::Mod(inf, numOf(1)), "cannot take the remainder of an infinity"},
  };
  for (const auto& c : failures) {
    ASSERT_FALSE(c.got.ok()) << c.want;
    EXPECT_EQ(c.got.error().Text(), c.want);
  }
  EXPECT_EQ(textOf(*Number::Add(inf, inf)), "+Inf");
}

TEST(Number, PlainNotationHasAnExponentCap) {
  ASSERT_EQ(Number::MaxPlainExponent, 10000);
  std::string big = textOf(parse("1e10000"));
  EXPECT_EQ(big, "1" + std::string(10000, '0'));
  std::string small = textOf(parse("1e-10000"));
  EXPECT_EQ(small, "0." + std::string(9999, '0') + "1");
  EXPECT_EQ(textOf(parse("-9.5e10000")), "-95" + std::string(9999, '0'));

  struct Case {
    std::string in, err, debug;
  } cases[] = {
      {"1e10001", "the number 1e+10001 is too large to write without an exponent", "1e+10001"},
      {"-2.5e10001", "the number -2.5e+10001 is too large to write without an exponent", "-2.5e+10001"},
      {"1e-10001", "the number 1e-10001 is too small to write without an exponent", "1e-10001"},
      {"1e300000000", "the number 1e+300000000 is too large to write without an exponent", "1e+300000000"},
      {"1e-300000000", "the number 1e-300000000 is too small to write without an exponent", "1e-300000000"},
  };
  for (const auto& c : cases) {
    auto s = parse(c.in).ToString();
    ASSERT_FALSE(s.ok()) << c.in;
    EXPECT_EQ(s.error().Text(), c.err);
    EXPECT_EQ(parse(c.in).DebugString(), c.debug);
  }
  // Beyond the exponent range a text is refused: it would otherwise read as
  // an infinity or as zero.
  for (const char* s : {"1e999999999", "-1e99999999999999999999", "1e-999999999", "-1e-99999999999999999999"}) {
    auto n = Number::Parse(s);
    ASSERT_FALSE(n.ok()) << s;
    EXPECT_EQ(n.error().Text(), "number out of range") << s;
  }
  EXPECT_TRUE(parse("0e999999999").IsZero());
  // Within the range but beyond the cap, only printing fails.
  EXPECT_FALSE(parse("9e323228000").IsInf());
}

// Checks that s is the shortest text that reads back as x: no text with one
// significant digit fewer does.
void expectShortest(const Number& x, const std::string& s) {
  ASSERT_EQ(Number::Parse(s).value_or(Number()), x) << s;
  std::string digits;
  size_t point = std::string::npos;
  for (char c : s) {
    if (c == '-') continue;
    if (c == '.') {
      point = digits.size();
      continue;
    }
    digits += c;
  }
  if (point == std::string::npos) point = digits.size();
  size_t first = digits.find_first_not_of('0');
  size_t last = digits.find_last_not_of('0');
  if (first == std::string::npos || first == last) return;  // one significant digit
  // Round the last significant digit away, down and up.
  std::string down = digits.substr(0, last) + std::string(digits.size() - last, '0');
  std::string up = down;
  size_t j = last;
  while (j > 0 && up[j - 1] == '9') up[--j] = '0';
  bool carried = j == 0;
  if (!carried) up[j - 1]++;
  auto text = [&](std::string d, bool extra) {
    size_t p = point + (extra ? 1 : 0);
    if (extra) d.insert(0, "1");
    std::string t = (s[0] == '-' ? "-" : "") + d.substr(0, p);
    if (p < d.size()) t += "." + d.substr(p);
    return t;
  };
  EXPECT_NE(Number::Parse(text(down, false)).value_or(Number()), x) << s << " is not the shortest";
  EXPECT_NE(Number::Parse(text(up, carried)).value_or(Number()), x) << s << " is not the shortest";
}

TEST(Number, RandomValuesReadBackExactly) {
  std::mt19937_64 rng(20240611);
  std::uniform_int_distribution<int64_t> any(INT64_MIN / 2, INT64_MAX / 2);
  std::uniform_int_distribution<int> scale(-1000, 1000);
  const int n = 100000;
  for (int i = 0; i < n; ++i) {
    Number x;
    switch (i % 4) {
      case 0: {  // a full 512-bit mantissa
        int64_t b = any(rng);
        if (b == 0) b = 7;
        x = *Number::Mul(*Number::Div(Number::FromInt64(any(rng)), Number::FromInt64(b)),
                         Number::FromDouble(std::ldexp(1.0, scale(rng))));
        break;
      }
      case 1:  // a double
        x = Number::FromDouble(std::ldexp(static_cast<double>(any(rng)), scale(rng) % 900));
        break;
      case 2: {  // a power of two, whose lower neighbour is nearer than its upper one
        Number p = Number::FromDouble(std::ldexp(1.0, scale(rng)));
        x = rng() % 2 ? p : *Number::Sub(p, Number::FromDouble(std::ldexp(std::ldexp(1.0, scale(rng) / 2), -512)));
        break;
      }
      default: {  // a short decimal
        x = parse(std::to_string(any(rng) % 100000) + "e" + std::to_string(scale(rng) % 40));
        break;
      }
    }
    auto s = x.ToString();
    ASSERT_TRUE(s.ok()) << s.error().Text();
    auto back = Number::Parse(*s);
    ASSERT_TRUE(back.ok()) << *s;
    ASSERT_EQ(*back, x) << *s;
    if (i % 50 == 0) expectShortest(x, *s);
  }
}

TEST(Number, ThreadSafeLibrary) {
  // MPFR keeps its flags and exponent range per thread only when built so.
  EXPECT_TRUE(mpfr_buildopt_tls_p());
  // The mantissa fits the storage inside a Number.
  EXPECT_LE(mpfr_custom_get_size(Number::Precision), sizeof(Number) - sizeof(mpfr_t));
  std::vector<std::thread> threads;
  std::vector<std::string> out(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &out] {
      Number acc;
      for (int i = 1; i <= 1000; ++i) acc = *Number::Add(acc, *Number::Div(Number::FromInt64(1), Number::FromInt64(i)));
      out[t] = acc.ToString().value_or("");
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 1; t < 4; ++t) EXPECT_EQ(out[t], out[0]);
}

}  // namespace

// Decimal conversion fills per-thread caches of the number library; a thread
// that ends must leave nothing behind (the leak checker of the sanitizer
// build sees it otherwise).
TEST(Number, ConversionOnAShortLivedThreadLeavesNoCaches) {
  std::string printed;
  std::thread t([&] {
    auto third = Number::Div(*Number::Parse("1"), *Number::Parse("3"));
    ASSERT_TRUE(third.ok());
    auto s = third->ToString();
    ASSERT_TRUE(s.ok());
    printed = *s;
  });
  t.join();
  EXPECT_EQ(printed.substr(0, 6), "0.3333");
}
