#include "platform/unicode/nfc.h"

#include <utf8proc.h>

#include <cstdlib>

#include "platform/unicode/utf8.h"

namespace unicode {

namespace {

// Appends the NFC form of a run of valid UTF-8.
void appendNormalised(std::string& out, std::string_view run) {
  utf8proc_uint8_t* mapped = nullptr;
  utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
                                    static_cast<utf8proc_ssize_t>(run.size()), &mapped,
                                    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0) {
    // Only an allocation failure can get here (the run is valid UTF-8);
    // keep the text rather than lose it.
    out.append(run);
    return;
  }
  out.append(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
  std::free(mapped);
}

}  // namespace

std::string NFC(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  if (i == s.size()) return std::string(s);

  std::string out;
  out.reserve(s.size() + s.size() / 8);
  // The ASCII lead stays as it is, except its last character, which may
  // compose with what follows.
  size_t runStart = i > 0 ? i - 1 : 0;
  out.append(s.substr(0, runStart));
  bool runHasNonASCII = false;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80) {
      ++i;
      continue;
    }
    Decoded d = DecodeRune(s.substr(i));
    if (d.rune == RuneError && d.size == 1) {
      // An invalid byte ends the run and is copied as it is.
      std::string_view run = s.substr(runStart, i - runStart);
      if (runHasNonASCII) appendNormalised(out, run);
      else out.append(run);
      out.push_back(s[i]);
      ++i;
      runStart = i;
      runHasNonASCII = false;
      continue;
    }
    runHasNonASCII = true;
    i += d.size;
  }
  std::string_view run = s.substr(runStart);
  if (runHasNonASCII) appendNormalised(out, run);
  else out.append(run);
  return out;
}

}  // namespace unicode
