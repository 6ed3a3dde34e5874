// Decodes arbitrary bytes as terminal key presses, cut into chunks at
// places the input chooses. Nothing may crash, nothing may stay held back
// after Flush, every character key is exactly one valid character, and
// ctrl+c only comes from the byte 0x03.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/tui/keys.h"
#include "platform/unicode/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  size_t step = data[0] % 8 + 1;  // chunk length
  std::string_view in(reinterpret_cast<const char*>(data) + 1, size - 1);
  tui::KeyDecoder dec;
  std::vector<tui::KeyMsg> keys;
  for (size_t i = 0; i < in.size(); i += step) {
    auto got = dec.Feed(in.substr(i, step));
    keys.insert(keys.end(), got.begin(), got.end());
  }
  auto rest = dec.Flush();
  keys.insert(keys.end(), rest.begin(), rest.end());
  if (!dec.Flush().empty()) std::abort();
  size_t ctrlC = 0, bytes3 = 0;
  for (char c : in) bytes3 += c == 0x03;
  for (const auto& k : keys) {
    if (k.Text.empty()) std::abort();
    if (k.Type == tui::KeyType::CtrlC) ++ctrlC;
    if (k.Type == tui::KeyType::Runes) {
      auto d = unicode::DecodeRune(k.Text);
      if (d.size != k.Text.size() || !unicode::ValidString(k.Text) || d.rune < 0x20 || d.rune == 0x7f) std::abort();
    }
  }
  if (ctrlC > bytes3) std::abort();
  return 0;
}
