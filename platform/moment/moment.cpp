/*
 * Represents an instant as seconds since 1970 in UTC plus nanoseconds, with a separate zone offset
 * in seconds east that affects how it is displayed and not which instant it is. The parsers scan
 * text into fields and hand them to Date, which subtracts the offset and normalises through Unix;
 * Format adds the offset back and splits the result into calendar fields. The day conversions and
 * floorDiv carry this arithmetic across dates before 1970.
 */
#include "platform/moment/moment.h"

#include <ctime>
#include <limits>

#include "platform/text/format.h"

namespace moment {

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kNanosPerSecond = 1000000000;

// Rounds down where C++ division rounds toward zero. Second -1 must fall on day -1 at 23:59:59,
// but -1 / 86400 alone would give day 0.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
  // Years are counted from March, so the leap day comes last and January and February belong to
  // the year before.
  y -= m <= 2;
  const int64_t era = floorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  // For 1970-01-01, y is 1969 and doy is 306. Era 4 and yoe 369 give doe 135080, and 584388 +
  // 135080 - 719468 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

struct civil {
  int64_t year;
  int month, day;
};

// The inverse of daysFromCivil, working in the same 400-year eras of 146097 days.
civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = floorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  // The corrections take out leap days before dividing by 365. On the era's last day, 146096, the
  // final term keeps the year at 399; without it 146000 / 365 would give 400.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // January and February go back to the calendar year that follows their March-based year.
  return {yoe + era * 400 + (m <= 2), m, d};
}

// month must be 1 to 12, since it indexes the table.
int daysIn(int64_t year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

void appendInt(std::string& out, int64_t v, int width) {
  if (v < 0) {
    out += '-';
    v = -v;
  }
  char buf[24];
  int n = 0;
  // Digits come out lowest first and are reversed below. The loop runs at least once, so 0 still
  // yields a digit.
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  // The width leaves out the sign, so -5 at width 4 is "-0005"; longer numbers are not cut.
  for (int i = n; i < width; ++i) out += '0';
  while (n > 0) out += buf[--n];
}

void appendZone(std::string& out, int32_t offset, bool colon, bool zForUTC) {
  if (offset == 0 && zForUTC) {
    out += 'Z';
    return;
  }
  out += offset < 0 ? '-' : '+';
  // The sign is written first and the parts come from the magnitude: -19800 gives 5 hours and 30
  // minutes, "-05:30".
  int32_t a = offset < 0 ? -offset : offset;
  appendInt(out, a / 3600, 2);
  if (colon) out += ':';
  appendInt(out, (a / 60) % 60, 2);
}

// digits of nsec (9 wide) cut to n; with trim, trailing zeros go and an
// empty fraction writes nothing.
void appendFraction(std::string& out, int32_t nsec, int n, bool trim) {
  std::string digits;
  // Padding to nine digits keeps leading zeros: 5000000 becomes "005000000", and cutting to three
  // leaves "005". The rest is dropped, not rounded.
  appendInt(digits, nsec, 9);
  digits.resize(n);
  if (trim) {
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    if (digits.empty()) return;
  }
  out += '.';
  out += digits;
}

int32_t localOffset(int64_t sec, std::string* name) {
  time_t tt = static_cast<time_t>(sec);
  struct tm tm;
  // If the conversion fails, the offset is 0 and name is left untouched.
  if (localtime_r(&tt, &tm) == nullptr) return 0;
  if (name != nullptr && tm.tm_zone != nullptr) *name = tm.tm_zone;
  return static_cast<int32_t>(tm.tm_gmtoff);
}

// A small cursor over a time text.
struct scanner {
  std::string_view s;
  size_t i = 0;
  // The cursor moves only when all n digits are there, but out may already have been overwritten
  // on failure.
  bool digits(int n, int& out) {
    if (i + n > s.size()) return false;
    out = 0;
    for (int k = 0; k < n; ++k) {
      char c = s[i + k];
      if (c < '0' || c > '9') return false;
      out = out * 10 + (c - '0');
    }
    i += n;
    return true;
  }
  bool lit(char c) {
    if (i >= s.size() || s[i] != c) return false;
    ++i;
    return true;
  }
};

// Date, time of day and optional fraction; the zone is left to the caller.
bool scanDateTime(scanner& sc, int fields[6], int32_t& nsec) {
  if (!(sc.digits(4, fields[0]) && sc.lit('-') && sc.digits(2, fields[1]) && sc.lit('-') &&
        sc.digits(2, fields[2]) && sc.lit('T') && sc.digits(2, fields[3]) && sc.lit(':') &&
        sc.digits(2, fields[4]) && sc.lit(':') && sc.digits(2, fields[5])))
    return false;
  // The month is checked before daysIn uses it as an index. Second 60 is refused.
  if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > daysIn(fields[0], fields[1]) ||
      fields[3] > 23 || fields[4] > 59 || fields[5] > 59)
    return false;
  nsec = 0;
  if (sc.lit('.') || sc.lit(',')) {
    int n = 0;
    // The first digit is worth 100000000 ns, so ".5" gives 500000000. After nine digits the scale
    // is 0, and further digits are read without effect.
    int32_t scale = 100000000;
    while (sc.i < sc.s.size() && sc.s[sc.i] >= '0' && sc.s[sc.i] <= '9') {
      nsec += (sc.s[sc.i] - '0') * scale;
      scale /= 10;
      ++sc.i, ++n;
    }
    if (n == 0) return false;
  }
  return true;
}

}  // namespace

Time Time::Unix(int64_t sec, int64_t nsec) {
  Time t;
  // nsec may be negative or exceed a second; the floor keeps nsec_ in 0..999999999. Unix(0, -1)
  // becomes second -1 with 999999999 ns.
  t.sec_ = sec + floorDiv(nsec, kNanosPerSecond);
  t.nsec_ = static_cast<int32_t>(nsec - floorDiv(nsec, kNanosPerSecond) * kNanosPerSecond);
  t.offset_ = 0;
  return t;
}

Time Time::FromSystem(std::chrono::system_clock::time_point tp) {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  return Unix(0, ns);
}

Time Time::Date(int year, int month, int day, int hour, int min, int sec, int nsec, int offset) {
  // Normalise the month first so that daysFromCivil sees 1..12.
  int64_t m0 = static_cast<int64_t>(month) - 1;
  int64_t y = year + floorDiv(m0, 12);
  m0 -= floorDiv(m0, 12) * 12;
  // Days are added to the first of the month, so January 32 becomes February 1.
  int64_t days = daysFromCivil(y, m0 + 1, 1) + (static_cast<int64_t>(day) - 1);
  int64_t s = days * kSecondsPerDay + static_cast<int64_t>(hour) * 3600 + static_cast<int64_t>(min) * 60 + sec -
              offset;
  Time t = Unix(s, nsec);
  t.offset_ = offset;
  return t;
}

std::chrono::system_clock::time_point Time::ToSystem() const {
  using namespace std::chrono;
  using rep = system_clock::duration::rep;
  using period = system_clock::duration::period;
  // Whole seconds the clock can hold.
  constexpr int64_t kMax = std::numeric_limits<rep>::max() / period::den * period::num - 1;
  // Times beyond the clock's range are pinned to its ends. The one-second margin in kMax leaves
  // room for nsec_.
  if (sec_ > kMax) return system_clock::time_point::max();
  if (sec_ < -kMax) return system_clock::time_point::min();
  return system_clock::time_point(duration_cast<system_clock::duration>(seconds(sec_) + nanoseconds(nsec_)));
}

Time Time::In(int32_t offset) const {
  Time t = *this;
  t.offset_ = offset;
  return t;
}

// The offset is looked up for this instant, since a zone's offset can change during the year.
Time Time::Local() const { return In(localOffset(sec_, nullptr)); }

std::string Time::Format(std::string_view layout) const {
  // Shifting by the offset first lets the fields below be computed as if in UTC.
  const int64_t local = sec_ + offset_;
  const int64_t days = floorDiv(local, kSecondsPerDay);
  const int64_t secOfDay = local - days * kSecondsPerDay;
  const civil date = civilFromDays(days);
  std::string out;
  out.reserve(layout.size() + 8);
  size_t i = 0;
  auto starts = [&](std::string_view p) { return layout.substr(i).starts_with(p); };
  while (i < layout.size()) {
    if (starts("2006")) {
      appendInt(out, date.year, 4), i += 4;
    } else if (starts("01")) {
      appendInt(out, date.month, 2), i += 2;
    } else if (starts("02")) {
      appendInt(out, date.day, 2), i += 2;
    } else if (starts("15")) {
      appendInt(out, secOfDay / 3600, 2), i += 2;
    } else if (starts("04")) {
      appendInt(out, secOfDay / 60 % 60, 2), i += 2;
    } else if (starts("05")) {
      appendInt(out, secOfDay % 60, 2), i += 2;
    } else if (starts(".000000000") || starts(".999999999")) {
      appendFraction(out, nsec_, 9, layout[i + 1] == '9'), i += 10;
    } else if (starts(".000000") || starts(".999999")) {
      appendFraction(out, nsec_, 6, layout[i + 1] == '9'), i += 7;
    } else if (starts(".000") || starts(".999")) {
      appendFraction(out, nsec_, 3, layout[i + 1] == '9'), i += 4;
    } else if (starts("Z07:00")) {
      appendZone(out, offset_, true, true), i += 6;
    } else if (starts("Z0700")) {
      appendZone(out, offset_, false, true), i += 5;
    } else if (starts("-07:00")) {
      appendZone(out, offset_, true, false), i += 6;
    } else if (starts("-0700")) {
      appendZone(out, offset_, false, false), i += 5;
    } else if (starts("MST")) {
      std::string name;
      if (offset_ == 0) {
        out += "UTC";
      } else if (localOffset(sec_, &name) == offset_ && !name.empty()) {
        out += name;
      } else {
        appendZone(out, offset_, false, false);
      }
      i += 3;
    } else {
      out += layout[i++];
    }
  }
  return out;
}

errors::Result<Time> ParseISO8601(std::string_view s) {
  scanner sc{s};
  int f[6];
  int32_t nsec;
  // The final position check refuses anything after the Z.
  if (!scanDateTime(sc, f, nsec) || !sc.lit('Z') || sc.i != s.size())
    return text::Errorf("parsing time %q: not an ISO 8601 UTC time", s);
  return Time::Date(f[0], f[1], f[2], f[3], f[4], f[5], nsec, 0);
}

errors::Result<Time> ParseRFC3339(std::string_view s) {
  scanner sc{s};
  int f[6];
  int32_t nsec;
  auto fail = [&] { return text::Errorf("parsing time %q: not an RFC 3339 time", s); };
  if (!scanDateTime(sc, f, nsec)) return fail();
  int offset = 0;
  if (!sc.lit('Z')) {
    // A sign of 0 means neither character was found. The sign covers hours and minutes alike, so
    // "-00:30" is -1800.
    int sign = sc.lit('+') ? 1 : sc.lit('-') ? -1 : 0;
    int hh, mm;
    if (sign == 0 || !sc.digits(2, hh) || !sc.lit(':') || !sc.digits(2, mm) || hh > 23 || mm > 59) return fail();
    offset = sign * (hh * 3600 + mm * 60);
  }
  if (sc.i != s.size()) return fail();
  return Time::Date(f[0], f[1], f[2], f[3], f[4], f[5], nsec, offset);
}

}  // namespace moment
