#include "platform/pages/pages.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define PAGES_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PAGES_SANITIZED 1
#endif
#endif

#ifdef PAGES_SANITIZED
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace pages {

void AdviseHuge(void* p, size_t n) noexcept {
  auto first = reinterpret_cast<uintptr_t>(p);
  auto last = first + n;
  first = (first + kHugePage - 1) & ~(kHugePage - 1);
  last &= ~(kHugePage - 1);
  if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

namespace {

constexpr size_t kPiecesPerRegion = kHugePage / kPiece;

// A region of kHugePage bytes aligned to its size, mapped with the advice
// for huge pages.
void* mapRegion() {
  // Twice the size, so that an aligned region lies inside; the rest is
  // unmapped again.
  void* got = ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (got == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<uintptr_t>(got);
  const auto first = (at + kHugePage - 1) & ~(kHugePage - 1);
  if (first > at) ::munmap(got, first - at);
  if (const auto tail = at + 2 * kHugePage - (first + kHugePage); tail > 0) {
    ::munmap(reinterpret_cast<void*>(first + kHugePage), tail);
  }
  void* region = reinterpret_cast<void*>(first);
  AdviseHuge(region, kHugePage);
#ifdef PAGES_SANITIZED
  // Pieces hold the only pointers to some heap blocks: the leak check must
  // look inside them.
  __lsan_register_root_region(region, kHugePage);
#endif
  return region;
}

void unmapRegion(void* region) noexcept {
#ifdef PAGES_SANITIZED
  __lsan_unregister_root_region(region, kHugePage);
  // Callers poison what they give back; the next mapping at this address
  // must not inherit it.
  ASAN_UNPOISON_MEMORY_REGION(region, kHugePage);
#endif
  ::munmap(region, kHugePage);
}

// The regions and their pieces. A region's pieces are cut in order; given
// back, they wait in its list of free pieces for the next take.
class pool {
 public:
  void* take() {
    std::lock_guard<std::mutex> lock(mu_);
    while (!open_.empty()) {
      region& r = regions_.at(open_.back());
      if (void* p = r.take(open_.back())) {
        ++out_;
        if (!r.hasRoom()) open_.pop_back();
        if (r.out == 1 && r.wasIdle) {
          r.wasIdle = false;
          --idle_;
        }
        return p;
      }
      open_.pop_back();
    }
    auto base = reinterpret_cast<uintptr_t>(mapRegion());
    region& r = regions_[base];
    open_.push_back(base);
    ++out_;
    return r.take(base);
  }

  void give(void* p) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    const auto base = reinterpret_cast<uintptr_t>(p) & ~(kHugePage - 1);
    auto found = regions_.find(base);
    if (found == regions_.end() || (reinterpret_cast<uintptr_t>(p) & (kPiece - 1)) != 0) {
      std::fprintf(stderr, "pages: a piece given back that was never taken\n");
      std::abort();
    }
    region& r = found->second;
    const bool hadRoom = r.hasRoom();
    r.free.push_back(p);
    --r.out;
    --out_;
    if (r.out == 0) {
      if (idle_ == kIdleRegions) {
        std::erase(open_, base);
        regions_.erase(found);
        unmapRegion(reinterpret_cast<void*>(base));
        return;
      }
      r.wasIdle = true;
      ++idle_;
    }
    if (!hadRoom) open_.push_back(base);
  }

  size_t mapped() {
    std::lock_guard<std::mutex> lock(mu_);
    return regions_.size();
  }
  size_t out() {
    std::lock_guard<std::mutex> lock(mu_);
    return out_;
  }

 private:
  struct region {
    std::vector<void*> free;  // pieces given back
    size_t cut = 0;           // pieces cut so far, in address order
    size_t out = 0;           // pieces taken and not given back
    bool wasIdle = false;     // counted among the idle regions

    bool hasRoom() const { return !free.empty() || cut < kPiecesPerRegion; }
    void* take(uintptr_t base) {
      void* p = nullptr;
      if (!free.empty()) {
        p = free.back();
        free.pop_back();
      } else if (cut < kPiecesPerRegion) {
        p = reinterpret_cast<void*>(base + cut++ * kPiece);
      }
      if (p != nullptr) ++out;
      return p;
    }
  };

  std::mutex mu_;
  std::unordered_map<uintptr_t, region> regions_;
  std::vector<uintptr_t> open_;  // regions with room, the last one first
  size_t idle_ = 0;              // regions with no piece out
  size_t out_ = 0;               // pieces out over all regions
};

// Never destroyed: pieces may be given back by other static destructors.
pool& thePool() {
  static auto* p = new pool();
  return *p;
}

}  // namespace

void* TakePiece() { return thePool().take(); }

void GivePiece(void* piece) noexcept { thePool().give(piece); }

size_t MappedRegions() { return thePool().mapped(); }

size_t PiecesOut() { return thePool().out(); }

}  // namespace pages
