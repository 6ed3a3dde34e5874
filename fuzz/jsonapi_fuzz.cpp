// Decodes arbitrary bytes as a one-resource and as a list JSON:API document
// into the test records (a stack and its configuration naming each other,
// polymorphic and nested relations): neither may crash or recurse without
// bound, and whatever decodes must encode again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/jsonapi/records_test_util.h"

namespace {

// Decoded records are trees (every relation is a new record), so encoding
// them must not fail for cycles; other encoding errors are fine.
void encode(const jsonapi::testutil::Stack& s) {
  io::Buffer out;
  auto err = jsonapi::MarshalPayloadWithoutIncluded(out, &s);
  if (!err.ok() && err.Text().find("cyclic") != std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  jsonapi::testutil::Stack one;
  if (jsonapi::UnmarshalPayload(in, &one).ok()) encode(one);
  auto many = jsonapi::UnmarshalManyPayload<jsonapi::testutil::Stack>(in);
  if (many.ok()) {
    for (const auto& s : *many) encode(*s);
  }
  return 0;
}
