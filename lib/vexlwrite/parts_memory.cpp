#include "lib/vexlwrite/parts_memory.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VEXLWRITE_PARTS_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VEXLWRITE_PARTS_POISON 1
#endif
#endif

#ifdef VEXLWRITE_PARTS_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace vexlwrite {

namespace {

// Pieces are all of one size and aligned to it, so that a part finds the
// header of its piece by clearing the low bits of its address.
constexpr size_t kPieceSize = 64 << 10;
// The idle pieces kept for later parses: enough for the tree of a file of
// about 256 KB.
constexpr size_t kIdlePieces = 256;
// Added to a piece's count while a maker cuts parts from it, so that parts
// freed meanwhile never bring it to zero; the maker counts what it cuts
// and settles the count when it leaves the piece.
constexpr int64_t kCutting = int64_t{1} << 60;

[[noreturn]] void memoryMisuse(const char* what) {
  std::fprintf(stderr, "vexlwrite parts memory: %s\n", what);
  std::abort();
}

}  // namespace

struct alignas(std::max_align_t) partsPiece {
  std::atomic<int64_t> live{0};  // parts not yet freed (plus kCutting)
};

namespace {

char* piecePlaces(partsPiece* p) { return reinterpret_cast<char*>(p + 1); }

class idlePieces {
 public:
  partsPiece* take() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!idle_.empty()) {
        partsPiece* p = idle_.back();
        idle_.pop_back();
        return p;
      }
    }
    return new (::operator new(kPieceSize, std::align_val_t(kPieceSize))) partsPiece();
  }
  void give(partsPiece* p) noexcept {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (idle_.size() < kIdlePieces) {
        idle_.push_back(p);
        return;
      }
    }
#ifdef VEXLWRITE_PARTS_POISON
    ASAN_UNPOISON_MEMORY_REGION(piecePlaces(p), kPieceSize - sizeof(partsPiece));
#endif
    p->~partsPiece();
    ::operator delete(p, std::align_val_t(kPieceSize));
  }

 private:
  std::mutex mu_;
  std::vector<partsPiece*> idle_;
};

// Never destroyed: parts may be freed by other static destructors.
idlePieces& idle() {
  static auto* pieces = new idlePieces();
  return *pieces;
}

}  // namespace

partsMaker::partsMaker() : outer_(current_) { current_ = this; }

partsMaker::~partsMaker() {
  leavePiece();
  current_ = outer_;
}

void partsMaker::noMaker() { memoryMisuse("no parts maker on this thread"); }

void* partsMaker::allocateInNewPiece(size_t size, size_t align) {
  if (size > kLargestPart) memoryMisuse("part too large");
  leavePiece();
  piece_ = idle().take();
  piece_->live.store(kCutting, std::memory_order_relaxed);
  cur_ = piecePlaces(piece_);
  end_ = reinterpret_cast<char*>(piece_) + kPieceSize;
#ifdef VEXLWRITE_PARTS_POISON
  ASAN_UNPOISON_MEMORY_REGION(cur_, static_cast<size_t>(end_ - cur_));
#endif
  return allocate(size, align);
}

void partsMaker::leavePiece() noexcept {
  if (piece_ == nullptr) return;
  if (piece_->live.fetch_add(cut_ - kCutting, std::memory_order_acq_rel) + cut_ - kCutting == 0) idle().give(piece_);
  piece_ = nullptr;
  cur_ = end_ = nullptr;
  cut_ = 0;
}

void freePart(void* p, size_t size) noexcept {
#ifdef VEXLWRITE_PARTS_POISON
  // A part used after it was freed is caught as with memory of the heap.
  ASAN_POISON_MEMORY_REGION(p, size);
#else
  (void)size;
#endif
  auto* piece = reinterpret_cast<partsPiece*>(reinterpret_cast<uintptr_t>(p) & ~(kPieceSize - 1));
  if (piece->live.fetch_sub(1, std::memory_order_acq_rel) == 1) idle().give(piece);
}

}  // namespace vexlwrite
