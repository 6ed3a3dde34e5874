// The scan of configuration directories for the sources their calls name.
#include <variant>

#include "internal/sourcebundle/sourcebundle.h"
#include "lib/vexl/body.h"
#include "lib/vexljson/parse.h"
#include "lib/vexlsyntax/parse.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "zorvath/configs/parser.h"

namespace stackbundle {

namespace {

using ::sourcebundle::Diagnostics;

// The flag says whether a versioned source must come with a version. For modules it need not: a
// registry module without one is still reported, with a set that allows each version. The map is
// static because FindDependencies keeps a pointer to it.
const BlockTypes& moduleBlocks() {
  static const BlockTypes t{{"module", false}};
  return t;
}

// Here a versioned source without a version is skipped, while a local or remote one needs none.
const BlockTypes& stackBlocks() {
  static const BlockTypes t{{"stack", true}, {"component", true}};
  return t;
}

// Used for a directory or file that could not be read, where there is no position in the text to
// point at.
Diagnostics oneError(std::string summary, std::string detail) {
  return {std::make_shared<sourcelessDiagnostic>(::sourcebundle::DiagError, std::move(summary), std::move(detail))};
}

// Suffixes are compared with case, so "UPPER.ZV" is not scanned.
bool isModuleFile(std::string_view name) { return name.ends_with(".zv") || name.ends_with(".zv.json"); }

bool isStackFile(std::string_view name) {
  return name.ends_with(".zvcomponent.vexl") || name.ends_with(".zvcomponent.json");
}

// Only the File is kept and the parser's diagnostics are dropped here. The one suffix test serves
// both .zv.json and .zvcomponent.json.
std::shared_ptr<const vexl::File> parse(std::string_view src, const std::string& path) {
  if (path.ends_with(".json")) return vexljson::Parse(src, path).File;
  return vexlsyntax::ParseConfig(src, path, vexl::Pos{1, 1, 0}).File;
}

}  // namespace

errors::Result<std::vector<osfs::DirEntry>> dirFS::ReadDir(const std::string& dir) const {
  return osfs::ReadDir(slashpath::Join({dir_, dir}));
}

errors::Result<std::string> dirFS::ReadFile(const std::string& name) const {
  return osfs::ReadUserFile(slashpath::Join({dir_, name}));
}

errors::Result<std::vector<osfs::DirEntry>> rootFS::ReadDir(const std::string& dir) const {
  // The listing only names entries; every file is then read through the
  // root, which refuses whatever leads out of the package.
  return osfs::ReadDir(slashpath::Join({root_.Name(), dir}));
}

errors::Result<std::string> rootFS::ReadFile(const std::string& name) const { return root_.ReadFile(name); }

// Scans one directory without descending into it. Diagnostics are gathered file by file, so an
// unreadable file does not keep the others from being scanned; only a failed listing ends the scan
// at once.
Diagnostics FindDependencies(const ScanFS& fsys, const std::string& dir, const FoundCallbacks& cb) {
  // "./" becomes ".", and joining that with "main.zv" gives plain "main.zv", the form in which
  // messages show the path.
  const std::string clean = slashpath::Clean(dir);
  auto entries = fsys.ReadDir(clean);
  if (!entries.ok())
    return oneError("Failed to read configuration directory",
                    text::Sprintf("Could not open configuration directory %s: %s.", clean, entries.error()));
  Diagnostics out;
  for (const auto& e : *entries) {
    if (e.IsDir) continue;
    // The suffix picks the block types, so a component block in a .zv file and a module block in a
    // stack file are both ignored. A null pointer means the file is of neither kind.
    const BlockTypes* types = isModuleFile(e.Name) ? &moduleBlocks() : isStackFile(e.Name) ? &stackBlocks() : nullptr;
    if (types == nullptr) continue;
    auto found = FindDependenciesInFile(fsys, slashpath::Join({clean, e.Name}), cb, *types);
    out.insert(out.end(), found.begin(), found.end());
  }
  return out;
}

// Sources are handed to the callbacks during the scan, in the order of their blocks. The returned
// list is non-empty only when the file could not be read.
Diagnostics FindDependenciesInFile(const ScanFS& fsys, const std::string& path, const FoundCallbacks& cb,
                                   const BlockTypes& blockTypes) {
  // 1. Read and parse; problems in the text are the configuration
  // reader's to report, so a partial file is scanned as far as it goes.
  auto src = fsys.ReadFile(path);
  if (!src.ok())
    return oneError("Failed to read configuration file",
                    text::Sprintf("Could not open an VEXL file, %s, for parsing: %s", path, src.error()));
  auto file = parse(*src, path);
  if (!file || !file->Body) return {};

  // 2. The blocks asked for, each with its one label.
  vexl::BodySchema schema;
  for (const auto& [type, needsVersion] : blockTypes) schema.Blocks.push_back({type, {"name"}});
  // Partial reading lets through block types outside the schema, which ordinary files contain,
  // without treating them as errors.
  auto content = file->Body->PartialContent(schema);
  if (!content.Content) return {};

  // 3. Each block's source, handed on by kind.
  for (const auto& block : content.Content->Blocks) {
    auto it = blockTypes.find(block->Type);
    if (it == blockTypes.end() || !block->Body) continue;
    auto args = block->Body->PartialContent(configs::CallSchema());
    if (!args.Content) continue;
    auto sv = configs::ParseSourceAndVersion(args.Content->Attributes, it->second);
    // A source that cannot be determined, such as var.where, or a required version that is
    // missing, drops this block alone.
    if (!sv.ok) continue;
    // An empty callback means the caller has no interest in that kind. The last branch takes
    // whatever the first three do not, so a new kind of source needs its own branch before it.
    std::visit(
        [&](const auto& s) {
          using S = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<S, sourceaddrs::ComponentSource>) {
            if (cb.Component) cb.Component(s, sv.Versions);
          } else if constexpr (std::is_same_v<S, sourceaddrs::LocalSource>) {
            if (cb.Local) cb.Local(s);
          } else if constexpr (std::is_same_v<S, sourceaddrs::RemoteSource>) {
            if (cb.Remote) cb.Remote(s);
          } else {
            if (cb.Registry) cb.Registry(s, sv.Versions);
          }
        },
        sv.Source);
  }
  return {};
}

Diagnostics DependencyFinder::FindDependencies(const osfs::Root& fsys, const std::string& subPath,
                                               ::sourcebundle::Dependencies& deps) {
  // The finder travels with each source it adds, so that those can be scanned by it in turn. It
  // must already be owned by a shared_ptr, or shared_from_this throws std::bad_weak_ptr.
  const std::shared_ptr<DependencyFinder> self = shared_from_this();
  auto versions = [](const semver::Set& set) -> ::sourcebundle::VersionSet {
    // The set is captured by value because the predicate is handed to deps and may be used after
    // the scan's own set is gone.
    return [set](const sourceaddrs::Version& v) { return set.Has(v); };
  };
  // These callbacks refer to locals of this call, which holds because the scan runs them before it
  // returns.
  FoundCallbacks cb{
      .Remote = [&](const sourceaddrs::RemoteSource& s) { deps.AddRemoteSource(s, self); },
      .Registry = [&](const sourceaddrs::RegistrySource& s,
                      const semver::Set& v) { deps.AddRegistrySource(s, versions(v), self); },
      .Component = [&](const sourceaddrs::ComponentSource& s,
                       const semver::Set& v) { deps.AddComponentSource(s, versions(v), self); },
      .Local = [&](const sourceaddrs::LocalSource& s) { deps.AddLocalSource(s, self); },
  };
  // The qualified name is needed, since the member function of the same name hides the free one.
  return stackbundle::FindDependencies(rootFS(fsys), subPath.empty() ? "." : subPath, cb);
}

}  // namespace stackbundle
