/*
 * Reads a small text file, trims it and parses the rest as an exact version; each failure returns
 * at once with a zero version and one error, so a caller must check the diagnostics before it uses
 * the version.
 */
#include "internal/version/version.h"

#include "platform/errors/errors.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace version {

std::pair<semver::Version, diagnostics::Diagnostics> Ensure(const std::string& dir, const std::string& name) {
  diagnostics::Diagnostics diags;
  auto raw = osfs::ReadUserFile(slashpath::Join({dir, name}));
  if (!raw.ok()) {
    if (errors::Is(raw.error(), errors::ErrNotExist)) {
      return {{}, diags.Append(diagnostics::Sourceless(
                      diagnostics::Error, "Missing .zorvath-version file",
                      "Zorvath Stacks requires a .zorvath-version file alongside the root .zvcomponent.vexl files."))};
    }
    return {{}, diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Invalid .zorvath-version file",
                                                      "The .zorvath-version file could not be read: %s.",
                                                      raw.error().Text()))};
  }
  auto v = semver::ParseExact(strings::TrimSpace(*raw));
  if (!v.ok()) {
    std::string shown = *raw;
    // Counts bytes of the untrimmed text, a final line feed included: 24 bytes become the first 17
    // plus "...", 20 in all, while 19 bytes are shown whole. The parser's message that follows is
    // not shortened here.
    if (shown.size() >= 20) shown = shown.substr(0, 17) + "...";
    return {{}, diags.Append(diagnostics::Sourcelessf(
                    diagnostics::Error, "Invalid .zorvath-version file",
                    "The .zorvath-version file must contain a valid semantic version number but contained %q: %s.",
                    shown, v.error().Text()))};
  }
  return {*v, diags};
}

}  // namespace version
