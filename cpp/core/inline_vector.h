// A vector of 64-bit words that keeps up to eight elements inline, so the
// short monomials that dominate real problems never touch the heap.
#pragma once
#include <algorithm>
#include <compare>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <new>

namespace zerandol {

class InlineVector {
 public:
  using value_type = std::uint64_t;
  static constexpr std::uint32_t kInline = 8;

  InlineVector() = default;
  InlineVector(std::initializer_list<value_type> values) {
    reserve(static_cast<std::uint32_t>(values.size()));
    for (value_type v : values) push_back(v);
  }
  InlineVector(const InlineVector& other) { assign(other.data(), other.size_); }
  InlineVector(InlineVector&& other) noexcept { steal(other); }
  InlineVector& operator=(const InlineVector& other) {
    if (this != &other) {
      size_ = 0;
      assign(other.data(), other.size_);
    }
    return *this;
  }
  InlineVector& operator=(InlineVector&& other) noexcept {
    if (this != &other) {
      release();
      steal(other);
    }
    return *this;
  }
  ~InlineVector() { release(); }

  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  value_type* data() { return on_heap() ? heap_ : inline_; }
  const value_type* data() const { return on_heap() ? heap_ : inline_; }
  value_type* begin() { return data(); }
  value_type* end() { return data() + size_; }
  const value_type* begin() const { return data(); }
  const value_type* end() const { return data() + size_; }
  value_type& operator[](std::uint32_t i) { return data()[i]; }
  value_type operator[](std::uint32_t i) const { return data()[i]; }
  // Keeps the capacity, so a reused scratch vector stops allocating.
  void clear() { size_ = 0; }
  // The first `size` elements; those beyond the old size are unset, for
  // the caller to write.
  void resize_for_overwrite(std::uint32_t size) {
    reserve(size);
    size_ = size;
  }

  void reserve(std::uint32_t wanted) {
    if (wanted <= capacity_) return;
    auto* fresh = static_cast<value_type*>(::operator new(sizeof(value_type) * wanted));
    std::memcpy(fresh, data(), sizeof(value_type) * size_);
    release();
    heap_ = fresh;
    capacity_ = wanted;
  }
  void push_back(value_type v) {
    if (size_ == capacity_) reserve(capacity_ * 2);
    data()[size_++] = v;
  }
  void append(const value_type* first, const value_type* last) {
    const auto count = static_cast<std::uint32_t>(last - first);
    reserve(size_ + count);
    copy_n(first, count, data() + size_);
    size_ += count;
  }

  friend bool operator==(const InlineVector& a, const InlineVector& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }
  friend std::strong_ordering operator<=>(const InlineVector& a, const InlineVector& b) {
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  bool on_heap() const { return capacity_ > kInline; }
  // Short runs are copied in a bounded loop, cheaper than a call to memcpy.
  static void copy_n(const value_type* from, std::uint32_t count, value_type* to) {
    if (count > kInline) {
      std::memcpy(to, from, sizeof(value_type) * count);
      return;
    }
    for (std::uint32_t i = 0; i < kInline; ++i)
      if (i < count) to[i] = from[i];
  }
  void assign(const value_type* values, std::uint32_t count) {
    reserve(count);
    copy_n(values, count, data());
    size_ = count;
  }
  void release() {
    if (on_heap()) ::operator delete(heap_);
    capacity_ = kInline;
  }
  // Called with capacity_ == kInline (fresh or released). The two counts
  // are copied apart, never as one 8-byte load: they are often just
  // written by separate 4-byte stores, and a load spanning both cannot be
  // forwarded from the stores, which stalls the move.
  void steal(InlineVector& other) {
    size_ = other.size_;
    if (other.on_heap()) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      other.capacity_ = kInline;
    } else {
      // The live elements only, one word at a time: a wide copy of the
      // whole buffer would load across words just stored one by one, a
      // load the stores cannot forward to, and stall.
      copy_n(other.inline_, size_, inline_);
    }
    other.size_ = 0;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = kInline;
  union {
    value_type inline_[kInline];
    value_type* heap_;
  };
};

}  // namespace zerandol
