// Room for many plain items that a large product writes and reads once
// per call: mapped straight from the kernel in 2 MB pages where it allows
// them (a few hundred megabytes then take a few hundred faults and TLB
// entries, where 4 KB pages take tens of thousands), and kept between
// calls so a repeated product finds its pages already there. Past a kept
// size the pages are handed back as lazily freeable after each use: the
// kernel may take them whenever it needs memory, and until it does the
// next call reuses them without a fault. Room under 2 MB is mapped in
// small pages, so a small table kept per thread holds little memory.
//
// RestingCells keeps such a buffer per thread for tables whose cells rest
// in one state between uses (every slot empty, every sum absent).
#pragma once
#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace zerandol {

inline constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Asks for 2 MB pages on the whole 2 MB pages inside [p, p + bytes).
inline void advise_huge_pages(void* p, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(p) + bytes) & ~(kHugePage - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p, (void)bytes;
#endif
}

// Reserves room for n items in the empty vector `v`, in 2 MB pages when
// that is many pages.
template <class Vector>
void reserve_in_huge_pages(Vector& v, std::size_t n) {
  v.reserve(n);
  const std::size_t bytes = n * sizeof(*v.data());
  if (bytes >= 4 * kHugePage) advise_huge_pages(v.data(), bytes);
}

// Holds items of plain types, one kind at a time.
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ScratchBuffer(ScratchBuffer&& other) noexcept
      : data_(std::exchange(other.data_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  ScratchBuffer& operator=(ScratchBuffer&& other) noexcept {
    if (this != &other) {
      unmap();
      data_ = std::exchange(other.data_, nullptr);
      bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
  }
  ~ScratchBuffer() { unmap(); }

  // Room for n items, contents unspecified (earlier ones are not kept).
  template <class T>
  T* room(std::size_t n) {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    static_assert(alignof(T) <= 64);
    if (n > kMostBytes / sizeof(T)) throw std::bad_alloc();
    const std::size_t wanted = n * sizeof(T);
    if (wanted > bytes_) {
      unmap();
      const std::size_t bytes = whole_pages(wanted);
      data_ = map(bytes);
      bytes_ = bytes;
    }
    return static_cast<T*>(data_);
  }
  // Room for n items, the ones already there kept (on Linux their pages
  // move, they are not copied).
  template <class T>
  T* grow(std::size_t n) {
    if (data_ == nullptr) return room<T>(n);
    if (n > kMostBytes / sizeof(T)) throw std::bad_alloc();
    if (n * sizeof(T) > bytes_) {
      const std::size_t bytes = whole_pages(n * sizeof(T));
#ifdef MREMAP_MAYMOVE
      void* p = mremap(data_, bytes_, bytes, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) throw std::bad_alloc();
      advise_huge_pages(p, bytes);
#else
      void* p = map(bytes);
      std::memcpy(p, data_, bytes_);
      munmap(data_, bytes_);
#endif
      data_ = p;
      bytes_ = bytes;
    }
    return static_cast<T*>(data_);
  }
  // How many items of type T fit without remapping.
  template <class T>
  std::size_t capacity() const {
    return bytes_ / sizeof(T);
  }

  // Keeps the mapping but lets the kernel take back every page past the
  // first `kept` bytes.
  void loosen(std::size_t kept) {
    if (bytes_ <= kept) return;
    const std::size_t from = whole_pages(kept);
    if (from >= bytes_) return;
#ifdef MADV_FREE
    madvise(static_cast<char*>(data_) + from, bytes_ - from, MADV_FREE);
#else
    madvise(static_cast<char*>(data_) + from, bytes_ - from, MADV_DONTNEED);
#endif
  }

  std::size_t capacity_bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kMostBytes = std::size_t{1} << 46;
  static constexpr std::size_t kSmallPage = 4096;
  static std::size_t whole_pages(std::size_t bytes) {
    const std::size_t page = bytes < kHugePage ? kSmallPage : kHugePage;
    return (bytes + page - 1) & ~(page - 1);
  }
  // Fresh zero pages, 2 MB ones where the kernel grants them.
  static void* map(std::size_t bytes) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    advise_huge_pages(p, bytes);
    return p;
  }
  void unmap() {
    if (data_) munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
  }

  void* data_ = nullptr;
  std::size_t bytes_ = 0;
};

// The cells of a kept buffer, `resting` of them in the resting state.
struct KeptCells {
  ScratchBuffer buffer;
  std::size_t resting = 0;
};

// One use of kept cells. The user leaves every cell it touched at rest
// and calls done(); a use that unwinds, or whose buffer grew past
// `kept_bytes`, frees the buffer instead.
template <class T>
class RestingCells {
 public:
  RestingCells(KeptCells& kept, std::size_t kept_bytes) : kept_(kept), kept_bytes_(kept_bytes) {}
  RestingCells(const RestingCells&) = delete;
  RestingCells& operator=(const RestingCells&) = delete;
  ~RestingCells() {
    if (done_ && kept_.buffer.capacity_bytes() <= kept_bytes_) return;
    kept_.buffer = ScratchBuffer{};
    kept_.resting = 0;
  }
  // Room for n cells, new ones in the resting state `rest`; the cells
  // already there are kept.
  T* get(std::size_t n, const T& rest) {
    T* cells = kept_.buffer.grow<T>(n);
    for (std::size_t i = kept_.resting; i < n; ++i) cells[i] = rest;
    kept_.resting = std::max(kept_.resting, n);
    return cells;
  }
  void done() { done_ = true; }

 private:
  KeptCells& kept_;
  std::size_t kept_bytes_;
  bool done_ = false;
};

}  // namespace zerandol
