// The memory of one parse's nodes.
//
// A parse makes a great many small nodes that live and die together: they
// are taken from large pieces of one arena instead of one heap allocation
// each. The nodes stay ordinary shared nodes (any of them may be kept,
// shared and freed on any thread); the arena goes away when its maker and
// the last node made in it are gone, so a node kept after the rest of its
// tree is freed keeps the memory of the whole tree.
#pragma once

#include <cstddef>
#include <ext/atomicity.h>
#include <memory>
#include <utility>

namespace vexlsyntax {

class nodeArena {
 public:
  nodeArena() = default;
  nodeArena(const nodeArena&) = delete;
  nodeArena& operator=(const nodeArena&) = delete;

  // size bytes aligned to align (at most that of std::max_align_t). Only
  // the thread that parses takes memory.
  void* allocate(size_t size, size_t align);
  // Gives back what allocate returned; from any thread.
  void deallocate(void* p, size_t size) noexcept;
  // The maker is done; the arena is freed now or with its last node.
  void release() noexcept;

 private:
  struct piece {
    piece* prev;
    size_t size;  // bytes after this header
  };
  ~nodeArena();

  // The maker and every node not yet given back. Counted as the shared
  // pointers count their owners: with locked instructions only once the
  // program runs more than one thread.
  _Atomic_word holds_ = 1;
  piece* last_ = nullptr;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t next_ = 0;  // the size of the next piece
};

template <class T>
class arenaAllocator {
 public:
  using value_type = T;
  explicit arenaAllocator(nodeArena* a) noexcept : arena_(a) {}
  template <class U>
  arenaAllocator(const arenaAllocator<U>& o) noexcept : arena_(o.arena()) {}

  T* allocate(size_t n) { return static_cast<T*>(arena_->allocate(n * sizeof(T), alignof(T))); }
  void deallocate(T* p, size_t n) noexcept { arena_->deallocate(p, n * sizeof(T)); }
  nodeArena* arena() const noexcept { return arena_; }

  template <class U>
  bool operator==(const arenaAllocator<U>& o) const noexcept {
    return arena_ == o.arena();
  }

 private:
  nodeArena* arena_;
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
    if (arena_ == nullptr) arena_ = new nodeArena();
    return std::allocate_shared<T>(arenaAllocator<T>(arena_), std::forward<Args>(args)...);
  }

 private:
  nodeArena* arena_ = nullptr;
};

}  // namespace vexlsyntax
