// Unicode normalisation form C.
#pragma once

#include <string>
#include <string_view>

namespace unicode {

// The text in normalisation form C (canonical decomposition followed by
// canonical composition). Bytes that are not valid UTF-8 are passed through
// unchanged, byte for byte, and normalisation never combines characters
// across them; NUL bytes are ordinary characters. ASCII text is returned as
// it is without further work.
std::string NFC(std::string_view s);

}  // namespace unicode
