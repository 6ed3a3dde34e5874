// Parses arbitrary bytes as JSON and writes the result back: neither may
// crash, and what Parse accepts must write and parse again to the same value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  auto v = json::Parse(in);
  if (!v.ok()) return 0;
  auto out = json::Marshal(*v);
  if (!out.ok()) std::abort();
  auto again = json::Parse(*out);
  if (!again.ok() || !(*again == *v)) std::abort();
  return 0;
}
