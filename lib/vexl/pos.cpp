/*
 * Keeps the process-wide table of source names and does the arithmetic on byte ranges. Making a
 * SourceName finds or adds its entry under a mutex; early entries are also published in an atomic
 * array, which atIndex reads without the lock. Among the range functions, PartitionAround cuts at
 * the result of Overlap, which first asks Overlaps.
 */
#include "lib/vexl/pos.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <ostream>
#include <unordered_map>

#include "platform/text/format.h"

namespace vexl {

namespace {

// The table of interned names. It is made on first use and never destroyed,
// so that names stay readable while the process's static objects are
// destroyed.
struct nameTable {
  // Held for lookups as well as insertions, since an insertion may rehash the map under a reader.
  std::mutex mu;
  std::unordered_map<std::string_view, const void*> entries;  // keys view the entries' own bytes
};

nameTable& names() {
  static nameTable* table = new nameTable();
  return *table;
}

// The first names interned, by index (entry i - 1 for index i); written
// once each under the table's lock, read without it. Zero at load time, so
// it costs nothing before the first name.
constinit std::atomic<const void*> indexedNames[SourceName::IndexedNames];

}  // namespace

SourceName::SourceName(std::string_view name) {
  if (name.empty()) return;
  nameTable& t = names();
  std::lock_guard<std::mutex> lock(t.mu);
  if (auto it = t.entries.find(name); it != t.entries.end()) {
    rep_ = static_cast<const rep*>(it->second);
    return;
  }
  // The count before insertion gives the index: 0 entries give index 1, 1022 give 1023, and from
  // 1023 on the index is 0, meaning none.
  size_t n = t.entries.size();
  auto index = static_cast<uint32_t>(n < IndexedNames ? n + 1 : 0);
  void* mem = ::operator new(sizeof(rep) + name.size());
  auto* r = new (mem) rep{name.size(), index};
  char* bytes = reinterpret_cast<char*>(r + 1);
  std::memcpy(bytes, name.data(), name.size());
  // The key must view the entry's own copy, because the caller's text may be gone after this call.
  t.entries.emplace(std::string_view(bytes, name.size()), r);
  // Stored only after the header and bytes are written; with the acquire load in atIndex, a thread
  // that sees the pointer also sees the complete name.
  if (index != 0) indexedNames[index - 1].store(r, std::memory_order_release);
  rep_ = r;
}

SourceName SourceName::atIndex(uint32_t i) noexcept {
  SourceName out;
  // An index not handed out yet loads null, which is the empty name.
  if (i != 0 && i <= IndexedNames)
    out.rep_ = static_cast<const rep*>(indexedNames[i - 1].load(std::memory_order_acquire));
  return out;
}

std::ostream& operator<<(std::ostream& os, const SourceName& name) { return os << name.view(); }

bool Range::ContainsOffset(int64_t offset) const { return offset >= Start.Byte && offset < End.Byte; }

std::string Range::String() const {
  if (Start.Line == End.Line) {
    return text::Sprintf("%s:%d,%d-%d", Filename, Start.Line, Start.Column, End.Column);
  }
  return text::Sprintf("%s:%d,%d-%d,%d", Filename, Start.Line, Start.Column, End.Line, End.Column);
}

bool Range::CanSliceBytes(std::string_view buf) const {
  auto len = static_cast<int64_t>(buf.size());
  return Start.Byte >= 0 && Start.Byte <= len && End.Byte >= 0 && End.Byte <= len && Start.Byte <= End.Byte;
}

std::string_view Range::SliceBytes(std::string_view buf) const {
  auto len = static_cast<int64_t>(buf.size());
  int64_t start = std::clamp<int64_t>(Start.Byte, 0, len);
  int64_t end = std::clamp<int64_t>(End.Byte, 0, len);
  // A reversed range such as 8 to 5 becomes empty at 8, which keeps the length below from wrapping
  // around.
  if (end < start) end = start;
  return buf.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

bool Range::Overlaps(const Range& other) const {
  if (Filename != other.Filename) return false;
  if (Empty() || other.Empty()) return false;
  // The exclusive ends are tested as well, which is why 0-5 and 5-10 overlap: the second contains
  // offset 5.
  return ContainsOffset(other.Start.Byte) || ContainsOffset(other.End.Byte) ||
         other.ContainsOffset(Start.Byte) || other.ContainsOffset(End.Byte);
}

Range Range::Overlap(const Range& other) const {
  if (!Overlaps(other)) return Range{Filename, Start, Start};
  Range r{Filename, {}, {}};
  // On equal offsets the other range's position is taken, with its line and column.
  r.Start = Start.Byte > other.Start.Byte ? Start : other.Start;
  r.End = End.Byte < other.End.Byte ? End : other.End;
  return r;
}

RangePartition Range::PartitionAround(const Range& other) const {
  Range overlap = Overlap(other);
  // Touching ranges end here too: 0-5 around 5-10 gives 5-5 three times.
  if (overlap.Empty()) return {overlap, overlap, overlap};
  return {Range{Filename, Start, overlap.Start}, overlap, Range{Filename, overlap.End, End}};
}

Range RangeBetween(const Range& first, const Range& last) { return Range{first.Filename, first.Start, last.End}; }

Range RangeOver(const Range& a, const Range& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  Range r{a.Filename, {}, {}};
  // On a tie b's position wins, while the file name is a's.
  r.Start = a.Start.Byte < b.Start.Byte ? a.Start : b.Start;
  r.End = a.End.Byte > b.End.Byte ? a.End : b.End;
  return r;
}

}  // namespace vexl
