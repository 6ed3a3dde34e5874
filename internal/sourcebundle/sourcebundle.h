// The local source bundle of a stack configuration, ".zorvath/modules",
// as init fills it: the configuration directory, and every directory it
// reaches by a local path, is scanned for module, stack and component
// calls, and each source found goes to the bundle library's builder. The
// builder is served by this package's implementations of its three
// plug-in interfaces: a fetcher that downloads packages through the engine,
// a registry client over the engine and the component registry, and a
// dependency finder that scans fetched packages the same way.
//
// Example:
//   auto disco = stackbundle::NewServiceDisco(cfg.Address, cfg.Token);  // may fail: go on without one
//   diagnostics::Diagnostics diags = stackbundle::Build(".", ".zorvath/modules", engine, *disco);
//   // diags.HasErrors(): no manifest was written
//
// The namespace is stackbundle, not the folder's name: the bundle library
// (lib/sourcebundle) owns the namespace sourcebundle and interface names
// that this package implements under the same names.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/sourcebundle/components/components.h"
#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/builder.h"
#include "lib/sourcebundle/diagnostics.h"
#include "lib/svchost/auth/auth.h"
#include "lib/svchost/disco/disco.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/osfs/osfs.h"
#include "platform/semver/semver.h"
#include "zorvath/rpcapi/client.h"

namespace stackbundle {

// The host of the stand-in archive that takes the place of a package the
// engine could not name or fetch. A reserved name that never resolves: it
// is recognised, never contacted.
inline constexpr std::string_view kPlaceholderHost = "placeholder.invalid";
// "https://placeholder.invalid/mocked.tar.gz".
inline constexpr std::string_view kPlaceholderURL = "https://placeholder.invalid/mocked.tar.gz";
// The only file of the placeholder package, and its text.
inline constexpr std::string_view kPlaceholderFile = "README.md";
inline constexpr std::string_view kPlaceholderReadme =
    "# Fake Package\n\nThe correct data for this package could not be loaded. A fake package has been installed in "
    "place of the real package.\n\nzorvath stacks will continue to work, but any information returned may be "
    "incomplete.\n";

// Receives each diagnostic that the fetcher and the registry client report.
using DiagnosticsCallback = std::function<void(const diagnostics::DiagnosticPtr&)>;

// The diagnostics Build and the scans make themselves: no ranges, no extra
// information. The bundle library's own diagnostic is exactly that.
using sourcelessDiagnostic = ::sourcebundle::internalDiagnostic;

// Fills bundleDir (".zorvath/modules") with everything the configuration
// at root needs. services may be null: component lookups then fail, as
// bundle diagnostics. The builder's calls run on a background context, so
// cancelling the command does not stop them. Nothing is written to the
// manifest when any diagnostic is an error. Failures of its own: "Failed to
// create cache directory", "Failed to initialize source bundle", "Failed to
// read configuration directory", "Failed to create source bundle".
diagnostics::Diagnostics Build(const std::string& root, const std::string& bundleDir,
                               std::shared_ptr<rpcapi::Client> client, std::shared_ptr<disco::Disco> services);

// ---- the builder's plug-ins ----

// Downloads remote packages through the engine's FetchModulePackage; a
// package the engine reports problems for becomes the placeholder package.
class PackageFetcher : public ::sourcebundle::PackageFetcher {
 public:
  PackageFetcher(std::shared_ptr<rpcapi::Client> client, DiagnosticsCallback diagnosticsCallback)
      : client(std::move(client)), diagnosticsCallback(std::move(diagnosticsCallback)) {}
  errors::Result<::sourcebundle::FetchSourcePackageResponse> FetchSourcePackage(const context::Context& ctx,
                                                                                const std::string& sourceType,
                                                                                url::URL u,
                                                                                const std::string& targetDir) override;

  std::shared_ptr<rpcapi::Client> client;
  DiagnosticsCallback diagnosticsCallback;
};

// Module registry questions go to the engine, component registry ones to
// the component registry client. Engine diagnostics are passed on as
// warnings; a version string that does not parse is skipped with a
// "[WARN]" log line.
class RegistryClient : public ::sourcebundle::RegistryClient {
 public:
  RegistryClient(std::shared_ptr<rpcapi::Client> client, DiagnosticsCallback diagnosticsCallback,
                 std::shared_ptr<components::ComponentClient> componentClient)
      : client(std::move(client)),
        diagnosticsCallback(std::move(diagnosticsCallback)),
        componentClient(std::move(componentClient)) {}

  errors::Result<::sourcebundle::ComponentPackageSourceAddrResponse> ComponentPackageSourceAddr(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg, const sourceaddrs::Version& version) override;
  errors::Result<::sourcebundle::ComponentPackageVersionsResponse> ComponentPackageVersions(
      const context::Context& ctx, const zvaddr::ComponentPackage& pkg) override;
  errors::Result<::sourcebundle::ModulePackageSourceAddrResponse> ModulePackageSourceAddr(
      const context::Context& ctx, const zvaddr::ModulePackage& pkg, const sourceaddrs::Version& version) override;
  errors::Result<::sourcebundle::ModulePackageVersionsResponse> ModulePackageVersions(
      const context::Context& ctx, const zvaddr::ModulePackage& pkg) override;

  std::shared_ptr<rpcapi::Client> client;
  DiagnosticsCallback diagnosticsCallback;
  std::shared_ptr<components::ComponentClient> componentClient;
};

// Scans a fetched package's directory for what it needs; hands itself on
// with every source, so fetched packages are scanned in turn.
class DependencyFinder : public ::sourcebundle::DependencyFinder,
                         public std::enable_shared_from_this<DependencyFinder> {
 public:
  ::sourcebundle::Diagnostics FindDependencies(const osfs::Root& fsys, const std::string& subPath,
                                               ::sourcebundle::Dependencies& deps) override;
};

// ---- the scan ----

// What a scan reads through: names relative to one directory.
class ScanFS {
 public:
  virtual ~ScanFS() = default;
  virtual errors::Result<std::vector<osfs::DirEntry>> ReadDir(const std::string& dir) const = 0;
  virtual errors::Result<std::string> ReadFile(const std::string& name) const = 0;
};

// A directory of the stack configuration: the user's own files, links
// followed as anywhere else the configuration is read.
class dirFS : public ScanFS {
 public:
  explicit dirFS(std::string dir) : dir_(std::move(dir)) {}
  errors::Result<std::vector<osfs::DirEntry>> ReadDir(const std::string& dir) const override;
  errors::Result<std::string> ReadFile(const std::string& name) const override;

 private:
  std::string dir_;
};

// A fetched package: files are read through the root, so nothing outside
// the package is. root must outlive the view.
class rootFS : public ScanFS {
 public:
  explicit rootFS(const osfs::Root& root) : root_(root) {}
  errors::Result<std::vector<osfs::DirEntry>> ReadDir(const std::string& dir) const override;
  errors::Result<std::string> ReadFile(const std::string& name) const override;

 private:
  const osfs::Root& root_;
};

// Where the sources a scan finds go, one callback per kind.
struct FoundCallbacks {
  std::function<void(const sourceaddrs::RemoteSource&)> Remote;
  std::function<void(const sourceaddrs::RegistrySource&, const semver::Set&)> Registry;
  std::function<void(const sourceaddrs::ComponentSource&, const semver::Set&)> Component;
  std::function<void(const sourceaddrs::LocalSource&)> Local;
};

// Block type -> whether a versioned source needs a version argument.
using BlockTypes = std::map<std::string, bool>;

// Scans the files directly in dir (sub-directories are not entered): the
// "module" blocks of module files (".zv", ".zv.json"), the "stack" and
// "component" blocks of stack files (".zvcomponent.vexl",
// ".zvcomponent.json"). A directory that cannot be listed is one error,
// "Failed to read configuration directory".
::sourcebundle::Diagnostics FindDependencies(const ScanFS& fsys, const std::string& dir, const FoundCallbacks& cb);

// Scans one file for the blocks of blockTypes, each with one label; a file
// that cannot be read is one error, "Failed to read configuration file". A
// file with syntax errors is scanned as far as it parsed, without a
// diagnostic: the configuration reader reports those.
::sourcebundle::Diagnostics FindDependenciesInFile(const ScanFS& fsys, const std::string& path,
                                                   const FoundCallbacks& cb, const BlockTypes& blockTypes);

// ---- service discovery ----

// A store of one bearer token per host, keyed by the host's normal form
// (the form discovery looks hosts up by). Safe for concurrent use.
class credSource : public auth::CredentialsSource {
 public:
  // The stored token, or "credential not found for host %s".
  errors::Result<auth::HostCredentialsPtr> ForHost(const svchost::Hostname& host) override;
  errors::Error ForgetForHost(const svchost::Hostname& host) override;
  errors::Error StoreForHost(const svchost::Hostname& host, const auth::HostCredentialsWritable& credentials) override;

 private:
  std::map<svchost::Hostname, auth::HostCredentialsToken> configured_;
  std::mutex mu_;
};

// A discovery client whose credentials store holds token for the host of
// the service address (also when either is empty), with empty alias and
// host tables and the discovery package's default transport. Fails when
// the address does not parse as a URL.
errors::Result<std::shared_ptr<disco::Disco>> NewServiceDisco(const std::string& address, const std::string& token);

}  // namespace stackbundle
