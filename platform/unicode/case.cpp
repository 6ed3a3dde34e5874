#include "platform/unicode/case.h"

#include <unicode/ustring.h>

namespace unicode {

namespace {

// s converted by one of ICU's converters between UTF-8 and UTF-16, with
// U+FFFD for what does not convert, into capacity code units (enough for
// any s).
template <class Out, class In, class Convert>
Out convertUTF(In s, size_t capacity, Convert convert) {
  Out out(capacity, 0);
  int32_t n = 0;
  UErrorCode err = U_ZERO_ERROR;
  convert(out.data(), static_cast<int32_t>(out.size()), &n, s.data(), static_cast<int32_t>(s.size()), 0xFFFD, nullptr,
          &err);
  if (U_FAILURE(err)) return {};
  out.resize(static_cast<size_t>(n));
  return out;
}

// Never longer than the UTF-8 in code units.
std::u16string toUTF16(std::string_view s) { return convertUTF<std::u16string>(s, s.size() + 1, u_strFromUTF8WithSub); }

// At most three bytes a unit.
std::string toUTF8(std::u16string_view u) { return convertUTF<std::string>(u, u.size() * 3, u_strToUTF8WithSub); }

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
