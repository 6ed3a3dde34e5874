/*
 * Looks for errors in a diagnostic list, and turns package-relative file names into full source
 * addresses when a wrapped diagnostic's ranges are read.
 */
#include "lib/sourcebundle/diagnostics.h"

#include "lib/sourcebundle/subpath.h"

namespace sourcebundle {

bool Diagnostics::HasErrors() const {
  for (const auto& d : *this)
    if (d->Severity() == DiagError) return true;
  return false;
}

namespace {

std::optional<SourceRange> inPackage(const std::optional<SourceRange>& r, const sourceaddrs::RemotePackage& pkg) {
  if (!r) return r;
  // Names such as /abs/main.vexl or ../up.vexl stay as given; an empty name passes and yields the
  // package's own address.
  if (!validSubPath(r->Filename)) return r;
  SourceRange out = *r;
  out.Filename = pkg.SourceAddr(r->Filename).String();
  return out;
}

}  // namespace

DiagSource diagnosticInSourcePackage::Source() const {
  DiagSource src = wrapped_->Source();
  src.Subject = inPackage(src.Subject, pkg_);
  src.Context = inPackage(src.Context, pkg_);
  return src;
}

}  // namespace sourcebundle
