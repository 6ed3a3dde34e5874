/*
 * Derives the relative path from root to target and rejects it if any part is "..", without
 * consulting the file system, so symbolic links are not resolved.
 */
#include "lib/slug/internal/escapingfs/escapingfs.h"

#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace escapingfs {

errors::Result<bool> TargetWithinRoot(std::string_view root, std::string_view target) {
  if (root.empty() || target.empty()) return false;
  auto rel = slashpath::Rel(slashpath::Clean(root), slashpath::Clean(target));
  if (!rel.ok()) return text::Errorf("couldn't find relative path: %w", rel.error());
  std::string clean = slashpath::Clean(*rel);
  size_t i = 0;
  while (true) {
    size_t j = clean.find('/', i);
    std::string_view part = std::string_view(clean).substr(i, j == std::string::npos ? std::string::npos : j - i);
    // Whole parts are compared, so "..b" is an ordinary name.
    if (part == "..") return false;
    if (j == std::string::npos) return true;
    i = j + 1;
  }
}

}  // namespace escapingfs
