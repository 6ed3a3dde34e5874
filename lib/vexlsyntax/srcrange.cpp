#include "lib/vexlsyntax/srcrange.h"

namespace vexlsyntax {

namespace {

// The compact form. w0_: bit 0 the out-of-line flag, bits 1-31 the start
// byte, bits 32-62 the end byte, bit 63 the column form. w1_ from bit 0:
// the name's index, the start line, the span and the two column fields.
//
// The columns are held one of two ways. Directly: the span is the number
// of lines from start to end and the fields are the two columns, which
// holds the ranges of text as people write it. From the bytes: for a range
// on one long line (minified JSON), the first field pair holds how many
// bytes the start lies past its column (the line's start plus the bytes
// that take more than one to a column), and the span how many more the end
// does.
constexpr int kByteBits = 31;
constexpr int kNameBits = 10;
constexpr int kLineBits = 22;
constexpr int kSpanBits = 10;
constexpr int kColBits = 11;
constexpr int kLineShift = kNameBits;
constexpr int kSpanShift = kLineShift + kLineBits;
constexpr int kColAShift = kSpanShift + kSpanBits;
constexpr int kColBShift = kColAShift + kColBits;
static_assert(kColBShift + kColBits == 64);
static_assert(vexl::SourceName::IndexedNames < (1u << kNameBits));
constexpr uint64_t kColumnsFromBytes = uint64_t{1} << 63;

constexpr uint64_t mask(int bits) { return (uint64_t{1} << bits) - 1; }
constexpr bool fits(int64_t v, int bits) { return v >= 0 && static_cast<uint64_t>(v) <= mask(bits); }
constexpr uint64_t field(uint64_t w, int shift, int bits) { return (w >> shift) & mask(bits); }

}  // namespace

srcRange::srcRange(const vexl::Range& r) {
  const vexl::Pos& s = r.Start;
  const vexl::Pos& e = r.End;
  uint32_t name = r.Filename.index();
  int64_t span = int64_t{e.Line} - s.Line;
  bool compact = (name != 0 || r.Filename.empty()) && fits(s.Byte, kByteBits) && fits(e.Byte, kByteBits) &&
                 fits(s.Line, kLineBits);
  if (compact) {
    uint64_t w0 = (static_cast<uint64_t>(s.Byte) << 1) | (static_cast<uint64_t>(e.Byte) << (1 + kByteBits));
    uint64_t w1 = name | (static_cast<uint64_t>(s.Line) << kLineShift);
    if (fits(span, kSpanBits) && fits(s.Column, kColBits) && fits(e.Column, kColBits)) {
      w0_ = w0;
      w1_ = w1 | (static_cast<uint64_t>(span) << kSpanShift) | (static_cast<uint64_t>(s.Column) << kColAShift) |
            (static_cast<uint64_t>(e.Column) << kColBShift);
      return;
    }
    int64_t startPast = int64_t{s.Byte} + 1 - s.Column;
    int64_t endMore = (int64_t{e.Byte} + 1 - e.Column) - startPast;
    if (span == 0 && fits(startPast, 2 * kColBits) && fits(endMore, kSpanBits)) {
      w0_ = w0 | kColumnsFromBytes;
      w1_ = w1 | (static_cast<uint64_t>(endMore) << kSpanShift) | (static_cast<uint64_t>(startPast) << kColAShift);
      return;
    }
  }
  w0_ = 1;
  w1_ = reinterpret_cast<uint64_t>(new vexl::Range(r));
}

srcRange::srcRange(const srcRange& other) : w0_(other.w0_), w1_(other.w1_) {
  if (outOfLine()) w1_ = reinterpret_cast<uint64_t>(new vexl::Range(*other.full()));
}

srcRange& srcRange::operator=(const srcRange& other) {
  if (this != &other) *this = srcRange(other);
  return *this;
}

srcRange& srcRange::operator=(srcRange&& other) noexcept {
  if (this != &other) {
    release();
    w0_ = other.w0_;
    w1_ = other.w1_;
    other.w0_ = other.w1_ = 0;
  }
  return *this;
}

void srcRange::release() noexcept {
  if (outOfLine()) delete full();
}

vexl::SourceName srcRange::Filename() const {
  if (outOfLine()) return full()->Filename;
  return vexl::SourceName::atIndex(static_cast<uint32_t>(field(w1_, 0, kNameBits)));
}

vexl::Pos srcRange::Start() const {
  if (outOfLine()) return full()->Start;
  auto byte = static_cast<int64_t>(field(w0_, 1, kByteBits));
  auto line = static_cast<int>(field(w1_, kLineShift, kLineBits));
  if ((w0_ & kColumnsFromBytes) != 0) {
    auto past = static_cast<int64_t>(field(w1_, kColAShift, 2 * kColBits));
    return vexl::Pos{line, static_cast<int>(byte + 1 - past), static_cast<int>(byte)};
  }
  return vexl::Pos{line, static_cast<int>(field(w1_, kColAShift, kColBits)), static_cast<int>(byte)};
}

vexl::Pos srcRange::End() const {
  if (outOfLine()) return full()->End;
  auto byte = static_cast<int64_t>(field(w0_, 1 + kByteBits, kByteBits));
  auto line = static_cast<int>(field(w1_, kLineShift, kLineBits));
  auto span = static_cast<int>(field(w1_, kSpanShift, kSpanBits));
  if ((w0_ & kColumnsFromBytes) != 0) {
    auto past = static_cast<int64_t>(field(w1_, kColAShift, 2 * kColBits)) + span;
    return vexl::Pos{line, static_cast<int>(byte + 1 - past), static_cast<int>(byte)};
  }
  return vexl::Pos{line + span, static_cast<int>(field(w1_, kColBShift, kColBits)), static_cast<int>(byte)};
}

vexl::Range firstByte(const srcRange& r) {
  vexl::Pos s = r.Start();
  return vexl::Range{r.Filename(), s, vexl::PosFrom(s.Line, int64_t{s.Column} + 1, int64_t{s.Byte} + 1)};
}

vexl::Range srcRange::range() const {
  if (outOfLine()) return *full();
  return vexl::Range{Filename(), Start(), End()};
}

}  // namespace vexlsyntax
