#include "lib/vexlsyntax/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define VEXL_ARENA_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXL_ARENA_POISON 1
#endif
#endif

#ifdef VEXL_ARENA_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace vexlsyntax {

namespace {

// Pieces start small, so that the many parses of a few bytes (one
// expression, one template) take little, and double up to a size at which
// the heap's cost per piece no longer shows.
constexpr size_t kFirstPiece = 512;
constexpr size_t kLargestPiece = 64 << 10;

}  // namespace

void* nodeArena::allocate(size_t size, size_t align) {
  static_assert(sizeof(piece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");
  auto at = [&] { return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(align - 1)); };
  char* p = cur_ == nullptr ? nullptr : at();
  if (p == nullptr || size > static_cast<size_t>(end_ - p)) {
    next_ = next_ == 0 ? kFirstPiece : std::min(next_ * 2, kLargestPiece);
    size_t bytes = std::max(next_, size + align);
    void* mem = ::operator new(sizeof(piece) + bytes);
    last_ = new (mem) piece{last_, bytes};
    cur_ = reinterpret_cast<char*>(last_ + 1);
    end_ = cur_ + bytes;
    p = at();
  }
  cur_ = p + size;
  __gnu_cxx::__atomic_add_dispatch(&holds_, 1);
  return p;
}

void nodeArena::deallocate(void* p, size_t size) noexcept {
#ifdef VEXL_ARENA_POISON
  // What is given back is never handed out again: a use after its node was
  // freed is caught as with memory of the heap.
  ASAN_POISON_MEMORY_REGION(p, size);
#else
  (void)p;
  (void)size;
#endif
  release();
}

void nodeArena::release() noexcept {
  if (__gnu_cxx::__exchange_and_add_dispatch(&holds_, -1) == 1) delete this;
}

nodeArena::~nodeArena() {
  while (last_ != nullptr) {
    piece* prev = last_->prev;
#ifdef VEXL_ARENA_POISON
    ASAN_UNPOISON_MEMORY_REGION(last_ + 1, last_->size);
#endif
    ::operator delete(last_);
    last_ = prev;
  }
}

}  // namespace vexlsyntax
