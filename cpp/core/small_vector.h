// A vector that keeps up to N elements inline and goes to the heap beyond
// that, with the part of std::vector's interface the polynomials use. Most
// polynomials built one Python call at a time (x + 1, a two-term sum) have
// a term or two, and then cost no allocation at all.
//
// Elements must be relocatable: moved by copying their bytes, the source
// then forgotten without running its destructor. That makes growth, moves,
// insertion and erasure plain word copies.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/word_copy.h"

namespace zerandol {

// Trivially copyable types are relocatable; others opt in with a
// `static constexpr bool kRelocatable = true` member.
template <class T>
struct Relocatable : std::is_trivially_copyable<T> {};
template <class T>
  requires(T::kRelocatable)
struct Relocatable<T> : std::true_type {};
template <class A, class B>
struct Relocatable<std::pair<A, B>> : std::bool_constant<Relocatable<A>::value && Relocatable<B>::value> {};

template <class T, std::uint32_t N>
class SmallVector {
  static_assert(Relocatable<T>::value, "elements are moved by copying their bytes");
  static_assert(sizeof(T) % 8 == 0 && alignof(T) <= 8, "elements are copied as 8-byte words");
  static_assert(N > 0);

 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  static constexpr std::uint32_t kInline = N;

  SmallVector() = default;
  // n value-initialised elements.
  explicit SmallVector(size_type n) {
    try {
      reserve(n);
      while (size_ < n) emplace_back();
    } catch (...) {
      destroy();
      throw;
    }
  }
  SmallVector(const SmallVector& other) {
    try {
      reserve(other.size_);
      for (const T& v : other) emplace_back(v);
    } catch (...) {
      destroy();
      throw;
    }
  }
  SmallVector(SmallVector&& other) noexcept { steal(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) *this = SmallVector(other);
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      destroy();
      steal(other);
    }
    return *this;
  }
  ~SmallVector() { destroy(); }

  size_type size() const { return size_; }
  size_type capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return on_heap() ? heap_ : reinterpret_cast<T*>(inline_); }
  const T* data() const { return on_heap() ? heap_ : reinterpret_cast<const T*>(inline_); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](size_type i) { return data()[i]; }
  const T& operator[](size_type i) const { return data()[i]; }
  T& at(size_type i) { return i < size_ ? data()[i] : out_of_range(); }
  const T& at(size_type i) const { return i < size_ ? data()[i] : out_of_range(); }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }

  // Exactly `wanted` places, as std::vector does; never below N.
  void reserve(size_type wanted) {
    if (wanted > capacity_) grow_to(wanted);
  }
  // Gives back the unused places of a heap block.
  void shrink_to_fit() {
    if (on_heap() && size_ > N && capacity_ > size_) reallocate(size_);
  }
  // Keeps the capacity.
  void clear() {
    for (T& v : *this) v.~T();
    size_ = 0;
  }

  // Inlined: the check and the construction are a few instructions, and
  // one-call results (x + 1) are built of a term or two.
  template <class... Args>
  [[gnu::always_inline]] T& emplace_back(Args&&... args) {
    if (size_ == capacity_) return emplace_back_grown(std::forward<Args>(args)...);
    T* slot = ::new (static_cast<void*>(data() + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void push_back(const T& v) { emplace_back(v); }
  void push_back(T&& v) { emplace_back(std::move(v)); }

  template <class... Args>
  T* emplace(const T* position, Args&&... args) {
    const size_type at = static_cast<size_type>(position - begin());
    if (at == size_) {
      emplace_back(std::forward<Args>(args)...);
      return data() + at;
    }
    // Built first: the arguments may refer to elements about to move.
    T value(std::forward<Args>(args)...);
    if (size_ == capacity_) grow_to(2 * size_type{capacity_});
    T* base = data();
    move_up(base + at, size_ - at);
    relocate_one(base + at, value);
    ++size_;
    return base + at;
  }
  T* insert(const T* position, const T& v) { return emplace(position, v); }
  T* insert(const T* position, T&& v) { return emplace(position, std::move(v)); }
  // Copies of [first, last), which must not lie in this vector, at the end:
  // room made once, then each copy built in its place.
  void append(const T* first, const T* last) {
    reserve(size_ + static_cast<size_type>(last - first));
    copy_to(data() + size_, first, last);
  }

  // An element built from `args`, then copies of [first, last) (which
  // must not lie in this vector), at the end: room made and found once, as
  // for a sum's constant term in front of the terms copied after it.
  template <class... Args>
  void emplace_back_and_append(const T* first, const T* last, Args&&... args) {
    reserve(size_ + 1 + static_cast<size_type>(last - first));
    T* out = data() + size_;
    ::new (static_cast<void*>(out)) T(std::forward<Args>(args)...);
    ++size_;
    copy_to(out + 1, first, last);
  }

  T* erase(const T* position) {
    T* base = data();
    const size_type at = static_cast<size_type>(position - base);
    base[at].~T();
    move_down(base + at, size_ - at - 1);
    --size_;
    return base + at;
  }

 private:
  static constexpr std::size_t kWords = sizeof(T) / 8;

  bool on_heap() const { return capacity_ > N; }
  [[noreturn]] static T& out_of_range() { throw std::out_of_range("SmallVector::at"); }

  // Short runs are copied a word at a time (see word_copy.h), in loops
  // bounded by N so that moves unroll. Runs longer than the inline room
  // (on the heap) go through memmove.
  static void copy_element(T* to, const T* from) { copy_words(to, from, kWords); }
  // n <= N elements from `from` to the non-overlapping `to`.
  static void copy_few(T* to, const T* from, size_type n) {
    for (std::size_t i = 0; i < N; ++i)
      if (i < n) copy_element(to + i, from + i);
  }
  // Copies of [first, last) built from `out`, the end, on (room made).
  void copy_to(T* out, const T* first, const T* last) {
    for (; first != last; ++first, ++out) {
      ::new (static_cast<void*>(out)) T(*first);
      ++size_;  // counts only what was built, should a copy throw
    }
  }
  // The inline elements into the new block `to`.
  void move_inline_to(T* to) {
    for (std::size_t i = 0; i < size_; ++i) copy_element(to + i, reinterpret_cast<const T*>(inline_) + i);
  }
  // The n elements from p on, one place up; the last one first.
  static void move_up(T* p, size_type n) {
    if (n >= N) {
      std::memmove(static_cast<void*>(p + 1), p, n * sizeof(T));
      return;
    }
    for (std::size_t i = std::min<size_type>(n, N - 1); i-- > 0;) copy_element(p + i + 1, p + i);
  }
  // The n elements after p, one place down onto p.
  static void move_down(T* p, size_type n) {
    if (n >= N) {
      std::memmove(static_cast<void*>(p), p + 1, n * sizeof(T));
      return;
    }
    for (std::size_t i = 0; i + 1 < N && i < n; ++i) copy_element(p + i, p + i + 1);
  }
  // Moves `value` into the raw place `to`; `value` is left moved from.
  static void relocate_one(T* to, T& value) { ::new (static_cast<void*>(to)) T(std::move(value)); }

  // Counts are 32-bit: a request beyond them is as unservable as memory
  // running out, and must not wrap. Blocks come from malloc so that growth
  // can realloc: a large block then moves by remapping its pages, neither
  // copied nor faulted in afresh.
  static T* allocate(size_type n) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    void* block = std::malloc(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  // Resizes the heap block to n places; on failure it stays as it was.
  void reallocate(size_type n) {
    if (n > UINT32_MAX) throw std::bad_alloc();
    void* block = std::realloc(static_cast<void*>(heap_), n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    heap_ = static_cast<T*>(block);
    capacity_ = static_cast<std::uint32_t>(n);
  }

  void grow_to(size_type wanted) {
    if (on_heap()) return reallocate(wanted);
    T* fresh = allocate(wanted);
    move_inline_to(fresh);
    heap_ = fresh;
    capacity_ = static_cast<std::uint32_t>(wanted);
  }
  // The new element is built before the old ones move: the arguments may
  // refer to them.
  template <class... Args>
  [[gnu::noinline]] T& emplace_back_grown(Args&&... args) {
    T value(std::forward<Args>(args)...);
    grow_to(2 * size_type{capacity_});
    relocate_one(data() + size_, value);
    return data()[size_++];
  }

  void release() {
    if (on_heap()) std::free(static_cast<void*>(heap_));
    capacity_ = N;
  }
  void destroy() {
    clear();
    release();
  }
  // Called with capacity_ == N (fresh or released). The two counts are
  // copied apart, never as one 8-byte load: they are often just written by
  // separate 4-byte stores, which cannot forward to a load spanning both.
  void steal(SmallVector& other) {
    size_ = other.size_;
    if (other.on_heap()) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      other.capacity_ = N;
    } else {
      copy_few(reinterpret_cast<T*>(inline_), reinterpret_cast<const T*>(other.inline_), size_);
    }
    other.size_ = 0;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
  union {
    alignas(T) unsigned char inline_[N * sizeof(T)];
    T* heap_;
  };
};

}  // namespace zerandol
