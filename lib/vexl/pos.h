// Source positions and ranges.
//
// Every reader of configuration text points into it with a Pos and a Range.
// Range arithmetic compares byte offsets only; lines and columns are carried
// along for display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vexl {

// One point in a source text. The first position of a source is line 1,
// column 1, byte 0; the zero value (all fields 0) means "no position".
struct Pos {
  int64_t Line = 0;    // line number, from 1
  int64_t Column = 0;  // column on the line, from 1, in grapheme clusters
  int64_t Byte = 0;    // byte offset from the start of the source, from 0

  friend bool operator==(const Pos&, const Pos&) = default;
};

struct RangePartition;

// A stretch of one source text, from Start (inclusive) to End (exclusive).
struct Range {
  std::string Filename;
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
