// Large memory straight from the system: the shared pool of pieces that the
// syntax trees' arenas cut their nodes from, and the advice for huge pages
// on big blocks written densely from start to end.
#pragma once

#include <cstddef>

namespace pages {

// The size of a huge page.
inline constexpr size_t kHugePage = size_t{2} << 20;
// The size of a piece, which is also its alignment, and of the regions
// pieces are cut from, also aligned to their size.
inline constexpr size_t kPiece = size_t{64} << 10;
inline constexpr size_t kRegion = size_t{2} << 20;
// Regions whose pieces are all back that are kept as they are for later
// takes (512 MiB: the native tree of an input of about 20 MB); the system
// may take back the pages of any more. Releasing costs the system work for
// every page, and taking the pages again once it has taken them a fault
// each: with only 16 kept, the parse of one 10 MB input after another ran
// 10% slower.
inline constexpr size_t kIdleRegions = 256;

// Asks that the whole huge pages inside [p, p + n) be backed by huge pages
// where the system can: one page fault and one TLB entry where small pages
// take 512 each. A hint only: nothing changes what the memory holds. Worth
// it where every page of the block is written soon after the first.
void AdviseHuge(void* p, size_t n) noexcept;

// A piece of kPiece bytes aligned to kPiece, from any thread; its contents
// are unspecified. Throws std::bad_alloc when the system has no memory.
// Regions are mapped in small pages: huge pages for the trees sped up only
// small inputs, not large ones, whose cost is zeroing fresh pages either
// way.
void* TakePiece();

// Gives back a piece from TakePiece, from any thread.
void GivePiece(void* piece) noexcept;

// What the pool holds now, for tests and for measures of a program's peak
// (the heap does not see the pieces).
struct Usage {
  size_t Regions;    // mapped
  size_t WarmIdle;   // with no piece out, kept as they are
  size_t Released;   // with no piece out, whose pages the system may take
  size_t PiecesOut;  // taken and not given back
};
Usage CurrentUsage();

}  // namespace pages
