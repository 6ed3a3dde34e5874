// The functions of curl's interface that this package calls, defined here
// with curl's own declarations (<curl/curl.h>): each forwards to the shared
// library, which the first of them loads. When the library cannot be loaded
// (or lacks one of them), every function fails as curl does for a handle it
// cannot use, so that no request starts; LibcurlLoadError says why.
//
// The names are in parentheses so that curl's checking macros of the same
// names stay out of the definitions.
#include "platform/http/libcurl.h"

#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <string>
#include <type_traits>

namespace {

// The library's soname: the interface version these declarations are of.
constexpr char kLibcurlSoname[] = "libcurl.so.4";

struct libcurlFunctions {
  std::string loadError;  // empty when every function below was found
  CURLcode (*global_init)(long) = nullptr;
  CURL* (*easy_init)() = nullptr;
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easy_pause)(CURL*, int) = nullptr;
  void (*easy_cleanup)(CURL*) = nullptr;
  const char* (*easy_strerror)(CURLcode) = nullptr;
  CURLM* (*multi_init)() = nullptr;
  CURLMcode (*multi_setopt)(CURLM*, CURLMoption, ...) = nullptr;
  CURLMcode (*multi_add_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_remove_handle)(CURLM*, CURL*) = nullptr;
  CURLMcode (*multi_perform)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_poll)(CURLM*, curl_waitfd[], unsigned int, int, int*) = nullptr;
  CURLMcode (*multi_wakeup)(CURLM*) = nullptr;
  CURLMsg* (*multi_info_read)(CURLM*, int*) = nullptr;
  CURLMcode (*multi_cleanup)(CURLM*) = nullptr;
  const char* (*multi_strerror)(CURLMcode) = nullptr;
  curl_slist* (*slist_append)(curl_slist*, const char*) = nullptr;
  void (*slist_free_all)(curl_slist*) = nullptr;

  bool ok() const { return loadError.empty(); }
};

libcurlFunctions loadLibcurl() {
  libcurlFunctions l;
  // Never closed: handles and callbacks may live until the process ends.
  void* lib = ::dlopen(kLibcurlSoname, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = ::dlerror();
    l.loadError = why != nullptr ? why : std::string("cannot load ") + kLibcurlSoname;
    return l;
  }
  auto find = [&](auto& fn, const char* name) {
    fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(::dlsym(lib, name));
    if (fn == nullptr && l.loadError.empty()) l.loadError = std::string(kLibcurlSoname) + " has no " + name;
  };
  find(l.global_init, "curl_global_init");
  find(l.easy_init, "curl_easy_init");
  find(l.easy_setopt, "curl_easy_setopt");
  find(l.easy_pause, "curl_easy_pause");
  find(l.easy_cleanup, "curl_easy_cleanup");
  find(l.easy_strerror, "curl_easy_strerror");
  find(l.multi_init, "curl_multi_init");
  find(l.multi_setopt, "curl_multi_setopt");
  find(l.multi_add_handle, "curl_multi_add_handle");
  find(l.multi_remove_handle, "curl_multi_remove_handle");
  find(l.multi_perform, "curl_multi_perform");
  find(l.multi_poll, "curl_multi_poll");
  find(l.multi_wakeup, "curl_multi_wakeup");
  find(l.multi_info_read, "curl_multi_info_read");
  find(l.multi_cleanup, "curl_multi_cleanup");
  find(l.multi_strerror, "curl_multi_strerror");
  find(l.slist_append, "curl_slist_append");
  find(l.slist_free_all, "curl_slist_free_all");
  return l;
}

const libcurlFunctions& loaded() {
  static const libcurlFunctions l = loadLibcurl();
  return l;
}

// Passes on the one value after an option as the type curl reads for the
// option's kind (the kinds are ranges of option numbers, see
// CURLOPTTYPE_LONG in <curl/curl.h>), the way curl's own setopt reads it.
template <class R, class Handle, class Option>
R forwardCurlOption(R (*set)(Handle*, Option, ...), Handle* h, Option opt, va_list args) {
  const long kind = static_cast<long>(opt) / 10000 * 10000;
  switch (kind) {
    case CURLOPTTYPE_LONG:
      return set(h, opt, va_arg(args, long));
    case CURLOPTTYPE_OBJECTPOINT:
    case CURLOPTTYPE_BLOB:
      return set(h, opt, va_arg(args, void*));
    case CURLOPTTYPE_FUNCTIONPOINT:
      return set(h, opt, va_arg(args, void (*)()));
    default:
      return set(h, opt, va_arg(args, curl_off_t));
  }
}

}  // namespace

namespace http::internal {

std::string LibcurlLoadError() { return loaded().loadError; }

}  // namespace http::internal

CURLcode (curl_global_init)(long flags) { return loaded().ok() ? loaded().global_init(flags) : CURLE_FAILED_INIT; }

CURL* (curl_easy_init)() { return loaded().ok() ? loaded().easy_init() : nullptr; }

CURLcode (curl_easy_pause)(CURL* easy, int bitmask) {
  return loaded().ok() ? loaded().easy_pause(easy, bitmask) : CURLE_FAILED_INIT;
}

void (curl_easy_cleanup)(CURL* easy) {
  if (loaded().ok()) loaded().easy_cleanup(easy);
}

const char* (curl_easy_strerror)(CURLcode code) {
  return loaded().ok() ? loaded().easy_strerror(code) : "libcurl is not loaded";
}

CURLM* (curl_multi_init)() { return loaded().ok() ? loaded().multi_init() : nullptr; }

// curl declares the option an enumeration, which C++ promotes to int when
// it names the start of the values (the ABI passes both alike, and curl's
// own definition starts there too): a promotion va_start cannot take amiss.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wvarargs"

CURLcode (curl_easy_setopt)(CURL* easy, CURLoption option, ...) {
  if (!loaded().ok()) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  CURLcode rc = forwardCurlOption(loaded().easy_setopt, easy, option, args);
  va_end(args);
  return rc;
}

CURLMcode (curl_multi_setopt)(CURLM* multi, CURLMoption option, ...) {
  if (!loaded().ok()) return CURLM_BAD_HANDLE;
  va_list args;
  va_start(args, option);
  CURLMcode rc = forwardCurlOption(loaded().multi_setopt, multi, option, args);
  va_end(args);
  return rc;
}

#pragma GCC diagnostic pop

CURLMcode (curl_multi_add_handle)(CURLM* multi, CURL* easy) {
  return loaded().ok() ? loaded().multi_add_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode (curl_multi_remove_handle)(CURLM* multi, CURL* easy) {
  return loaded().ok() ? loaded().multi_remove_handle(multi, easy) : CURLM_BAD_HANDLE;
}

CURLMcode (curl_multi_perform)(CURLM* multi, int* running) {
  return loaded().ok() ? loaded().multi_perform(multi, running) : CURLM_BAD_HANDLE;
}

CURLMcode (curl_multi_poll)(CURLM* multi, curl_waitfd extra[], unsigned int extraCount, int timeoutMs, int* ready) {
  return loaded().ok() ? loaded().multi_poll(multi, extra, extraCount, timeoutMs, ready) : CURLM_BAD_HANDLE;
}

CURLMcode (curl_multi_wakeup)(CURLM* multi) { return loaded().ok() ? loaded().multi_wakeup(multi) : CURLM_BAD_HANDLE; }

CURLMsg* (curl_multi_info_read)(CURLM* multi, int* queued) {
  return loaded().ok() ? loaded().multi_info_read(multi, queued) : nullptr;
}

CURLMcode (curl_multi_cleanup)(CURLM* multi) {
  return loaded().ok() ? loaded().multi_cleanup(multi) : CURLM_BAD_HANDLE;
}

const char* (curl_multi_strerror)(CURLMcode code) {
  return loaded().ok() ? loaded().multi_strerror(code) : "libcurl is not loaded";
}

curl_slist* (curl_slist_append)(curl_slist* list, const char* text) {
  return loaded().ok() ? loaded().slist_append(list, text) : nullptr;
}

void (curl_slist_free_all)(curl_slist* list) {
  if (loaded().ok()) loaded().slist_free_all(list);
}
