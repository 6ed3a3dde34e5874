/*
 * Converts host names by handing UTF-8 to ICU's UTS #46 functions. Both public functions go
 * through run and differ only in the ICU function they pass to it. ICU reports trouble in two
 * places, a status code for the call and a set of bits for the name, and run checks both before it
 * returns any text. The bits become words through describe.
 */
#include "platform/idna/idna.h"

#include <unicode/uidna.h>

#include <climits>
#include <cstdlib>
#include <cstdio>

namespace idna {

namespace {

// Length checks are not part of the profile: an empty label, a label over
// 63 bytes and a name over 253 bytes are all accepted.
constexpr uint32_t kIgnoredErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;

// Opened on the first conversion and shared by all later ones. C++ runs the initialiser of a local
// static once, even when threads race to it. The object is never closed, so the pointer stays good
// until the process ends.
const UIDNA* profile() {
  static const UIDNA* p = [] {
    UErrorCode code = U_ZERO_ERROR;
    UIDNA* u = uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                                   UIDNA_USE_STD3_RULES | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                               &code);
    // A failure here does not depend on the name being converted, and no conversion can run
    // without the profile, so the process stops.
    if (U_FAILURE(code) || u == nullptr) {
      fprintf(stderr, "idna: cannot open the UTS #46 profile: %s\n", u_errorName(code));
      std::abort();
    }
    return u;
  }();
  return p;
}

// The first problem the conversion reported, in words.
std::string describe(uint32_t bits) {
  struct Reason {
    uint32_t bit;
    const char* text;
  };
  // The order decides the message when several bits are set: a name with both a disallowed
  // character and a leading hyphen is reported as "disallowed character".
  static constexpr Reason reasons[] = {
      {UIDNA_ERROR_DISALLOWED, "disallowed character"},
      {UIDNA_ERROR_LEADING_HYPHEN, "label begins with a hyphen"},
      {UIDNA_ERROR_TRAILING_HYPHEN, "label ends with a hyphen"},
      {UIDNA_ERROR_HYPHEN_3_4, "label has hyphens in its third and fourth positions"},
      {UIDNA_ERROR_LEADING_COMBINING_MARK, "label begins with a combining mark"},
      {UIDNA_ERROR_PUNYCODE, "invalid punycode"},
      {UIDNA_ERROR_INVALID_ACE_LABEL, "invalid punycode label"},
      {UIDNA_ERROR_LABEL_HAS_DOT, "label contains a dot"},
      {UIDNA_ERROR_BIDI, "label breaks the bidirectional text rule"},
      {UIDNA_ERROR_CONTEXTJ, "joiner character in an invalid context"},
  };
  for (const auto& r : reasons)
    if (bits & r.bit) return std::string("idna: ") + r.text;
  return "idna: invalid host name";
}

using Convert = int32_t (*)(const UIDNA*, const char*, int32_t, char*, int32_t, UIDNAInfo*, UErrorCode*);

errors::Result<std::string> run(Convert convert, std::string_view name) {
  if (name.empty()) return std::string();
  // ICU takes int32_t lengths. With at most INT32_MAX / 4 bytes, the first buffer of twice the
  // size plus 16 still fits in one.
  if (name.size() > static_cast<size_t>(INT32_MAX / 4)) return errors::New("idna: host name too long");
  const int32_t in_len = static_cast<int32_t>(name.size());
  // Mapping can grow a name; try a generous buffer first, then the exact
  // size the conversion asks for.
  std::string out(name.size() * 2 + 16, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Both are reset on each pass: ICU functions return at once when the code they are given
    // already holds a failure.
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    UErrorCode code = U_ZERO_ERROR;
    int32_t n = convert(profile(), name.data(), in_len, out.data(), static_cast<int32_t>(out.size()), &info, &code);
    // On overflow n is the full length needed, and the extra byte leaves room for the terminating
    // NUL. A second overflow falls through to the failure check below.
    if (code == U_BUFFER_OVERFLOW_ERROR && attempt == 0 && n > 0) {
      out.assign(static_cast<size_t>(n) + 1, '\0');
      continue;
    }
    if (U_FAILURE(code)) return errors::New(std::string("idna: conversion failed: ") + u_errorName(code));
    if (info.errors & ~kIgnoredErrors) return errors::New(describe(info.errors & ~kIgnoredErrors));
    out.resize(static_cast<size_t>(n));
    return out;
  }
  return errors::New("idna: conversion failed");
}

}  // namespace

errors::Result<std::string> ToASCII(std::string_view name) { return run(&uidna_nameToASCII_UTF8, name); }

errors::Result<std::string> ToUnicode(std::string_view name) { return run(&uidna_nameToUnicodeUTF8, name); }

}  // namespace idna
