// The memory of one parse's nodes.
//
// A parse makes a great many small nodes that live and die together: they
// and the small things they own (the lists of parts and elements, the
// records of literal values) are taken from large pieces of one arena
// instead of one heap allocation each, and the whole tree has one owner. A
// node is handed out as a shared pointer that holds the owner (an alias):
// any node may be kept, shared and freed on any thread, and keeps the
// whole of its tree. The nodes hold their children without owning them;
// when the last holder of any node of the tree goes, every node is
// destroyed and the memory goes back. A node built by hand is an ordinary
// shared one, and owns its children.
// The pieces come from the shared pool of large memory (pages), which keeps
// those of a freed arena for the parses that follow, so that parsing file
// after file reuses warm memory. They are all of one size and aligned to
// it, and a piece's header names its arena (or, in a piece that small
// parses share, the arena of each slot): a node finds its arena, and so its
// owner, from its own address. A parse starts in slots of the shared
// pieces and takes whole pieces once it outgrows a few, so that many small
// trees held at once hold little memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/pages/pages.h"

namespace vexl {
class SyntaxNode;
}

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
  // Of a whole piece: where the entries of its nodes begin once the arena
  // has moved on (they run to its end); of a block apart: the entry of its
  // node (nodeEntry).
  uint32_t nodesFrom;
  uint16_t apartNode;
  uint16_t spare;  // keeps what follows the header aligned
};

// The entry of a node, at the end of the piece or slot it lies in: its
// place in 8-byte steps from the start of its piece; kNoNode while the
// node is being made (and for good when making it failed).
using nodeEntry = uint16_t;
inline constexpr nodeEntry kNoNode = UINT16_MAX;
static_assert((size_t{kPieceSize} >> 3) < kNoNode, "a piece's places fit an entry");

// The header of a piece the small parses share.
struct sharedPiece {
  arenaPiece head;
  nodeArena* arena[kSlots];  // of each slot
};

class nodeArena final {
 public:
  nodeArena(const nodeArena&) = delete;
  nodeArena& operator=(const nodeArena&) = delete;

  // A new arena and its owner: the one owner of every node made in it.
  // The nodes are destroyed and the memory goes back to the pool when the
  // last copy of the owner (the maker's, or one of the aliases that stand
  // for the nodes) goes.
  static std::shared_ptr<nodeArena> make();

  // size bytes aligned to align (at most that of std::max_align_t), for
  // what lives as long as the nodes (the element storage of their lists,
  // the records of literals); never given back on its own. Only the thread
  // that parses takes memory.
  void* allocateWithin(size_t size, size_t align) { return cut(size, align); }
  // size bytes as allocateWithin gives them, for a node, at a place from
  // which of() finds this arena, with the node's entry: once the node is
  // made, keep() names it in the entry, so that the arena destroys it.
  struct nodePlace {
    void* at;
    nodeEntry* entry;
  };
  nodePlace allocateNode(size_t size, size_t align) {
    auto at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(align - 1));
    // The entries below end_ leave it unaligned: at may lie past it.
    if (cur_ == nullptr || at > end_ || size + sizeof(nodeEntry) > static_cast<size_t>(end_ - at)) {
      return allocateNodeInNewPiece(size, align);
    }
    cur_ = at + size;
    end_ -= sizeof(nodeEntry);
    auto* entry = reinterpret_cast<nodeEntry*>(end_);
    *entry = kNoNode;
    return {at, entry};
  }
  // The node made at the place of entry is destroyed with the arena.
  static void keep(nodeEntry* entry, const vexl::SyntaxNode* node) noexcept {
    const auto at = reinterpret_cast<uintptr_t>(node);
    *entry = static_cast<nodeEntry>((at & (kPieceSize - 1)) >> 3);
  }
  // The arena of what allocateNode returned.
  static nodeArena* of(const void* node) noexcept {
    const auto at = reinterpret_cast<uintptr_t>(node);
    const auto* piece = reinterpret_cast<const arenaPiece*>(at & ~(kPieceSize - 1));
    if (piece->whole != nullptr) return piece->whole;
    return reinterpret_cast<const sharedPiece*>(piece)->arena[(at & (kPieceSize - 1)) / kSlotSize];
  }

  // The owner, for an alias that stands for one of the nodes; from any
  // thread, as long as a node of the arena is held.
  std::shared_ptr<nodeArena> owner() const noexcept { return owner_.lock(); }
  // Whether p is one of the aliases of the owner: a node of this arena.
  template <class T>
  bool holdsNode(const std::shared_ptr<T>& p) const noexcept {
    return !owner_.owner_before(p) && !p.owner_before(owner_);
  }

  // The arena whose memory the nodes and lists being made on this thread
  // lie in, and that owns them: a child pointer made meanwhile from one of
  // its nodes points without owning (see childPtr). Null otherwise.
  static nodeArena*& making() noexcept {
    static thread_local nodeArena* arena = nullptr;
    return arena;
  }
  // Names a as making() for its lifetime, and restores the one before.
  class makingIn {
   public:
    explicit makingIn(nodeArena* a) noexcept : outer_(std::exchange(making(), a)) {}
    ~makingIn() { making() = outer_; }
    makingIn(const makingIn&) = delete;
    makingIn& operator=(const makingIn&) = delete;

   private:
    nodeArena* outer_;
  };

 private:
  nodeArena() = default;
  ~nodeArena();
  static void free(nodeArena* a) noexcept { delete a; }
  void* cut(size_t size, size_t align) {
    auto at = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(align - 1));
    if (cur_ == nullptr || at > end_ || size > static_cast<size_t>(end_ - at)) return allocateInNewPiece(size, align);
    cur_ = at + size;
    return at;
  }
  void* allocateInNewPiece(size_t size, size_t align);
  nodePlace allocateNodeInNewPiece(size_t size, size_t align);
  // A block of its own for what is too large for a piece; a node's block
  // is aligned as a piece, so that of() finds its header.
  char* apart(size_t size, size_t align, bool node);
  // Notes where the entries of the nodes of the piece or slot in use
  // begin, in its header or beside its slot.
  void noteEntries() noexcept;
  // Moves on to a new piece or slot, noting the entries of the one it
  // leaves.
  void nextPiece();
  // Destroys the node at place in piece, if it was made.
  static void destroyAt(char* piece, nodeEntry place) noexcept;
  // Destroys the nodes whose entries are [from, to).
  static void destroyNodes(const char* from, const char* to) noexcept;

  std::weak_ptr<nodeArena> owner_;
  arenaPiece* last_ = nullptr;  // whole pieces and blocks apart
  char* slots_[kSlotsOfAParse] = {};  // the first ones, in shared pieces
  char* slotNodes_[kSlotsOfAParse] = {};  // where the entries of each slot's nodes begin
  size_t slotCount_ = 0;
  arenaPiece* curPiece_ = nullptr;  // the whole piece cur_ lies in; null in a slot
  char* cur_ = nullptr;
  char* end_ = nullptr;
};

// Names the arena of the memory an allocation of a node's list takes, or
// none for the heap's (made by default, as for a body built by hand). A
// copy of a list takes the heap's memory, so that only the parse takes
// from its arena.
template <class T>
class arenaAllocator {
 public:
  using value_type = T;
  arenaAllocator() noexcept = default;
  explicit arenaAllocator(nodeArena* a) noexcept : arena_(a) {}
  template <class U>
  arenaAllocator(const arenaAllocator<U>& o) noexcept : arena_(o.arena()) {}

  nodeArena* arena() const noexcept { return arena_; }

 private:
  nodeArena* arena_ = nullptr;
};

// A pointer to a child node, held by its parent: 8 bytes instead of a
// shared pointer's 16. Made while the arena of its own node is making()
// from a node of that arena, it points without owning: the arena destroys
// the child with the parent and every other node of the tree. Made in any
// other way (a node built by hand, a copy, a child of another tree) it
// owns a shared pointer to the child on the heap. Read as a shared
// pointer, it gives one that holds the child (and the whole of its tree):
// what is copied out of a tree can never outlive what it points to.
template <class T>
class childPtr {
 public:
  childPtr() noexcept = default;
  childPtr(std::nullptr_t) noexcept {}
  template <class U>
    requires std::is_convertible_v<U*, T*>
  childPtr(std::shared_ptr<U> p) {
    set(std::move(p));
  }
  childPtr(const childPtr& o) { set(o.shared()); }
  childPtr(childPtr&& o) noexcept : bits_(std::exchange(o.bits_, 0)) {}
  childPtr& operator=(childPtr o) noexcept {
    std::swap(bits_, o.bits_);
    return *this;
  }
  ~childPtr() {
    if (owning()) delete held();
  }

  T* get() const noexcept { return owning() ? held()->get() : reinterpret_cast<T*>(bits_); }
  T& operator*() const noexcept { return *get(); }
  T* operator->() const noexcept { return get(); }
  explicit operator bool() const noexcept { return bits_ != 0; }
  friend bool operator==(const childPtr& p, std::nullptr_t) noexcept { return p.bits_ == 0; }
  template <class U>
  friend bool operator==(const childPtr& p, const std::shared_ptr<U>& q) noexcept {
    return p.get() == q.get();
  }

  // A shared pointer that holds the child; null for none.
  std::shared_ptr<T> shared() const {
    if (owning()) return *held();
    T* p = get();
    if (p == nullptr) return nullptr;
    return std::shared_ptr<T>(nodeArena::of(p)->owner(), p);
  }
  template <class U>
    requires std::is_convertible_v<T*, U*>
  operator std::shared_ptr<U>() const {
    return shared();
  }
  // Whether this pointer owns its child rather than its tree.
  bool owning() const noexcept { return (bits_ & 1) != 0; }

 private:
  std::shared_ptr<T>* held() const noexcept { return reinterpret_cast<std::shared_ptr<T>*>(bits_ & ~uintptr_t{1}); }
  void set(std::shared_ptr<T> p) {
    if (p == nullptr) return;
    if (nodeArena* a = nodeArena::making(); a != nullptr && a->holdsNode(p)) {
      bits_ = reinterpret_cast<uintptr_t>(p.get());
      return;
    }
    bits_ = reinterpret_cast<uintptr_t>(new std::shared_ptr<T>(std::move(p))) | 1;
  }

  uintptr_t bits_ = 0;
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
    // The elements of a list in an arena belong to its tree.
    nodeArena::makingIn in(heap_ ? nodeArena::making() : alloc.arena());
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
  nodeMaker(const nodeMaker&) = delete;
  nodeMaker& operator=(const nodeMaker&) = delete;

  // A node in the arena, held by an alias of its owner.
  template <class T, class... Args>
  std::shared_ptr<T> make(Args&&... args) {
    static_assert(std::is_base_of_v<vexl::SyntaxNode, T>, "the arena destroys nodes only");
    static_assert(alignof(T) <= alignof(std::max_align_t), "nodes are at most max-aligned");
    nodeArena& a = arena();
    const nodeArena::nodePlace place = a.allocateNode(sizeof(T), alignof(T));
    T* node;
    {
      nodeArena::makingIn in(&a);
      node = new (place.at) T(std::forward<Args>(args)...);
    }
    nodeArena::keep(place.entry, node);
    if constexpr (requires { node->markInTree(); }) node->markInTree();
    return std::shared_ptr<T>(owner_, node);
  }
  // The allocator of the things the nodes own.
  template <class T>
  arenaAllocator<T> allocator() {
    return arenaAllocator<T>(&arena());
  }

 private:
  nodeArena& arena() {
    if (owner_ == nullptr) owner_ = nodeArena::make();
    return *owner_;
  }
  std::shared_ptr<nodeArena> owner_;
};

}  // namespace vexlsyntax
