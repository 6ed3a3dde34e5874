#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

void srcRange::holdWide(const vexl::Range& r) {
  const vexl::Pos& s = r.Start;
  const vexl::Pos& e = r.End;
  uint32_t name = r.Filename.index();
  int64_t startPast = int64_t{s.Byte} + 1 - s.Column;
  int64_t endMore = (int64_t{e.Byte} + 1 - e.Column) - startPast;
  if ((name != 0 || r.Filename.empty()) && fits(s.Byte, kByteBits) && fits(e.Byte, kByteBits) &&
      fits(s.Line, kLineBits) && e.Line == s.Line && fits(startPast, 2 * kColBits) && fits(endMore, kSpanBits)) {
    w0_ = bytesWord(r) | kColumnsFromBytes;
    w1_ = name | (static_cast<uint64_t>(s.Line) << kLineShift) | (static_cast<uint64_t>(endMore) << kSpanShift) |
          (static_cast<uint64_t>(startPast) << kColAShift);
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
    other.w0_ = other.w1_ = 0;
  }
  return *this;
}

vexl::Pos srcRange::startWide() const {
  if (outOfLine()) return full()->Start;
  auto byte = static_cast<int64_t>(field(w0_, 1, kByteBits));
  auto past = static_cast<int64_t>(field(w1_, kColAShift, 2 * kColBits));
  return vexl::Pos{static_cast<int>(field(w1_, kLineShift, kLineBits)), static_cast<int>(byte + 1 - past),
                   static_cast<int>(byte)};
}

vexl::Pos srcRange::endWide() const {
  if (outOfLine()) return full()->End;
  auto byte = static_cast<int64_t>(field(w0_, 1 + kByteBits, kByteBits));
  auto past = static_cast<int64_t>(field(w1_, kColAShift, 2 * kColBits) + field(w1_, kSpanShift, kSpanBits));
  return vexl::Pos{static_cast<int>(field(w1_, kLineShift, kLineBits)), static_cast<int>(byte + 1 - past),
                   static_cast<int>(byte)};
}

vexl::Range firstByte(const srcRange& r) {
  vexl::Pos s = r.Start();
  return vexl::Range{r.Filename(), s, vexl::PosFrom(s.Line, int64_t{s.Column} + 1, int64_t{s.Byte} + 1)};
}

}  // namespace vexlsyntax
