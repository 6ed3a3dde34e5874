#include "lib/vexlsyntax/arena.h"

#include "lib/vexl/expression.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

// Its poisoning calls do nothing outside builds with AddressSanitizer.
#include <sanitizer/asan_interface.h>

namespace vexlsyntax {

namespace {

// What is larger is kept apart in a heap block of its own, so that a piece
// loses little at its end.
constexpr size_t kLargestInPiece = kPieceSize / 16;

static_assert(kPieceSize == pages::kPiece, "pieces come from the pool");
static_assert(kPieceSize % kSlotSize == 0, "a piece is cut into whole slots");
static_assert(sizeof(arenaPiece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");
static_assert(sizeof(sharedPiece) % alignof(std::max_align_t) == 0, "piece headers keep the pieces' alignment");
static_assert(sizeof(sharedPiece) < kSlotSize / 4, "the header leaves its slot room");

char* afterHeader(arenaPiece* p) { return reinterpret_cast<char*>(p + 1); }

// The pieces whose slots the first allocations of parses take, the header
// in the first slot. Arenas go on any thread.
class sharedSlots {
 public:
  // A slot for a, and its end.
  std::pair<char*, char*> take(nodeArena* a) {
    std::lock_guard<std::mutex> lock(mu_);
    if (open_.empty()) {
      void* mem = pages::TakePiece();
      ASAN_UNPOISON_MEMORY_REGION(mem, sizeof(sharedPiece));
      open_.push_back(new (mem) sharedPiece{});
    }
    sharedPiece* p = open_.back();
    const size_t i = static_cast<size_t>(std::find(p->arena, p->arena + kSlots, nullptr) - p->arena);
    p->arena[i] = a;
    if (++p->head.slotsOut == kSlots) open_.pop_back();
    char* start = reinterpret_cast<char*>(p) + i * kSlotSize;
    char* end = start + kSlotSize;
    if (i == 0) start += sizeof(sharedPiece);
    ASAN_UNPOISON_MEMORY_REGION(start, static_cast<size_t>(end - start));
    return {start, end};
  }

  // Gives back the slot that take returned at slot.
  void give(char* slot) noexcept {
    auto* p = reinterpret_cast<sharedPiece*>(reinterpret_cast<uintptr_t>(slot) & ~(kPieceSize - 1));
    const size_t i = static_cast<size_t>(slot - reinterpret_cast<char*>(p)) / kSlotSize;
    // A use after the free is caught until the slot is taken again.
    ASAN_POISON_MEMORY_REGION(slot, static_cast<size_t>(reinterpret_cast<char*>(p) + (i + 1) * kSlotSize - slot));
    std::lock_guard<std::mutex> lock(mu_);
    p->arena[i] = nullptr;
    if (p->head.slotsOut-- == kSlots) open_.push_back(p);
    if (p->head.slotsOut > 0) return;
    open_.erase(std::find(open_.begin(), open_.end(), p));
    pages::GivePiece(p);
  }

 private:
  std::mutex mu_;
  std::vector<sharedPiece*> open_;  // with a free slot, the last one first
};

// Never destroyed: arenas may go in other static destructors.
sharedSlots& theSlots() {
  static auto* s = new sharedSlots();
  return *s;
}

}  // namespace

char* nodeArena::apart(size_t size, size_t align, bool node) {
  const size_t bytes = sizeof(arenaPiece) + size + align + (node ? kPieceSize : 0);
  void* block = ::operator new(bytes);
  auto at = reinterpret_cast<uintptr_t>(block);
  if (node) at = (at + kPieceSize - 1) & ~(kPieceSize - 1);
  last_ = new (reinterpret_cast<void*>(at)) arenaPiece{this, last_, block, bytes, 0, 0, kNoNode, 0};
  auto* first = afterHeader(last_);
  return reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(first) + align - 1) & ~(align - 1));
}

void nodeArena::noteEntries() noexcept {
  if (curPiece_ != nullptr) {
    curPiece_->nodesFrom = static_cast<uint32_t>(end_ - reinterpret_cast<char*>(curPiece_));
  } else if (slotCount_ > 0) {
    slotNodes_[slotCount_ - 1] = end_;
  }
}

void nodeArena::nextPiece() {
  noteEntries();
  if (slotCount_ < kSlotsOfAParse) {
    auto [start, end] = theSlots().take(this);
    slots_[slotCount_] = cur_ = start;
    slotNodes_[slotCount_] = end_ = end;
    ++slotCount_;
  } else {
    void* mem = pages::TakePiece();
    ASAN_UNPOISON_MEMORY_REGION(mem, kPieceSize);
    last_ = curPiece_ = new (mem) arenaPiece{this, last_, nullptr, kPieceSize, 0, kPieceSize, kNoNode, 0};
    cur_ = afterHeader(last_);
    end_ = static_cast<char*>(mem) + kPieceSize;
  }
}

void* nodeArena::allocateInNewPiece(size_t size, size_t align) {
  if (size > kLargestInPiece) return apart(size, align, false);
  nextPiece();
  return cut(size, align);
}

nodeArena::nodePlace nodeArena::allocateNodeInNewPiece(size_t size, size_t align) {
  if (size > kLargestInPiece) {
    char* at = apart(size, align, true);
    return {at, &last_->apartNode};
  }
  nextPiece();
  return allocateNode(size, align);
}

std::shared_ptr<nodeArena> nodeArena::make() {
  std::shared_ptr<nodeArena> owner(new nodeArena(), &nodeArena::free);
  owner->owner_ = owner;
  return owner;
}

void nodeArena::destroyAt(char* piece, nodeEntry place) noexcept {
  if (place != kNoNode) reinterpret_cast<vexl::SyntaxNode*>(piece + (size_t{place} << 3))->~SyntaxNode();
}

void nodeArena::destroyNodes(const char* from, const char* to) noexcept {
  // The entries run down from the end as the nodes are made: the last made
  // goes first.
  for (const char* e = from; e < to; e += sizeof(nodeEntry)) {
    nodeEntry place;
    std::memcpy(&place, e, sizeof place);
    destroyAt(reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(e) & ~(kPieceSize - 1)), place);
  }
}

nodeArena::~nodeArena() {
  // Every node goes first, the last made first, before any of the memory.
  noteEntries();
  for (arenaPiece* p = last_; p != nullptr; p = p->prev) {
    char* base = reinterpret_cast<char*>(p);
    if (p->block == nullptr) {
      destroyNodes(base + p->nodesFrom, base + kPieceSize);
    } else {
      destroyAt(base, p->apartNode);
    }
  }
  for (size_t i = slotCount_; i > 0; --i) {
    const uintptr_t slot = reinterpret_cast<uintptr_t>(slots_[i - 1]) & ~(kSlotSize - 1);
    destroyNodes(slotNodes_[i - 1], reinterpret_cast<char*>(slot + kSlotSize));
  }
  for (size_t i = 0; i < slotCount_; ++i) theSlots().give(slots_[i]);
  for (arenaPiece* p = last_; p != nullptr;) {
    arenaPiece* prev = p->prev;
    if (void* block = p->block; block == nullptr) {
      // A use after the free is caught until the piece is taken again.
      ASAN_POISON_MEMORY_REGION(afterHeader(p), kPieceSize - sizeof(arenaPiece));
      pages::GivePiece(p);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(block, p->bytes);
      ::operator delete(block);
    }
    p = prev;
  }
}

}  // namespace vexlsyntax
