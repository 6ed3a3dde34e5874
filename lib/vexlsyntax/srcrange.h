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

// A field of bits of a 64-bit word: where it starts and how wide it is.
struct bitField {
  int shift;
  int bits;
  constexpr uint64_t mask() const { return (uint64_t{1} << bits) - 1; }
  constexpr bool fits(int64_t v) const { return v >= 0 && static_cast<uint64_t>(v) <= mask(); }
  constexpr uint64_t get(uint64_t w) const { return (w >> shift) & mask(); }
  // v, which fits, in its place.
  constexpr uint64_t put(int64_t v) const { return static_cast<uint64_t>(v) << shift; }
};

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
    if ((name != 0 || r.Filename.empty()) && kStartByte.fits(s.Byte) && kEndByte.fits(e.Byte) &&
        kLine.fits(s.Line) && kSpan.fits(span) && kColA.fits(s.Column) && kColB.fits(e.Column)) {
      w0_ = bytesWord(r);
      w1_ = kName.put(name) | kLine.put(s.Line) | kSpan.put(span) | kColA.put(s.Column) | kColB.put(e.Column);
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
    return vexl::SourceName::atIndex(static_cast<uint32_t>(kName.get(w1_)));
  }
  vexl::Pos Start() const {
    if (outOfLine() || (w0_ & kColumnsFromBytes) != 0) return startWide();
    return vexl::Pos{static_cast<int>(kLine.get(w1_)), static_cast<int>(kColA.get(w1_)),
                     static_cast<int>(kStartByte.get(w0_))};
  }
  vexl::Pos End() const {
    if (outOfLine() || (w0_ & kColumnsFromBytes) != 0) return endWide();
    return vexl::Pos{static_cast<int>(kLine.get(w1_) + kSpan.get(w1_)), static_cast<int>(kColB.get(w1_)),
                     static_cast<int>(kEndByte.get(w0_))};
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
  static constexpr bitField kStartByte{1, 31}, kEndByte{32, 31};  // of w0_
  static constexpr bitField kName{0, 10}, kLine{10, 22}, kSpan{32, 10}, kColA{42, 11}, kColB{53, 11};  // of w1_
  // From the bytes, the two column fields as one.
  static constexpr bitField kPast{kColA.shift, kColA.bits + kColB.bits};
  static_assert(kEndByte.shift + kEndByte.bits == 63 && kColB.shift + kColB.bits == 64);
  static_assert(vexl::SourceName::IndexedNames <= kName.mask());
  static constexpr uint64_t kColumnsFromBytes = uint64_t{1} << 63;

  static uint64_t bytesWord(const vexl::Range& r) { return kStartByte.put(r.Start.Byte) | kEndByte.put(r.End.Byte); }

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
