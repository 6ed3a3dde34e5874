/*
 * Reads a root module's files and collects its variables, providers, outputs and backend or cloud
 * marks in one Inspection. InspectRootModule lists and filters the directory, parses the files
 * that remain, and stops there if an error came up. After that inspectFile hands each block to the
 * function for its type, which decodes it against a small schema and appends one record. Values
 * are evaluated without context, so constants yield values while references yield at most their
 * source text. That text is cut from the parser's sources, looked up by the file name in an
 * expression's range.
 */
#include "internal/migrate/translateconfig/inspect.h"

#include <algorithm>
#include <string_view>

#include "internal/migrate/translateconfig/provider_config.h"
#include "lib/vexl/static_analysis.h"
#include "lib/vexlparse/parser.h"
#include "lib/vexlsyntax/body.h"
#include "lib/zvconfig/fs.h"
#include "platform/dynval/value.h"
#include "platform/osfs/osfs.h"
#include "platform/slashpath/slashpath.h"
#include "platform/text/format.h"
#include "platform/unicode/utf8.h"

namespace translateconfig {

namespace {

// Both endings are needed: "main.zv.json" does not end in ".zv".
bool isModuleFile(std::string_view name) { return name.ends_with(".zv") || name.ends_with(".zv.json"); }

// Any name with this ending, not only "override.zv" and "*_override.zv".
bool isOverrideFile(std::string_view name) {
  return name.ends_with("override.zv") || name.ends_with("override.zv.json");
}

// Content is read with PartialContent, so what the schemas do not list, such as an output's
// `value`, is passed over without an error. A label named here is required: `variable {}` is an
// error.
const vexl::BodySchema& moduleFileSchema() {
  static const vexl::BodySchema schema{
      .Attributes = {},
      .Blocks = {{"variable", {"name"}}, {"provider", {"name"}}, {"output", {"name"}}, {"zorvath", {}}},
  };
  return schema;
}

const vexl::BodySchema& variableSchema() {
  static const vexl::BodySchema schema{
      .Attributes = {{"type"}, {"default"}, {"sensitive"}, {"description"}}, .Blocks = {}};
  return schema;
}

const vexl::BodySchema& providerSchema() {
  static const vexl::BodySchema schema{.Attributes = {{"alias"}}, .Blocks = {}};
  return schema;
}

const vexl::BodySchema& outputSchema() {
  static const vexl::BodySchema schema{.Attributes = {{"description"}, {"sensitive"}, {"ephemeral"}}, .Blocks = {}};
  return schema;
}

const vexl::BodySchema& zorvathSchema() {
  static const vexl::BodySchema schema{
      .Attributes = {},
      .Blocks = {{"required_providers", {}}, {"backend", {"type"}}, {"cloud", {}}},
  };
  return schema;
}

// The argument's expression, or null when the content has no such argument.
const vexl::Expression* attr(const vexl::BodyContent& content, const std::string& name) {
  // The pointer belongs to content and is valid only as long as content lives.
  auto it = content.Attributes.find(name);
  return it == content.Attributes.end() ? nullptr : it->second->Expr.get();
}

// A known, non-null string evaluated without context; none otherwise.
std::optional<std::string> evalString(const vexl::Expression& expr) {
  auto [val, diags] = expr.Value(nullptr);
  // Each test rules out a value that has no plain string to give, so AsString is reached only for
  // an unmarked, known, non-null string.
  if (diags.HasErrors() || val.IsNil() || !val.IsKnown() || val.IsNull() || val.IsMarked()) return std::nullopt;
  if (val.type() != dynval::StringType()) return std::nullopt;
  return val.AsString();
}

vexl::Diagnostics inspectVariable(Inspection& insp, const vexl::Block& block, const sourceFiles& sources) {
  Variable v;
  v.Name = block.Labels.empty() ? std::string() : block.Labels[0];
  v.DeclRange = block.DefRange;
  auto part = block.Body->PartialContent(variableSchema());
  // Returning before the push_back keeps a half-read variable out of the inspection.
  if (part.Diags.HasErrors()) return part.Diags;
  if (auto* e = attr(*part.Content, "type")) v.Type = exprSourceText(*e, sources);
  if (auto* e = attr(*part.Content, "default")) {
    // Set before the value is evaluated: `default = null` and `default = var.other` both make the
    // variable optional.
    v.HasDefault = true;
    v.Default = exprSourceText(*e, sources);
    auto [val, diags] = e->Value(nullptr);
    // Unlike evalString this has no null test, and its known test covers nested parts too. For
    // `default = var.other` the evaluation without context fails, its diagnostics are dropped, and
    // only the text in Default remains.
    if (!diags.HasErrors() && !val.IsNil() && val.IsWhollyKnown() && !val.IsMarked()) v.DefaultValue = val;
  }
  if (auto* e = attr(*part.Content, "description")) v.Description = staticStringValue(*e);
  if (auto* e = attr(*part.Content, "sensitive")) v.Sensitive = isTrueLiteral(*e);
  insp.Variables.push_back(std::move(v));
  return {};
}

vexl::Diagnostics inspectProviderConfig(Inspection& insp, const vexl::Block& block, const sourceFiles& sources) {
  ProviderConfig p;
  p.Name = block.Labels.empty() ? std::string() : block.Labels[0];
  p.DeclRange = block.DefRange;
  auto part = block.Body->PartialContent(providerSchema());
  if (part.Diags.HasErrors()) return part.Diags;
  if (auto* e = attr(*part.Content, "alias")) p.Alias = staticStringValue(*e);
  // The whole body is copied, the `alias` line included; the partial content above serves only to
  // read the alias.
  p.BodySrc = providerBodySrc(*block.Body, sources);
  // The body's class tells the two syntaxes apart. The variable references are gathered from
  // native syntax nodes, so for a JSON block VariableRefs stays empty and the JSON flag says why.
  if (auto* native = dynamic_cast<const vexlsyntax::Body*>(block.Body.get())) {
    p.VariableRefs = providerVariableRefs(*native);
  } else {
    p.JSON = true;
  }
  insp.ProviderConfigs.push_back(std::move(p));
  return {};
}

vexl::Diagnostics inspectOutput(Inspection& insp, const vexl::Block& block) {
  Output o;
  o.Name = block.Labels.empty() ? std::string() : block.Labels[0];
  o.DeclRange = block.DefRange;
  auto part = block.Body->PartialContent(outputSchema());
  if (part.Diags.HasErrors()) return part.Diags;
  if (auto* e = attr(*part.Content, "description")) {
    // Tells an absent description from one that is not static: `description = var.d` gives true
    // here and an empty Description.
    o.HasDescription = true;
    o.Description = staticStringValue(*e);
  }
  if (auto* e = attr(*part.Content, "sensitive")) o.Sensitive = isTrueLiteral(*e);
  if (auto* e = attr(*part.Content, "ephemeral")) o.Ephemeral = isTrueLiteral(*e);
  insp.Outputs.push_back(std::move(o));
  return {};
}

// The elements of the form name.alias; every other element is skipped.
std::vector<std::string> parseConfigurationAliases(const vexl::ExpressionPtr& expr) {
  std::vector<std::string> out;
  auto [elems, diags] = vexl::ExprList(expr);
  if (diags.HasErrors()) return out;
  for (const auto& elem : elems) {
    auto [trav, tdiags] = vexl::AbsTraversalForExpr(elem);
    // A reference of exactly two steps is wanted: aws.east has two, while aws has one and
    // aws.west.x has three, so those are skipped.
    if (tdiags.HasErrors() || trav.size() != 2) continue;
    auto* step = dynamic_cast<const vexl::TraverseAttr*>(trav[1].get());
    // aws["k"] also has two steps, but the second is an index and not an attribute, so the cast
    // gives null.
    if (step == nullptr) continue;
    out.push_back(trav.RootName() + "." + step->Name);
  }
  return out;
}

vexl::Diagnostics inspectRequiredProviders(Inspection& insp, const vexl::Block& block) {
  auto attrs = block.Body->JustAttributes();
  // A nested block inside required_providers is such an error, and then the block's valid entries
  // are not recorded either.
  if (attrs.Diags.HasErrors()) return attrs.Diags;
  for (const auto& [name, a] : attrs.Attributes) {  // a std::map: byte order
    RequiredProvider req;
    req.Name = name;
    req.DeclRange = a->Range;
    auto [pairs, diags] = vexl::ExprMap(a->Expr);
    // The older form (a bare version string) says nothing a stack needs.
    if (diags.HasErrors()) continue;
    for (const auto& kv : pairs) {
      auto key = evalString(*kv.Key);
      // A key that is no static string is passed over, and the entry's other keys still count.
      if (!key.has_value()) continue;
      if (*key == "source") {
        // `source = local.src` or a number leaves the field empty without a diagnostic; the entry
        // itself is still added.
        if (auto s = evalString(*kv.Value)) req.Source = *s;
      } else if (*key == "version") {
        if (auto s = evalString(*kv.Value)) req.VersionConstraints = *s;
      } else if (*key == "configuration_aliases") {
        req.ConfigurationAliases = parseConfigurationAliases(kv.Value);
      }
    }
    insp.RequiredProviders.push_back(std::move(req));
  }
  return {};
}

vexl::Diagnostics inspectZorvathBlock(Inspection& insp, const vexl::Block& block) {
  auto part = block.Body->PartialContent(zorvathSchema());
  // A `backend` without its type label fails here, so a `cloud` or `required_providers` in the
  // same `zorvath` block is not recorded either.
  if (part.Diags.HasErrors()) return part.Diags;
  vexl::Diagnostics diags;
  for (const auto& nested : part.Content->Blocks) {
    if (nested->Type == "cloud") {
      // The flags are only ever set, so several `zorvath` blocks and files add up and a later one
      // cannot undo an earlier.
      insp.HasCloudBlock = true;
    } else if (nested->Type == "backend") {
      insp.HasBackend = true;
    } else if (nested->Type == "required_providers") {
      diags.Extend(inspectRequiredProviders(insp, *nested));
    }
  }
  return diags;
}

}  // namespace

std::optional<AliasMap> Inspection::AliasesByProvider() const {
  AliasMap out;
  for (const auto& p : ProviderConfigs) {
    // The map entry is made only for a non-empty alias, so a provider without aliases has no key.
    // `alias = var.name` was stored as empty and counts as no alias too.
    if (!p.Alias.empty()) out[p.Name].push_back(p.Alias);
  }
  if (out.empty()) return std::nullopt;
  // Sorts the copies in the map; ProviderConfigs keeps its file order. Equal aliases are not
  // merged.
  for (auto& [_, aliases] : out) std::sort(aliases.begin(), aliases.end());
  return out;
}

std::optional<AliasMap> AliasesByProvider(const Inspection* insp) {
  return insp == nullptr ? std::nullopt : insp->AliasesByProvider();
}

std::pair<std::shared_ptr<const Inspection>, diagnostics::Diagnostics> InspectRootModule(const std::string& dir) {
  diagnostics::Diagnostics diags;
  // 1-2. The directory, absolute, and its entries.
  auto abs = osfs::Abs(dir);
  if (!abs.ok()) {
    return {nullptr, diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to resolve module directory",
                                                           "Could not resolve %q to an absolute path: %s.", dir,
                                                           abs.error().Text()))};
  }
  auto names = osfs::ReadDirNames(*abs);
  if (!names.ok()) {
    return {nullptr, diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to read module directory",
                                                           "Could not read directory %q: %s.", *abs,
                                                           names.error().Text()))};
  }

  // 3-4. The module's files, override files left out.
  std::vector<std::string> kept;
  for (const auto& name : *names) {
    if (!isModuleFile(name)) continue;
    // An entry whose Stat fails is kept, so that the read below reports it instead of the module
    // silently losing a file. Directories go before the override test and thus cause no warning.
    if (auto info = osfs::Stat(slashpath::Join({*abs, name})); info.ok() && info->IsDir()) continue;
    if (isOverrideFile(name)) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Warning, "Override file skipped",
          "File %q uses override semantics which are not supported by the inspector.", name));
      continue;
    }
    kept.push_back(name);
  }
  // File order decides the order of the inspection's lists, so it must not depend on how the
  // directory lists its entries.
  std::sort(kept.begin(), kept.end());

  // 5-6. Every file parsed before any is looked at, so that every broken
  // file is reported. Files are read as regular files only: a FIFO named
  // like a module file would block the command.
  auto parser = vexlparse::NewParser();
  std::vector<std::shared_ptr<const vexl::File>> files;
  zvconfig::osFs fs;
  for (const auto& name : kept) {
    std::string path = slashpath::Join({*abs, name});
    auto src = fs.ReadFile(path);
    // Tested before the general failure below, which would hide the more precise message about the
    // size.
    if (auto big = errors::As<osfs::TooLargeError>(src.error())) {
      diags = diags.Append(vexl::SourceTooLarge(big->Size, path));
      continue;
    }
    if (!src.ok()) {
      diags = diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Failed to read file",
          .Detail = text::Sprintf("The configuration file %q could not be read.", path),
      });
      continue;
    }
    // The full path passed as the file's name comes back in the ranges and is the key of
    // parser.Sources(). Both must stay the same, or exprSourceText and providerBodySrc find no
    // text.
    auto parsed = name.ends_with(".zv.json") ? parser.ParseJSON(*src, path) : parser.ParseVEXL(*src, path);
    if (parsed.Diags.HasErrors() || parsed.File == nullptr) {
      diags = diags.Append(parsed.Diags);
      continue;
    }
    files.push_back(parsed.File);  // the parse's warnings are not reported
  }
  // Skipped override files are warnings and do not stop here; a single unreadable or broken file
  // does, even when the others parsed.
  if (diags.HasErrors()) return {nullptr, diags};

  // 7-9.
  sourceFiles sources = parser.Sources();
  auto insp = std::make_shared<Inspection>();
  // Errors from here on come back beside a non-null inspection, so a caller has to check the
  // diagnostics and not just the pointer.
  for (const auto& f : files) diags = diags.Append(inspectFile(*insp, *f, sources));
  return {insp, diags};
}

vexl::Diagnostics inspectFile(Inspection& insp, const vexl::File& file, const sourceFiles& sources) {
  auto part = file.Body->PartialContent(moduleFileSchema());
  if (part.Diags.HasErrors()) return part.Diags;
  vexl::Diagnostics diags;
  for (const auto& block : part.Content->Blocks) {
    if (block->Type == "provider") {
      // Diagnostics are collected and the loop goes on, so one bad block does not hide those after
      // it.
      diags.Extend(inspectProviderConfig(insp, *block, sources));
    } else if (block->Type == "variable") {
      diags.Extend(inspectVariable(insp, *block, sources));
    } else if (block->Type == "zorvath") {
      diags.Extend(inspectZorvathBlock(insp, *block));
    } else if (block->Type == "output") {
      diags.Extend(inspectOutput(insp, *block));
    }
  }
  return diags;
}

std::string exprSourceText(const vexl::Expression& expr, const sourceFiles& sources) {
  // Comes first so that `default = "eu"` gives eu and not the quoted source. A number such as 5 is
  // no string and is cut from the source as "5".
  if (auto s = evalString(expr)) return *s;
  vexl::Range r = expr.Range();
  auto it = sources.find(r.Filename.str());
  if (it == sources.end() || it->second == nullptr) return {};
  // Guards the cut against a range that does not fit the bytes held under that name.
  if (!r.CanSliceBytes(*it->second)) return {};
  return std::string(r.SliceBytes(*it->second));
}

std::string staticStringValue(const vexl::Expression& expr) { return evalString(expr).value_or(std::string()); }

bool isTrueLiteral(const vexl::Expression& expr) {
  auto [val, diags] = expr.Value(nullptr);
  if (diags.HasErrors() || val.IsNil() || !val.IsKnown() || val.IsNull() || val.IsMarked()) return false;
  // The type is tested before True() is called, so the string "true" ends as false here.
  return val.type() == dynval::BoolType() && val.True();
}

std::string providerBodySrc(const vexl::Body& body, const sourceFiles& sources) {
  auto* native = dynamic_cast<const vexlsyntax::Body*>(&body);
  if (native == nullptr) return {};
  const vexl::Range& r = native->SrcRange;
  auto it = sources.find(r.Filename.str());
  if (it == sources.end() || it->second == nullptr) return {};
  if (!r.CanSliceBytes(*it->second)) return {};
  std::string_view cut = unicode::TrimSpace(r.SliceBytes(*it->second));
  // The size test also guards front() and back() on empty text. One outer pair of braces is
  // removed and the rest trimmed again: "{}" gives an empty text, while comments and blank lines
  // inside the body are kept.
  if (cut.size() >= 2 && cut.front() == '{' && cut.back() == '}') {
    cut = unicode::TrimSpace(cut.substr(1, cut.size() - 2));
  }
  return std::string(cut);
}

}  // namespace translateconfig
