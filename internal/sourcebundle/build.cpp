// Build: the scan of the stack configuration's own directories, feeding
// the bundle library's builder.
#include <deque>
#include <set>

#include "internal/sourcebundle/sourcebundle.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace stackbundle {

namespace {

::sourcebundle::DiagnosticPtr sourcelessError(std::string summary, std::string detail) {
  return std::make_shared<sourcelessDiagnostic>(::sourcebundle::DiagError, std::move(summary), std::move(detail));
}

::sourcebundle::VersionSet versionSet(const semver::Set& set) {
  return [set](const sourceaddrs::Version& v) { return set.Has(v); };
}

}  // namespace

diagnostics::Diagnostics Build(const std::string& root, const std::string& bundleDir,
                               std::shared_ptr<rpcapi::Client> client, std::shared_ptr<disco::Disco> services) {
  diagnostics::Diagnostics diags;

  // 1. The bundle directory.
  if (auto err = osfs::MkdirAll(bundleDir, 0777); !err.ok()) {
    diags = diags.Append(sourcelessError("Failed to create cache directory",
                              text::Sprintf("Failed to create cache directory %s: %s", bundleDir, err)));
    return diags;
  }

  // 2. The builder and its plug-ins. Their reports land in diags in the
  // order of the calls, between the builder's own.
  DiagnosticsCallback report = [&diags](const diagnostics::DiagnosticPtr& d) { diags = diags.Append(d); };
  auto fetcher = std::make_shared<PackageFetcher>(client, report);
  auto registry = std::make_shared<RegistryClient>(client, report, components::NewComponentClient(services));
  auto builder = ::sourcebundle::NewBuilder(bundleDir, fetcher, registry);
  if (!builder.ok()) {
    diags = diags.Append(sourcelessError("Failed to initialize source bundle",
                              text::Sprintf("Failed to initialize source bundle within %s: %s", bundleDir,
                                            builder.error())));
    return diags;
  }
  ::sourcebundle::Builder& b = **builder;

  // 3. Every directory the configuration reaches by a local path, once
  // each. The builder's work runs on a background context: cancelling the
  // command does not stop it halfway.
  const context::Context bg = context::Context::Background();
  const auto finder = std::make_shared<DependencyFinder>();
  // A pass with an error closes the builder, which then refuses every
  // source; the scan goes on for the configuration's own problems.
  bool refused = false;
  auto add = [&](const ::sourcebundle::Diagnostics& pass) {
    refused = refused || pass.HasErrors();
    diags = diags.Append(pass);
  };
  std::deque<std::string> queue{"."};
  std::set<std::string> queued{"."};
  while (!queue.empty()) {
    const std::string dir = std::move(queue.front());
    queue.pop_front();
    const std::string joined = slashpath::Join({root, dir});
    auto info = osfs::Stat(joined);
    if (!info.ok()) {
      diags = diags.Append(sourcelessError("Failed to read configuration directory",
                                text::Sprintf("Could not open configuration directory %s: %s.", dir, info.error())));
      continue;
    }
    if (!info->IsDir()) {
      diags = diags.Append(sourcelessError("Failed to read configuration directory",
                                text::Sprintf("Could not open configuration directory %s: not a directory.", dir)));
      continue;
    }
    FoundCallbacks cb{
        .Remote =
            [&](const sourceaddrs::RemoteSource& s) {
              if (!refused) add(b.AddRemoteSource(bg, s, finder));
            },
        .Registry =
            [&](const sourceaddrs::RegistrySource& s, const semver::Set& v) {
              if (!refused) add(b.AddRegistrySource(bg, s, versionSet(v), finder));
            },
        .Component =
            [&](const sourceaddrs::ComponentSource& s, const semver::Set& v) {
              if (!refused) add(b.AddComponentSource(bg, s, versionSet(v), finder));
            },
        .Local =
            [&](const sourceaddrs::LocalSource& s) {
              auto rel = slashpath::Rel(root, slashpath::Join({joined, s.RelativePath()}));
              if (!rel.ok()) return;  // both sides are lexical paths from the same root: never fails
              if (queued.insert(*rel).second) queue.push_back(*rel);
            },
    };
    diags = diags.Append(FindDependencies(dirFS(joined), ".", cb));
  }

  // 4. No manifest for a bundle with errors.
  if (diags.HasErrors()) return diags;

  // 5. The manifest.
  auto closed = b.Close();
  if (!closed.ok())
    diags = diags.Append(sourcelessError("Failed to create source bundle",
                              text::Sprintf("Failed to create source bundle within %s: %s", bundleDir, closed.error())));
  return diags;
}

}  // namespace stackbundle
