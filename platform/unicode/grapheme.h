// Extended grapheme clusters (user-perceived characters).
#pragma once

#include <cstddef>
#include <string_view>

namespace unicode {

// The length in bytes of the first extended grapheme cluster of s; 0 only
// for an empty s. A byte that does not start a valid UTF-8 sequence is a
// cluster of its own, so a loop over any text always advances.
size_t FirstGraphemeCluster(std::string_view s);

// The number of extended grapheme clusters in s.
size_t GraphemeClusterCount(std::string_view s);

// Iterates over the clusters of a text:
//   for (std::string_view c : unicode::GraphemeClusters(s)) ...
class GraphemeClusters {
 public:
  explicit GraphemeClusters(std::string_view s) : s_(s) {}

  class iterator {
   public:
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::string_view rest) : rest_(rest), len_(FirstGraphemeCluster(rest)) {}
    std::string_view operator*() const { return rest_.substr(0, len_); }
    iterator& operator++() {
      rest_.remove_prefix(len_);
      len_ = FirstGraphemeCluster(rest_);
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return rest_.size() == o.rest_.size(); }

   private:
    std::string_view rest_;
    size_t len_ = 0;
  };

  iterator begin() const { return iterator(s_); }
  iterator end() const { return iterator(s_.substr(s_.size())); }

 private:
  std::string_view s_;
};

}  // namespace unicode
