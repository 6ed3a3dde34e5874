// A writer that keeps nothing and counts the bytes it was given, for the
// benchmarks whose output is not the figure.
#pragma once

#include <cstddef>
#include <string_view>

#include "platform/io/io.h"

namespace benchio {

class DiscardWriter : public io::Writer {
 public:
  io::WriteResult Write(std::string_view data) override {
    bytes += data.size();
    return {data.size(), nullptr};
  }
  size_t bytes = 0;
};

}  // namespace benchio
