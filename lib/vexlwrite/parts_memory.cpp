#include "lib/vexlwrite/parts_memory.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace vexlwrite {

namespace {

// The idle pieces kept for later parses: enough for the tree of a file of
// about 256 KB.
constexpr size_t kIdlePieces = 256;
// Added to a piece's count while a maker cuts parts from it, so that parts
// freed meanwhile never bring it to zero; the maker counts what it cuts
// and settles the count when it leaves the piece. A piece holds at most
// kPieceSize / 8 parts.
constexpr _Atomic_word kCutting = _Atomic_word{1} << 30;

[[noreturn]] void memoryMisuse(const char* what) {
  std::fprintf(stderr, "vexlwrite parts memory: %s\n", what);
  std::abort();
}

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
  piece_->live = kCutting;
  cur_ = piecePlaces(piece_);
  end_ = reinterpret_cast<char*>(piece_) + kPieceSize;
#ifdef VEXLWRITE_PARTS_POISON
  ASAN_UNPOISON_MEMORY_REGION(cur_, static_cast<size_t>(end_ - cur_));
#endif
  return allocate(size, align);
}

void partsMaker::leavePiece() noexcept {
  if (piece_ == nullptr) return;
  const auto settle = static_cast<_Atomic_word>(cut_) - kCutting;
  if (__gnu_cxx::__exchange_and_add_dispatch(&piece_->live, settle) + settle == 0) idle().give(piece_);
  piece_ = nullptr;
  cur_ = end_ = nullptr;
  cut_ = 0;
}

void pieceEmptied(partsPiece* p) noexcept { idle().give(p); }

namespace {

// Room from allocateListRoom starts with a word that tells where it came
// from.
enum roomOrigin : uintptr_t { fromHeap = 0, fromPieces = 1 };
constexpr size_t kRoomHeader = sizeof(uintptr_t);

}  // namespace

void* allocateListRoom(size_t size) {
  const size_t whole = size + kRoomHeader;
  partsMaker* maker = partsMaker::active();
  uintptr_t* at;
  if (maker != nullptr && whole <= partsMaker::kLargestPart) {
    at = static_cast<uintptr_t*>(maker->allocate(whole, alignof(uintptr_t)));
    *at = fromPieces;
  } else {
    at = static_cast<uintptr_t*>(::operator new(whole));
    *at = fromHeap;
  }
  return at + 1;
}

void freeListRoom(void* p, size_t size) noexcept {
  auto* at = static_cast<uintptr_t*>(p) - 1;
  if (*at == fromPieces) {
    freePart(at, size + kRoomHeader);
  } else {
    ::operator delete(at);
  }
}

}  // namespace vexlwrite
