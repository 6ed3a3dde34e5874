#include "lib/vexlsyntax/arena.h"

#include <cstdint>
#include <new>

// Its poisoning calls do nothing outside builds with AddressSanitizer.
#include <sanitizer/asan_interface.h>

namespace vexlsyntax {

namespace {

// What is larger is kept apart in a heap block of its own, so that a piece
// loses little at its end.
constexpr size_t kLargestInPiece = kPieceSize / 16;

static_assert(kPieceSize == pages::kPiece, "pieces come from the pool");
static_assert(sizeof(arenaPiece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");

}  // namespace

void* nodeArena::allocateInNewPiece(size_t size, size_t align, bool node) {
  if (size > kLargestInPiece) {
    // A node apart starts in the first piece's worth of a block aligned as
    // a piece, where of() finds its header.
    const size_t bytes = sizeof(arenaPiece) + size + align + (node ? kPieceSize : 0);
    void* block = ::operator new(bytes);
    auto at = reinterpret_cast<uintptr_t>(block);
    if (node) at = (at + kPieceSize - 1) & ~(kPieceSize - 1);
    last_ = new (reinterpret_cast<void*>(at)) arenaPiece{this, last_, block, bytes};
    auto* first = reinterpret_cast<char*>(last_ + 1);
    return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(first) + align - 1) & ~(align - 1));
  }
  void* mem = pages::TakePiece();
  ASAN_UNPOISON_MEMORY_REGION(mem, kPieceSize);
  last_ = new (mem) arenaPiece{this, last_, nullptr, kPieceSize};
  cur_ = reinterpret_cast<char*>(last_ + 1);
  end_ = static_cast<char*>(mem) + kPieceSize;
  return cut(size, align, node);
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
    if (void* block = p->block; block == nullptr) {
      ASAN_POISON_MEMORY_REGION(p + 1, kPieceSize - sizeof(arenaPiece));  // a use after the free is caught until the piece is taken again
      pages::GivePiece(p);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(block, p->bytes);
      ::operator delete(block);
    }
    p = prev;
  }
}

}  // namespace vexlsyntax
