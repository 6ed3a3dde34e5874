#include "platform/unicode/case.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace unicode {

namespace {

icu::UnicodeString fromUTF8(std::string_view s) {
  return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string toUTF8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}

}  // namespace

std::string ToUpper(std::string_view s) { return toUTF8(fromUTF8(s).toUpper(icu::Locale::getEnglish())); }

std::string ToLower(std::string_view s) { return toUTF8(fromUTF8(s).toLower(icu::Locale::getEnglish())); }

std::string ToTitle(std::string_view s) {
  // No break iterator given: ICU takes the word iterator of the locale.
  return toUTF8(fromUTF8(s).toTitle(nullptr, icu::Locale::getEnglish()));
}

}  // namespace unicode
