// The program's one time type: an instant to the nanosecond together with
// the offset from UTC it was read or placed in.
//
// Time's default value is the zero time, 0001-01-01T00:00:00Z, which the
// service's records use for "not set"; IsZero tells it apart from any set
// time. Two Times are == only when instant and offset agree; Equal compares
// instants alone.
//
// Example:
//   auto t = moment::ParseRFC3339("2024-05-01T12:30:45.25+02:00");
//   if (!t.ok()) return t.error();
//   t->Offset();                   // 7200
//   t->UTC().Format(moment::kISO8601UTC);   // "2024-05-01T10:30:45Z"
//   moment::Time::FromSystem(clock.Now()).Local().Format(moment::kRFC3339Nano);
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/errors/errors.h"

namespace moment {

class Time {
 public:
  // The zero time.
  Time() = default;

  // The instant sec seconds and nsec nanoseconds after 1970-01-01T00:00:00Z
  // (nsec may lie outside [0, 1e9): it is carried into the seconds), in UTC.
  static Time Unix(int64_t sec, int64_t nsec);
  // The instant of a system clock reading, in UTC.
  static Time FromSystem(std::chrono::system_clock::time_point tp);
  // The instant of year-month-day hour:minute:second.nsec at the given
  // offset (seconds east of UTC); fields out of range are normalised.
  static Time Date(int year, int month, int day, int hour, int min, int sec, int nsec, int offset);

  // The instant as a system clock reading. The system clock counts
  // nanoseconds in 64 bits (years 1678 to 2262); instants outside that
  // range, the zero time among them, saturate at its ends.
  std::chrono::system_clock::time_point ToSystem() const;

  bool IsZero() const { return sec_ == kZeroSec && nsec_ == 0; }
  // Whole seconds since 1970-01-01T00:00:00Z, rounded down.
  int64_t UnixSeconds() const { return sec_; }
  // The nanoseconds within the second, [0, 1e9).
  int32_t Nanosecond() const { return nsec_; }
  // Seconds east of UTC.
  int32_t Offset() const { return offset_; }

  // The same instant at offset 0, at another offset, or at the offset of
  // the process's local time zone for that instant.
  Time UTC() const { return In(0); }
  Time In(int32_t offset) const;
  Time Local() const;

  bool Equal(const Time& o) const { return sec_ == o.sec_ && nsec_ == o.nsec_; }
  bool Before(const Time& o) const { return sec_ < o.sec_ || (sec_ == o.sec_ && nsec_ < o.nsec_); }
  friend bool operator==(const Time&, const Time&) = default;

  // The time written by a reference layout, in its own offset. The layout
  // names the reference time 2006-01-02T15:04:05.999999999-07:00 (a
  // Monday, in a zone named MST); recognised elements:
  //   2006 01 02 15 04 05    year, month, day, hour, minute, second
  //   .000 .000000 .000000000  fraction with exactly that many digits, cut
  //   .999 .999999 .999999999  the same with trailing zeros dropped, and no
  //                            point at all when nothing remains
  //   Z0700 Z07:00           "Z" at offset 0, else the offset
  //   -0700 -07:00           the offset, also +0000 at offset 0
  //   MST                    the local zone's name when the offset is the
  //                          local one, "UTC" at offset 0, else -0700 form
  // Anything else is copied.
  std::string Format(std::string_view layout) const;

  // ISO 8601 date and time of day in UTC, without fraction:
  // "2024-05-01T10:30:45Z", whatever the offset.
  std::string String() const { return UTC().Format(kISO8601UTC); }

  static constexpr std::string_view kISO8601UTC = "2006-01-02T15:04:05Z";

 private:
  // Seconds of 0001-01-01T00:00:00Z since the Unix epoch.
  static constexpr int64_t kZeroSec = -62135596800;
  int64_t sec_ = kZeroSec;
  int32_t nsec_ = 0;
  int32_t offset_ = 0;
};

inline constexpr std::string_view kRFC3339 = "2006-01-02T15:04:05Z07:00";
inline constexpr std::string_view kRFC3339Nano = "2006-01-02T15:04:05.999999999Z07:00";
inline constexpr std::string_view kISO8601UTC = Time::kISO8601UTC;

// "YYYY-MM-DDTHH:MM:SS", an optional fraction ("." or "," and digits, kept
// to the nanosecond, further digits cut), then "Z". The result is in UTC.
// Failure: "parsing time %q: not an ISO 8601 UTC time".
errors::Result<Time> ParseISO8601(std::string_view s);
// The same fields and fraction ("." only), then "Z" or an offset "+hh:mm" /
// "-hh:mm", which the result keeps.
// Failure: "parsing time %q: not an RFC 3339 time".
errors::Result<Time> ParseRFC3339(std::string_view s);

}  // namespace moment
