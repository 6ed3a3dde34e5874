// Key presses as a terminal in raw mode sends them.
//
// A terminal sends a key as one byte (a letter, a control character), as
// the UTF-8 bytes of one character, or as an escape sequence that starts
// with ESC (arrows, function keys, alt+letter). KeyDecoder turns that byte
// stream back into keys, one KeyMsg per key: an escape sequence is always
// one key, so an arrow never reads as "[" and "D", and ESC q is "alt+q",
// never "q".
//
// Example:
//   KeyDecoder dec;
//   for (const KeyMsg& k : dec.Feed(chunk)) queue.push(k);
//   ...
//   for (const KeyMsg& k : dec.Flush()) queue.push(k);  // at end of input
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tui {

enum class KeyType {
  Runes,  // a character: Text is its UTF-8 form ("q", "<", "é")
  CtrlC,  // the byte 0x03; Text is "ctrl+c"
  Named,  // anything else; Text names it ("enter", "up", "alt+q", "ctrl+d")
};

struct KeyMsg {
  KeyType Type = KeyType::Named;
  std::string Text;

  friend bool operator==(const KeyMsg&, const KeyMsg&) = default;
};

// Decodes the bytes of one input stream. Bytes that may start a longer key
// (part of a UTF-8 character, or an escape sequence still missing its final
// byte) wait for the next Feed; a lone ESC at the end of a chunk is the esc
// key, since a terminal sends a whole sequence in one write.
class KeyDecoder {
 public:
  // The keys completed by these bytes, in order.
  std::vector<KeyMsg> Feed(std::string_view bytes);
  // The keys left in the bytes held back: called when the input ends.
  std::vector<KeyMsg> Flush();

 private:
  // Decodes buf_ from the start; at the end of the input (final) nothing
  // is held back.
  std::vector<KeyMsg> decode(bool final);

  std::string buf_;
};

// Escape sequences longer than this are not waited for: their bytes so far
// become one unknown key.
inline constexpr size_t kMaxSequence = 32;

}  // namespace tui
