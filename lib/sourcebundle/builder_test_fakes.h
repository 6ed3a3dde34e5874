// Stand-ins for the three interfaces the builder calls, for its tests:
// a fetcher that writes prepared file trees, a registry with fixed answers
// and a finder that reads a small "deps" file of each analysed directory.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/sourceaddrs/sourceaddrs.h"
#include "lib/sourcebundle/builder.h"
#include "platform/text/format.h"

namespace sourcebundle::testutil {

// A package's files by relative path. A content of "link:<target>" makes a
// symbolic link to target, "fifo:" a named pipe; a path ending in "/" an
// empty directory.
using FileTree = std::map<std::string, std::string>;

inline void writeTree(const std::filesystem::path& dir, const FileTree& files) {
  namespace fs = std::filesystem;
  for (const auto& [rel, content] : files) {
    fs::path p = dir / rel;
    if (rel.ends_with("/")) {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    if (content.starts_with("link:")) {
      fs::create_symlink(content.substr(5), p);
    } else if (content == "fifo:") {
      ::mkfifo(p.c_str(), 0644);
    } else {
      std::ofstream(p, std::ios::binary) << content;
    }
  }
}

// The text of a remote package as the fetcher is given it.
inline std::string packageText(const std::string& sourceType, const url::URL& u) {
  return sourceType == u.Scheme ? u.String() : sourceType + "::" + u.String();
}

class FakeFetcher : public PackageFetcher {
 public:
  struct Package {
    FileTree files;
    std::optional<PackageMeta> meta;
    std::string error;  // fail with this text when not empty
  };

  void Add(const std::string& pkg, FileTree files, std::optional<PackageMeta> meta = std::nullopt) {
    packages[pkg] = Package{std::move(files), std::move(meta), ""};
  }
  void Fail(const std::string& pkg, std::string error) { packages[pkg] = Package{{}, std::nullopt, std::move(error)}; }

  errors::Result<FetchSourcePackageResponse> FetchSourcePackage(const context::Context&, const std::string& sourceType,
                                                                url::URL u, const std::string& targetDir) override {
    std::string key = packageText(sourceType, u);
    fetched.push_back(key);
    targetDirs.push_back(targetDir);
    if (!std::filesystem::is_empty(targetDir)) return errors::New("target directory not empty");
    auto it = packages.find(key);
    if (it == packages.end()) return text::Errorf("no package at %s", key);
    if (!it->second.error.empty()) return errors::New(it->second.error);
    writeTree(targetDir, it->second.files);
    return FetchSourcePackageResponse{it->second.meta};
  }

  size_t count(const std::string& pkg) const { return static_cast<size_t>(std::count(fetched.begin(), fetched.end(), pkg)); }

  std::map<std::string, Package> packages;
  std::vector<std::string> fetched;     // package texts, in the order fetched
  std::vector<std::string> targetDirs;  // the directory of each fetch
};

class FakeRegistry : public RegistryClient {
 public:
  struct ModuleVersion {
    ModuleVersion(std::string v, std::optional<ModulePackageVersionDeprecation> d = std::nullopt)
        : version(std::move(v)), deprecation(std::move(d)) {}
    std::string version;
    std::optional<ModulePackageVersionDeprecation> deprecation;
  };

  // The versions as the registry lists them, and where each one lives.
  void AddModule(const std::string& pkg, std::vector<ModuleVersion> versions, std::map<std::string, std::string> sources) {
    modules[pkg] = std::move(versions);
    for (auto& [v, src] : sources) moduleSources[pkg + " " + v] = std::move(src);
  }
  void AddComponent(const std::string& pkg, std::vector<std::string> versions,
                    std::map<std::string, std::string> sources) {
    components[pkg] = std::move(versions);
    for (auto& [v, src] : sources) componentSources[pkg + " " + v] = std::move(src);
  }

  errors::Result<ModulePackageVersionsResponse> ModulePackageVersions(const context::Context&,
                                                                      const zvaddr::ModulePackage& pkg) override {
    if (auto err = request("versions " + pkg.String()); !err.ok()) return err;
    auto it = modules.find(pkg.String());
    if (it == modules.end()) return errors::New("module not found");
    ModulePackageVersionsResponse resp;
    for (const auto& v : it->second) resp.Versions.push_back({sourceaddrs::ParseVersion(v.version).value(), v.deprecation});
    return resp;
  }
  errors::Result<ModulePackageSourceAddrResponse> ModulePackageSourceAddr(const context::Context&,
                                                                          const zvaddr::ModulePackage& pkg,
                                                                          const sourceaddrs::Version& version) override {
    auto src = lookup("source " + pkg.String() + " " + version.String(), moduleSources, pkg.String(), version);
    if (!src.ok()) return src.error();
    return ModulePackageSourceAddrResponse{*src};
  }
  errors::Result<ComponentPackageVersionsResponse> ComponentPackageVersions(const context::Context&,
                                                                            const zvaddr::ComponentPackage& pkg) override {
    if (auto err = request("component-versions " + pkg.String()); !err.ok()) return err;
    auto it = components.find(pkg.String());
    if (it == components.end()) return errors::New("component not found");
    ComponentPackageVersionsResponse resp;
    for (const auto& v : it->second) resp.Versions.push_back({sourceaddrs::ParseVersion(v).value()});
    return resp;
  }
  errors::Result<ComponentPackageSourceAddrResponse> ComponentPackageSourceAddr(
      const context::Context&, const zvaddr::ComponentPackage& pkg, const sourceaddrs::Version& version) override {
    auto src = lookup("component-source " + pkg.String() + " " + version.String(), componentSources, pkg.String(),
                      version);
    if (!src.ok()) return src.error();
    return ComponentPackageSourceAddrResponse{*src};
  }

  std::map<std::string, std::vector<ModuleVersion>> modules;
  std::map<std::string, std::string> moduleSources;  // "pkg version" -> remote source
  std::map<std::string, std::vector<std::string>> components;
  std::map<std::string, std::string> componentSources;
  // How many more times a request (as recorded below) fails.
  std::map<std::string, int> failures;
  // Every request: "versions P", "source P V", "component-versions P",
  // "component-source P V".
  std::vector<std::string> requests;

 private:
  errors::Error request(const std::string& what) {
    requests.push_back(what);
    auto it = failures.find(what);
    if (it == failures.end() || it->second == 0) return nullptr;
    --it->second;
    return errors::New("registry unavailable");
  }
  errors::Result<sourceaddrs::RemoteSource> lookup(const std::string& what, const std::map<std::string, std::string>& m,
                                                   const std::string& pkg, const sourceaddrs::Version& version) {
    if (auto err = request(what); !err.ok()) return err;
    auto it = m.find(pkg + " " + version.String());
    if (it == m.end()) return errors::New("version not found");
    return sourceaddrs::ParseRemoteSource(it->second);
  }
};

// A finder diagnostic with a subject range in a file of the package.
class FileDiagnostic : public Diagnostic {
 public:
  FileDiagnostic(DiagSeverity severity, std::string summary, std::string file)
      : severity_(severity), summary_(std::move(summary)), file_(std::move(file)) {}
  DiagDescription Description() const override { return {summary_, ""}; }
  std::any ExtraInfo() const override { return {}; }
  DiagSeverity Severity() const override { return severity_; }
  DiagSource Source() const override {
    DiagSource s;
    if (!file_.empty()) s.Subject = SourceRange{file_, {1, 1, 0}, {1, 2, 1}};
    return s;
  }

 private:
  DiagSeverity severity_;
  std::string summary_;
  std::string file_;
};

// Reads "deps" in the analysed directory, one report per line:
//   remote ADDR | local PATH | module ADDR SET | component ADDR SET |
//   warning SUMMARY [FILE] | error SUMMARY [FILE]
// SET names one of the finder's version sets. Passes itself with every
// source, as the system's finder does.
class FakeFinder : public DependencyFinder, public std::enable_shared_from_this<FakeFinder> {
 public:
  struct Call {
    std::string dir;  // the package directory's name
    std::string subPath;
  };

  Diagnostics FindDependencies(const osfs::Root& fsys, const std::string& subPath, Dependencies& deps) override {
    calls.push_back({std::filesystem::path(fsys.Name()).filename().string(), subPath});
    Diagnostics diags;
    auto data = fsys.ReadFile(subPath.empty() ? "deps" : subPath + "/deps");
    if (!data.ok()) return diags;
    std::istringstream lines(*data);
    std::string line;
    auto self = shared_from_this();
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string kind, arg, extra;
      words >> kind >> arg >> extra;
      if (kind == "remote") {
        deps.AddRemoteSource(sourceaddrs::ParseRemoteSource(arg).value(), self);
      } else if (kind == "local") {
        deps.AddLocalSource(sourceaddrs::ParseLocalSource(arg).value(), self);
      } else if (kind == "module") {
        deps.AddRegistrySource(sourceaddrs::ParseRegistrySource(arg).value(), sets.at(extra), self);
      } else if (kind == "component") {
        deps.AddComponentSource(sourceaddrs::ParseComponentSource(arg).value(), sets.at(extra), self);
      } else if (kind == "warning" || kind == "error") {
        diags.push_back(std::make_shared<FileDiagnostic>(kind == "error" ? DiagError : DiagWarning, arg, extra));
      }
    }
    return diags;
  }

  std::map<std::string, VersionSet> sets;
  std::vector<Call> calls;
};

}  // namespace sourcebundle::testutil
