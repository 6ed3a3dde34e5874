// Large memory straight from the system, in pages the kernel may back with
// huge pages: the node arenas' pieces and other big, densely written
// blocks. A huge page takes one fault where 512 small pages take 512, and
// one TLB entry where they take 512, which is most of the cost of a large
// parse in a fresh process.
#pragma once

#include <cstddef>

namespace pages {

// The size of a huge page, and of the regions pieces are cut from.
inline constexpr size_t kHugePage = size_t{2} << 20;
// The size of a piece, which is also its alignment.
inline constexpr size_t kPiece = size_t{64} << 10;
// Regions whose pieces are all back that are kept for later takes; one
// more is returned to the system.
inline constexpr size_t kIdleRegions = 16;

// Asks that the whole huge pages inside [p, p + n) be backed by huge pages
// where the system can. A hint only: nothing changes what the memory holds.
void AdviseHuge(void* p, size_t n) noexcept;

// A piece of kPiece bytes aligned to kPiece, from any thread; its contents
// are unspecified. Throws std::bad_alloc when the system has no memory.
void* TakePiece();

// Gives back a piece from TakePiece, from any thread.
void GivePiece(void* piece) noexcept;

// How many regions are mapped now, for tests.
size_t MappedRegions();

// How many pieces are taken and not given back now: memory in use that the
// heap does not see, for measures of a program's peak.
size_t PiecesOut();

}  // namespace pages
