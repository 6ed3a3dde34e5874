/*
 * Reads a tree of stacks, components and modules by following the source argument of each call
 * block. ParseStack and parseModule enter a source's directory through ChangeDirectory, list its
 * files and parse each one; the call blocks found there go through parseCall, which resolves the
 * source and recurses into them. Parser copies made on the way share one walk_ record of the
 * directories being read, which stops cycles. Errors gather in Diags beside a Value that may still
 * be set, so callers must look at both.
 */
#include "zorvath/configs/parser.h"

#include <string_view>

#include "lib/vexl/decode.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"

namespace configs {

namespace {

using diagnostics::Diagnostics;

// Built once and returned by reference. Each labelled block type declares one label, which the
// call parsers rely on when they take Labels.at(0).
const vexl::BodySchema& stackFileSchema() {
  static const vexl::BodySchema s{
      .Blocks = {{"required_providers"}, {"stack", {"name"}}, {"component", {"name"}}},
  };
  return s;
}

const vexl::BodySchema& moduleFileSchema() {
  static const vexl::BodySchema s{.Blocks = {{"module", {"name"}}}};
  return s;
}

// The literal string of an argument, decoded without variables or
// functions; none on an error.
std::optional<std::string> literalString(const vexl::Attribute& attr) {
  std::string out;
  auto diags = vexl::DecodeExpression(*attr.Expr, nullptr, &out);
  if (diags.HasErrors()) return std::nullopt;
  return out;
}

// Removes a name from a set of directories in progress when the read ends.
class inProgress {
 public:
  // The caller must first check that dir is not in the set. Inserting a name already there would
  // change nothing, yet this object's destructor would then remove the mark of the outer read that
  // is still running.
  inProgress(std::set<std::string>& set, std::string dir) : set_(set), dir_(std::move(dir)) { set_.insert(dir_); }
  ~inProgress() { set_.erase(dir_); }
  // A copy would erase the directory when it is destroyed, while the original read is still in
  // progress.
  inProgress(const inProgress&) = delete;
  inProgress& operator=(const inProgress&) = delete;

 private:
  std::set<std::string>& set_;
  std::string dir_;
};

// Carries no range of its own; parseCall attaches the range of the source argument that closed the
// loop.
diagnostics::DiagnosticPtr cyclic(const sourceaddrs::FinalSource& src, const std::string& dir) {
  return diagnostics::SourceAttachablef(diagnostics::Error, "Cyclic configuration reference",
                                        "The source %s leads back to %s, which is already being read.",
                                        sourceaddrs::String(src), dir);
}

// The sorted names of dir's entries that are not directories (a link to a
// directory is not one), or the source-attachable listing error.
std::pair<std::vector<std::string>, Diagnostics> listFiles(const std::string& dir) {
  std::pair<std::vector<std::string>, Diagnostics> out;
  auto names = osfs::ReadDirNames(dir);
  if (!names.ok()) {
    out.second = out.second.Append(diagnostics::SourceAttachable(
        diagnostics::Error, "Failed to open configuration directory", names.error().Text()));
    return out;
  }
  for (const auto& name : *names) {
    auto info = osfs::Lstat(slashpath::Join({dir, name}));
    // A name whose Lstat fails is kept, so the failure is left to show when the file is read
    // instead of the name vanishing here.
    if (info.ok() && info->IsDir()) continue;
    out.first.push_back(name);
  }
  return out;
}

}  // namespace

// ---- sources ----

const vexl::BodySchema& CallSchema() {
  static const vexl::BodySchema s{.Attributes = {{"source", true}, {"version", false}}};
  return s;
}

// Each early return leaves ok unset and adds no diagnostic, so the caller must check ok before
// using the result. Source and SourceRange may already be filled in when the version turns out to
// be unusable.
SourceAndVersion ParseSourceAndVersion(const vexl::Attributes& args, bool requireVersion) {
  SourceAndVersion out;
  auto src = args.find("source");
  if (src == args.end()) return out;
  auto text = literalString(*src->second);
  if (!text) return out;
  auto parsed = sourceaddrs::ParseSource(*text);
  if (!parsed.ok()) return out;
  out.Source = *parsed;
  out.SourceRange = src->second->Range;

  if (auto ver = args.find("version"); ver != args.end()) {
    auto vtext = literalString(*ver->second);
    if (!vtext) return out;
    auto cs = semver::ParseConstraints(*vtext);
    if (!cs.ok()) return out;
    // Reached only when the version text is a literal and parses as constraints; a bad version
    // spoils the whole result rather than being ignored.
    out.Versions = semver::MeetingConstraints(*cs);
  } else if (requireVersion && sourceaddrs::SupportsVersionConstraints(out.Source)) {
    return out;
  }
  out.ok = true;
  return out;
}

// Component and registry sources are fixed to one of the versions the bundle lists for their
// package; local and remote sources pass through unchanged. On failure the returned address is
// only a filler, so check the diagnostics before using it.
std::pair<sourceaddrs::FinalSource, Diagnostics> getFinalSourceAddress(const sourceaddrs::Source& src,
                                                                        const semver::Set& versions,
                                                                        const sourcebundle::Bundle& bundle) {
  auto pick = [&](const auto& unversioned, const std::vector<sourceaddrs::Version>& available,
                  const std::string& display) -> std::pair<sourceaddrs::FinalSource, Diagnostics> {
    auto newest = versions.Newest(available);
    Diagnostics diags;
    if (!newest) {
      diags = diags.Append(diagnostics::SourceAttachablef(
          diagnostics::Error, "Incomplete source bundle",
          "No matching versions downloaded for %s. Run `zorvath stacks init` to fetch dependencies.", display));
    }
    // With no matching version a default Version fills the address, since the pair must hold some
    // FinalSource; the error beside it marks it as unusable.
    return {unversioned.Versioned(newest.value_or(sourceaddrs::Version{})), diags};
  };
  if (auto* comp = std::get_if<sourceaddrs::ComponentSource>(&src))
    return pick(*comp, bundle.ComponentPackageVersions(comp->Package()), comp->Package().ForDisplay());
  if (auto* reg = std::get_if<sourceaddrs::RegistrySource>(&src))
    return pick(*reg, bundle.RegistryPackageVersions(reg->Package()), reg->Package().ForDisplay());
  if (auto* local = std::get_if<sourceaddrs::LocalSource>(&src)) return {*local, {}};
  // Only a remote source may be left at this point; std::get throws if the variant holds another
  // kind.
  return {std::get<sourceaddrs::RemoteSource>(src), {}};
}

// ---- Parser ----

Parser::Parser(std::shared_ptr<const sourcebundle::Bundle> bundle, std::shared_ptr<Files> files,
               std::string workingDirectory, std::string currentDirectory)
    : bundle_(std::move(bundle)),
      files_(std::move(files)),
      workingDirectory_(std::move(workingDirectory)),
      currentDirectory_(std::move(currentDirectory)),
      walk_(std::make_shared<walk>()) {}

// Returns a copy of this parser placed in the directory of src and leaves this one where it is, so
// sibling calls in a file still resolve from their own directory. bundle_ must not be null,
// although Files allows that for its own.
std::pair<std::optional<Parser>, Diagnostics> Parser::ChangeDirectory(const sourceaddrs::FinalSource& src) const {
  auto local = bundle_->LocalPathForSource(src);
  if (!local.ok()) {
    return {std::nullopt,
            Diagnostics().Append(diagnostics::SourceAttachablef(
                diagnostics::Error, "Incomplete source bundle",
                "Failed to find local source for %s: %s. Run `zorvath stacks init` to fetch dependencies.",
                sourceaddrs::String(src), local.error().Text()))};
  }
  std::string dir;
  if (slashpath::IsAbs(*local)) {
    // Paths are kept relative to the working directory where possible, as they become the keys and
    // displayed names of files: with /w as working directory, /w/pkgs/a becomes pkgs/a. If no
    // relative path can be formed, the cleaned absolute one is used.
    auto rel = slashpath::Rel(workingDirectory_, *local);
    dir = rel.ok() ? *rel : slashpath::Clean(*local);
  } else {
    dir = slashpath::Join({currentDirectory_, *local});
  }
  // The copy shares walk_ and files_ with this parser, so cycles are noticed across directories
  // and each file is parsed once per key.
  Parser next = *this;
  next.currentDirectory_ = std::move(dir);
  return {std::move(next), {}};
}

// Gives no value if the directory cannot be entered or listed or is already being read. Once it is
// listed, a Stack is returned even when files had errors or required ones are missing, so the
// readable part stays usable.
Parsed<Stack> Parser::ParseStack(const sourceaddrs::FinalSource& src) const {
  Parsed<Stack> out;
  auto [next, cdDiags] = ChangeDirectory(src);
  out.Diags = cdDiags;
  if (cdDiags.HasErrors() || !next) return out;
  const std::string& dir = next->currentDirectory_;
  // The test must come before the guard below. Only directories still being read count, so two
  // calls to the same stack one after the other are no cycle, while a stack that reaches itself
  // through another is.
  if (walk_->stacks.count(dir) != 0) {
    out.Diags = out.Diags.Append(cyclic(src, dir));
    return out;
  }
  inProgress guard(walk_->stacks, dir);

  auto [names, listDiags] = listFiles(dir);
  out.Diags = out.Diags.Append(listDiags);
  if (!listDiags.empty()) return out;

  auto stack = std::make_shared<Stack>();
  bool sawStack = false, sawDeploy = false;
  for (const auto& name : names) {
    if (name.ends_with(".zvcomponent.vexl") || name.ends_with(".zvcomponent.json")) {
      // Set before the file is parsed, so a file with errors does not also cause the "Missing"
      // error below.
      sawStack = true;
      // Parsed through next, not this, so that the name and the sources inside the file resolve
      // from the stack's own directory.
      auto file = next->parseStackFile(name);
      out.Diags = out.Diags.Append(file.Diags);
      if (!file.Value) continue;
      for (const auto& [k, v] : file.Value->Stacks) stack->Stacks.emplace(k, v);  // the first file wins
      for (const auto& [k, v] : file.Value->Components) stack->Components.emplace(k, v);
    } else if (name.ends_with(".zvdeploy.vexl") || name.ends_with(".zvdeploy.json")) {
      // Deployment files only have to exist; their content is not read here.
      sawDeploy = true;
    }
  }
  if (!sawStack) {
    out.Diags = out.Diags.Append(diagnostics::Sourceless(
        diagnostics::Error, "Missing .zvcomponent.vexl or .zvcomponent.json files",
        "No .zvcomponent.vexl or .zvcomponent.json files were found in the configuration directory. At least one "
        "must exist."));
  }
  if (!sawDeploy) {
    out.Diags = out.Diags.Append(diagnostics::Sourceless(
        diagnostics::Error, "Missing .zvdeploy.vexl or .zvdeploy.json files",
        "No .zvdeploy.vexl or .zvdeploy.json files were found in the configuration directory. At least one must "
        "exist."));
  }
  out.Value = std::move(stack);
  return out;
}

Parsed<Stack> Parser::parseStackFile(const std::string& name) const {
  Parsed<Stack> out;
  // Files returns the syntax diagnostics only on the first read of a key, so a stack called from
  // two places reports them once. A null file without diagnostics means it was gone by the time it
  // was read.
  auto [file, diags] = files_->Get(slashpath::Join({currentDirectory_, name}));
  out.Diags = diags;
  if (diags.HasErrors() || !file) return out;

  auto content = file->Config->Body->PartialContent(stackFileSchema());
  out.Diags = out.Diags.Append(content.Diags);
  auto stack = std::make_shared<Stack>();
  for (const auto& block : content.Content->Blocks) {
    if (block->Type == "component") {
      auto call = parseComponentCall(*block);
      out.Diags = out.Diags.Append(call.Diags);
      // Within one file a later call of the same name replaces the earlier one, whereas ParseStack
      // keeps the first when it merges files.
      if (call.Value) stack->Components[call.Value->Name] = *call.Value;
    } else if (block->Type == "stack") {
      auto call = parseStackCall(*block);
      out.Diags = out.Diags.Append(call.Diags);
      if (call.Value) stack->Stacks[call.Value->Name] = *call.Value;
    } else if (block->Type == "required_providers") {
      auto [reqs, reqDiags] = parseRequiredProviders(*block->Body);
      out.Diags = out.Diags.Append(reqDiags);
      stack->RequiredProviders = std::move(reqs);
    }
  }
  out.Value = std::move(stack);
  return out;
}

// Holds the steps common to the three kinds of call: read the arguments, settle the final address,
// then let follow read the target. Value stays null if a step before follow fails, and may also be
// null because follow gave none.
template <class T>
Parsed<T> Parser::parseCall(const vexl::Block& block, bool requireVersion,
                            const std::function<Parsed<T>(const sourceaddrs::FinalSource&)>& follow) const {
  Parsed<T> out;
  auto content = block.Body->PartialContent(CallSchema());
  out.Diags = out.Diags.Append(content.Diags);
  auto sv = ParseSourceAndVersion(content.Content->Attributes, requireVersion);
  if (!sv.ok) return out;

  auto [final, finalDiags] = getFinalSourceAddress(sv.Source, sv.Versions, *bundle_);
  // The lookup knows nothing of the block it serves, so its errors get the range of the source
  // argument here.
  finalDiags = diagnostics::AttachSource(finalDiags, sv.SourceRange);
  out.Diags = out.Diags.Append(finalDiags);
  if (finalDiags.HasErrors()) return out;

  auto followed = follow(final);
  // Nested calls return through here from the inside out, so an error deep in the tree is first
  // offered the range of the call nearest to it.
  out.Diags = out.Diags.Append(diagnostics::AttachSource(followed.Diags, sv.SourceRange));
  out.Value = followed.Value;
  return out;
}

// The lambda runs on this parser, whose directory is that of the calling file, so a relative
// source is resolved from the file that contains the block.
Parsed<StackCall> Parser::parseStackCall(const vexl::Block& block) const {
  auto inner = parseCall<Stack>(block, true, [this](const sourceaddrs::FinalSource& s) { return ParseStack(s); });
  Parsed<StackCall> out{nullptr, inner.Diags};
  if (inner.Value)
    out.Value = std::make_shared<StackCall>(StackCall{block.Labels.at(0), block.DefRange, inner.Value});
  return out;
}

// Crosses from stacks to modules. The two have separate in-progress sets, so a component whose
// source is the stack's own directory is not taken for a cycle.
Parsed<ComponentCall> Parser::parseComponentCall(const vexl::Block& block) const {
  auto inner = parseCall<Module>(block, true, [this](const sourceaddrs::FinalSource& s) { return parseModule(s); });
  Parsed<ComponentCall> out{nullptr, inner.Diags};
  if (inner.Value)
    out.Value = std::make_shared<ComponentCall>(ComponentCall{block.Labels.at(0), block.DefRange, inner.Value});
  return out;
}

// Passes false for requireVersion, so a registry source without a version is still followed,
// unlike in stack and component calls.
Parsed<ModuleCall> Parser::parseModuleCall(const vexl::Block& block) const {
  auto inner = parseCall<Module>(block, false, [this](const sourceaddrs::FinalSource& s) { return parseModule(s); });
  Parsed<ModuleCall> out{nullptr, inner.Diags};
  if (inner.Value)
    out.Value = std::make_shared<ModuleCall>(ModuleCall{block.Labels.at(0), block.DefRange, inner.Value});
  return out;
}

Parsed<Module> Parser::parseModule(const sourceaddrs::FinalSource& src) const {
  Parsed<Module> out;
  auto [next, cdDiags] = ChangeDirectory(src);
  out.Diags = cdDiags;
  if (cdDiags.HasErrors() || !next) return out;
  const std::string& dir = next->currentDirectory_;
  // If module a calls b and b calls a, the second visit finds a still marked and stops with an
  // error instead of recursing without end.
  if (walk_->modules.count(dir) != 0) {
    out.Diags = out.Diags.Append(cyclic(src, dir));
    return out;
  }
  inProgress guard(walk_->modules, dir);

  auto [names, listDiags] = listFiles(dir);
  out.Diags = out.Diags.Append(listDiags);
  if (!listDiags.empty()) return out;

  auto mod = std::make_shared<Module>();
  for (const auto& name : names) {
    // The whole suffix must match: "main.zv" and "main.zv.json" are read, "x.zvdeploy.json" is
    // not. A directory with no match gives an empty Module and no error, where ParseStack would
    // report missing files.
    if (!name.ends_with(".zv") && !name.ends_with(".zv.json")) continue;
    auto file = next->parseModuleFile(name);
    out.Diags = out.Diags.Append(file.Diags);
    if (!file.Value) continue;
    // Names come sorted and emplace never overwrites, so for a module name used in several files
    // the call from the first file stays.
    for (const auto& [k, v] : file.Value->Modules) mod->Modules.emplace(k, v);
  }
  out.Value = std::move(mod);
  return out;
}

Parsed<Module> Parser::parseModuleFile(const std::string& name) const {
  Parsed<Module> out;
  auto [file, diags] = files_->Get(slashpath::Join({currentDirectory_, name}));
  out.Diags = diags;
  if (diags.HasErrors() || !file) return out;
  auto content = file->Config->Body->PartialContent(moduleFileSchema());
  out.Diags = out.Diags.Append(content.Diags);
  auto mod = std::make_shared<Module>();
  for (const auto& block : content.Content->Blocks) {
    auto call = parseModuleCall(*block);
    out.Diags = out.Diags.Append(call.Diags);
    // A call that could not be followed is left out of the map; its diagnostics are kept, and the
    // remaining blocks are still read.
    if (call.Value) mod->Modules[call.Value->Name] = *call.Value;
  }
  out.Value = std::move(mod);
  return out;
}

}  // namespace configs
