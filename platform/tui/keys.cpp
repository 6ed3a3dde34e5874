#include "platform/tui/keys.h"

#include <optional>

#include "platform/unicode/utf8.h"

namespace tui {

namespace {

constexpr char kEsc = 0x1b;

KeyMsg named(std::string text) { return KeyMsg{KeyType::Named, std::move(text)}; }

// The name of a one-byte control key (c below 0x20 or DEL), ESC excepted.
std::string controlName(unsigned char c) {
  switch (c) {
    case 0x00:
      return "ctrl+@";
    case 0x09:
      return "tab";
    case 0x0d:
      return "enter";
    case 0x1c:
      return "ctrl+\\";
    case 0x1d:
      return "ctrl+]";
    case 0x1e:
      return "ctrl+^";
    case 0x1f:
      return "ctrl+_";
    case 0x7f:
      return "backspace";
    default:
      return std::string("ctrl+") + static_cast<char>('a' + c - 1);
  }
}

KeyMsg controlKey(unsigned char c) {
  if (c == 0x03) return KeyMsg{KeyType::CtrlC, "ctrl+c"};
  return named(controlName(c));
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Bytes of the UTF-8 sequence that c starts (1 for anything that cannot
// start a longer one).
size_t sequenceLength(unsigned char c) {
  if (c >= 0xf0 && c <= 0xf4) return 4;
  if (c >= 0xe0) return c <= 0xef ? 3 : 1;
  if (c >= 0xc2) return 2;
  return 1;
}

// True when s is the start of a UTF-8 character whose remaining bytes have
// not arrived yet.
bool truncatedRune(std::string_view s) {
  size_t want = sequenceLength(static_cast<unsigned char>(s[0]));
  if (s.size() >= want) return false;
  for (size_t i = 1; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xc0) != 0x80) return false;
  }
  return true;
}

// One character at the start of s: its text (an invalid byte reads as
// U+FFFD) and its length in bytes.
std::pair<std::string, size_t> rune(std::string_view s) {
  unicode::Decoded d = unicode::DecodeRune(s);
  if (d.rune == unicode::RuneError && d.size == 1) return {unicode::EncodeRune(unicode::RuneError), 1};
  return {std::string(s.substr(0, d.size)), d.size};
}

// "ctrl+", "alt+" and "shift+" from the modifier parameter of a sequence
// (1 + a bit set: 1 shift, 2 alt, 4 ctrl).
std::string modifiers(int param) {
  if (param < 2 || param > 16) return "";
  int bits = param - 1;
  std::string out;
  if (bits & 4) out += "ctrl+";
  if (bits & 2) out += "alt+";
  if (bits & 1) out += "shift+";
  return out;
}

// The numeric parameters of a control sequence ("1;5" gives 1 and 5); an
// empty parameter reads as 0. Parameters that are not plain digits give
// nothing, as do absurdly long numbers.
std::optional<std::vector<int>> parameters(std::string_view p) {
  std::vector<int> out{0};
  for (char c : p) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      if (out.back() > 9999) return std::nullopt;
      out.back() = out.back() * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  return out;
}

std::string cursorName(char final) {
  switch (final) {
    case 'A':
      return "up";
    case 'B':
      return "down";
    case 'C':
      return "right";
    case 'D':
      return "left";
    case 'H':
      return "home";
    case 'F':
      return "end";
    default:
      return "";
  }
}

std::string tildeName(int n) {
  switch (n) {
    case 1:
    case 7:
      return "home";
    case 2:
      return "insert";
    case 3:
      return "delete";
    case 4:
    case 8:
      return "end";
    case 5:
      return "pgup";
    case 6:
      return "pgdown";
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return "f" + std::to_string(n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return "f" + std::to_string(n - 11);
    case 23:
    case 24:
      return "f" + std::to_string(n - 12);
    default:
      return "";
  }
}

// The key of a complete control sequence: ESC "[", its parameter bytes
// and its final byte.
KeyMsg csiKey(std::string_view params, char final) {
  auto p = parameters(params);
  if (!p.has_value()) return named("unknown");
  int mod = p->size() > 1 ? (*p)[1] : 0;
  if (p->size() > 1 && modifiers(mod).empty()) return named("unknown");
  if (p->size() > 2) return named("unknown");
  std::string name;
  if (final == '~') {
    name = tildeName((*p)[0]);
  } else if (final == 'Z' && p->size() == 1) {
    name = "shift+tab";
  } else if ((*p)[0] <= 1) {
    name = cursorName(final);
  }
  if (name.empty()) return named("unknown");
  return named(modifiers(mod) + name);
}

// The key of ESC "O" and one byte (what many terminals send for arrows and
// the first function keys in application mode).
KeyMsg ss3Key(char c) {
  if (std::string name = cursorName(c); !name.empty()) return named(name);
  if (c >= 'P' && c <= 'S') return named("f" + std::to_string(c - 'P' + 1));
  return named("unknown");
}

}  // namespace

std::vector<KeyMsg> KeyDecoder::Feed(std::string_view bytes) {
  buf_.append(bytes);
  return decode(false);
}

std::vector<KeyMsg> KeyDecoder::Flush() { return decode(true); }

std::vector<KeyMsg> KeyDecoder::decode(bool final) {
  std::vector<KeyMsg> out;
  std::string_view s = buf_;
  size_t i = 0;
  while (i < s.size()) {
    std::string_view rest = s.substr(i);
    auto c = static_cast<unsigned char>(rest[0]);
    if (c != kEsc) {
      if (isControl(c)) {
        out.push_back(controlKey(c));
        i += 1;
        continue;
      }
      if (!final && truncatedRune(rest)) break;
      auto [text, n] = rune(rest);
      out.push_back(KeyMsg{KeyType::Runes, std::move(text)});
      i += n;
      continue;
    }
    // ESC: alone, the start of a sequence, or alt with the key after it.
    if (rest.size() == 1) {
      out.push_back(named("esc"));
      i += 1;
      continue;
    }
    auto next = static_cast<unsigned char>(rest[1]);
    if (next == '[' && rest.size() > 2) {
      // Parameter bytes 0x30-0x3f, intermediate bytes 0x20-0x2f, then one
      // final byte 0x40-0x7e.
      size_t j = 2;
      while (j < rest.size() && rest[j] >= 0x20 && rest[j] <= 0x3f) ++j;
      if (j == rest.size()) {
        if (!final && rest.size() < kMaxSequence) break;
        out.push_back(named("unknown"));
        i += j;
        continue;
      }
      auto f = static_cast<unsigned char>(rest[j]);
      if (f < 0x40 || f > 0x7e) {
        // Broken off: what came so far is one key, the byte after it is read
        // on its own.
        out.push_back(named("unknown"));
        i += j;
        continue;
      }
      std::string_view body = rest.substr(2, j - 2);
      bool intermediates = body.find_first_of(" !\"#$%&'()*+,-./") != std::string_view::npos;
      out.push_back(intermediates ? named("unknown") : csiKey(body, static_cast<char>(f)));
      i += j + 1;
      continue;
    }
    if (next == 'O' && rest.size() > 2) {
      out.push_back(ss3Key(rest[2]));
      i += 3;
      continue;
    }
    if (next == kEsc) {
      out.push_back(named("esc"));
      i += 1;
      continue;
    }
    if (isControl(next)) {
      out.push_back(named("alt+" + controlName(next)));
      i += 2;
      continue;
    }
    if (!final && truncatedRune(rest.substr(1))) break;
    auto [text, n] = rune(rest.substr(1));
    out.push_back(named("alt+" + text));
    i += 1 + n;
  }
  buf_.erase(0, i);
  return out;
}

}  // namespace tui
