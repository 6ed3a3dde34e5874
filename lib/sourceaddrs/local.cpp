/*
 * Accepts a relative path only when it is already spelled in its one canonical form.
 * ParseLocalSource cleans the text, restores the prefix and compares, so a sloppy path is refused
 * rather than repaired.
 */
#include "lib/sourceaddrs/local.h"

#include "lib/sourceaddrs/subpath.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace sourceaddrs {

errors::Result<LocalSource> ParseLocalSource(std::string_view text) {
  if (text.find(':') != std::string_view::npos || text.find('\\') != std::string_view::npos)
    return errors::New("must be a relative path using forward-slash separators between segments, like in a relative URL");
  if (!looksLikeLocal(text)) return errors::New("must start with either ./ or ../ to indicate a local path");
  std::string clean = slashpath::Clean(text);
  if (clean == ".") {
    clean = "./";
  } else if (clean == "..") {
    clean = "../";
  } else if (!clean.starts_with("./") && !clean.starts_with("../")) {
    // "./a/../b" cleans to "b" and becomes "./b", which the error then suggests.
    clean = "./" + clean;
  }
  if (clean != text) return text::Errorf("relative path must be written in canonical form %q", clean);
  return access::local(std::move(clean));
}

}  // namespace sourceaddrs
