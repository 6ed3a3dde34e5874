/*
 * Pins down how the time type carries, compares, converts, prints and parses instants, using fixed
 * inputs and their exact expected results. Most checks build a time from Unix seconds or calendar
 * fields and read it back through String, which always prints in UTC, so a wrong offset shows up
 * as a wrong hour. Checks that depend on the process's time zone run in a fixture that changes TZ
 * and restores it afterwards, because that setting is shared by the whole test program. The
 * parsing checks cover accepted text, refused text and the wording of the failure.
 */
#include "platform/moment/moment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

using moment::Time;

// Sets TZ for one test and puts the old value back.
class ZoneTest : public ::testing::Test {
 protected:
  // The C library caches the zone it read from TZ, so tzset must follow setenv for the new value
  // to take effect.
  void SetZone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  void SetUp() override {
    // The value is copied because a later setenv may invalidate the pointer getenv gave. hadOld_
    // keeps an unset TZ apart from an empty one, which TearDown must restore differently.
    const char* old = getenv("TZ");
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
  }
  void TearDown() override {
    if (hadOld_) {
      setenv("TZ", old_.c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  bool hadOld_ = false;
  std::string old_;
};

TEST(Time, ZeroTimeIsToldApartFromSetTimes) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.String(), "0001-01-01T00:00:00Z");
  EXPECT_FALSE(Time::Unix(0, 0).IsZero());
  // One nanosecond past the zero instant already counts as set, since IsZero needs both the
  // seconds and the nanoseconds to match.
  EXPECT_FALSE(Time::Date(1, 1, 1, 0, 0, 0, 1, 0).IsZero());
  // The zero instant seen at another offset is still the zero time.
  EXPECT_TRUE(zero.In(3600).IsZero());
  EXPECT_EQ(Time::Date(1, 1, 1, 0, 0, 0, 0, 0), zero);
}

TEST(Time, UnixCarriesNanosecondsIntoSeconds) {
  // Borrowing a second keeps the nanosecond part in [0, 1e9): 10 s minus 1 ns becomes 9 s and
  // 999999999 ns.
  auto t = Time::Unix(10, -1);
  EXPECT_EQ(t.UnixSeconds(), 9);
  EXPECT_EQ(t.Nanosecond(), 999999999);
  EXPECT_EQ(Time::Unix(0, 2500000000).UnixSeconds(), 2);
  EXPECT_EQ(Time::Unix(-1, 0).String(), "1969-12-31T23:59:59Z");
}

TEST(Time, SystemClockRoundTripAndSaturation) {
  using namespace std::chrono;
  auto tp = system_clock::time_point(seconds(1772600767)) + nanoseconds(123456789);
  auto t = Time::FromSystem(tp);
  EXPECT_EQ(t.UnixSeconds(), 1772600767);
  EXPECT_EQ(t.Nanosecond(), 123456789);
  EXPECT_EQ(t.Offset(), 0);
  EXPECT_EQ(t.ToSystem(), tp);
  // An instant before 1970 rounds down, not towards zero: -1 ns is held as second -1 with
  // 999999999 ns, and must convert back to the same reading.
  auto before = system_clock::time_point(nanoseconds(-1));
  EXPECT_EQ(Time::FromSystem(before).ToSystem(), before);
  // Years 1 and 9999 both lie outside what the 64-bit nanosecond clock can hold, so each lands on
  // the nearer end instead of wrapping round.
  EXPECT_EQ(Time().ToSystem(), system_clock::time_point::min());
  EXPECT_EQ(Time::Date(9999, 1, 1, 0, 0, 0, 0, 0).ToSystem(), system_clock::time_point::max());
}

TEST(Time, EqualityAndOrder) {
  auto a = Time::Date(2024, 5, 1, 12, 30, 45, 0, 7200);
  auto b = Time::Date(2024, 5, 1, 10, 30, 45, 0, 0);
  EXPECT_TRUE(a.Equal(b));
  EXPECT_NE(a, b);  // same instant, different offsets
  EXPECT_EQ(a.UTC(), b);
  EXPECT_TRUE(b.Before(Time::Unix(b.UnixSeconds(), 1)));
  EXPECT_FALSE(b.Before(a));
}

TEST(Time, DateNormalisesFields) {
  EXPECT_EQ(Time::Date(2024, 13, 1, 0, 0, 0, 0, 0).String(), "2025-01-01T00:00:00Z");
  // Day 0 is the day before the 1st, so day 0 of March 2024 is February 29 in that leap year.
  EXPECT_EQ(Time::Date(2024, 3, 0, 0, 0, 0, 0, 0).String(), "2024-02-29T00:00:00Z");
  // Two carries combine here: month 0 of 2023 is December 2022, and hour 24 moves the 1st on to
  // the 2nd.
  EXPECT_EQ(Time::Date(2023, 0, 1, 24, 0, 0, 0, 0).String(), "2022-12-02T00:00:00Z");
  EXPECT_EQ(Time::Date(2000, 1, 1, 0, 0, 0, 0, -3600).String(), "2000-01-01T01:00:00Z");
}

TEST(Time, FormatElements) {
  auto t = Time::Date(2026, 3, 4, 7, 6, 7, 120000000, 5 * 3600 + 1800);
  struct Case {
    std::string_view layout, want;
  } cases[] = {
      {moment::kRFC3339, "2026-03-04T07:06:07+05:30"},
      {moment::kRFC3339Nano, "2026-03-04T07:06:07.12+05:30"},
      {"15:04:05.000", "07:06:07.120"},
      {"15:04:05.000000", "07:06:07.120000"},
      {"15:04:05.000000000", "07:06:07.120000000"},
      {"15:04:05.999999", "07:06:07.12"},
      {"15:04:05.999", "07:06:07.12"},
      {"-0700|-07:00|Z0700", "+0530|+05:30|+0530"},
      {"MST", "+0530"},
      {"year 2006, day 02", "year 2026, day 04"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.Format(c.layout), c.want) << c.layout;

  auto whole = Time::Date(2026, 3, 4, 9, 5, 0, 0, 0);
  EXPECT_EQ(whole.Format(moment::kRFC3339Nano), "2026-03-04T09:05:00Z");
  EXPECT_EQ(whole.Format("-07:00 Z07:00 MST"), "+00:00 Z UTC");
  // Fractions are cut, not rounded: 999999999 ns prints as .999 and never spills into the next
  // second. The offset -9000 is two and a half hours west.
  EXPECT_EQ(Time::Date(2026, 3, 4, 9, 5, 0, 999999999, -9000).Format("15:04:05.000 Z07:00"),
            "09:05:00.999 -02:30");
  // Only trailing zeros are dropped; the leading ones hold the place value, so 5 ns needs all nine
  // digits.
  EXPECT_EQ(Time::Unix(1, 5).Format(moment::kRFC3339Nano), "1970-01-01T00:00:01.000000005Z");
}

TEST_F(ZoneTest, LocalTakesTheZoneOffsetOfTheInstant) {
  // POSIX TZ strings count hours west of UTC, so "XYZ-2" is a zone named XYZ two hours east,
  // giving 7200.
  SetZone("XYZ-2");
  auto t = Time::Unix(1772600767, 999999999).Local();
  EXPECT_EQ(t.Offset(), 7200);
  EXPECT_EQ(t.Format("2006-01-02T15:04:05.000Z0700 MST"), "2026-03-04T07:06:07.999+0200 XYZ");
  SetZone("UTC");
  EXPECT_EQ(Time::Unix(1772600767, 0).Local().Format(moment::kRFC3339), "2026-03-04T05:06:07Z");
}

TEST(Parse, ISO8601) {
  struct Case {
    std::string_view in;
    std::string_view want;  // "" for a failure
    int32_t nsec = 0;
  } cases[] = {
      {"2024-05-01T12:30:45Z", "2024-05-01T12:30:45Z"},
      {"2024-05-01T12:30:45.25Z", "2024-05-01T12:30:45Z", 250000000},
      {"2024-05-01T12:30:45,5Z", "2024-05-01T12:30:45Z", 500000000},
      {"2024-05-01T12:30:45.1234567891Z", "2024-05-01T12:30:45Z", 123456789},
      {"2024-02-29T00:00:00Z", "2024-02-29T00:00:00Z"},
      {"2024-05-01T12:30:45+02:00", ""},
      {"2024-05-01T12:30:45", ""},
      {"2024-05-01T12:30:45.Z", ""},
      {"2024-05-01 12:30:45Z", ""},
      {"2023-02-29T00:00:00Z", ""},
      {"2024-13-01T00:00:00Z", ""},
      {"2024-05-01T24:00:00Z", ""},
      {"2024-05-01T12:30:60Z", ""},
      {"2024-05-01T12:30:45Zx", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto t = moment::ParseISO8601(c.in);
    if (c.want.empty()) {
      // The ASSERT forms stop the test at the first bad row, so the lines below never read a value
      // out of a failed result.
      ASSERT_FALSE(t.ok()) << c.in;
      continue;
    }
    ASSERT_TRUE(t.ok()) << c.in << ": " << t.error().Text();
    EXPECT_EQ(t->String(), c.want);
    // String leaves the fraction out, so the nanoseconds need their own check; ten digits such as
    // .1234567891 are cut to 123456789.
    EXPECT_EQ(t->Nanosecond(), c.nsec) << c.in;
    EXPECT_EQ(t->Offset(), 0);
  }
  EXPECT_EQ(moment::ParseISO8601("x").error().Text(), "parsing time \"x\": not an ISO 8601 UTC time");
}

TEST(Parse, RFC3339KeepsTheOffset) {
  auto t = moment::ParseRFC3339("2024-05-01T12:30:45.25+02:00");
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->Offset(), 7200);
  EXPECT_EQ(t->Nanosecond(), 250000000);
  EXPECT_EQ(t->String(), "2024-05-01T10:30:45Z");
  EXPECT_EQ(t->Format(moment::kRFC3339Nano), "2024-05-01T12:30:45.25+02:00");

  // A western offset is added to reach UTC: 00:30 at -05:30 is 06:00Z.
  auto west = moment::ParseRFC3339("2024-01-01T00:30:00-05:30");
  ASSERT_TRUE(west.ok());
  EXPECT_EQ(west->String(), "2024-01-01T06:00:00Z");
  auto utc = moment::ParseRFC3339("2024-01-01T00:00:00Z");
  ASSERT_TRUE(utc.ok());
  EXPECT_EQ(utc->Offset(), 0);

  // In turn: an offset without its colon, offset hours and minutes out of range, no offset at all,
  // and a trailing space after a valid time.
  for (std::string_view bad : {"2024-01-01T00:00:00+0200", "2024-01-01T00:00:00+24:00", "2024-01-01T00:00:00+02:60",
                               "2024-01-01T00:00:00", "2024-01-01T00:00:00+02:00 "}) {
    auto r = moment::ParseRFC3339(bad);
    EXPECT_FALSE(r.ok()) << bad;
  }
  EXPECT_EQ(moment::ParseRFC3339("x").error().Text(), "parsing time \"x\": not an RFC 3339 time");
}

}  // namespace
