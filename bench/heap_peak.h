// The heap peak of one benchmark program: this header replaces the
// program's operator new and delete with ones that count the live bytes
// (as malloc sizes them) and the highest count seen. Include it in exactly
// one source file of a benchmark program. The node arenas take their large
// pieces straight from the system (platform/pages), where the heap does
// not see them: Held adds those.
//
// Example:
//   heappeak::Reset();
//   work();
//   double held = heappeak::Since();   // bytes above the count at Reset
#pragma once

#include <malloc.h>

#include "platform/pages/pages.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace heappeak {

inline std::atomic<size_t> liveBytes{0};
inline std::atomic<size_t> peakBytes{0};
inline std::atomic<size_t> baseBytes{0};
inline std::atomic<size_t> basePieces{0};

inline void* counted(size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  size_t live = liveBytes.fetch_add(malloc_usable_size(p), std::memory_order_relaxed) + malloc_usable_size(p);
  size_t peak = peakBytes.load(std::memory_order_relaxed);
  while (live > peak && !peakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
  }
  return p;
}

inline void uncounted(void* p) {
  if (p == nullptr) return;
  liveBytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}

// Starts a new peak at the bytes live now.
inline void Reset() {
  baseBytes.store(liveBytes.load());
  peakBytes.store(baseBytes.load());
  basePieces.store(pages::CurrentUsage().PiecesOut);
}
// The highest live count since Reset, above the count at Reset.
inline double Since() { return static_cast<double>(peakBytes.load() - baseBytes.load()); }
// Since plus the bytes of the pieces taken from the system since Reset and
// held now: called while a parse's result is held, whose arena gives no
// piece back before it goes, an upper bound of the parse's peak.
inline double Held() {
  const size_t pieces = pages::CurrentUsage().PiecesOut;
  const size_t more = pieces > basePieces.load() ? pieces - basePieces.load() : 0;
  return Since() + static_cast<double>(more * pages::kPiece);
}

}  // namespace heappeak

void* operator new(size_t n) { return heappeak::counted(n); }
void* operator new[](size_t n) { return heappeak::counted(n); }
void operator delete(void* p) noexcept { heappeak::uncounted(p); }
void operator delete[](void* p) noexcept { heappeak::uncounted(p); }
void operator delete(void* p, size_t) noexcept { heappeak::uncounted(p); }
void operator delete[](void* p, size_t) noexcept { heappeak::uncounted(p); }
