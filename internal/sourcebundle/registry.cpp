// The registry client of the bundle builder: module registry questions to
// the engine, component registry questions to the component registry.
#include "internal/sourcebundle/sourcebundle.h"
#include "platform/stdlog/stdlog.h"
#include "platform/text/format.h"

namespace stackbundle {

namespace {

namespace packages = zorvath1::packages;

// Passes every engine diagnostic on as a warning; whether one of them was
// an error.
template <class Diags>
bool reportAsWarnings(const DiagnosticsCallback& cb, const Diags& diags) {
  // The result has to come from the engine's own severity, since the wrapped diagnostic is a
  // warning in each case. The loop does not stop at an error, so later diagnostics are passed on
  // too.
  bool failed = false;
  for (const auto& d : diags) {
    cb(diagnostics::Wrap(diagnostics::Warning, d));
    failed = failed || d.severity() == zorvath1::Diagnostic::ERROR;
  }
  return failed;
}

// The versions that parse, in the order given; the others are skipped.
template <class Info, class Texts>
std::vector<Info> parseVersions(const Texts& texts, const std::string& pkg) {
  // With "2.0.0", "v1.0" and "1.0.0" the result holds 2.0.0 and 1.0.0. If nothing parses, the list
  // is empty and that is not an error.
  std::vector<Info> out;
  for (const auto& t : texts) {
    auto v = semver::Parse(t);
    if (!v.ok()) {
      stdlog::Printf("[WARN] Skipping version %q of %s: %s", t, pkg, v.error());
      continue;
    }
    // Other fields of Info keep their defaults.
    Info info;
    info.Version = *v;
    out.push_back(std::move(info));
  }
  return out;
}

}  // namespace

errors::Result<::sourcebundle::ModulePackageVersionsResponse> RegistryClient::ModulePackageVersions(
    const context::Context& ctx, const zvaddr::ModulePackage& pkg) {
  packages::ModulePackageVersions_Request req;
  req.set_source_addr(pkg.String());
  auto resp = client->Packages()->ModulePackageVersions(ctx, req);
  // A failed call has no response to read diagnostics from, so it is returned before they are
  // looked at.
  if (!resp.ok()) return resp.error();
  if (reportAsWarnings(diagnosticsCallback, resp->diagnostics())) {
    // An error, not a warning: without versions there is nothing to choose from and no placeholder
    // can help. Build writes no manifest once an error is reported.
    diagnosticsCallback(diagnostics::Sourcelessf(
        diagnostics::Error, "Failed to retrieve package",
        "Could not retrieve version information for %q; \n\nEarlier diagnostics will contain more information about "
        "the failure.",
        pkg.String()));
    // Versions that came along with the error are dropped. The result is ok, so the callback is
    // the only place where the failure shows.
    return ::sourcebundle::ModulePackageVersionsResponse{};
  }
  return ::sourcebundle::ModulePackageVersionsResponse{
      parseVersions<::sourcebundle::ModulePackageInfo>(resp->versions(), pkg.String())};
}

errors::Result<::sourcebundle::ModulePackageSourceAddrResponse> RegistryClient::ModulePackageSourceAddr(
    const context::Context& ctx, const zvaddr::ModulePackage& pkg, const sourceaddrs::Version& version) {
  packages::ModulePackageSourceAddr_Request req;
  req.set_source_addr(pkg.String());
  req.set_version(version.String());
  auto resp = client->Packages()->ModulePackageSourceAddr(ctx, req);
  if (!resp.ok()) return resp.error();
  if (reportAsWarnings(diagnosticsCallback, resp->diagnostics())) {
    // Only a warning, so that the build can go on with the placeholder address returned below.
    diagnosticsCallback(diagnostics::Sourcelessf(
        diagnostics::Warning, "Failed to retrieve package",
        "Could not retrieve source address for %q; `zorvath stacks` will install a fake package in place. Further "
        "`zorvath stacks` commands will succeed but returned information may be incomplete as the missing package "
        "will not be included in analysis.\n\nEarlier diagnostics will contain more information about the failure.",
        pkg.String()));
    // PackageFetcher later recognises this address and writes the placeholder package without
    // asking the engine.
    auto placeholder = sourceaddrs::ParseRemoteSource(kPlaceholderURL);
    if (!placeholder.ok()) return placeholder.error();
    return ::sourcebundle::ModulePackageSourceAddrResponse{*placeholder};
  }
  auto src = sourceaddrs::ParseRemoteSource(resp->url());
  // An address that does not parse is returned as an error; the placeholder is kept for failures
  // the engine itself reports.
  if (!src.ok()) return src.error();
  return ::sourcebundle::ModulePackageSourceAddrResponse{*src};
}

errors::Result<::sourcebundle::ComponentPackageVersionsResponse> RegistryClient::ComponentPackageVersions(
    const context::Context& ctx, const zvaddr::ComponentPackage& pkg) {
  // Null options ask for the versions of all pages.
  auto records = componentClient->ComponentVersions(ctx, pkg, nullptr);
  if (!records.ok()) return records.error();
  // parseVersions takes a range of texts, so the version is copied out of each record first.
  std::vector<std::string> texts;
  texts.reserve(records->size());
  for (const auto& r : *records) texts.push_back(r->Version);
  return ::sourcebundle::ComponentPackageVersionsResponse{
      parseVersions<::sourcebundle::ComponentPackageInfo>(texts, pkg.String())};
}

errors::Result<::sourcebundle::ComponentPackageSourceAddrResponse> RegistryClient::ComponentPackageSourceAddr(
    const context::Context& ctx, const zvaddr::ComponentPackage& pkg, const sourceaddrs::Version& version) {
  auto src = componentClient->ComponentLocation(ctx, pkg, version.String());
  // The component registry sends no diagnostics, so the error is passed back unchanged and the
  // callback is not used.
  if (!src.ok()) return src.error();
  return ::sourcebundle::ComponentPackageSourceAddrResponse{*src};
}

}  // namespace stackbundle
