// The memory of the parts of parsed trees.
//
// Parsing a file makes about one tree part per token, all at once, and they
// mostly go together when the tree does. They are cut from large pieces
// instead of one heap allocation each. The parts stay ordinary shared parts:
// any of them may be kept, shared and freed on any thread, and a piece goes
// back when the last part cut from it is freed. The pieces come from the
// shared pool of large memory (pages), which keeps idle ones for the next
// parse, so that formatting file after file reuses the same memory instead
// of taking fresh pages from the system for every file.
#pragma once

#include <ext/atomicity.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>

// Its poisoning calls do nothing outside builds with AddressSanitizer.
#include <sanitizer/asan_interface.h>

#include "platform/pages/pages.h"

namespace vexlwrite {

// Pieces are all of one size and aligned to it, so that a part finds the
// header of its piece by clearing the low bits of its address.
inline constexpr size_t kPieceSize = pages::kPiece;

// Its count of parts not yet freed (plus the maker's share while one cuts
// from it) is changed as shared pointers change theirs: with locked
// instructions only once the program runs more than one thread.
struct alignas(std::max_align_t) partsPiece {
  _Atomic_word live = 0;
};

// Takes back a piece whose last part was freed.
void pieceEmptied(partsPiece* p) noexcept;

// Cuts the parts of one parse from pieces. While a maker is alive on a
// thread, partsAllocator takes its memory from it; makers nest.
class partsMaker {
 public:
  partsMaker();
  ~partsMaker();
  partsMaker(const partsMaker&) = delete;
  partsMaker& operator=(const partsMaker&) = delete;

  // size bytes aligned to align (at most that of std::max_align_t; size at
  // most kLargestPart).
  void* allocate(size_t size, size_t align) {
    auto at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(align - 1));
    if (cur_ == nullptr || size > kLargestPart || size > static_cast<size_t>(end_ - at)) {
      return allocateInNewPiece(size, align);
    }
    cur_ = at + size;
    ++cut_;
    return at;
  }
  // The maker of this thread; aborts when there is none.
  static partsMaker& current() {
    if (current_ == nullptr) noMaker();
    return *current_;
  }
  // The maker of this thread, or null.
  static partsMaker* active() noexcept { return current_; }

  static constexpr size_t kLargestPart = 1024;

 private:
  static inline thread_local partsMaker* current_ = nullptr;
  [[noreturn]] static void noMaker();
  void* allocateInNewPiece(size_t size, size_t align);
  void leavePiece() noexcept;

  partsMaker* outer_;
  partsPiece* piece_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  int64_t cut_ = 0;  // parts cut from piece_ so far
};

// Gives back the size bytes of a part; from any thread. Inline, as the
// free of a tree calls it twice for each of its nodes.
inline void freePart(void* p, size_t size) noexcept {
  // A part used after it was freed is caught as with memory of the heap.
  ASAN_POISON_MEMORY_REGION(p, size);
  auto* piece = reinterpret_cast<partsPiece*>(reinterpret_cast<uintptr_t>(p) & ~(kPieceSize - 1));
  if (__gnu_cxx::__exchange_and_add_dispatch(&piece->live, -1) == 1) pieceEmptied(piece);
}

// The allocator of shared parts made while a maker is alive. It holds
// nothing: a part finds its piece from its own address.
template <class T>
class partsAllocator {
 public:
  using value_type = T;
  partsAllocator() noexcept = default;
  template <class U>
  partsAllocator(const partsAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "parts are at most max-aligned");
    return static_cast<T*>(partsMaker::current().allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { freePart(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const partsAllocator<U>&) const noexcept {
    return true;
  }
};

// Room of size bytes (aligned for pointers) for the elements of a list that
// a part holds: cut from this thread's maker while one is alive, so that the
// lists of a parsed tree lie beside its parts and cost no heap allocation,
// and from the heap otherwise. Either kind goes back through freeListRoom,
// from any thread.
void* allocateListRoom(size_t size);
void freeListRoom(void* p, size_t size) noexcept;

// An allocator for the element storage of standard containers held by
// parts, through allocateListRoom.
template <class T>
class listRoomAllocator {
 public:
  using value_type = T;
  listRoomAllocator() noexcept = default;
  template <class U>
  listRoomAllocator(const listRoomAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= alignof(void*), "list room is aligned for pointers");
    return static_cast<T*>(allocateListRoom(n * sizeof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { freeListRoom(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const listRoomAllocator<U>&) const noexcept {
    return true;
  }
};

// A new shared part of type T cut from the current maker.
template <class T, class... Args>
std::shared_ptr<T> makePart(Args&&... args) {
  return std::allocate_shared<T>(partsAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace vexlwrite
