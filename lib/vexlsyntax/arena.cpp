#include "lib/vexlsyntax/arena.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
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

struct arenaPiece {
  arenaPiece* prev;
  size_t size;  // bytes after this header
};

namespace {

// Pieces start small, so that the many parses of a few bytes (one
// expression, one template) take little, and double up to a size at which
// the heap's cost per piece no longer shows.
constexpr size_t kFirstPiece = 512;
constexpr size_t kLargestPiece = 64 << 10;
// The idle pieces of the largest size kept for later parses (16 MB): about
// the tree of a file of 400 KB.
constexpr size_t kIdlePieces = 256;

// The pieces of the largest size that no arena uses, linked through
// their headers; from any thread. Keeping the newest pieces of a freed
// arena keeps the top of the heap in use: the heap cannot give the older
// pieces freed below them back to the system, and the next parse takes
// that memory again without touching fresh pages.
class idlePieces {
  using Piece = arenaPiece;

 public:
  Piece* take() {
    std::lock_guard<std::mutex> lock(mu_);
    Piece* p = first_;
    if (p != nullptr) {
#ifdef VEXL_ARENA_POISON
      ASAN_UNPOISON_MEMORY_REGION(p + 1, kLargestPiece - sizeof(Piece));
#endif
      first_ = p->prev;
      --count_;
    }
    return p;
  }
  // Keeps the pieces of the largest size of the chain from newest while
  // there is room, and frees the others.
  void give(Piece* newest) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    while (newest != nullptr) {
      Piece* p = newest;
      newest = p->prev;
      if (count_ < kIdlePieces && p->size + sizeof(Piece) == kLargestPiece) {
#ifdef VEXL_ARENA_POISON
        ASAN_POISON_MEMORY_REGION(p + 1, p->size);
#endif
        p->prev = first_;
        first_ = p;
        ++count_;
        continue;
      }
#ifdef VEXL_ARENA_POISON
      ASAN_UNPOISON_MEMORY_REGION(p + 1, p->size);
#endif
      ::operator delete(p);
    }
  }

 private:
  std::mutex mu_;
  Piece* first_ = nullptr;
  size_t count_ = 0;
};

// Never destroyed: nodes may be freed by other static destructors.
idlePieces& idle() {
  static auto* pieces = new idlePieces();
  return *pieces;
}

}  // namespace

void* nodeArena::allocateInNewPiece(size_t size, size_t align) {
  static_assert(sizeof(arenaPiece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");
  next_ = next_ == 0 ? kFirstPiece : std::min(next_ * 2, kLargestPiece);
  size_t bytes = std::max(next_, size + align + sizeof(arenaPiece));
  void* mem = bytes == kLargestPiece ? idle().take() : nullptr;
  if (mem == nullptr) mem = ::operator new(bytes);
#ifdef VEXL_ARENA_POISON
  ASAN_UNPOISON_MEMORY_REGION(mem, bytes);
#endif
  last_ = new (mem) arenaPiece{last_, bytes - sizeof(arenaPiece)};
  cur_ = reinterpret_cast<char*>(last_ + 1);
  end_ = cur_ + last_->size;
  return allocate(size, align);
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

nodeArena::~nodeArena() { idle().give(last_); }

}  // namespace vexlsyntax
