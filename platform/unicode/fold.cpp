/*
 * Walks both texts in step, one character from each per round, and returns at the first pair that
 * still differs after folding.
 */
#include "platform/unicode/fold.h"

#include <unicode/uchar.h>

#include "platform/strings/strings.h"
#include "platform/unicode/utf8.h"

namespace unicode {

bool EqualFold(std::string_view a, std::string_view b) {
  while (!a.empty() && !b.empty()) {
    auto a0 = static_cast<unsigned char>(a[0]), b0 = static_cast<unsigned char>(b[0]);
    if (a0 < 0x80 && b0 < 0x80) {
      if (strings::ToLowerASCII(a[0]) != strings::ToLowerASCII(b[0])) return false;
      a.remove_prefix(1);
      b.remove_prefix(1);
      continue;
    }
    // Reached when either side is non-ASCII, so k can still meet KELVIN SIGN.
    Decoded da = DecodeRune(a), db = DecodeRune(b);
    bool badA = da.rune == RuneError && da.size == 1, badB = db.rune == RuneError && db.size == 1;
    // Size 1 marks an invalid byte; an encoded U+FFFD has size 3, so FF against EF BF BD is
    // unequal.
    if (badA || badB) {
      if (!(badA && badB && a0 == b0)) return false;
    } else if (da.rune != db.rune &&
               u_foldCase(static_cast<UChar32>(da.rune), U_FOLD_CASE_DEFAULT) !=
                   u_foldCase(static_cast<UChar32>(db.rune), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    a.remove_prefix(da.size);
    b.remove_prefix(db.size);
  }
  // Leftover text on one side means unequal, as for "a" and "ab".
  return a.empty() && b.empty();
}

}  // namespace unicode
