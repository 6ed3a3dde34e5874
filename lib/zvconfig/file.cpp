/*
 * Reads one parsed configuration file into a Module. LoadModuleFromFile picks out the top-level
 * blocks it knows, takes the listed arguments from each and hands them to the reader for that
 * block type, which stores the result in the module. Problems are collected as diagnostics and
 * reading goes on, so the module can be partly filled when errors are returned. Readers add to
 * what the module already holds: a later block of the same name replaces the earlier one, but
 * provider requirements are merged and a module call can inherit its source.
 */
#include <cmath>

#include "lib/vexl/decode.h"
#include "lib/vexl/static_analysis.h"
#include "lib/vexlsyntax/parse.h"
#include "lib/zvconfig/load.h"
#include "platform/dynval/json.h"
#include "platform/text/format.h"

namespace zvconfig {

namespace {

// The readers index Labels[0] and Labels[1] without checking, relying on the label names listed
// here. Change a block's labels and its reader together.
const vexl::BodySchema& fileSchema() {
  static const vexl::BodySchema schema{
      .Blocks =
          {
              {"zorvath"},
              {"variable", {"name"}},
              {"output", {"name"}},
              {"provider", {"name"}},
              {"resource", {"type", "name"}},
              {"data", {"type", "name"}},
              {"module", {"name"}},
              {"component", {"name"}},
              {"required_providers"},
          },
  };
  return schema;
}

vexl::BodySchema attrsSchema(std::initializer_list<const char*> names,
                             std::vector<vexl::BlockHeaderSchema> blocks = {}) {
  vexl::BodySchema s;
  for (const char* n : names) s.Attributes.push_back({n});
  s.Blocks = std::move(blocks);
  return s;
}

const vexl::BodySchema& zorvathSchema() {
  static const vexl::BodySchema s = attrsSchema({"required_version"}, {{"required_providers"}});
  return s;
}
const vexl::BodySchema& variableSchema() {
  static const vexl::BodySchema s = attrsSchema({"type", "description", "default", "sensitive", "deprecated"});
  return s;
}
const vexl::BodySchema& outputSchema() {
  static const vexl::BodySchema s = attrsSchema({"description", "sensitive", "type", "deprecated"});
  return s;
}
const vexl::BodySchema& providerSchema() {
  static const vexl::BodySchema s = attrsSchema({"version", "alias"});
  return s;
}
// Shared by resource and data blocks. Only the provider argument is read; the rest of such a body
// leaves no trace in the module.
const vexl::BodySchema& resourceSchema() {
  static const vexl::BodySchema s = attrsSchema({"provider"});
  return s;
}
const vexl::BodySchema& moduleSchema() {
  static const vexl::BodySchema s = attrsSchema({"source", "version", "providers"});
  return s;
}

// Null stands for an absent argument, which decodeAttr accepts, so the two can be nested. The
// pointer belongs to c and is valid only as long as c is.
const vexl::Attribute* attr(const vexl::BodyContent& c, const std::string& name) {
  auto it = c.Attributes.find(name);
  return it == c.Attributes.end() ? nullptr : it->second.get();
}

// Decodes the argument, when there is one, into *out (left as it is when
// the decoding fails); returns whether it worked.
template <class T>
bool decodeAttr(const vexl::Attribute* a, T* out, vexl::Diagnostics& diags) {
  // An absent argument gives false without a diagnostic, the same result as a failed decoding.
  // Callers that must tell the two apart test attr() themselves.
  if (!a) return false;
  auto d = vexl::DecodeExpression(*a->Expr, nullptr, out);
  bool ok = !d.HasErrors();
  diags.Extend(d);
  return ok;
}

std::string sourceText(const vexl::File& file, const vexl::Range& r) {
  const auto& b = file.Bytes;
  // Offsets are held within the file and end is never before start; otherwise substr could throw
  // or the unsigned length could wrap around. In a file of 10 bytes, the range 8 to 15 gives the
  // last 2 bytes and 12 to 15 gives an empty string.
  auto clamp = [&](int64_t off) { return static_cast<size_t>(std::clamp<int64_t>(off, 0, static_cast<int64_t>(b.size()))); };
  size_t start = clamp(r.Start.Byte);
  size_t end = std::max(start, clamp(r.End.Byte));
  return b.substr(start, end - start);
}

// A generic value from a JSON value; none when a number does not fit a
// double.
std::optional<Value> genericFromJSON(const json::Value& j) {
  switch (j.kind()) {
    case json::Value::Kind::Null:
      // JSON null is a real result and differs from nullopt, which means failure.
      return Value{};
    case json::Value::Kind::Bool:
      return Value{j.as_bool()};
    case json::Value::Kind::Number: {
      auto d = j.as_double();
      // An infinite result is refused too, so a number beyond double range is not stored as
      // infinity.
      if (!d.ok() || !std::isfinite(*d)) return std::nullopt;
      return Value{*d};
    }
    case json::Value::Kind::String:
      return Value{j.as_string()};
    case json::Value::Kind::Array: {
      Value::List l;
      for (const auto& e : j.array()) {
        auto v = genericFromJSON(e);
        // One number that does not fit, at any depth, discards the whole value rather than leaving
        // a gap in the list.
        if (!v) return std::nullopt;
        l.push_back(std::move(*v));
      }
      return Value{std::move(l)};
    }
    case json::Value::Kind::Object: {
      Value::Map m;
      for (const auto& [k, e] : j.object()) {
        auto v = genericFromJSON(e);
        if (!v) return std::nullopt;
        m.insert_or_assign(k, std::move(*v));
      }
      return Value{std::move(m)};
    }
  }
  return std::nullopt;
}

// A variable's default as a generic value: null when the value is not
// wholly known or cannot be written as JSON numbers of double range.
Value defaultValue(const dynval::Value& v) {
  if (!v.IsWhollyKnown()) return Value{};
  auto j = dynval::ToJSON(v);
  if (!j.ok()) return Value{};
  // All failures end as null, so the caller cannot tell them from a default that was written as
  // null.
  return genericFromJSON(*j).value_or(Value{});
}

// A resource's provider argument: a reference, or the quoted form of one.
ProviderRef resourceProvider(const vexl::Attribute& a, vexl::Diagnostics& diags) {
  // The plain form, as in aws.foo, is tried first. If that fails, its diagnostics are dropped and
  // the expression is decoded as a string whose text is parsed as a reference, so "aws.foo" in
  // quotes gives the same result. Only when both fail is a single error reported.
  auto [trav, tdiags] = vexl::AbsTraversalForExpr(a.Expr);
  if (tdiags.HasErrors()) {
    // The failed attempt may have left steps behind, and the test for an empty trav below decides
    // whether there is an error.
    trav.clear();
    std::string quoted;
    auto d = vexl::DecodeExpression(*a.Expr, nullptr, &quoted);
    if (!d.HasErrors()) {
      auto parsed = vexlsyntax::ParseTraversalAbs(quoted, "", vexl::Pos{1, 1, 0});
      if (!parsed.Diags.HasErrors()) trav = std::move(parsed.Traversal);
    }
  }
  if (trav.empty()) {
    diags.Append(vexl::Diagnostic{
        .Severity = vexl::DiagError,
        .Summary = "Invalid provider reference",
        .Detail = "Provider argument requires a provider name followed by an optional alias, like \"aws.foo\".",
        .Subject = a.Expr->Range(),
    });
    return {};
  }
  ProviderRef ref{trav.RootName(), ""};
  // aws.foo gives the name "aws" and the alias "foo". A second step that is not an attribute
  // leaves the alias empty.
  if (trav.size() > 1) {
    if (auto step = dynamic_cast<const vexl::TraverseAttr*>(trav[1].get())) ref.Alias = step->Name;
  }
  return ref;
}

void mergeRequirements(Module& mod, std::map<std::string, ProviderRequirement> entries, const vexl::Block& block,
                       vexl::Diagnostics& diags) {
  for (auto& [name, req] : entries) {
    // try_emplace stores the entry only when the name is new; otherwise it leaves the present one
    // alone for the merging below.
    auto [it, added] = mod.RequiredProviders.try_emplace(name, req);
    if (added) continue;
    auto& present = it->second;
    // Two different sources are an error and the first one stays: with "acme/a" present, "acme/b"
    // is reported and not stored. An entry can also be present without a source, for example when
    // readProvider made it, and then takes the new one.
    if (!req.Source.empty() && !present.Source.empty() && req.Source != present.Source) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Multiple provider source attributes",
          .Detail = text::Sprintf("Found multiple source attributes for provider %s: %q, %q", name, present.Source,
                                  req.Source),
          .Subject = block.DefRange,
      });
    } else if (!req.Source.empty()) {
      present.Source = req.Source;
    }
    // Constraints add up even when the sources disagree, so none is lost for later checks.
    present.VersionConstraints.insert(present.VersionConstraints.end(), req.VersionConstraints.begin(),
                                      req.VersionConstraints.end());
  }
}

void readZorvath(const vexl::BodyContent& c, Module& mod, vexl::Diagnostics& diags) {
  std::string version;
  // Appended rather than assigned, so the constraints of several blocks all remain.
  if (decodeAttr(attr(c, "required_version"), &version, diags)) mod.RequiredCore.push_back(version);
  for (const auto& b : c.Blocks) {
    if (b->Type != "required_providers") continue;
    auto [entries, rdiags] = decodeRequiredProvidersBlock(*b);
    diags.Extend(rdiags);
    mergeRequirements(mod, std::move(entries), *b, diags);
  }
}

void readVariable(const vexl::File& file, const vexl::Block& b, const vexl::BodyContent& c, Module& mod,
                  vexl::Diagnostics& diags) {
  Variable v{.Name = b.Labels[0], .Pos = sourcePosVEXL(b.DefRange)};
  // A quoted type gives the text inside the quotes. Any other expression, such as list(string), is
  // expected to fail as a string, so those diagnostics are thrown away and the expression is kept
  // as written in the file.
  if (auto a = attr(c, "type")) {
    std::string t;
    vexl::Diagnostics ignored;
    v.Type = decodeAttr(a, &t, ignored) ? t : sourceText(file, a->Expr->Range());
  }
  decodeAttr(attr(c, "description"), &v.Description, diags);
  decodeAttr(attr(c, "deprecated"), &v.Deprecated, diags);
  // A variable is required only when the argument is missing. A default of null, or one that
  // defaultValue turns into null, still leaves it optional.
  if (auto a = attr(c, "default")) {
    auto [val, vdiags] = a->Expr->Value(nullptr);
    diags.Extend(vdiags);
    v.Default = defaultValue(val);
  } else {
    v.Required = true;
  }
  decodeAttr(attr(c, "sensitive"), &v.Sensitive, diags);
  mod.Variables.insert_or_assign(v.Name, std::move(v));
}

void readOutput(const vexl::Block& b, const vexl::BodyContent& c, Module& mod, vexl::Diagnostics& diags) {
  Output o{.Name = b.Labels[0], .Pos = sourcePosVEXL(b.DefRange)};
  decodeAttr(attr(c, "description"), &o.Description, diags);
  decodeAttr(attr(c, "deprecated"), &o.Deprecated, diags);
  decodeAttr(attr(c, "sensitive"), &o.Sensitive, diags);
  mod.Outputs.insert_or_assign(o.Name, std::move(o));
}

void readProvider(const vexl::Block& b, const vexl::BodyContent& c, Module& mod, vexl::Diagnostics& diags) {
  const std::string& name = b.Labels[0];
  // The index operator creates an empty requirement if there is none, so a provider that is merely
  // configured, without a version, is listed among the required ones too.
  auto& req = mod.RequiredProviders[name];
  std::string version;
  if (decodeAttr(attr(c, "version"), &version, diags)) req.VersionConstraints.push_back(version);
  std::string alias;
  bool aliasOK = decodeAttr(attr(c, "alias"), &alias, diags);
  // A provider "aws" with alias "west" is stored under "aws.west", and without an alias under
  // "aws". A failed decoding leaves alias empty, so the block then falls under the plain name.
  std::string key = aliasOK && !alias.empty() ? text::Sprintf("%s.%s", name, alias) : name;
  mod.ProviderConfigs.insert_or_assign(key, ProviderConfig{name, alias});
}

void readResource(ResourceMode mode, const vexl::Block& b, const vexl::BodyContent& c, Module& mod,
                  vexl::Diagnostics& diags) {
  Resource r{.Mode = mode, .Type = b.Labels[0], .Name = b.Labels[1], .Pos = sourcePosVEXL(b.DefRange)};
  // A faulty provider argument yields an empty reference plus a diagnostic; the default name
  // derived from the type is used only when the argument is absent.
  if (auto a = attr(c, "provider")) {
    r.Provider = resourceProvider(*a, diags);
  } else {
    r.Provider.Name = resourceTypeDefaultProviderName(r.Type);
  }
  // Two maps, so a resource and a data block may share type and name without replacing each other.
  auto& into = mode == ResourceMode::Data ? mod.DataResources : mod.ManagedResources;
  // std::move is only a cast, so MapKey() still reads an intact r; the contents move inside
  // insert_or_assign.
  into.insert_or_assign(r.MapKey(), std::move(r));
}

void readModuleCall(const vexl::Block& b, const vexl::BodyContent& c, Module& mod, vexl::Diagnostics& diags) {
  ModuleCall call{.Name = b.Labels[0], .Pos = sourcePosVEXL(b.DefRange)};
  std::string earlier;
  // Copied now because the insertion at the end replaces the old entry. If a first block gives
  // source "./a" and a second of the same name gives only a version, the call ends up with "./a"
  // and the second block's version.
  if (auto it = mod.ModuleCalls.find(call.Name); it != mod.ModuleCalls.end()) earlier = it->second.Source;
  decodeAttr(attr(c, "source"), &call.Source, diags);
  if (call.Source.empty()) call.Source = earlier;
  decodeAttr(attr(c, "version"), &call.Version, diags);
  mod.ModuleCalls.insert_or_assign(call.Name, std::move(call));
}

}  // namespace

// mod is added to, not reset, so what it held before the call still counts in the merging. The
// returned diagnostics have to be checked, since mod is filled as far as possible even when there
// are errors.
vexl::Diagnostics LoadModuleFromFile(const vexl::File& file, Module& mod) {
  auto top = file.Body->PartialContent(fileSchema());
  vexl::Diagnostics diags = top.Diags;
  for (const auto& b : top.Content->Blocks) {
    const vexl::BodySchema* schema = nullptr;
    if (b->Type == "zorvath") schema = &zorvathSchema();
    else if (b->Type == "variable") schema = &variableSchema();
    else if (b->Type == "output") schema = &outputSchema();
    else if (b->Type == "provider") schema = &providerSchema();
    else if (b->Type == "resource" || b->Type == "data") schema = &resourceSchema();
    else if (b->Type == "module") schema = &moduleSchema();
    // component and required_providers blocks at the top are accepted and
    // contribute nothing.
    if (!schema) continue;
    auto inner = b->Body->PartialContent(*schema);
    diags.Extend(inner.Diags);
    const auto& c = *inner.Content;
    // The last branch needs no test: types without a schema were skipped above, so only module is
    // left. A new block type has to be added to fileSchema and to both chains.
    if (b->Type == "zorvath") readZorvath(c, mod, diags);
    else if (b->Type == "variable") readVariable(file, *b, c, mod, diags);
    else if (b->Type == "output") readOutput(*b, c, mod, diags);
    else if (b->Type == "provider") readProvider(*b, c, mod, diags);
    else if (b->Type == "resource") readResource(ResourceMode::Managed, *b, c, mod, diags);
    else if (b->Type == "data") readResource(ResourceMode::Data, *b, c, mod, diags);
    else readModuleCall(*b, c, mod, diags);
  }
  return diags;
}

// Accepts two forms for each provider: a bare version string, or an object with version, source
// and configuration_aliases. A faulty entry or key is reported and skipped, and the others are
// still returned.
std::pair<std::map<std::string, ProviderRequirement>, vexl::Diagnostics> decodeRequiredProvidersBlock(
    const vexl::Block& block) {
  auto attrs = block.Body->JustAttributes();
  vexl::Diagnostics diags = attrs.Diags;
  std::map<std::string, ProviderRequirement> entries;
  // Arguments come in byte order of their names, so their diagnostics do too.
  for (const auto& [name, a] : attrs.Attributes) {
    auto [val, vdiags] = a->Expr->Value(nullptr);
    // The short form: acme = "~> 2.0" becomes a requirement with that one constraint and no
    // source. Errors in vdiags are not reported, because an object that contains references such
    // as acme.west may fail to evaluate and still be valid below.
    if (vdiags.empty() && val.type().IsPrimitive()) {
      std::string constraint;
      auto d = vexl::DecodeExpression(*a->Expr, nullptr, &constraint);
      bool ok = !d.HasErrors();
      diags.Extend(d);
      if (ok) entries[name] = ProviderRequirement{.VersionConstraints = {constraint}};
      continue;
    }
    // Takes the object apart into key and value expressions without evaluating it as a whole, so
    // that the references in configuration_aliases can be read as references.
    auto [pairs, mdiags] = vexl::ExprMap(a->Expr);
    if (mdiags.HasErrors()) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Invalid required_providers object",
          .Detail = "Required providers entries must be strings or objects.",
          .Subject = a->Expr->Range(),
      });
      continue;
    }
    ProviderRequirement req;
    // Becomes true once one key has been handled without an error. An empty object, or one in
    // which each key fails, therefore adds no entry.
    bool stored = false;
    for (const auto& kv : pairs) {
      auto [key, kdiags] = kv.Key->Value(nullptr);
      if (kdiags.HasErrors()) {
        diags.Extend(kdiags);
        continue;
      }
      // AsString below needs a known string that is not null, so all three conditions are tested
      // first.
      if (!(key.type() == dynval::StringType()) || !key.IsKnown() || key.IsNull()) {
        diags.Append(vexl::Diagnostic{
            .Severity = vexl::DiagError,
            .Summary = "Invalid Attribute",
            .Detail = text::Sprintf("Invalid attribute value for provider requirement: %s", key.DebugString()),
            .Subject = kv.Key->Range(),
        });
        continue;
      }
      const std::string& k = key.AsString();
      if (k == "version" || k == "source") {
        auto [v, ignored] = kv.Value->Value(nullptr);
        if (ignored.HasErrors() || !(v.type() == dynval::StringType()) || !v.IsKnown()) {
          diags.Append(vexl::Diagnostic{
              .Severity = vexl::DiagError,
              .Summary = "Unsuitable value type",
              .Detail = "Unsuitable value: string required",
              .Subject = a->Expr->Range(),
          });
          continue;
        }
        // A null version or source counts as not given: nothing is set and no error is reported,
        // but the entry is still stored.
        if (!v.IsNull()) {
          if (k == "version") req.VersionConstraints.push_back(v.AsString());
          else req.Source = v.AsString();
        }
      } else if (k == "configuration_aliases") {
        auto [aliases, adiags] = decodeConfigurationAliases(name, kv.Value);
        // One bad alias drops the whole list of this key, including the aliases that were read
        // correctly.
        if (adiags.HasErrors()) {
          diags.Extend(adiags);
          continue;
        }
        req.ConfigurationAliases.insert(req.ConfigurationAliases.end(), aliases.begin(), aliases.end());
      }
      stored = true;
    }
    if (stored) entries[name] = std::move(req);
  }
  return {std::move(entries), std::move(diags)};
}

std::pair<std::vector<ProviderRef>, vexl::Diagnostics> decodeConfigurationAliases(const std::string& localName,
                                                                                   const vexl::ExpressionPtr& expr) {
  // These diagnostics serve on as the collection for the whole function. An expression that is not
  // a list ends it at once.
  auto [elems, diags] = vexl::ExprList(expr);
  if (diags.HasErrors()) return {{}, std::move(diags)};
  std::vector<ProviderRef> refs;
  for (const auto& el : elems) {
    auto [trav, tdiags] = vexl::AbsTraversalForExpr(el);
    if (tdiags.HasErrors()) {
      diags.Extend(tdiags);
      continue;
    }
    auto [ref, rdiags] = parseProviderRef(trav);
    // The detail from parseProviderRef is replaced by an error worded for this argument and placed
    // on the whole list.
    if (rdiags.HasErrors()) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Invalid configuration_aliases value",
          .Detail = "Configuration aliases can only contain references to local provider configuration names in "
                    "the format of provider.alias",
          .Subject = expr->Range(),
      });
      continue;
    }
    // An alias must belong to the provider it is declared under: for the entry acme, acme.west is
    // taken and other.west is refused.
    if (ref.Name != localName) {
      diags.Append(vexl::Diagnostic{
          .Severity = vexl::DiagError,
          .Summary = "Invalid configuration_aliases value",
          .Detail = text::Sprintf(
              "Configuration aliases must be prefixed with the provider name. Expected %q, but found %q.", localName,
              ref.Name),
          .Subject = expr->Range(),
      });
      continue;
    }
    refs.push_back(std::move(ref));
  }
  return {std::move(refs), std::move(diags)};
}

// Splits a reference into name and alias: acme gives just the name, acme.west gives both. An empty
// traversal gives an empty reference and no error, so callers that need a name must check for it.
// Steps after the second are not looked at.
std::pair<ProviderRef, vexl::Diagnostics> parseProviderRef(const vexl::Traversal& traversal) {
  vexl::Diagnostics diags;
  ProviderRef ref;
  if (traversal.empty()) return {ref, diags};
  ref.Name = traversal.RootName();
  if (traversal.size() == 1) return {ref, diags};
  if (auto step = dynamic_cast<const vexl::TraverseAttr*>(traversal[1].get())) {
    ref.Alias = step->Name;
    return {ref, diags};
  }
  // Reached when the second step is not an attribute, such as the index in acme["west"]. The
  // returned reference still carries the name, so the diagnostics, not the reference, tell whether
  // it worked.
  diags.Append(vexl::Diagnostic{
      .Severity = vexl::DiagError,
      .Summary = "Invalid provider configuration reference",
      .Detail = "The provider name may be followed only by a period and the name of a configuration alias.",
      .Subject = traversal[1]->SourceRange(),
  });
  return {ref, diags};
}

}  // namespace zvconfig
