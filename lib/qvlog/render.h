// Pieces of entry rendering shared by the plain and JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qvlog {

enum class Level : int32_t;

// Time layouts of moment::Time::Format; entries show local time.
inline constexpr std::string_view kPlainTimeLayout = "2006-01-02T15:04:05.000Z0700";
inline constexpr std::string_view kJSONTimeLayout = "2006-01-02T15:04:05.000000Z07:00";


// The SGR code of a level's colour ("" for a level without one).
std::string_view levelColor(Level level);
// s wrapped in the SGR start sequence of codes and the reset sequence.
std::string sgrWrap(std::string_view s, std::string_view codes);

// Appends s escaped for output: unchanged when every character is printable
// and (with escapeQuotes) none is a double quote; else character by
// character.
void writeEscapedForOutput(std::string& out, std::string_view s, bool escapeQuotes);

// Whether a bare value needs double quotes: any byte outside "-".."~".
bool needsQuoting(std::string_view s);

}  // namespace qvlog
