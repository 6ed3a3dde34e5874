// The memory of one parse's nodes.
//
// A parse makes a great many small nodes that live and die together: they
// and the small things they own (the entries of an argument map, the lists
// of parts and elements, the records of literal values) are taken from
// large pieces of one arena instead of one heap allocation each. The nodes
// and values stay ordinary shared ones (any of them may be kept, shared and
// freed on any thread); the arena goes away when its maker and the last
// thing taken from it are gone, so a node or a literal's value kept after
// the rest of its tree is freed keeps the memory of the whole tree.
// The pieces come from the shared pool of large memory (pages), which keeps
// those of a freed arena for the parses that follow, so that parsing file
// after file reuses warm memory. They are all of one size and aligned to
// it, and a piece's header names its arena (or, in a piece that small
// parses share, the arena of each slot): a node finds its arena from its
// own address, so that its shared pointer's control block holds no
// allocator. A parse starts in slots of the shared pieces and takes whole
// pieces once it outgrows a few, so that many small trees held at once
// hold little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <ext/atomicity.h>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/pages/pages.h"

namespace vexlsyntax {

// The bytes of a cache line, the step of prefetchBytes.
inline constexpr size_t kCacheLine = 64;

// How near the core prefetchBytes brings the bytes: into the first-level
// cache, or only into the second, for a run of bytes too long for the first
// (fetching kilobytes into the first level at once gains about nothing).
enum class fetchInto { level1 = 3, level2 = 2 };

// Asks the caches for the size bytes from p ahead of their reads, a line at
// a time: for walks over parts that lie one after the other in memory, so
// that their misses overlap instead of waiting for each in turn.
template <fetchInto level = fetchInto::level1>
inline void prefetchBytes(const void* p, size_t size) {
  const auto* b = static_cast<const char*>(p);
  for (size_t i = 0; i < size; i += kCacheLine) {
    __builtin_prefetch(b + i, 0, static_cast<int>(level));
    // GCC takes a loop of nothing but prefetches whose count it can bound
    // for one without effect and drops it; this empty statement that uses
    // the address is an effect it keeps.
    asm volatile("" : : "r"(b + i));
  }
}

class nodeArena;

// Every piece is of this size and aligned to it; what is larger is kept
// apart. A piece is cut into slots of kSlotSize.
inline constexpr size_t kPieceSize = pages::kPiece;
inline constexpr size_t kSlotSize = size_t{2} << 10;
inline constexpr size_t kSlots = kPieceSize / kSlotSize;
// The slots a parse takes before it takes whole pieces.
inline constexpr size_t kSlotsOfAParse = 8;

// The header of a piece, at its start.
struct arenaPiece {
  nodeArena* whole;  // the arena of the whole piece; null for a shared one
  arenaPiece* prev;  // the arena's piece before this one; of a whole piece or a block apart
  void* block;       // the heap block of a piece kept apart; null for one of the pool
  size_t bytes;      // of the block
  size_t slotsOut;   // of a shared piece: its slots in use
  size_t pad;        // keeps what follows the header aligned
};

// The header of a piece the small parses share.
struct sharedPiece {
  arenaPiece head;
  nodeArena* arena[kSlots];  // of each slot
};

class nodeArena final {
 public:
  nodeArena() = default;
  nodeArena(const nodeArena&) = delete;
  nodeArena& operator=(const nodeArena&) = delete;

  // size bytes aligned to align (at most that of std::max_align_t). Only
  // the thread that parses takes memory.
  void* allocate(size_t size, size_t align) {
    void* at = allocateWithin(size, align);
    __gnu_cxx::__atomic_add_dispatch(&holds_, 1);
    return at;
  }
  // size bytes as allocate gives them, but not counted as a holder of the
  // arena: for what lives inside something that is (the element storage of
  // a node's list), and is never given back on its own.
  void* allocateWithin(size_t size, size_t align) { return cut(size, align, false); }
  // size bytes as allocate gives them, at a place from which of() finds
  // this arena.
  void* allocateNode(size_t size, size_t align) {
    void* at = cut(size, align, true);
    __gnu_cxx::__atomic_add_dispatch(&holds_, 1);
    return at;
  }
  // Gives back what allocate returned; from any thread.
  void deallocate(void* p, size_t size) noexcept;
  // The arena of what allocateNode returned.
  static nodeArena* of(const void* node) noexcept {
    const auto at = reinterpret_cast<uintptr_t>(node);
    const auto* piece = reinterpret_cast<const arenaPiece*>(at & ~(kPieceSize - 1));
    if (piece->whole != nullptr) return piece->whole;
    return reinterpret_cast<const sharedPiece*>(piece)->arena[(at & (kPieceSize - 1)) / kSlotSize];
  }
  // The arena nodeMaker::make takes a node's memory from on this thread,
  // while it makes one; null otherwise.
  static nodeArena*& making() noexcept {
    static thread_local nodeArena* arena = nullptr;
    return arena;
  }
  // The maker is done; the arena is freed now or with its last node.
  void release() noexcept {
    if (__gnu_cxx::__exchange_and_add_dispatch(&holds_, -1) == 1) delete this;
  }

 private:
  ~nodeArena();
  void* cut(size_t size, size_t align, bool node) {
    auto at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(align - 1));
    if (size > static_cast<size_t>(end_ - at) || cur_ == nullptr) return allocateInNewPiece(size, align, node);
    cur_ = at + size;
    return at;
  }
  void* allocateInNewPiece(size_t size, size_t align, bool node);

  // The maker and every allocation not yet given back. Counted as the
  // shared pointers count their owners: with locked instructions only once
  // the program runs more than one thread.
  _Atomic_word holds_ = 1;
  arenaPiece* last_ = nullptr;  // whole pieces and blocks apart
  char* slots_[kSlotsOfAParse] = {};  // the first ones, in shared pieces
  size_t slotCount_ = 0;
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

// Takes memory from an arena, or from the heap when it has none (made by
// default, as for a body built by hand). A copy of a container that uses it
// takes the heap's memory, so that only the parse takes from its arena.
template <class T>
class arenaAllocator {
 public:
  using value_type = T;
  // A list moved into another takes its memory along.
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;
  arenaAllocator() noexcept = default;
  explicit arenaAllocator(nodeArena* a) noexcept : arena_(a) {}
  template <class U>
  arenaAllocator(const arenaAllocator<U>& o) noexcept : arena_(o.arena()) {}

  T* allocate(size_t n) {
    if (arena_ == nullptr) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, size_t n) noexcept {
    if (arena_ == nullptr) {
      ::operator delete(p);
    } else {
      arena_->deallocate(p, n * sizeof(T));
    }
  }
  arenaAllocator select_on_container_copy_construction() const noexcept { return arenaAllocator(); }
  nodeArena* arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(const arenaAllocator<U>& o) const noexcept {
    return arena_ == o.arena();
  }

 private:
  nodeArena* arena_ = nullptr;
};

// The allocator a node's control block keeps: it holds nothing, the node
// finds its arena from its own address. Only nodeMaker::make allocates
// with it, while it names the arena to take from.
template <class T>
class nodeAllocator {
 public:
  using value_type = T;
  nodeAllocator() noexcept = default;
  template <class U>
  nodeAllocator(const nodeAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "nodes are at most max-aligned");
    return static_cast<T*>(nodeArena::making()->allocateNode(n * sizeof(T), alignof(T)));
  }
  void deallocate(T* p, size_t n) noexcept { nodeArena::of(p)->deallocate(p, n * sizeof(T)); }

  template <class U>
  bool operator==(const nodeAllocator<U>&) const noexcept {
    return true;
  }
};

// The list a node holds (parts, elements, arguments): its elements, in the
// memory of the parse or (for a node built by hand) of the heap, without
// room to grow; half the size of a vector with its allocator. Its memory
// in an arena lives as long as the arena, which the node holding the list
// keeps.
template <class T>
class nodeList {
 public:
  using value_type = T;
  using iterator = T*;
  using const_iterator = const T*;
  using size_type = size_t;

  nodeList() noexcept = default;
  // The elements of [first, last), in alloc's memory.
  template <class It>
  nodeList(It first, It last, arenaAllocator<T> alloc = {}) {
    const size_t n = static_cast<size_t>(std::distance(first, last));
    if (n == 0) return;
    if (n > UINT32_MAX) throw std::length_error("vexlsyntax::nodeList");
    heap_ = alloc.arena() == nullptr;
    data_ = static_cast<T*>(heap_ ? ::operator new(n * sizeof(T))
                                  : alloc.arena()->allocateWithin(n * sizeof(T), alignof(T)));
    for (; first != last; ++first, ++size_) new (data_ + size_) T(*first);
  }
  nodeList(const nodeList&) = delete;
  nodeList& operator=(const nodeList&) = delete;
  nodeList(nodeList&& o) noexcept : data_(o.data_), size_(o.size_), heap_(o.heap_) {
    o.data_ = nullptr;
    o.size_ = 0;
  }
  nodeList& operator=(nodeList&& o) noexcept {
    if (this != &o) {
      clear();
      std::swap(data_, o.data_);
      std::swap(size_, o.size_);
      std::swap(heap_, o.heap_);
    }
    return *this;
  }
  ~nodeList() { clear(); }

  T* begin() noexcept { return data_; }
  T* end() noexcept { return data_ + size_; }
  const T* begin() const noexcept { return data_; }
  const T* end() const noexcept { return data_ + size_; }
  const T* data() const noexcept { return data_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  T& operator[](size_t i) noexcept { return data_[i]; }
  const T& operator[](size_t i) const noexcept { return data_[i]; }
  const T& at(size_t i) const {
    if (i >= size_) throw std::out_of_range("vexlsyntax::nodeList::at");
    return data_[i];
  }
  const T& front() const noexcept { return data_[0]; }
  const T& back() const noexcept { return data_[size_ - 1]; }

 private:
  void clear() noexcept {
    for (uint32_t i = size_; i > 0; --i) data_[i - 1].~T();
    if (heap_ && data_ != nullptr) ::operator delete(data_);
    data_ = nullptr;
    size_ = 0;
  }

  T* data_ = nullptr;
  uint32_t size_ = 0;
  bool heap_ = false;
};

// Makes the nodes of one parse; the arena is made with the first node.
class nodeMaker {
 public:
  nodeMaker() = default;
  ~nodeMaker() {
    if (arena_ != nullptr) arena_->release();
  }
  nodeMaker(const nodeMaker&) = delete;
  nodeMaker& operator=(const nodeMaker&) = delete;

  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    // Named for the one allocation of allocate_shared; restored after it,
    // as the node's constructor may make nodes of another maker.
    nodeArena*& making = nodeArena::making();
    nodeArena* const outer = std::exchange(making, arena());
    struct restore {
      nodeArena*& at;
      nodeArena* outer;
      ~restore() { at = outer; }
    } const back{making, outer};
    return std::allocate_shared<T>(nodeAllocator<T>(), std::forward<Args>(args)...);
  }
  // The allocator of the things the nodes own.
  template <class T>
  arenaAllocator<T> allocator() {
    return arenaAllocator<T>(arena());
  }

 private:
  nodeArena* arena() {
    if (arena_ == nullptr) arena_ = new nodeArena();
    return arena_;
  }
  nodeArena* arena_ = nullptr;
};

}  // namespace vexlsyntax
