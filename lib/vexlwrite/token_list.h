// The list of token pointers behind Tokens: the operations of a vector, with
// room for one pointer inside the list itself, since most lists of a parsed
// tree hold no token or one. Longer lists keep their elements in list room
// (see parts_memory.h): beside the parts of a tree while it is parsed, on
// the heap otherwise. Unlike a vector's, an element that lies in the inner
// room moves with the list when the list is moved.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "lib/vexlwrite/parts_memory.h"

namespace vexlwrite {

struct Token;
using TokenPtr = std::shared_ptr<Token>;

class tokenList {
 public:
  using value_type = TokenPtr;
  using size_type = size_t;
  using difference_type = std::ptrdiff_t;
  using reference = TokenPtr&;
  using const_reference = const TokenPtr&;
  using pointer = TokenPtr*;
  using const_pointer = const TokenPtr*;
  using iterator = TokenPtr*;
  using const_iterator = const TokenPtr*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  tokenList() noexcept {}
  explicit tokenList(size_t n) { resize(n); }
  tokenList(size_t n, const TokenPtr& value) { insert(end(), n, value); }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  tokenList(It first, It last) {
    if constexpr (isForward<It>) {
      // A new list: the source cannot lie in it.
      auto n = static_cast<size_t>(std::distance(first, last));
      reserve(n);
      std::uninitialized_copy(first, last, data_);
      size_ = static_cast<uint32_t>(n);
    } else {
      for (; first != last; ++first) emplace_back(*first);
    }
  }
  tokenList(std::initializer_list<TokenPtr> init) : tokenList(init.begin(), init.end()) {}
  tokenList(const tokenList& other) : tokenList(other.begin(), other.end()) {}
  tokenList(tokenList&& other) noexcept { take(other); }
  ~tokenList() { release(); }

  tokenList& operator=(const tokenList& other) {
    if (this != &other) assign(other.begin(), other.end());
    return *this;
  }
  tokenList& operator=(tokenList&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  tokenList& operator=(std::initializer_list<TokenPtr> init) {
    assign(init.begin(), init.end());
    return *this;
  }

  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  void assign(It first, It last) {
    clear();
    insert(end(), first, last);
  }
  void assign(size_t n, const TokenPtr& value) {
    clear();
    insert(end(), n, value);
  }

  iterator begin() noexcept { return data_; }
  iterator end() noexcept { return data_ + size_; }
  const_iterator begin() const noexcept { return data_; }
  const_iterator end() const noexcept { return data_ + size_; }
  const_iterator cbegin() const noexcept { return data_; }
  const_iterator cend() const noexcept { return data_ + size_; }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_t capacity() const noexcept { return cap_; }
  TokenPtr* data() noexcept { return data_; }
  const TokenPtr* data() const noexcept { return data_; }

  TokenPtr& operator[](size_t i) { return data_[i]; }
  const TokenPtr& operator[](size_t i) const { return data_[i]; }
  TokenPtr& at(size_t i) { return data_[checked(i)]; }
  const TokenPtr& at(size_t i) const { return data_[checked(i)]; }
  TokenPtr& front() { return data_[0]; }
  const TokenPtr& front() const { return data_[0]; }
  TokenPtr& back() { return data_[size_ - 1]; }
  const TokenPtr& back() const { return data_[size_ - 1]; }

  void reserve(size_t n) {
    if (n > cap_) moveTo(n);
  }
  void shrink_to_fit() {}
  void clear() noexcept {
    std::destroy(begin(), end());
    size_ = 0;
  }
  void resize(size_t n) {
    if (n < size_) {
      std::destroy(begin() + n, end());
    } else {
      reserve(n);
      std::uninitialized_value_construct(end(), begin() + n);
    }
    size_ = static_cast<uint32_t>(n);
  }

  void push_back(const TokenPtr& t) { emplace_back(t); }
  void push_back(TokenPtr&& t) { emplace_back(std::move(t)); }
  template <class... Args>
  TokenPtr& emplace_back(Args&&... args) {
    if (size_ == cap_) {
      // The new element may be made from one of the list's own.
      TokenPtr made(std::forward<Args>(args)...);
      moveTo(grown(size_ + 1));
      ::new (static_cast<void*>(end())) TokenPtr(std::move(made));
    } else {
      ::new (static_cast<void*>(end())) TokenPtr(std::forward<Args>(args)...);
    }
    return data_[size_++];
  }
  void pop_back() {
    --size_;
    std::destroy_at(end());
  }

  iterator insert(const_iterator pos, const TokenPtr& t) { return insert(pos, size_t{1}, t); }
  iterator insert(const_iterator pos, TokenPtr&& t) {
    size_t at = offset(pos);
    TokenPtr moved(std::move(t));
    openGap(at, 1);
    ::new (static_cast<void*>(data_ + at)) TokenPtr(std::move(moved));
    return data_ + at;
  }
  iterator insert(const_iterator pos, size_t n, const TokenPtr& t) {
    size_t at = offset(pos);
    TokenPtr copy(t);  // t may be an element that the gap moves
    openGap(at, n);
    std::uninitialized_fill_n(data_ + at, n, copy);
    return data_ + at;
  }
  template <class It, class = std::enable_if_t<!std::is_integral_v<It>>>
  iterator insert(const_iterator pos, It first, It last) {
    size_t at = offset(pos);
    if constexpr (!isForward<It>) {
      for (size_t i = at; first != last; ++first, ++i) insert(begin() + i, TokenPtr(*first));
    } else {
      auto n = static_cast<size_t>(std::distance(first, last));
      if (refersInto(first)) {
        // Opening the gap would move the elements to be copied.
        tokenList copy;
        copy.reserve(n);
        std::uninitialized_copy(first, last, copy.data_);
        copy.size_ = static_cast<uint32_t>(n);
        openGap(at, n);
        std::uninitialized_move(copy.begin(), copy.end(), data_ + at);
      } else {
        openGap(at, n);
        std::uninitialized_copy(first, last, data_ + at);
      }
    }
    return data_ + at;
  }
  iterator insert(const_iterator pos, std::initializer_list<TokenPtr> init) {
    return insert(pos, init.begin(), init.end());
  }
  template <class... Args>
  iterator emplace(const_iterator pos, Args&&... args) {
    return insert(pos, TokenPtr(std::forward<Args>(args)...));
  }

  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    iterator f = begin() + offset(first);
    iterator l = begin() + offset(last);
    iterator kept = std::move(l, end(), f);
    std::destroy(kept, end());
    size_ -= static_cast<uint32_t>(l - f);
    return f;
  }

  void swap(tokenList& other) noexcept {
    tokenList tmp(std::move(other));
    other = std::move(*this);
    *this = std::move(tmp);
  }

  friend bool operator==(const tokenList& a, const tokenList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

 private:
  static constexpr uint32_t kInline = 1;
  template <class It>
  static constexpr bool isForward =
      std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>;

  // Whether the elements lie in list room outside the list.
  bool outside() const noexcept { return data_ != inlineRoom(); }
  size_t offset(const_iterator pos) const noexcept { return static_cast<size_t>(pos - data_); }
  size_t checked(size_t i) const {
    if (i >= size_) throw std::out_of_range("token list index out of range");
    return i;
  }
  size_t grown(size_t need) const { return std::max<size_t>(need, size_t{cap_} * 2); }
  // Whether it may point into this list (any iterator but a pointer is
  // taken to).
  template <class It>
  bool refersInto(It it) const {
    if constexpr (std::is_pointer_v<It>) {
      return std::less_equal<>()(cbegin(), it) && std::less<>()(it, cend());
    } else {
      return true;
    }
  }

  // Moves the elements to new room for n of them (at least the size).
  void moveTo(size_t n) {
    if (n <= kInline && !outside()) return;  // the inline room is enough
    auto* room = static_cast<TokenPtr*>(allocateListRoom(n * sizeof(TokenPtr)));
    std::uninitialized_move(begin(), end(), room);
    std::destroy(begin(), end());
    freeRoom();
    data_ = room;
    cap_ = static_cast<uint32_t>(n);
  }
  void freeRoom() noexcept {
    if (outside()) freeListRoom(data_, size_t{cap_} * sizeof(TokenPtr));
  }
  // Makes n unconstructed places at index at, moving the elements after it.
  void openGap(size_t at, size_t n) {
    if (n == 0) return;
    if (size_ + n > cap_) moveTo(grown(size_ + n));
    TokenPtr* p = data_ + at;
    TokenPtr* e = end();
    size_t tail = static_cast<size_t>(e - p);
    // The last elements move into fresh places, the others within the list.
    size_t fresh = std::min(tail, n);
    std::uninitialized_move(e - fresh, e, e + n - fresh);
    std::move_backward(p, e - fresh, e);
    std::destroy(p, p + fresh);
    size_ += static_cast<uint32_t>(n);
  }
  void take(tokenList& other) noexcept {
    if (other.outside()) {
      data_ = other.data_;
      cap_ = other.cap_;
    } else {
      std::uninitialized_move(other.begin(), other.end(), inlineRoom());
      std::destroy(other.begin(), other.end());
    }
    size_ = other.size_;
    other.data_ = other.inlineRoom();
    other.size_ = 0;
    other.cap_ = kInline;
  }
  void release() noexcept {
    clear();
    freeRoom();
    data_ = inlineRoom();
    cap_ = kInline;
  }

  // The room inside the list, as places for pointers.
  TokenPtr* inlineRoom() noexcept { return reinterpret_cast<TokenPtr*>(inline_); }
  const TokenPtr* inlineRoom() const noexcept { return reinterpret_cast<const TokenPtr*>(inline_); }

  TokenPtr* data_ = inlineRoom();
  uint32_t size_ = 0;
  uint32_t cap_ = kInline;
  // Zeroed when made: otherwise the compiler's check for reads of unset
  // memory takes the end of an empty list, handed to insert as a position,
  // for such a read.
  alignas(TokenPtr) unsigned char inline_[kInline * sizeof(TokenPtr)] = {};
};

}  // namespace vexlwrite
