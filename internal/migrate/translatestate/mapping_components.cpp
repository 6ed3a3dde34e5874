/*
 * Works out which module of the source configuration each component of a stack stands for.
 * loadStackComponentTargets drives it: it checks that the stack is initialized, collects the
 * component blocks by label, then matches local components by the structure of their directory
 * tree and remote ones by source and version. Each component needs exactly one match. Problems are
 * collected across components so that a user sees them together, but a single error discards all
 * targets. validateComponentTargetsWithinStackRoot is a separate pass over the finished targets,
 * which rejects local directories that lie outside the stack root.
 */
#include "internal/migrate/translatestate/mapping_components.h"

#include "internal/migrate/migrate.h"
#include "lib/sourcebundle/bundle.h"
#include "platform/dynval/type.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "zorvath/configs/configs.h"
#include "zorvath/configs/parser.h"

namespace translatestate {

namespace {

using diagnostics::Diagnostics;

// The stack block is listed only so that loadStackComponentSources can see and reject it.
const vexl::BodySchema& componentFileSchema() {
  static const vexl::BodySchema schema{
      .Blocks = {{.Type = "component", .LabelNames = {"name"}}, {.Type = "stack", .LabelNames = {"name"}}}};
  return schema;
}

const vexl::BodySchema& componentBlockSchema() {
  static const vexl::BodySchema schema{.Attributes = {{.Name = "source", .Required = true}, {.Name = "version"}}};
  return schema;
}

// The text of an argument evaluated without a context; empty when absent,
// failing or not a string.
std::string literalText(const vexl::Attributes& attrs, const std::string& name) {
  auto it = attrs.find(name);
  if (it == attrs.end() || it->second->Expr == nullptr) return "";
  auto [value, diags] = it->second->Expr->Value(nullptr);
  // The order matters: AsString is reached only for a value that is known, not null and a string.
  if (diags.HasErrors() || !value.IsKnown() || value.IsNull() || value.type() != dynval::StringType()) return "";
  return value.AsString();
}

// The path with its symbolic links followed. One that cannot be resolved, for example because it
// does not exist, is used as it stands, so the root checks then compare its plain text.
std::string resolvedOrUnchanged(const std::string& path) {
  auto real = osfs::EvalSymlinks(path);
  return real.ok() ? *real : path;
}

}  // namespace

// Only tests that the bundle under .zorvath/modules can be opened; the opened bundle is dropped at
// once.
Diagnostics validateInitializedStackSourceBundle(const std::string& stackDir) {
  auto bundle = sourcebundle::OpenDir(slashpath::Join({stackDir, ".zorvath/modules"}));
  if (bundle.ok()) return {};
  return Diagnostics().Append(diagnostics::Sourcelessf(
      diagnostics::Error, "Failed to open stack source bundle",
      "Failed to open stack source bundle in %q: %s. Run `zorvath stacks init` before translating state.", stackDir,
      bundle.error().Text()));
}

// Source, version and diagnostics of one component block. ParseSourceAndVersion only decides
// whether the arguments are acceptable; the texts are read separately by literalText, so an absent
// version comes back empty. Callers must check the diagnostics before using the texts.
std::tuple<std::string, std::string, Diagnostics> parseStackComponentSource(const vexl::Block& block) {
  auto content = block.Body->PartialContent(componentBlockSchema());
  Diagnostics diags = Diagnostics().Append(content.Diags);
  const auto& attrs = content.Content->Attributes;
  if (!configs::ParseSourceAndVersion(attrs, false).ok) {
    // An unlabelled block would be named by an empty label here; the loader below passes only
    // blocks with exactly one.
    std::string label = block.Labels.empty() ? "" : block.Labels[0];
    diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Invalid component source",
                                                  "Component %q has a source expression that translate-state could "
                                                  "not evaluate.",
                                                  label));
    return {"", "", diags};
  }
  return {literalText(attrs, "source"), literalText(attrs, "version"), diags};
}

// Reads every component file and goes on after a bad file or block, so that one run reports all
// problems. The map may therefore be partly filled when errors are returned.
std::pair<std::map<std::string, componentSourceRef>, Diagnostics> loadStackComponentSources(
    const std::string& stackDir) {
  std::map<std::string, componentSourceRef> refs;
  auto [names, diags] = migrate::ComponentFiles(stackDir);
  if (diags.HasErrors()) return {refs, diags};
  configs::Files files;
  for (const auto& fileName : names) {
    auto got = files.Get(slashpath::Join({stackDir, fileName}));
    diags = diags.Append(got.Diags);
    // Skips this file only; its diagnostics are already recorded.
    if (got.File == nullptr || got.Diags.HasErrors()) continue;
    auto content = got.File->Config->Body->PartialContent(componentFileSchema());
    diags = diags.Append(content.Diags);
    for (const auto& block : content.Content->Blocks) {
      // Makes Labels[0] below valid.
      if (block->Labels.size() != 1) continue;
      if (block->Type == "stack") {
        diags = diags.Append(diagnostics::Sourceless(
            diagnostics::Error, "Unsupported embedded stack structure",
            "Translate-state currently supports root stack components only and cannot derive migration targets "
            "through embedded stack blocks."));
        continue;
      }
      if (block->Type != "component") continue;
      auto [source, version, sourceDiags] = parseStackComponentSource(*block);
      diags = diags.Append(sourceDiags);
      if (sourceDiags.HasErrors()) continue;
      const std::string& label = block->Labels[0];
      // The map spans all files, so two blocks named app clash even when they are in different
      // files. The first keeps the label and the second adds the error.
      if (refs.count(label) > 0) {
        diags = diags.Append(diagnostics::Sourcelessf(
            diagnostics::Error, "Duplicate component label",
            "Translate-state found more than one root component block named %q in the target stack configuration. "
            "Each root component must have a unique label so translate-state can map it back to exactly one source "
            "module.",
            label));
        continue;
      }
      refs[label] = componentSourceRef{source, version};
    }
  }
  return {refs, diags};
}

// Returns exactly one path or an error, which lets the caller take element 0 without a size check.
// If the component's tree has the same structure as two source modules, both paths are listed in
// the error instead of one being picked.
std::pair<std::vector<std::string>, Diagnostics> resolveSourceModulePathsForComponent(
    const std::string& name, const std::string& componentDir, const moduleIdentityTree* tree,
    const sourceModuleIndex& index) {
  std::vector<std::string> paths = index.ModulePathsForIdentity(tree);
  if (paths.size() == 1) return {paths, {}};
  if (paths.size() > 1) {
    return {{}, Diagnostics().Append(diagnostics::Sourcelessf(
                    diagnostics::Error, "Ambiguous component source identity",
                    "Component %q points at %q, and its target module structure matches multiple source modules in "
                    "the original Zorvath config tree (%s). Translate-state cannot safely infer which one it "
                    "represents.",
                    name, componentDir, strings::Join(paths, ", ")))};
  }
  return {{}, Diagnostics().Append(diagnostics::Sourcelessf(
                  diagnostics::Error, "Component source not found in Zorvath config",
                  "Component %q points at %q, but translate-state could not prove that the target directory matches "
                  "the structure of any module in the original Zorvath config tree rooted at %q.",
                  name, componentDir, index.RootDirectory))};
}

std::pair<std::vector<stackComponentTarget>, Diagnostics> loadStackComponentTargets(const std::string& stackDir,
                                                                                    const sourceModuleIndex& index,
                                                                                    moduleSummaries* summaries) {
  // Each of the first stages returns early on errors, since the next would only repeat the problem
  // in other words.
  Diagnostics diags = validateInitializedStackSourceBundle(stackDir);
  if (diags.HasErrors()) return {{}, diags};

  auto [refs, sourceDiags] = loadStackComponentSources(stackDir);
  diags = diags.Append(sourceDiags);
  if (diags.HasErrors()) return {{}, diags};
  // Reached only without errors, so an empty map really means that no component is declared.
  if (refs.empty()) {
    return {{}, diags.Append(diagnostics::Sourceless(
                    diagnostics::Error, "Missing stack components",
                    "Translate-state could not find any components declared in the target stack configuration."))};
  }

  std::vector<stackComponentTarget> targets;
  for (const auto& [name, ref] : refs) {  // std::map: byte order of names
    if (isLocalModuleSource(ref.Source)) {
      std::string componentDir = slashpath::Join({stackDir, ref.Source});
      // The tree serves twice: it is matched against the source modules here and kept in the
      // target for the later check against the stack root.
      auto tree = loadModuleIdentityTreeWithIsolation(componentDir, "", name, index.RootDirectory, "", summaries);
      diags = diags.Append(tree.Diags);
      if (tree.Diags.HasErrors()) continue;
      auto [paths, resolveDiags] = resolveSourceModulePathsForComponent(name, componentDir, tree.Tree.get(), index);
      diags = diags.Append(resolveDiags);
      if (!resolveDiags.HasErrors()) targets.push_back({name, paths[0], ref.Source, tree.Tree});
      continue;
    }
    // Source and version must both match a module call. A component without a version searches
    // with an empty one.
    std::vector<std::string> paths = index.ModulePathsForRemoteSource(ref.Source, ref.Version);
    if (paths.empty()) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Remote component source not found in Zorvath config",
          "Component %q uses remote source %q (version %q), but no module call with that source and version was "
          "found in the original Zorvath config tree.",
          name, ref.Source, ref.Version));
    } else if (paths.size() > 1) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Ambiguous remote component source",
          "Component %q uses remote source %q (version %q), which matches multiple module calls in the original "
          "Zorvath config tree (%s). Each promoted remote module must have a unique source address.",
          name, ref.Source, ref.Version, strings::Join(paths, ", ")));
    } else {
      // A remote component has no directory in the stack to walk, so it carries an opaque tree,
      // which the root checks skip.
      targets.push_back({name, paths[0], ref.Source, opaqueComponentTree()});
    }
  }
  // Targets that did match are dropped too, so callers never work with a partial mapping. Warnings
  // still come back with a complete one.
  if (diags.HasErrors()) return {{}, diags};
  return {targets, diags};
}

// One error for each directory in the tree that lies outside root. The root must already have its
// links resolved, because the directories compared with it have theirs resolved here.
Diagnostics validateComponentTreeWithinStackRoot(const std::string& name, const moduleIdentityTree* tree,
                                                 const std::string& root) {
  Diagnostics diags;
  // Depth first, children in byte order of their call names, on a stack of
  // our own.
  std::vector<const moduleIdentityTree*> pending = {tree};
  while (!pending.empty()) {
    const moduleIdentityTree* node = pending.back();
    pending.pop_back();
    // Nothing below an absent or opaque node is visited.
    if (node == nullptr || node->Opaque) continue;
    // Links are followed first, so a directory that appears to be inside the stack but links
    // elsewhere is caught. Its children are still visited.
    if (!pathWithinRoot(resolvedOrUnchanged(node->Directory), root)) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Unsupported escaping local module source",
          "Component %q uses nested local module directory %q, which resolves outside the stack config root %q. "
          "Translate-state requires self-contained local module sources because it snapshots the stack config root "
          "into a synthetic source-bundle package for Zorvath RPC loading.",
          name, node->Directory, root));
    }
    // Pushed in reverse because the last one pushed is popped first: children a, b and c go on as
    // c, b, a and are visited as a, b, c.
    for (auto it = node->LocalChildren.rbegin(); it != node->LocalChildren.rend(); ++it) {
      pending.push_back(it->second.get());
    }
  }
  return diags;
}

Diagnostics validateComponentTargetsWithinStackRoot(const std::string& stackDir,
                                                    const std::vector<stackComponentTarget>& targets) {
  auto abs = osfs::Abs(stackDir);
  // Made absolute first, then resolved; each step falls back to its input when it fails.
  std::string root = resolvedOrUnchanged(abs.ok() ? *abs : stackDir);
  Diagnostics diags;
  for (const auto& target : targets) {
    const moduleIdentityTree* tree = target.ComponentTree.get();
    if (tree == nullptr || tree->Opaque) continue;
    // The component's own directory is checked here so that the error can quote the source as
    // written in the stack.
    if (!pathWithinRoot(resolvedOrUnchanged(tree->Directory), root)) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Error, "Unsupported escaping component source",
          "Component %q uses source %q, which resolves outside the stack config root %q. Translate-state requires "
          "self-contained local component sources because it snapshots the stack config root into a synthetic "
          "source-bundle package for Zorvath RPC loading.",
          target.Name, target.ComponentSource, root));
      // Without this the walk below would report the same directory a second time as a nested
      // module.
      continue;
    }
    // The walk starts at the directory that has just passed, so what it adds concerns nested
    // modules.
    diags = diags.Append(validateComponentTreeWithinStackRoot(target.Name, tree, root));
  }
  return diags;
}

}  // namespace translatestate
