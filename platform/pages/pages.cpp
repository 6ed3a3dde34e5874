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

constexpr size_t kPiecesPerRegion = kRegion / kPiece;

// A region of kRegion bytes aligned to its size.
void* mapRegion() {
  // Twice the size, so that an aligned region lies inside; the rest is
  // unmapped again.
  void* got = ::mmap(nullptr, 2 * kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (got == MAP_FAILED) throw std::bad_alloc();
  const auto at = reinterpret_cast<uintptr_t>(got);
  const auto first = (at + kRegion - 1) & ~(kRegion - 1);
  if (first > at) ::munmap(got, first - at);
  if (const auto tail = at + 2 * kRegion - (first + kRegion); tail > 0) {
    ::munmap(reinterpret_cast<void*>(first + kRegion), tail);
  }
  void* region = reinterpret_cast<void*>(first);
#ifdef PAGES_SANITIZED
  // Pieces hold the only pointers to some heap blocks: the leak check must
  // look inside them.
  __lsan_register_root_region(region, kRegion);
#endif
  return region;
}

// Lets the system take the pages of a region whose pieces are all back,
// when it needs memory: until it does, the region is used again as it is,
// without a fault; once it has, the next touch finds fresh pages.
void releaseRegion(void* region) noexcept { (void)::madvise(region, kRegion, MADV_FREE); }

// The regions and their pieces. A region's pieces are cut in order; given
// back, they wait in its list of free pieces for the next take. Regions are
// never unmapped: up to kIdleRegions whose pieces are all back stay as they
// are, for the next parse; the others are released to the system, which
// takes their pages back only when it runs short.
class pool {
 public:
  void* take() {
    std::lock_guard<std::mutex> lock(mu_);
    if (open_.empty()) {
      const auto base = reinterpret_cast<uintptr_t>(mapRegion());
      regions_.emplace(base, region{});
      open_.push_back(base);
    }
    const uintptr_t base = open_.back();
    region& r = regions_.at(base);
    void* p = r.take(base);
    if (!r.hasRoom()) open_.pop_back();
    if (r.out == 1) {
      if (r.state == region::warmIdle) --warmIdle_;
      if (r.state == region::released) --released_;
      r.state = region::inUse;
    }
    ++out_;
    return p;
  }

  void give(void* p) noexcept {
    std::lock_guard<std::mutex> lock(mu_);
    const auto base = reinterpret_cast<uintptr_t>(p) & ~(kRegion - 1);
    auto found = regions_.find(base);
    if (found == regions_.end() || (reinterpret_cast<uintptr_t>(p) & (kPiece - 1)) != 0) {
      std::fprintf(stderr, "pages: a piece given back that was never taken\n");
      std::abort();
    }
    region& r = found->second;
    if (!r.hasRoom()) open_.push_back(base);
    r.free.push_back(p);
    --r.out;
    --out_;
    if (r.out > 0) return;
    if (warmIdle_ < kIdleRegions) {
      r.state = region::warmIdle;
      ++warmIdle_;
    } else {
      r.state = region::released;
      ++released_;
      releaseRegion(reinterpret_cast<void*>(base));
    }
  }

  Usage usage() {
    std::lock_guard<std::mutex> lock(mu_);
    return {regions_.size(), warmIdle_, released_, out_};
  }

 private:
  struct region {
    enum stateOf { inUse, warmIdle, released };
    std::vector<void*> free;  // pieces given back
    size_t cut = 0;           // pieces cut so far, in address order
    size_t out = 0;           // pieces taken and not given back
    stateOf state = inUse;    // once no piece is out: kept warm or released

    bool hasRoom() const { return !free.empty() || cut < kPiecesPerRegion; }
    // A piece of a region with room (every region on the open list).
    void* take(uintptr_t base) {
      ++out;
      if (free.empty()) return reinterpret_cast<void*>(base + cut++ * kPiece);
      void* p = free.back();
      free.pop_back();
      return p;
    }
  };

  std::mutex mu_;
  std::unordered_map<uintptr_t, region> regions_;
  std::vector<uintptr_t> open_;  // regions with room, the last one first
  size_t warmIdle_ = 0;          // regions with no piece out, kept as they are
  size_t released_ = 0;          // regions with no piece out, released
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

Usage CurrentUsage() { return thePool().usage(); }

}  // namespace pages
