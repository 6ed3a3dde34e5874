// The package fetcher: remote packages downloaded by the engine, and the
// placeholder package where the engine cannot deliver one.
#include <filesystem>

#include "internal/sourcebundle/sourcebundle.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace stackbundle {

namespace {

namespace packages = zorvath1::packages;

// The placeholder package's only file, in dir; a failure leaves the
// package empty, which the bundle accepts just as well.
void writePlaceholder(const std::string& dir) {
  (void)osfs::CreateNew(slashpath::Join({dir, kPlaceholderFile}), kPlaceholderReadme, 0777);
}

// Re-creates the target directory on every way out of a fetch.
struct ensureDir {
  const std::string& dir;
  ~ensureDir() { (void)osfs::MkdirAll(dir, 0777); }
};

}  // namespace

errors::Result<::sourcebundle::FetchSourcePackageResponse> PackageFetcher::FetchSourcePackage(
    const context::Context& ctx, const std::string& sourceType, url::URL u, const std::string& targetDir) {
  const ::sourcebundle::FetchSourcePackageResponse empty{::sourcebundle::PackageMeta()};

  // 1. The placeholder archive is never downloaded.
  if (u.Hostname() == kPlaceholderHost) {
    writePlaceholder(targetDir);
    return empty;
  }

  // 2. The engine fills a fresh directory.
  std::error_code ignored;
  std::filesystem::remove_all(targetDir, ignored);
  ensureDir recreate{targetDir};

  // 3. The download.
  packages::FetchModulePackage_Request req;
  req.set_cache_dir(targetDir);
  req.set_url(text::Sprintf("%s::%s", sourceType, u.String()));
  auto resp = client->Packages()->FetchModulePackage(ctx, req);
  if (!resp.ok()) return resp.error();

  // 4. Whatever the engine said, the user sees as a warning.
  bool failed = false;
  for (const auto& d : resp->diagnostics()) {
    diagnosticsCallback(diagnostics::Wrap(diagnostics::Warning, d));
    failed = failed || d.severity() == zorvath1::Diagnostic::ERROR;
  }

  // 5. A package the engine could not fetch is replaced.
  if (failed) {
    // Whatever the failed download left is dropped: the package holds the
    // placeholder's file only.
    std::filesystem::remove_all(targetDir, ignored);
    (void)osfs::MkdirAll(targetDir, 0777);
    writePlaceholder(targetDir);
    diagnosticsCallback(diagnostics::Sourcelessf(
        diagnostics::Warning, "Failed to retrieve package",
        "Could not retrieve package %q; `zorvath stacks` will install a fake package in place. Further `zorvath "
        "stacks` commands will succeed but returned information may be incomplete as the missing package will not "
        "be included in analysis.\n\nEarlier diagnostics will contain more information about the failure.",
        u.String()));
  }
  return empty;
}

}  // namespace stackbundle
