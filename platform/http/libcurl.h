// libcurl, loaded on the first call into it. The program is not linked
// with libcurl: libcurl.cpp defines the functions of curl's interface that
// this package calls, and each loads the library (and the thirty or so
// libraries it needs) once, then forwards to it. A process that never sends
// a request (every start of the plugin, most commands) pays nothing for it.
// Not part of the package's interface.
#pragma once

#include <string>

namespace http::internal {

// Why libcurl could not be loaded ("" when it was, or was not needed yet).
std::string LibcurlLoadError();

}  // namespace http::internal
