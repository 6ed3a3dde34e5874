// Full Unicode case mapping of UTF-8 text (on ICU): the mappings that may
// change a text's length ("ß" upper-cases to "SS"), with the language's
// rules where they differ.
#pragma once

#include <string>
#include <string_view>

namespace unicode {

// s in upper case, lower case, and title case: the first letter of every
// word (words as Unicode word boundaries find them) in title case, the rest
// in lower case. English rules. Invalid UTF-8 reads as U+FFFD.
//
// Example:
//   unicode::ToTitle("pending operator");  // "Pending Operator"
//   unicode::ToTitle("pre_deploying");     // "Pre_deploying": "_" joins a word
std::string ToUpper(std::string_view s);
std::string ToLower(std::string_view s);
std::string ToTitle(std::string_view s);

}  // namespace unicode
