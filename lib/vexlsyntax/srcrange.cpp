/*
 * Converts between a vexl::Range and the less common forms of srcRange. holdWide first tries to
 * store the columns as differences from the bytes, and otherwise puts a whole vexl::Range on the
 * heap with its address in w1_. startWide and endWide read back either form. Each out-of-line
 * srcRange owns its heap copy: copying clones it, moving hands it over.
 */
#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

void srcRange::holdWide(const vexl::Range& r) {
  const vexl::Pos& s = r.Start;
  const vexl::Pos& e = r.End;
  uint32_t name = r.Filename.index();
  // A start at byte 5000 and column 4001 gives 1000, and startWide gets the column back as 5000 +
  // 1 - 1000 = 4001.
  int64_t startPast = int64_t{s.Byte} + 1 - s.Column;
  int64_t endMore = (int64_t{e.Byte} + 1 - e.Column) - startPast;
  if ((name != 0 || r.Filename.empty()) && kStartByte.fits(s.Byte) && kEndByte.fits(e.Byte) && kLine.fits(s.Line) &&
      e.Line == s.Line && kPast.fits(startPast) && kSpan.fits(endMore)) {
    w0_ = bytesWord(r) | kColumnsFromBytes;
    w1_ = kName.put(name) | kLine.put(s.Line) | kSpan.put(endMore) | kPast.put(startPast);
    return;
  }
  w0_ = 1;
  w1_ = reinterpret_cast<uint64_t>(new vexl::Range(r));
}

void srcRange::copyHeld(const srcRange& other) { w1_ = reinterpret_cast<uint64_t>(new vexl::Range(*other.full())); }

void srcRange::release() noexcept { delete full(); }

srcRange& srcRange::operator=(const srcRange& other) {
  if (this != &other) *this = srcRange(other);
  return *this;
}

srcRange& srcRange::operator=(srcRange&& other) noexcept {
  if (this != &other) {
    if (outOfLine()) release();
    w0_ = other.w0_;
    w1_ = other.w1_;
    // Clearing the source drops its claim, so only one srcRange deletes the heap range.
    other.w0_ = other.w1_ = 0;
  }
  return *this;
}

vexl::Pos srcRange::startWide() const {
  if (outOfLine()) return full()->Start;
  auto byte = static_cast<int64_t>(kStartByte.get(w0_));
  auto past = static_cast<int64_t>(kPast.get(w1_));
  return vexl::Pos{static_cast<int>(kLine.get(w1_)), static_cast<int>(byte + 1 - past), static_cast<int>(byte)};
}

vexl::Pos srcRange::endWide() const {
  if (outOfLine()) return full()->End;
  auto byte = static_cast<int64_t>(kEndByte.get(w0_));
  auto past = static_cast<int64_t>(kPast.get(w1_) + kSpan.get(w1_));
  return vexl::Pos{static_cast<int>(kLine.get(w1_)), static_cast<int>(byte + 1 - past), static_cast<int>(byte)};
}

vexl::Range firstByte(const srcRange& r) {
  vexl::Pos s = r.Start();
  return vexl::Range{r.Filename(), s, vexl::PosFrom(s.Line, int64_t{s.Column} + 1, int64_t{s.Byte} + 1)};
}

}  // namespace vexlsyntax
