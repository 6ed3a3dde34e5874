/*
 * Checks and joins the slash-separated sub-paths that name a place inside a package. The empty
 * string is accepted apart from the element check, as the package root itself.
 */
#include "lib/sourceaddrs/subpath.h"

#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace sourceaddrs {

namespace {
bool validSubPath(std::string_view sub) {
  if (sub.empty() || !unicode::ValidString(sub)) return false;
  size_t i = 0;
  while (true) {
    size_t j = sub.find('/', i);
    std::string_view elem = sub.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i);
    // A leading, doubled or trailing slash shows up here as an empty element: for "a/" the second
    // round starts at the end of the text and finds "".
    if (elem.empty() || elem == "." || elem == "..") return false;
    if (j == std::string_view::npos) return true;
    i = j + 1;
  }
}
}  // namespace

errors::Result<std::string> normalizeSubpath(std::string_view sub) {
  if (sub.empty()) return std::string();
  if (!validSubPath(sub)) return errors::New("must be slash-separated relative path without any .. or . segments");
  return std::string(sub);
}

errors::Result<std::string> joinSubPath(std::string_view base, std::string_view rel) {
  std::string joined = slashpath::Join({base, rel});
  // From base "a", ".." joins to ".", the root, while "../../b" joins to "../b" and is refused
  // below.
  if (joined == ".") return std::string();
  if (validSubPath(joined)) return joined;
  return text::Errorf("relative path %s traverses up too many levels from source path %s", rel, base);
}

bool looksLikeLocal(std::string_view text) {
  return text.starts_with("./") || text.starts_with("../") || text == "." || text == "..";
}

}  // namespace sourceaddrs
