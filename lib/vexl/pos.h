// Source positions and ranges.
//
// Every reader of configuration text points into it with a Pos and a Range.
// Range arithmetic compares byte offsets only; lines and columns are carried
// along for display.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace vexl {

// One point in a source text. The first position of a source is line 1,
// column 1, byte 0; the zero value (all fields 0) means "no position".
struct Pos {
  int Line = 0;    // line number, from 1
  int Column = 0;  // column on the line, from 1, in grapheme clusters
  int Byte = 0;    // byte offset from the start of the source, from 0

  friend bool operator==(const Pos&, const Pos&) = default;
};

// The largest source the language's readers take: every byte offset, line
// and column of it fits a Pos.
inline constexpr int64_t MaxSourceBytes = INT32_MAX;

// A position from numbers of wider range (the engine's and the source
// bundle's positions): each is held within the range of a Pos field, so a
// position beyond any source the readers take stays beyond it.
constexpr Pos PosFrom(int64_t line, int64_t column, int64_t byte) {
  auto held = [](int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  return Pos{held(line), held(column), held(byte)};
}

// The name of a source, shared by every range that points into it. It reads
// and compares as text; the text never changes. Names are interned: every
// name made from the same text is the one entry of a process-wide table, so
// a copy is a pointer copy (no allocation, no count to change) and two names
// are equal exactly when they are the same entry. The table only grows: it
// holds one entry per distinct name the process has read from, which for a
// command is the handful of files it opens.
class SourceName {
 public:
  SourceName() noexcept = default;
  SourceName(std::string_view name);
  SourceName(const std::string& name) : SourceName(std::string_view(name)) {}
  SourceName(const char* name) : SourceName(std::string_view(name)) {}

  std::string_view view() const noexcept {
    return rep_ == nullptr ? std::string_view() : std::string_view(text(), rep_->size);
  }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }
  bool empty() const noexcept { return rep_ == nullptr; }
  size_t size() const noexcept { return rep_ == nullptr ? 0 : rep_->size; }

  // The place of the name among the first IndexedNames names interned, from
  // 1; 0 for the empty name and for every name interned after those. A
  // name and its index stand for each other: see atIndex.
  static constexpr uint32_t IndexedNames = 1023;
  uint32_t index() const noexcept { return rep_ == nullptr ? 0 : rep_->index; }
  // The name whose index() is i (at most IndexedNames); the empty name for
  // 0. Takes no lock.
  static SourceName atIndex(uint32_t i) noexcept;

  friend bool operator==(const SourceName& a, const SourceName& b) noexcept { return a.rep_ == b.rep_; }
  friend std::strong_ordering operator<=>(const SourceName& a, const SourceName& b) noexcept {
    return a.rep_ == b.rep_ ? std::strong_ordering::equal : a.view() <=> b.view();
  }
  // Against any other text ("a.vexl", a std::string, a std::string_view).
  template <class S>
    requires(std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, SourceName>)
  friend bool operator==(const SourceName& a, const S& b) noexcept {
    return a.view() == std::string_view(b);
  }
  template <class S>
    requires(std::is_convertible_v<const S&, std::string_view> && !std::is_same_v<S, SourceName>)
  friend std::strong_ordering operator<=>(const SourceName& a, const S& b) noexcept {
    return a.view() <=> std::string_view(b);
  }
  // Joined with other text, as a std::string would be.
  friend std::string operator+(const SourceName& a, std::string_view b) {
    std::string out(a.view());
    out += b;
    return out;
  }
  friend std::string operator+(std::string_view a, const SourceName& b) {
    std::string out(a);
    out += b.view();
    return out;
  }

 private:
  // One allocation per entry, never freed: this header, then the bytes of
  // the name.
  struct rep {
    size_t size;
    uint32_t index;
  };
  const char* text() const noexcept { return reinterpret_cast<const char*>(rep_ + 1); }

  const rep* rep_ = nullptr;  // null for the empty name
};

static_assert(std::is_trivially_copyable_v<SourceName>);

std::ostream& operator<<(std::ostream& os, const SourceName& name);

struct RangePartition;

// A stretch of one source text, from Start (inclusive) to End (exclusive).
struct Range {
  SourceName Filename;
  Pos Start;
  Pos End;

  // Start.Byte <= offset < End.Byte.
  bool ContainsOffset(int64_t offset) const;
  bool ContainsPos(const Pos& pos) const { return ContainsOffset(pos.Byte); }
  // The byte offsets of start and end are equal.
  bool Empty() const { return Start.Byte == End.Byte; }
  // The optional form of the range (a fresh copy), as diagnostics hold it.
  std::optional<Range> Ptr() const { return *this; }

  // "a.vexl:3,5-9" on one line, "a.vexl:3,5-4,2" across lines.
  std::string String() const;

  // Whether both offsets lie within buf and start <= end.
  bool CanSliceBytes(std::string_view buf) const;
  // The bytes of the range in buf, clamped into it; never fails. The result
  // shares buf's storage.
  std::string_view SliceBytes(std::string_view buf) const;

  // Whether the two ranges share any byte; non-empty ranges of one file
  // that only touch count as overlapping.
  bool Overlaps(const Range& other) const;
  // The overlap of the two ranges; an empty range at this range's start when
  // they do not overlap.
  Range Overlap(const Range& other) const;
  // This range cut into the part before other, the overlap and the part
  // after.
  RangePartition PartitionAround(const Range& other) const;

  friend bool operator==(const Range&, const Range&) = default;
};

struct RangePartition {
  Range Before;
  Range Overlap;
  Range After;
};

// File name and start of first, end of last. The ranges are not examined:
// callers pass ranges of one file with last not before first.
Range RangeBetween(const Range& first, const Range& last);

// The smallest range covering both a and b; an empty one of them gives the
// other.
Range RangeOver(const Range& a, const Range& b);

}  // namespace vexl
