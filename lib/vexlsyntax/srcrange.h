// A source range as a node holds it.
//
// A tree holds a range or more per node, nearly all of them short ranges of
// a file of ordinary size. srcRange keeps such a range in 16 bytes (the
// file as its name's index, the two byte offsets, the lines and columns in
// bit fields) and any other range whole, out of line. Either way it reads
// back as exactly the vexl::Range it was made from.
#pragma once

#include <cstdint>

#include "lib/vexl/pos.h"

namespace vexlsyntax {

class srcRange {
 public:
  // The zero range: no file, no position.
  srcRange() noexcept = default;
  srcRange(const vexl::Range& r) {
    // Most ranges take the columns as they are; the rest are in the .cpp.
    const vexl::Pos& s = r.Start;
    const vexl::Pos& e = r.End;
    uint32_t name = r.Filename.index();
    int64_t span = int64_t{e.Line} - s.Line;
    if ((name != 0 || r.Filename.empty()) && fits(s.Byte, kByteBits) && fits(e.Byte, kByteBits) &&
        fits(s.Line, kLineBits) && fits(span, kSpanBits) && fits(s.Column, kColBits) && fits(e.Column, kColBits)) {
      w0_ = bytesWord(r);
      w1_ = name | (static_cast<uint64_t>(s.Line) << kLineShift) | (static_cast<uint64_t>(span) << kSpanShift) |
            (static_cast<uint64_t>(s.Column) << kColAShift) | (static_cast<uint64_t>(e.Column) << kColBShift);
      return;
    }
    holdWide(r);
  }
  srcRange(const srcRange& other) : w0_(other.w0_), w1_(other.w1_) {
    if (outOfLine()) copyHeld(other);
  }
  srcRange(srcRange&& other) noexcept : w0_(other.w0_), w1_(other.w1_) { other.w0_ = other.w1_ = 0; }
  srcRange& operator=(const srcRange& other);
  srcRange& operator=(srcRange&& other) noexcept;
  ~srcRange() {
    if (outOfLine()) release();
  }

  vexl::Range range() const {
    if (outOfLine()) return *full();
    return vexl::Range{Filename(), Start(), End()};
  }
  operator vexl::Range() const { return range(); }
  vexl::SourceName Filename() const {
    if (outOfLine()) return full()->Filename;
    return vexl::SourceName::atIndex(static_cast<uint32_t>(field(w1_, 0, kNameBits)));
  }
  vexl::Pos Start() const {
    if (outOfLine() || (w0_ & kColumnsFromBytes) != 0) return startWide();
    return vexl::Pos{static_cast<int>(field(w1_, kLineShift, kLineBits)),
                     static_cast<int>(field(w1_, kColAShift, kColBits)), static_cast<int>(field(w0_, 1, kByteBits))};
  }
  vexl::Pos End() const {
    if (outOfLine() || (w0_ & kColumnsFromBytes) != 0) return endWide();
    return vexl::Pos{static_cast<int>(field(w1_, kLineShift, kLineBits) + field(w1_, kSpanShift, kSpanBits)),
                     static_cast<int>(field(w1_, kColBShift, kColBits)),
                     static_cast<int>(field(w0_, 1 + kByteBits, kByteBits))};
  }

  // The range did not fit the compact form and is held whole on the heap.
  bool outOfLine() const noexcept { return (w0_ & 1) != 0; }

  friend bool operator==(const srcRange& a, const srcRange& b) { return a.range() == b.range(); }
  friend bool operator==(const srcRange& a, const vexl::Range& b) { return a.range() == b; }

 private:
  // Compact: w0_ holds the out-of-line flag (bit 0, clear), the start and
  // end byte (31 bits each) and the column form (bit 63); w1_ from bit 0
  // the name's index, the start line, the span and two column fields.
  // Out of line: w0_ is 1 and w1_ points to the whole range.
  //
  // The columns are held one of two ways. Directly: the span is the number
  // of lines from start to end and the fields are the two columns, which
  // holds the ranges of text as people write it. From the bytes: for a
  // range on one long line (minified JSON), the two fields together hold
  // how many bytes the start lies past its column (the line's start plus
  // the bytes that take more than one to a column), and the span how many
  // more the end does.
  static constexpr int kByteBits = 31;
  static constexpr int kNameBits = 10;
  static constexpr int kLineBits = 22;
  static constexpr int kSpanBits = 10;
  static constexpr int kColBits = 11;
  static constexpr int kLineShift = kNameBits;
  static constexpr int kSpanShift = kLineShift + kLineBits;
  static constexpr int kColAShift = kSpanShift + kSpanBits;
  static constexpr int kColBShift = kColAShift + kColBits;
  static_assert(kColBShift + kColBits == 64);
  static_assert(vexl::SourceName::IndexedNames < (1u << kNameBits));
  static constexpr uint64_t kColumnsFromBytes = uint64_t{1} << 63;

  static constexpr uint64_t mask(int bits) { return (uint64_t{1} << bits) - 1; }
  static constexpr bool fits(int64_t v, int bits) { return v >= 0 && static_cast<uint64_t>(v) <= mask(bits); }
  static constexpr uint64_t field(uint64_t w, int shift, int bits) { return (w >> shift) & mask(bits); }
  static uint64_t bytesWord(const vexl::Range& r) {
    return (static_cast<uint64_t>(r.Start.Byte) << 1) | (static_cast<uint64_t>(r.End.Byte) << (1 + kByteBits));
  }

  // The columns from the bytes, or the whole range out of line.
  void holdWide(const vexl::Range& r);
  void copyHeld(const srcRange& other);
  void release() noexcept;
  vexl::Pos startWide() const;
  vexl::Pos endWide() const;
  const vexl::Range* full() const noexcept { return reinterpret_cast<const vexl::Range*>(w1_); }

  uint64_t w0_ = 0;
  uint64_t w1_ = 0;
};

static_assert(sizeof(srcRange) == 16);

// The range of the one-byte, one-column token that starts r: the opening
// bracket or brace of a node whose range runs from it to its partner.
vexl::Range firstByte(const srcRange& r);

}  // namespace vexlsyntax
