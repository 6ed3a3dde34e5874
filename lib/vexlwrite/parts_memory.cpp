#include "lib/vexlwrite/parts_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace vexlwrite {

namespace {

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

// Pieces come from, and go back to, the shared pool of large memory, which
// keeps those of a freed tree for the next parse.
partsPiece* takePiece() { return new (pages::TakePiece()) partsPiece(); }

void givePiece(partsPiece* p) noexcept {
  p->~partsPiece();
  pages::GivePiece(p);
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
  piece_ = takePiece();
  piece_->live = kCutting;
  cur_ = piecePlaces(piece_);
  end_ = reinterpret_cast<char*>(piece_) + kPieceSize;
  ASAN_UNPOISON_MEMORY_REGION(cur_, static_cast<size_t>(end_ - cur_));
  return allocate(size, align);
}

void partsMaker::leavePiece() noexcept {
  if (piece_ == nullptr) return;
  const auto settle = static_cast<_Atomic_word>(cut_) - kCutting;
  if (__gnu_cxx::__exchange_and_add_dispatch(&piece_->live, settle) + settle == 0) givePiece(piece_);
  piece_ = nullptr;
  cur_ = end_ = nullptr;
  cut_ = 0;
}

void pieceEmptied(partsPiece* p) noexcept { givePiece(p); }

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
