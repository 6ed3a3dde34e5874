/*
 * Turns a module directory and the local modules it calls into a tree whose canonical text leaves
 * out paths, then finds modules by that text or by structure. loadTree follows the calls
 * downwards: it turns away overlapping directories and cycles first, then reuses a finished tree
 * or builds one from a summary. loadState carries the open directories, the summaries and the
 * finished trees through the recursion. An index made from the source tree pairs each address with
 * its node, and a lookup tries the exact signature before the looser structural match.
 */
#include "internal/migrate/translatestate/mapping_identity.h"

#include <algorithm>
#include <string_view>

#include "lib/vexl/body.h"
#include "lib/zvconfig/load.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/strings/strings.h"
#include "zorvath/configs/configs.h"

namespace translatestate {

namespace {

using diagnostics::Diagnostics;

// Whether s ends with ["..."]: an opening bracket, a quoted text whose
// items are a character other than a quote or backslash, or a backslash
// and any one character, then a closing bracket.
bool endsWithStringKey(std::string_view s) {
  // Each opening bracket and quote is tried as the start of the key. For
  // module.a["x"].module.b["y"] the first try stops at the quote after x, which is not near the
  // end, and the second one succeeds.
  for (size_t i = 0; i + 1 < s.size(); i++) {
    if (s[i] != '[' || s[i + 1] != '"') continue;
    size_t j = i + 2;
    while (j < s.size()) {
      if (s[j] == '\\') {
        // A backslash and its follower are skipped together, so an escaped quote does not end the
        // key. A backslash as the last character moves j past the end, which the length test below
        // turns down before s[j] is read.
        j += 2;
      } else if (s[j] == '"') {
        break;
      } else {
        j++;
      }
    }
    if (j + 2 == s.size() && s[j] == '"' && s[j + 1] == ']') return true;
  }
  return false;
}

// Whether s ends with [digits].
bool endsWithNumberKey(std::string_view s) {
  // The shortest match is [0]. Empty brackets fail on the digit count, and [-1] fails because a
  // minus sign stands where the opening bracket must be. Digits are counted, not converted, so a
  // long number cannot overflow.
  if (s.size() < 3 || s.back() != ']') return false;
  size_t i = s.size() - 1;
  size_t digits = 0;
  while (i > 0 && s[i - 1] >= '0' && s[i - 1] <= '9') {
    i--;
    digits++;
  }
  return digits > 0 && i > 0 && s[i - 1] == '[';
}

// The real paths of the directories being loaded, outermost first.
using loadPath = std::vector<std::string>;

}  // namespace

// What one module directory declares, read once however often its module
// is called.
struct moduleDirectorySummary {
  zvconfig::Module mod;
  std::map<std::string, childModuleCallMode> modes;
  Diagnostics diags;  // of both readings
};

namespace {

// Keyed by real path, so a directory reached through two links is read once per cache. A failed
// reading is cached too: later calls get the same diagnostics back without another reading.
std::shared_ptr<const moduleDirectorySummary> summarise(const std::string& absDir, const std::string& realDir,
                                                        moduleSummaries& cache) {
  if (auto hit = cache.find(realDir); hit != cache.end()) return hit->second;
  auto sum = std::make_shared<moduleDirectorySummary>();
  auto [mod, modDiags] = zvconfig::LoadModule(absDir);
  sum->mod = std::move(mod);
  sum->diags = zvconfigDiagnosticsToDiagnostics(modDiags);
  // The call modes are read only after the first reading went well, so a broken directory reports
  // the errors of that reading alone and leaves modes empty.
  if (!sum->diags.HasErrors()) {
    auto [modes, modeDiags] = loadModuleCallModes(absDir);
    sum->modes = std::move(modes);
    sum->diags = sum->diags.Append(modeDiags);
  }
  cache.emplace(realDir, sum);
  return sum;
}

// What one load has read and built: every directory's summary, and the
// finished tree of every directory that loaded without an error, by
// absolute path, which each further call of that directory shares.
struct loadState {
  loadPath path;
  moduleSummaries& summaries;
  // Two links to one directory get a tree each, with their own Directory, though they share one
  // summary.
  std::map<std::string, moduleIdentityTreePtr> trees;
};

// Gives a tree or errors, not both; warnings may come with a tree. The order of the checks
// matters: isolation is tested before finished trees are reused and before this directory is read,
// and the cycle test comes before the recursion it has to stop.
moduleIdentityTreeResult loadTree(const std::string& dir, const std::string& address,
                                  const std::string& componentName, const std::string& isolationRoot,
                                  const std::string& sourceText, loadState& state) {
  Diagnostics diags;
  auto abs = osfs::Abs(dir);
  if (!abs.ok()) {
    return {nullptr, diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to resolve module directory",
                                                           "Failed to resolve module directory %q: %s.", dir,
                                                           abs.error().Text()))};
  }
  const std::string& absDir = *abs;
  if (!componentName.empty() && !isolationRoot.empty() && pathWithinRoot(absDir, isolationRoot)) {
    return {nullptr, componentSourceOverlapDiagnostics(componentName, address, sourceText, absDir, isolationRoot)};
  }

  // A path that cannot be resolved is kept as it is, so a missing directory still reaches
  // summarise and is reported by the reading there.
  auto real = osfs::EvalSymlinks(absDir);
  std::string realDir = real.ok() ? slashpath::Clean(*real) : absDir;
  loadPath& path = state.path;
  // Real paths are compared, so a link back to an open directory is caught even when its absolute
  // path is new. If loop calls ./inner and inner calls ../, the chain reads loop -> loop/inner ->
  // loop.
  if (std::find(path.begin(), path.end(), realDir) != path.end()) {
    std::vector<std::string> chain = path;
    chain.push_back(realDir);
    return {nullptr, diags.Append(diagnostics::Sourcelessf(
                         diagnostics::Error, "Module call cycle",
                         "Local module calls lead back to a directory that is already being loaded: %s.",
                         strings::Join(chain, " -> ")))};
  }

  // A directory already loaded (so not on the way down) is the same tree
  // wherever it is called from: a module called twice per level costs one
  // load per level, not twice the level below.
  if (auto done = state.trees.find(absDir); done != state.trees.end()) return {done->second, {}};

  // The pointer has to stay in scope to the end of the function, since mod and modes are
  // references into what it holds.
  auto sum = summarise(absDir, realDir, state.summaries);
  diags = diags.Append(sum->diags);
  if (diags.HasErrors()) return {nullptr, diags};
  const zvconfig::Module& mod = sum->mod;
  const auto& modes = sum->modes;

  auto tree = std::make_shared<moduleIdentityTree>();
  tree->Directory = absDir;
  for (const auto& [key, res] : mod.ManagedResources) tree->Resources.insert(key);
  for (const auto& [key, res] : mod.DataResources) tree->Resources.insert(key);

  path.push_back(realDir);
  for (const auto& [name, call] : mod.ModuleCalls) {  // std::map: byte order of names
    if (!isLocalModuleSource(call.Source)) {
      // A remote call is a leaf: its source and version text are kept for comparison, and its
      // count or for_each is not recorded.
      tree->RemoteChildren[name] = remoteChildRef{call.Source, call.Version};
      continue;
    }
    // The source is taken relative to the calling directory, not to the root of the load. From
    // /w/net at address module.net, a call dns with source ../dns loads /w/dns as
    // module.net.module.dns.
    auto child = loadTree(slashpath::Join({absDir, call.Source}), joinModulePath(address, name), componentName,
                          isolationRoot, call.Source, state);
    // Errors are gathered and the loop goes on, so one load reports all broken siblings; the check
    // after the loop then withholds this tree too.
    diags = diags.Append(child.Diags);
    if (child.Tree != nullptr) {
      tree->LocalChildren[name] = child.Tree;
      auto mode = modes.find(name);
      tree->ChildModuleCallModes[name] = mode == modes.end() ? "" : mode->second;
    }
  }
  path.pop_back();

  if (diags.HasErrors()) return {nullptr, diags};
  // Its warnings were reported with this first load; a shared use adds none.
  state.trees.emplace(absDir, tree);
  return {tree, diags};
}

// Enters one address per call path, not per directory: a module shared by two callers is listed
// twice with the same node. Asking for the root's signature builds those below it as well, so the
// deeper steps find theirs ready.
void addLocalSubtree(sourceModuleIndex& index, const std::string& address, const moduleIdentityTreePtr& tree) {
  index.bySignature[tree->identitySignature()].push_back(address);
  index.localTrees.push_back({address, tree});
  for (const auto& [name, child] : tree->LocalChildren) addLocalSubtree(index, joinModulePath(address, name), child);
}

const vexl::BodySchema& moduleFileSchema() {
  static const vexl::BodySchema schema{.Blocks = {{.Type = "module", .LabelNames = {"name"}}}};
  return schema;
}

const vexl::BodySchema& moduleBlockSchema() {
  static const vexl::BodySchema schema{.Attributes = {{.Name = "count"}, {.Name = "for_each"}}};
  return schema;
}

}  // namespace

// Sets and maps iterate in byte order, so the order of declarations in the files does not show.
// Resources a.x and b.y, a remote call v to acme/v at version 2 and a counted empty child c give
// resources:a.x,b.y|remote:v=acme/v@2;|children:c[count]{resources:|remote:|children:}.
const std::string& moduleIdentityTree::identitySignature() const {
  if (signature_.has_value()) return *signature_;
  std::string out = "resources:";
  bool first = true;
  for (const auto& key : Resources) {  // std::set: byte order
    if (!first) out += ",";
    out += key;
    first = false;
  }
  out += "|remote:";
  for (const auto& [name, ref] : RemoteChildren) {
    out += name + "=" + ref.Source;
    if (!ref.Version.empty()) out += "@" + ref.Version;
    out += ";";
  }
  out += "|children:";
  for (const auto& [name, child] : LocalChildren) {
    out += name;
    auto mode = ChildModuleCallModes.find(name);
    if (mode != ChildModuleCallModes.end()) {
      // Only the two repeating modes leave a mark; single and an unread mode add nothing to the
      // name.
      if (mode->second == "count") out += "[count]";
      if (mode->second == "for_each") out += "[for_each]";
    }
    out += "{";
    out += child->identitySignature();
    out += "}";
  }
  signature_ = std::move(out);
  return *signature_;
}

// The relation runs one way: a source module with remote calls dns and logs matches a target that
// has dns alone, but not the reverse. The recursion applies the same rule to each local child.
bool moduleIdentityTree::matchesTarget(const moduleIdentityTree* target) const {
  if (target == nullptr) return false;
  if (Resources != target->Resources) return false;
  if (RemoteChildren.size() < target->RemoteChildren.size()) return false;
  for (const auto& [name, ref] : target->RemoteChildren) {
    auto mine = RemoteChildren.find(name);
    if (mine == RemoteChildren.end() || mine->second.Source != ref.Source || mine->second.Version != ref.Version) {
      return false;
    }
  }
  auto modeOf = [](const moduleIdentityTree& t, const std::string& name) {
    auto it = t.ChildModuleCallModes.find(name);
    return it == t.ChildModuleCallModes.end() ? std::string() : it->second;
  };
  for (const auto& [name, child] : target->LocalChildren) {
    auto mine = LocalChildren.find(name);
    if (mine == LocalChildren.end() || modeOf(*this, name) != modeOf(*target, name)) return false;
    if (!mine->second->matchesTarget(child.get())) return false;
  }
  return true;
}

// Goes down one name at a time and checks that the raw step has the key form of the declared call:
// a call net with count accepts module.net[0] and refuses module.net and module.net["a"]. With no
// names, key is looked up in this module itself.
bool moduleIdentityTree::hasResource(const std::vector<std::string>& names, const std::vector<std::string>& rawSteps,
                                     const std::string& key) const {
  const moduleIdentityTree* tree = this;
  size_t i = 0;
  while (true) {
    if (tree->Opaque) return true;
    if (i == names.size()) return tree->Resources.count(key) > 0;
    const std::string& name = names[i];
    if (auto child = tree->LocalChildren.find(name); child != tree->LocalChildren.end()) {
      if (i >= rawSteps.size()) return false;
      auto mode = tree->ChildModuleCallModes.find(name);
      std::string recorded = mode == tree->ChildModuleCallModes.end() ? "" : mode->second;
      if (childModuleCallModeForRawStep(rawSteps[i]) != recorded) return false;
      tree = child->second.get();
      i++;
      continue;
    }
    // Nothing below a remote module is summarised: whatever is there counts.
    return tree->RemoteChildren.count(name) > 0;
  }
}

moduleIdentityTreeResult loadModuleIdentityTreeWithIsolation(const std::string& dir, const std::string& address,
                                                             const std::string& componentName,
                                                             const std::string& isolationRoot,
                                                             const std::string& sourceText,
                                                             moduleSummaries* summaries) {
  // own has to outlive the recursion, since state holds only a reference to the map in use. A
  // caller that passes one map to several loads keeps getting the first reading of a directory,
  // even if its files change in between.
  moduleSummaries own;
  loadState state{.path = {}, .summaries = summaries != nullptr ? *summaries : own, .trees = {}};
  return loadTree(dir, address, componentName, isolationRoot, sourceText, state);
}

moduleIdentityTreeResult loadModuleIdentityTree(const std::string& dir, moduleSummaries* summaries) {
  return loadModuleIdentityTreeWithIsolation(dir, "", "", "", "", summaries);
}

moduleIdentityTreePtr opaqueComponentTree() {
  auto tree = std::make_shared<moduleIdentityTree>();
  tree->Opaque = true;
  return tree;
}

sourceModuleIndex newSourceModuleIndex(const moduleIdentityTreePtr& tree) {
  sourceModuleIndex index;
  if (tree == nullptr) return index;
  index.RootDirectory = tree->Directory;
  addLocalSubtree(index, "", tree);
  // The walk does not follow byte order: module.a.module.z is entered before module.a-b, yet the
  // minus sign sorts ahead of the dot.
  for (auto& [sig, addrs] : index.bySignature) std::sort(addrs.begin(), addrs.end());
  return index;
}

std::vector<std::string> sourceModuleIndex::ModulePathsForIdentity(const moduleIdentityTree* target) const {
  if (target == nullptr) return {};
  // An exact hit ends the search, so a larger source module that would also match by structure is
  // not listed beside it. The fallback serves a target that lacks some of its source's calls.
  if (auto it = bySignature.find(target->identitySignature()); it != bySignature.end() && !it->second.empty()) {
    return it->second;
  }
  std::vector<std::string> out;
  for (const auto& [address, tree] : localTrees) {
    if (tree->matchesTarget(target)) out.push_back(address);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Results name the remote call itself, such as module.net.module.dns, not the module that holds
// it. An empty version finds only calls without one.
std::vector<std::string> sourceModuleIndex::ModulePathsForRemoteSource(const std::string& source,
                                                                       const std::string& version) const {
  std::vector<std::string> out;
  for (const auto& [address, tree] : localTrees) {
    for (const auto& [name, ref] : tree->RemoteChildren) {
      if (ref.Source == source && ref.Version == version) out.push_back(joinModulePath(address, name));
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool isLocalModuleSource(const std::string& source) {
  return source.starts_with("./") || source.starts_with("../");
}

std::string joinModulePath(const std::string& address, const std::string& callName) {
  if (address.empty()) return "module." + callName;
  return address + ".module." + callName;
}

childModuleCallMode childModuleCallModeForRawStep(const std::string& rawStep) {
  if (endsWithStringKey(rawStep)) return "for_each";
  if (endsWithNumberKey(rawStep)) return "count";
  return "single";
}

// A problem in one file or block does not stop the others, so the map may hold modes next to
// errors. If a name is declared more than once, the last block read wins.
std::pair<std::map<std::string, childModuleCallMode>, Diagnostics> loadModuleCallModes(const std::string& dir) {
  std::map<std::string, childModuleCallMode> modes;
  Diagnostics diags;
  auto entries = osfs::ReadDir(dir);
  if (!entries.ok()) {
    return {modes, diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to open module directory",
                                                         "Failed to open module directory %q: %s.", dir,
                                                         entries.error().Text()))};
  }
  configs::Files files;
  for (const auto& entry : *entries) {
    if (entry.IsDir || !(entry.Name.ends_with(".zv") || entry.Name.ends_with(".zv.json"))) continue;
    auto got = files.Get(slashpath::Join({dir, entry.Name}));
    diags = diags.Append(got.Diags);
    if (got.File == nullptr || got.Diags.HasErrors()) continue;
    auto content = got.File->Config->Body->PartialContent(moduleFileSchema());
    diags = diags.Append(content.Diags);
    for (const auto& block : content.Content->Blocks) {
      if (block->Type != "module" || block->Labels.size() != 1) continue;
      auto args = block->Body->PartialContent(moduleBlockSchema());
      diags = diags.Append(args.Diags);
      // The call gets no entry from this block, rather than single, so an unreadable block does
      // not pass for a plain call.
      if (args.Diags.HasErrors()) continue;
      const auto& attrs = args.Content->Attributes;
      // Tested before count, so a block with both arguments is for_each. Only their presence
      // matters, not their values.
      if (attrs.count("for_each") > 0) {
        modes[block->Labels[0]] = "for_each";
      } else if (attrs.count("count") > 0) {
        modes[block->Labels[0]] = "count";
      } else {
        modes[block->Labels[0]] = "single";
      }
    }
  }
  return {modes, diags};
}

// An empty address means that the component's own directory lies inside the root. Otherwise a call
// below it led there, and the message adds that call's address and source text.
Diagnostics componentSourceOverlapDiagnostics(const std::string& componentName, const std::string& address,
                                              const std::string& sourceText, const std::string& resolvedDir,
                                              const std::string& isolationRoot) {
  const char* summary = "Component source overlaps source configuration";
  if (!address.empty()) {
    return Diagnostics().Append(diagnostics::Sourcelessf(
        diagnostics::Error, summary,
        "Component %q includes local module %q with source %q, which resolves to %q inside the original Zorvath "
        "config directory %q. Translate-state requires target stack component sources to be isolated copies "
        "rather than direct references into the source configuration.",
        componentName, address, sourceText, resolvedDir, isolationRoot));
  }
  return Diagnostics().Append(diagnostics::Sourcelessf(
      diagnostics::Error, summary,
      "Component %q resolves to %q, which is inside the original Zorvath config directory %q. Translate-state "
      "requires target stack component sources to be isolated copies rather than direct references into the "
      "source configuration.",
      componentName, resolvedDir, isolationRoot));
}

errors::Result<std::string> canonicalPath(const std::string& path) {
  auto abs = osfs::Abs(path);
  if (!abs.ok()) return abs.error();
  auto real = osfs::EvalSymlinks(*abs);
  if (!real.ok()) return real.error();
  return slashpath::Clean(*real);
}

// Works on whole path elements: against /w/stack, /w/stack/sub gives sub and is inside, while
// /w/stack-other gives ../stack-other and is not. The slash in the last test lets a child named
// ..data count as inside.
bool pathWithinRoot(const std::string& path, const std::string& root) {
  auto canonRoot = canonicalPath(root);
  if (!canonRoot.ok()) return false;
  auto canonPath = canonicalPath(path);
  if (!canonPath.ok()) return false;
  auto rel = slashpath::Rel(*canonRoot, *canonPath);
  if (!rel.ok()) return false;
  if (*rel == ".") return true;
  return *rel != ".." && !rel->starts_with("../");
}

Diagnostics zvconfigDiagnosticsToDiagnostics(const zvconfig::Diagnostics& diags) {
  Diagnostics out;
  for (const auto& d : diags) {
    // Any severity other than Error becomes a warning, and the source position is dropped.
    auto severity = d.Severity == zvconfig::DiagSeverity::Error ? diagnostics::Error : diagnostics::Warning;
    out = out.Append(diagnostics::Sourceless(severity, d.Summary, d.Detail));
  }
  return out;
}

}  // namespace translatestate
