#include "platform/unicode/case.h"

#include <unicode/ustring.h>

namespace unicode {

namespace {

// UTF-16 with every ill-formed sequence read as U+FFFD; never longer than
// the UTF-8 in code units.
std::u16string toUTF16(std::string_view s) {
  std::u16string out(s.size() + 1, u'\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, s.data(), static_cast<int32_t>(s.size()),
                       0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// UTF-8 with an unpaired surrogate as U+FFFD; at most three bytes a unit.
std::string toUTF8(std::u16string_view u) {
  std::string out(u.size() * 3, '\0');
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &n, u.data(), static_cast<int32_t>(u.size()),
                     0xFFFD, nullptr, &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// s mapped by one of ICU's case functions, map(dest, capacity, src, length,
// &err): first into a buffer a little longer than s, then, when the result
// is longer still, into one of the size ICU asked for.
template <class Map>
std::string mapCase(std::string_view s, Map map) {
  const std::u16string in = toUTF16(s);
  std::u16string out(in.size() + 16, u'\0');
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = map(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()), &err);
  if (err == U_BUFFER_OVERFLOW_ERROR) {
    out.assign(static_cast<size_t>(n), u'\0');
    err = U_ZERO_ERROR;
    n = map(out.data(), static_cast<int32_t>(out.size()), in.data(), static_cast<int32_t>(in.size()), &err);
  }
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(n));
  return toUTF8(out);
}

}  // namespace

std::string ToUpper(std::string_view s) {
  return mapCase(s, [](UChar* d, int32_t c, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strToUpper(d, c, src, n, "en", e);
  });
}

std::string ToLower(std::string_view s) {
  return mapCase(s, [](UChar* d, int32_t c, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strToLower(d, c, src, n, "en", e);
  });
}

std::string ToTitle(std::string_view s) {
  // No break iterator given: ICU takes the word iterator of the locale.
  return mapCase(s, [](UChar* d, int32_t c, const UChar* src, int32_t n, UErrorCode* e) {
    return u_strToTitle(d, c, src, n, nullptr, "en", e);
  });
}

}  // namespace unicode
