/*
 * Builds a temporary source bundle for a translated stack and checks that the original provider
 * cache is there. prepareSourceBundle drives the work: it copies the stack's installed modules to
 * the bundle root, copies the stack itself into a package directory below it, and then adds that
 * package to the manifest that came with the modules. The manifest is decoded, extended, sorted
 * and encoded again as JSON. A failure on the way removes the temporary directory; after success
 * it is the caller's to remove.
 */
#include "internal/migrate/translatestate/bundle.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace translatestate {

using diagnostics::Diagnostics;

namespace {

constexpr char kManifestFile[] = "zorvath-sources.json";

// The system's temporary directory: $TMPDIR when set, else /tmp.
std::string tempDir() {
  const char* t = std::getenv("TMPDIR");
  return t != nullptr && *t != '\0' ? std::string(t) : std::string("/tmp");
}

// A new private directory (mode 0700) named prefix and a random suffix.
errors::Result<std::string> makeTempDir(const std::string& prefix) {
  std::string tmpl = slashpath::Join({tempDir(), prefix + "XXXXXX"});
  // mkdtemp replaces the six X characters inside tmpl itself, so tmpl holds the real directory
  // name afterwards.
  if (::mkdtemp(tmpl.data()) == nullptr) return errors::PathErrno("mkdtemp", tmpl, errno);
  return tmpl;
}

// Expects a cleaned relative path. "..x/a" counts as inside, because only ".." as a whole element
// leads out.
bool insideOrAt(const std::string& rel) { return rel != ".." && !rel.starts_with("../"); }

// A copy with the source's permission bits, whatever the mask; anything
// swapped in for the source that is no regular file is refused unopened.
errors::Error copyFile(const std::string& from, const std::string& to, uint32_t perm) {
  auto data = osfs::ReadUserFile(from);
  if (!data.ok()) return data.error();
  return osfs::CreateNew(to, *data, perm, {.Mode = perm});
}

// The last member under key (of duplicates the last one wins); none for
// an absent or null member.
const json::Value* member(const json::Value& object, std::string_view key) {
  const json::Value* found = nullptr;
  for (const auto& [k, v] : object.object())
    if (k == key) found = &v;
  // The null test applies to the winning duplicate: a key given first as 1 and then as null counts
  // as absent.
  return found != nullptr && !found->is_null() ? found : nullptr;
}

errors::Error wrongKind(std::string_view field, std::string_view want) {
  return text::Errorf("json: the bundle manifest's %s is not %s", field, want);
}

}  // namespace

// Only the members read here survive a decode and encode, so a new manifest member has to be added
// to both functions or appendSyntheticStackRootPackage will drop it. A null document gives empty
// metadata, not an error.
errors::Result<sourceBundleMetadata> decodeSourceBundleMetadata(std::string_view text) {
  auto doc = json::Parse(text);
  if (!doc.ok()) return doc.error();
  sourceBundleMetadata m;
  if (doc->is_null()) return m;
  if (!doc->is_object()) return wrongKind("document", "an object");
  if (const json::Value* v = member(*doc, "zorvath_source_bundle")) {
    // A value that is no number is turned into a failed result, so it ends in the same error as a
    // number that is no unsigned integer.
    auto n = v->is_number() ? v->as_uint64() : errors::Result<uint64_t>(errors::New("not a number"));
    if (!n.ok()) return wrongKind("\"zorvath_source_bundle\"", "an unsigned integer");
    m.FormatVersion = *n;
  }
  if (const json::Value* v = member(*doc, "packages")) {
    if (!v->is_array()) return wrongKind("\"packages\"", "a list");
    for (const auto& p : v->array()) {
      sourceBundlePackageMetadata pkg;
      // A null entry still adds a package with empty fields, so the number of packages is kept.
      if (!p.is_null()) {
        if (!p.is_object()) return wrongKind("package", "an object");
        for (auto [key, into] : {std::pair{"source", &pkg.SourceAddr}, std::pair{"local", &pkg.LocalDir}}) {
          const json::Value* field = member(p, key);
          if (field == nullptr) continue;
          if (!field->is_string()) return wrongKind(text::Sprintf("package %q", key), "a string");
          *into = field->as_string();
        }
        // Compared directly and not through member(), so an explicit null is kept as a value and
        // written back as null. A later duplicate overwrites an earlier one.
        for (const auto& [k, raw] : p.object())
          if (k == "meta") pkg.Meta = raw;
      }
      m.Packages.push_back(std::move(pkg));
    }
  }
  for (const auto& [k, raw] : doc->object()) {
    if (k == "registry") m.Registry = raw;
    if (k == "components") m.Components = raw;
  }
  return m;
}

errors::Result<std::string> encodeSourceBundleMetadata(const sourceBundleMetadata& m) {
  json::Value doc = json::Value::MakeObject();
  doc.set("zorvath_source_bundle", json::Value(static_cast<unsigned long long>(m.FormatVersion)));
  // An empty list is left out altogether, so "packages": [] in the input does not reappear in the
  // output.
  if (!m.Packages.empty()) {
    json::Value packages = json::Value::MakeArray();
    for (const auto& p : m.Packages) {
      json::Value pkg = json::Value::MakeObject();
      pkg.set("source", p.SourceAddr);
      pkg.set("local", p.LocalDir);
      if (p.Meta.has_value()) pkg.set("meta", *p.Meta);
      packages.push_back(std::move(pkg));
    }
    doc.set("packages", std::move(packages));
  }
  if (m.Registry.has_value()) doc.set("registry", *m.Registry);
  if (m.Components.has_value()) doc.set("components", *m.Components);
  auto text = json::MarshalIndent(doc, "", "  ");
  if (!text.ok()) return text.error();
  return *text + "\n";
}

errors::Result<std::string> rewriteSymlinkTarget(const std::string& sourceRoot, const std::string& destRoot,
                                                 const std::string& newLink, const std::string& target) {
  if (!slashpath::IsAbs(target)) return target;
  // With source /s, destination /d, new link /d/x/l and target /s/a/b, the path inside the source
  // is a/b and the result is "../a/b". The comparison is lexical, so the source root has to be
  // absolute like the target.
  auto root = osfs::Abs(sourceRoot);
  if (!root.ok()) return root.error();
  auto rel = slashpath::Rel(*root, slashpath::Clean(target));
  if (!rel.ok()) return rel.error();
  // An absolute target outside the source is not part of the copied tree, so it keeps pointing
  // where it did.
  if (!insideOrAt(*rel)) return target;
  return slashpath::Rel(slashpath::Dir(newLink), slashpath::Join({destRoot, *rel}));
}

errors::Error snapshotDirectoryIntoBundle(const std::string& sourceRoot, const std::string& destRoot,
                                          const std::vector<std::string>& skip) {
  // A root that is a link is followed, so that its tree is copied; links
  // below it are copied as links.
  std::string walkRoot = sourceRoot;
  if (auto info = osfs::Lstat(sourceRoot); info.ok() && info->IsSymlink()) {
    auto real = osfs::EvalSymlinks(sourceRoot);
    if (!real.ok()) return real.error();
    walkRoot = *real;
  }
  return osfs::Walk(walkRoot, [&](const std::string& path, const osfs::FileInfo* info,
                                  const errors::Error& walkErr) -> errors::Error {
    // Checked before info is used, and it ends the whole copy at the first entry that cannot be
    // read.
    if (!walkErr.ok()) return walkErr;
    auto rel = slashpath::Rel(walkRoot, path);
    if (!rel.ok()) return rel.error();
    // The root is visited first, so the destination exists before anything is put into it. It may
    // exist already, as the fresh temporary directory does.
    if (*rel == ".") return osfs::MkdirAll(destRoot, 0755);
    // Compared with the whole relative path, so ".zorvath" leaves out the one at the root but not
    // sub/.zorvath. SkipDir also keeps the walk from descending into a skipped directory.
    if (std::find(skip.begin(), skip.end(), *rel) != skip.end()) return info->IsDir() ? osfs::SkipDir : nullptr;
    const std::string dest = slashpath::Join({destRoot, *rel});
    if (info->IsSymlink()) {
      auto target = osfs::Readlink(path);
      if (!target.ok()) return target.error();
      auto rewritten = rewriteSymlinkTarget(sourceRoot, destRoot, dest, *target);
      if (!rewritten.ok()) return rewritten.error();
      return osfs::Symlink(*rewritten, dest);
    }
    // The source directory's own mode is not carried over: a copy of a read-only directory would
    // refuse the files that are to go into it next.
    if (info->IsDir()) return osfs::MkdirAll(dest, 0755);
    // FIFOs, sockets and devices are neither opened (a FIFO would block)
    // nor copied.
    if (!info->IsRegular()) return nullptr;
    return copyFile(path, dest, info->Perm());
  });
}

errors::Error appendSyntheticStackRootPackage(const std::string& bundleDir) {
  const std::string path = slashpath::Join({bundleDir, kManifestFile});
  auto text = osfs::ReadUserFile(path);
  if (!text.ok()) return text.error();
  auto m = decodeSourceBundleMetadata(*text);
  if (!m.ok()) return m.error();
  m->Packages.push_back(sourceBundlePackageMetadata{kTranslatedStackSourceAddress, kTranslatedStackPackageDir, {}});
  // The new package was added last, so a stable sort puts it after any entry with the same address
  // and keeps the order of the others.
  std::stable_sort(m->Packages.begin(), m->Packages.end(),
                   [](const auto& a, const auto& b) { return a.SourceAddr < b.SourceAddr; });
  auto encoded = encodeSourceBundleMetadata(*m);
  if (!encoded.ok()) return encoded.error();
  // Reached only after reading, decoding and encoding have succeeded, so a failure in those steps
  // leaves the manifest as it was.
  return osfs::Replace(path, *encoded, {.NewMode = 0600});
}

errors::Result<preparedSourceBundle> prepareSourceBundle(const std::string& stackDir) {
  const std::string installed = slashpath::Join({stackDir, ".zorvath", "modules"});
  auto dir = makeTempDir(kSourceBundleDirPrefix);
  if (!dir.ok()) return dir.error();
  // The modules go first because their copy brings the manifest that the last step extends;
  // without one that step fails. The stack's copy leaves out .zorvath, whose modules are already
  // at the bundle root.
  errors::Error err = snapshotDirectoryIntoBundle(installed, *dir, {});
  if (err.ok()) err = snapshotDirectoryIntoBundle(stackDir, slashpath::Join({*dir, kTranslatedStackPackageDir}), {".zorvath"});
  if (err.ok()) err = appendSyntheticStackRootPackage(*dir);
  if (!err.ok()) {
    removeBundleDir(*dir);
    return err;
  }
  return preparedSourceBundle{*dir, kTranslatedStackSourceAddress};
}

void removeBundleDir(const std::string& dir) {
  // remove_all removes a symbolic link itself and never what it leads to.
  std::error_code ec;
  // The error code keeps remove_all from throwing, and it is ignored: cleanup is best effort and
  // must not hide the error that led to it.
  std::filesystem::remove_all(dir, ec);
}

Diagnostics ensureOriginalProviderCacheInitialized(const std::string& dir) {
  // Stat follows links, so a link to a directory is accepted as the cache. The contents of the
  // directory are not looked at.
  auto info = osfs::Stat(dir);
  if (info.ok()) {
    if (info->IsDir()) return {};
    return Diagnostics().Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Invalid provider cache path",
        "Translate-state expected the original Zorvath provider cache at %q to be a directory. Run `zorvath init` in "
        "the source configuration directory to recreate it.",
        dir));
  }
  // Only a missing path gets the advice to run init. Other failures, such as a denied permission,
  // fall through to the last diagnostic, which carries the system's own error text.
  if (errors::Is(info.error(), errors::ErrNotExist)) {
    return Diagnostics().Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Missing initialized provider cache",
        "Translate-state reuses the original Zorvath provider cache so migration runs against the same installed "
        "providers as the source configuration. %q does not exist, which usually means the original Zorvath "
        "configuration directory has not been initialized yet. Run `zorvath init` in the source configuration "
        "directory before translating state.",
        dir));
  }
  return Diagnostics().Append(diagnostics::Sourcelessf(
      diagnostics::Error, "Failed to inspect provider cache",
      "Translate-state could not inspect the original Zorvath provider cache at %q: %s.", dir, info.error().Text()));
}

}  // namespace translatestate
