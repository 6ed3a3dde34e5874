#include "lib/vexlsyntax/arena.h"

#include <algorithm>
#include <cstdint>
#include <new>

// Its poisoning calls do nothing outside builds with AddressSanitizer.
#include <sanitizer/asan_interface.h>

#include "platform/pages/pages.h"

namespace vexlsyntax {

struct arenaPiece {
  arenaPiece* prev;
  size_t size;  // bytes after this header
};

namespace {

// Pieces start small, so that the many parses of a few bytes (one
// expression, one template) take little from the heap, and double up to the
// size of the shared pieces of large memory, which hold the rest of a large
// tree.
constexpr size_t kFirstPiece = 512;
constexpr size_t kLargestPiece = pages::kPiece;

}  // namespace

void* nodeArena::allocateInNewPiece(size_t size, size_t align) {
  static_assert(sizeof(arenaPiece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");
  next_ = next_ == 0 ? kFirstPiece : std::min(next_ * 2, kLargestPiece);
  size_t bytes = std::max(next_, size + align + sizeof(arenaPiece));
  void* mem = bytes == kLargestPiece ? pages::TakePiece() : ::operator new(bytes);
  ASAN_UNPOISON_MEMORY_REGION(mem, bytes);
  last_ = new (mem) arenaPiece{last_, bytes - sizeof(arenaPiece)};
  cur_ = reinterpret_cast<char*>(last_ + 1);
  end_ = cur_ + last_->size;
  return allocateWithin(size, align);
}

void nodeArena::deallocate(void* p, size_t size) noexcept {
  // What is given back is never handed out again: a use after its node was
  // freed is caught as with memory of the heap.
  ASAN_POISON_MEMORY_REGION(p, size);
  release();
}

nodeArena::~nodeArena() {
  for (arenaPiece* p = last_; p != nullptr;) {
    arenaPiece* prev = p->prev;
    if (p->size + sizeof(arenaPiece) == kLargestPiece) {
      ASAN_POISON_MEMORY_REGION(p + 1, p->size);  // a use after the free is caught until the piece is taken again
      pages::GivePiece(p);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(p + 1, p->size);
      ::operator delete(p);
    }
    p = prev;
  }
}

}  // namespace vexlsyntax
