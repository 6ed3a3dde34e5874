/*
 * Prints and aborts on broken invariants, and normalises keys to form C.
 */
#include "platform/dynval/internal.h"

#include <cstdio>
#include <cstdlib>

#include "platform/unicode/nfc.h"

namespace dynval::detail {

void Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::abort();
}

bool IsASCII(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// ASCII text is its own normalisation form C, so a copy suffices.
std::string NFCKey(std::string_view s) { return IsASCII(s) ? std::string(s) : unicode::NFC(s); }

}  // namespace dynval::detail
