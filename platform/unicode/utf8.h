// UTF-8 decoding and encoding, and character classes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace unicode {

using Rune = char32_t;

inline constexpr Rune RuneError = 0xFFFD;
inline constexpr Rune MaxRune = 0x10FFFF;

struct Decoded {
  Rune rune;
  size_t size;  // bytes consumed; 1 for an invalid byte, 0 only at the end
};

// Decodes the first character of s. An invalid or truncated sequence gives
// RuneError with size 1, so a loop over a text always advances.
Decoded DecodeRune(std::string_view s);
// Decodes the last character of s.
Decoded DecodeLastRune(std::string_view s);
// Appends the UTF-8 form of r; an invalid code point is written as U+FFFD.
void AppendRune(std::string& out, Rune r);
std::string EncodeRune(Rune r);
bool ValidString(std::string_view s);
bool ValidRune(Rune r);
// Number of characters (invalid bytes count one each).
size_t RuneCount(std::string_view s);

// Printable: letters, marks, numbers, punctuation, symbols and the ASCII
// space. Other spaces (U+00A0, U+2028, ...) and controls are not.
bool IsPrint(Rune r);
// Graphic: printable or any space separator.
bool IsGraphic(Rune r);
bool IsSpace(Rune r);
bool IsLetter(Rune r);
bool IsDigit(Rune r);
bool IsUpper(Rune r);
bool IsLower(Rune r);

// s without its leading and trailing White_Space characters (IsSpace);
// strings::TrimSpace trims ASCII white space alone.
std::string_view TrimSpace(std::string_view s);

}  // namespace unicode
