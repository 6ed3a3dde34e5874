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
  srcRange(const vexl::Range& r);
  srcRange(const srcRange& other);
  srcRange(srcRange&& other) noexcept : w0_(other.w0_), w1_(other.w1_) { other.w0_ = other.w1_ = 0; }
  srcRange& operator=(const srcRange& other);
  srcRange& operator=(srcRange&& other) noexcept;
  ~srcRange() { release(); }

  vexl::Range range() const;
  operator vexl::Range() const { return range(); }
  vexl::SourceName Filename() const;
  vexl::Pos Start() const;
  vexl::Pos End() const;

  // The range did not fit the compact form and is held whole on the heap.
  bool outOfLine() const noexcept { return (w0_ & 1) != 0; }

  friend bool operator==(const srcRange& a, const srcRange& b) { return a.range() == b.range(); }
  friend bool operator==(const srcRange& a, const vexl::Range& b) { return a.range() == b; }

 private:
  void release() noexcept;
  const vexl::Range* full() const noexcept { return reinterpret_cast<const vexl::Range*>(w1_); }

  // Compact: w0_ holds the out-of-line flag (bit 0, clear), the start and
  // end byte (31 bits each) and the column form (bit 63); w1_ the name's
  // index, the start line, the lines spanned and two column fields (see
  // srcrange.cpp). Out of line: w0_ is 1 and w1_ points to the whole range.
  uint64_t w0_ = 0;
  uint64_t w1_ = 0;
};

static_assert(sizeof(srcRange) == 16);

// The range of the one-byte, one-column token that starts r: the opening
// bracket or brace of a node whose range runs from it to its partner.
vexl::Range firstByte(const srcRange& r);

}  // namespace vexlsyntax
