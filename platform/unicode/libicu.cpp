// ICU's common library, loaded on the first call into it. The program is
// not linked with ICU: this file defines the functions of ICU's C interface
// that this package and platform/idna call, with ICU's own declarations
// (whose names carry the library's version, as u_foldCase_72), and each
// finds its function in the library on its first call. A process that
// never changes case, folds or converts a host name (every start of the
// plugin) does not map the library and its data.
//
// Without the library there is nothing these functions could answer: the
// process ends with the loader's reason, as it would have at its start
// when linked with ICU.
#include <dlfcn.h>
#include <unicode/uchar.h>
#include <unicode/uidna.h>
#include <unicode/ustring.h>
#include <unicode/uvernum.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr char kICUSoname[] = "libicuuc.so." U_ICU_VERSION_SHORT;

void* icuLibrary() {
  static void* const lib = [] {
    // Never closed: what it hands out lives until the process ends.
    void* l = ::dlopen(kICUSoname, RTLD_NOW | RTLD_LOCAL);
    if (l == nullptr) {
      const char* why = ::dlerror();
      std::fprintf(stderr, "cannot load ICU: %s\n", why != nullptr ? why : kICUSoname);
      std::abort();  // no case mapping or host name conversion can be done at all
    }
    return l;
  }();
  return lib;
}

// ICU's function named name (without the version suffix), as a pointer
// of the type F.
template <class F>
F* icuFunction(const char* name) {
#if U_DISABLE_RENAMING
  const std::string symbol = name;
#else
  const std::string symbol = std::string(name) + "_" + U_ICU_VERSION_SHORT;
#endif
  void* fn = ::dlsym(icuLibrary(), symbol.c_str());
  if (fn == nullptr) {
    std::fprintf(stderr, "cannot load ICU: %s has no %s\n", kICUSoname, symbol.c_str());
    std::abort();  // a library of another version than the headers
  }
  return reinterpret_cast<F*>(fn);
}

}  // namespace

UChar32 u_foldCase(UChar32 c, uint32_t options) {
  static const auto real = icuFunction<decltype(u_foldCase)>("u_foldCase");
  return real(c, options);
}

UChar* u_strFromUTF8WithSub(UChar* dest, int32_t destCapacity, int32_t* pDestLength, const char* src,
                            int32_t srcLength, UChar32 subchar, int32_t* pNumSubstitutions, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(u_strFromUTF8WithSub)>("u_strFromUTF8WithSub");
  return real(dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions, pErrorCode);
}

char* u_strToUTF8WithSub(char* dest, int32_t destCapacity, int32_t* pDestLength, const UChar* src, int32_t srcLength,
                         UChar32 subchar, int32_t* pNumSubstitutions, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(u_strToUTF8WithSub)>("u_strToUTF8WithSub");
  return real(dest, destCapacity, pDestLength, src, srcLength, subchar, pNumSubstitutions, pErrorCode);
}

int32_t u_strToUpper(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, const char* locale,
                     UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(u_strToUpper)>("u_strToUpper");
  return real(dest, destCapacity, src, srcLength, locale, pErrorCode);
}

int32_t u_strToLower(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength, const char* locale,
                     UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(u_strToLower)>("u_strToLower");
  return real(dest, destCapacity, src, srcLength, locale, pErrorCode);
}

int32_t u_strToTitle(UChar* dest, int32_t destCapacity, const UChar* src, int32_t srcLength,
                     UBreakIterator* titleIter, const char* locale, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(u_strToTitle)>("u_strToTitle");
  return real(dest, destCapacity, src, srcLength, titleIter, locale, pErrorCode);
}

UIDNA* uidna_openUTS46(uint32_t options, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(uidna_openUTS46)>("uidna_openUTS46");
  return real(options, pErrorCode);
}

int32_t uidna_nameToASCII_UTF8(const UIDNA* idna, const char* name, int32_t length, char* dest, int32_t capacity,
                               UIDNAInfo* pInfo, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(uidna_nameToASCII_UTF8)>("uidna_nameToASCII_UTF8");
  return real(idna, name, length, dest, capacity, pInfo, pErrorCode);
}

int32_t uidna_nameToUnicodeUTF8(const UIDNA* idna, const char* name, int32_t length, char* dest, int32_t capacity,
                                UIDNAInfo* pInfo, UErrorCode* pErrorCode) {
  static const auto real = icuFunction<decltype(uidna_nameToUnicodeUTF8)>("uidna_nameToUnicodeUTF8");
  return real(idna, name, length, dest, capacity, pInfo, pErrorCode);
}

const char* u_errorName(UErrorCode code) {
  static const auto real = icuFunction<decltype(u_errorName)>("u_errorName");
  return real(code);
}
