/*
 * Turns a module directory into a Module. The directory is listed and filtered, each accepted file
 * is read and parsed, and its declarations are added to one Module that is passed from file to
 * file. Problems are collected along the way and do not stop the remaining files. If any of them
 * is an error, the version-1 reader gets a try, and the providers implied by resources are added
 * last, to whichever module was chosen.
 */
#include "lib/zvconfig/load.h"

#include "lib/vexlparse/parser.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace zvconfig {

namespace {

// The final pass: every provider a resource uses is a requirement.
void addImpliedRequirements(Module& mod) {
  for (const auto* resources : {&mod.ManagedResources, &mod.DataResources}) {
    // try_emplace leaves a declared requirement untouched and adds an empty one only for a missing
    // name.
    for (const auto& [_, r] : *resources) mod.RequiredProviders.try_emplace(r.Provider.Name);
  }
}

}  // namespace

std::pair<Module, Diagnostics> LoadModule(const std::string& dir) { return LoadModuleFromFilesystem(osFs(), dir); }

std::pair<Module, Diagnostics> LoadModuleFromFilesystem(const FS& fs, const std::string& dir) {
  auto [mod, vdiags] = loadModule(fs, dir);
  Diagnostics diags = diagnosticsVEXL(vdiags);
  if (diags.HasErrors()) {
    // Module and diagnostics are replaced together, so the errors of the first reading vanish with
    // its module. Without a version-1 result, both stay as they were. Warnings alone never lead
    // here.
    if (auto v1 = loadModuleVersion1(fs, dir)) {
      mod = std::move(v1->first);
      diags = std::move(v1->second);
    }
  }
  addImpliedRequirements(mod);
  // Copied before the return below moves the list away, so the module and the caller get equal
  // lists.
  mod.Diagnostics = diags;
  return {std::move(mod), std::move(diags)};
}

std::pair<Module, vexl::Diagnostics> loadModule(const FS& fs, const std::string& dir) {
  Module mod = NewModule(dir);
  auto [paths, diags] = dirFiles(fs, dir);
  auto parser = vexlparse::NewParser();
  for (const auto& path : paths) {
    auto src = fs.ReadFile(path);
    // Tested before the general failure, so that a file over the size limit gets its own message
    // with its size.
    if (auto big = errors::As<osfs::TooLargeError>(src.error())) {
      diags.Append(vexl::SourceTooLarge(big->Size, path));
      continue;
    }
    if (!src.ok()) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Failed to read file",
          .Detail = text::Sprintf("The configuration file %q could not be read.", path),
      });
      continue;
    }
    auto parsed = path.ends_with(".json") ? parser.ParseJSON(*src, path) : parser.ParseVEXL(*src, path);
    diags.Extend(parsed.Diags);
    // A file with parse errors may still yield a tree, and what it declares is then added too.
    if (parsed.File) diags.Extend(LoadModuleFromFile(*parsed.File, mod));
  }
  return {std::move(mod), std::move(diags)};
}

std::pair<std::vector<std::string>, vexl::Diagnostics> dirFiles(const FS& fs, const std::string& dir) {
  vexl::Diagnostics diags;
  auto entries = fs.ReadDir(dir);
  if (!entries.ok()) {
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Failed to read directory",
        .Detail = text::Sprintf("Directory %s does not exist or cannot be read.", dir),
    });
    return {{}, std::move(diags)};
  }
  std::vector<std::string> primary, override;
  for (const auto& e : *entries) {
    if (e.IsDir) continue;
    auto ext = fileExt(e.Name);
    if (ext.empty() || isIgnoredFile(e.Name)) continue;
    // For "main_override.zv.json" the suffix is ".zv.json" and the base "main_override", so it is
    // an override file; "myoverride.zv" is a primary one.
    std::string_view base = std::string_view(e.Name).substr(0, e.Name.size() - ext.size());
    std::string path = slashpath::Join({dir, e.Name});
    if (base == "override" || base.ends_with("_override")) {
      override.push_back(std::move(path));
    } else {
      primary.push_back(std::move(path));
    }
  }
  // Override files go last so that they meet a module already holding the primary declarations.
  primary.insert(primary.end(), override.begin(), override.end());
  return {std::move(primary), std::move(diags)};
}

std::string_view fileExt(std::string_view path) {
  // None of these suffixes ends in another, so their order does not matter. The view returned
  // points into a string literal and outlives the call.
  for (std::string_view ext : {".zv", ".zv.json", ".zvcomponent.vexl", ".zvstack.vexl"}) {
    if (path.ends_with(ext)) return ext;
  }
  return "";
}

bool isIgnoredFile(std::string_view name) {
  if (name.starts_with(".") || name.ends_with("~")) return true;
  return name.starts_with("#") && name.ends_with("#");
}

}  // namespace zvconfig
