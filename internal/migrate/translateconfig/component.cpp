/*
 * Builds the text of a stack's component file from an inspected module and its classified inputs.
 * The driver appends the sections to one in-memory document in file order and formats the result
 * at the end. The provider instances are worked out once and shared, so the provider blocks and
 * the component's providers map name the same configurations. Problems are collected as
 * diagnostics and do not stop the build; the caller decides whether to write the text. The
 * instances point into the inspection, which has to outlive them.
 */
#include "internal/migrate/translateconfig/component.h"

#include <algorithm>
#include <map>
#include <set>

#include "internal/migrate/translateconfig/provider_config.h"
#include "internal/migrate/translateconfig/tokens.h"
#include "lib/vexl/traversal.h"
#include "lib/vexlwrite/format.h"
#include "platform/dynval/value.h"
#include "platform/strings/strings.h"
#include "platform/text/format.h"

namespace translateconfig {

namespace {

// One stack variable.
struct varEntry {
  std::string name;
  Variable variable;
  bool described = false;  // carries the module's description
};

}  // namespace

// The order of the calls is the order of the sections in the file and also of the diagnostics:
// those on duplicate configurations and aliases come before those on single provider blocks.
std::pair<std::string, diagnostics::Diagnostics> GenerateComponentFile(std::string_view componentName,
                                                                       std::string_view componentSource,
                                                                       const Inspection& insp,
                                                                       const Classification& cls) {
  // 1-7.
  auto file = vexlwrite::File::NewEmptyFile();
  auto body = file->Body();
  diagnostics::Diagnostics diags = validateProviderConfigs(insp.ProviderConfigs);
  appendRequiredProviders(*body, insp.RequiredProviders);
  auto instances = providerInstances(insp.RequiredProviders, insp.ProviderConfigs);
  diags = diags.Append(appendProviderBlocks(*body, instances));
  appendVariableBlocks(*body, cls);
  appendComponentBlock(*body, componentName, componentSource, cls, instances);
  appendOutputBlocks(*body, componentName, insp.Outputs);
  // 8. Raw tokens (a type expression in one token, " = ") come out spaced
  // like any other text once the text is read again.
  return {vexlwrite::Format(file->Bytes()), diags};
}

// Counts the configurations first and reports afterwards, so three default configurations of one
// provider still give one error. Configurations of providers that the module does not require are
// counted too, although they get no block.
diagnostics::Diagnostics validateProviderConfigs(const std::vector<ProviderConfig>& configs) {
  std::map<std::string, int> defaults;
  std::map<std::string, std::map<std::string, int>> aliases;
  for (const auto& c : configs) {
    if (c.Alias.empty()) {
      defaults[c.Name]++;
    } else {
      aliases[c.Name][c.Alias]++;
    }
  }
  diagnostics::Diagnostics diags;
  // Default configurations are reported first, then aliases, both by provider name, so the order
  // of the errors does not depend on the order of declaration in the module.
  for (const auto& name : sortedMapKeys(defaults)) {
    if (defaults.at(name) <= 1) continue;
    diags = diags.Append(diagnostics::Sourcelessf(
        diagnostics::Error, "Duplicate provider configuration",
        "The source module declares more than one default configuration for provider %q. Zorvath allows only one "
        "default provider configuration per provider.",
        name));
  }
  for (const auto& name : sortedMapKeys(aliases)) {
    const auto& counts = aliases.at(name);
    for (const auto& alias : sortedMapKeys(counts)) {
      if (counts.at(alias) > 1) {
        diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Duplicate provider configuration",
                                                      "The source module declares the alias %q more than once for "
                                                      "provider %q.",
                                                      alias, name));
      }
      // The default instance carries the label "this", so an alias of that name would give two
      // provider blocks with the same labels. The check stands apart from the count: an alias
      // "this" declared twice gets the duplicate error and this one, each once.
      if (alias == "this") {
        diags = diags.Append(diagnostics::Sourcelessf(
            diagnostics::Error, "Unsupported provider alias",
            "The source module declares a %q provider configuration with the alias %q, which Zorvath Stacks "
            "migration reserves for the default provider configuration. Rename the alias in the source module "
            "before translating.",
            name, "this"));
      }
    }
  }
  return diags;
}

void appendRequiredProviders(vexlwrite::Body& body, const std::vector<RequiredProvider>& reqs) {
  // Without requirements neither the block nor the blank line after it is written.
  if (reqs.empty()) return;
  auto block = body.AppendNewBlock("required_providers", {});
  for (const auto& req : reqs) {
    // The source is written even when empty, while an empty version is left out: a bare
    // requirement of aws becomes aws = { source = "" }.
    auto obj = NewObjectValue();
    obj.StringAttr("source", req.Source);
    if (!req.VersionConstraints.empty()) obj.StringAttr("version", req.VersionConstraints);
    // A provider required twice keeps one argument: the later requirement.
    block->Body()->SetAttributeRaw(req.Name, obj.Tokens());
  }
  body.AppendNewline();
}

std::vector<providerInstance> providerInstances(const std::vector<RequiredProvider>& reqs,
                                                const std::vector<ProviderConfig>& configs) {
  std::map<std::string, const ProviderConfig*> defaults;
  std::map<std::string, std::vector<const ProviderConfig*>> aliased;
  // The pointers go to the elements of configs, not to copies, so the caller's vector must stay
  // alive and unchanged while the instances are in use.
  for (const auto& c : configs) {
    if (c.Alias.empty()) {
      // A second default configuration replaces the first, so the last one declared supplies the
      // settings. The duplicate itself is reported by validateProviderConfigs.
      defaults[c.Name] = &c;
    } else {
      aliased[c.Name].push_back(&c);
    }
  }
  std::vector<providerInstance> out;
  std::set<std::string> done;  // a provider required twice gets its instances once
  for (const auto& req : reqs) {
    // The first requirement fixes the provider's place: with aws, gcp, aws required, the instances
    // of aws all come before those of gcp.
    if (!done.insert(req.Name).second) continue;
    auto d = defaults.find(req.Name);
    // A required provider without a default configuration still gets a default instance; its null
    // config later leads to an empty config block.
    out.push_back({.providerName = req.Name,
                   .label = "this",
                   .alias = "",
                   .config = d == defaults.end() ? nullptr : d->second});
    auto a = aliased.find(req.Name);
    if (a == aliased.end()) continue;
    std::vector<const ProviderConfig*> list = a->second;
    // The sort works on a copy of the pointers and is stable, so two configurations with the same
    // alias keep their order of declaration and both stay in the list.
    std::stable_sort(list.begin(), list.end(),
                     [](const ProviderConfig* x, const ProviderConfig* y) { return x->Alias < y->Alias; });
    for (const auto* c : list) {
      out.push_back({.providerName = req.Name, .label = c->Alias, .alias = c->Alias, .config = c});
    }
  }
  return out;
}

// Opens the config block before looking at the settings, so the block exists even when nothing can
// be copied into it. It stays empty for a null config, for the JSON syntax, for refused references
// and for a body that does not parse.
diagnostics::Diagnostics appendProviderBlocks(vexlwrite::Body& body, const std::vector<providerInstance>& instances) {
  diagnostics::Diagnostics diags;
  for (const auto& inst : instances) {
    auto block = body.AppendNewBlock("provider", {inst.providerName, inst.label});
    auto config = block->Body()->AppendNewBlock("config", {});
    if (inst.config != nullptr && inst.config->JSON) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Warning, "Provider configuration not copied",
          "The %q provider configuration in %s is written in the JSON syntax, whose settings cannot be copied "
          "into the stack: its config block is left empty. Copy its settings into the config block of the "
          "provider by hand.",
          inst.providerMapKey(), inst.config->DeclRange.Filename.str()));
    } else if (inst.config != nullptr) {
      // The references are checked before the parsed body, so one refused reference keeps the
      // whole body from being copied: region = local.region beside a valid setting leaves both
      // out. A body that does not parse yields neither result, and no diagnostic is added for it
      // here.
      auto [parsed, refs] = parseProviderConfig(inst.config->BodySrc);
      if (!refs.empty()) {
        diags = diags.Append(nonVariableProviderRefDiag(inst.providerMapKey(), refs));
      } else if (parsed.has_value()) {
        // A copy cut short would silently lose settings: it is an error, so
        // that the file is not written.
        if (auto err = copyProviderBody(*config->Body(), *parsed); !err.ok()) {
          diags = diags.Append(diagnostics::Sourcelessf(diagnostics::Error, "Failed to copy provider configuration",
                                                        "Could not copy the %q provider configuration: %s.",
                                                        inst.providerMapKey(), err.Text()));
        }
      }
    }
    body.AppendNewline();
  }
  return diags;
}

// All refused references of one configuration go into a single error, joined by commas, under the
// key the component uses, such as "aws.east".
diagnostics::DiagnosticPtr nonVariableProviderRefDiag(const std::string& displayName,
                                                      const std::vector<std::string>& refs) {
  return diagnostics::Sourcelessf(
      diagnostics::Error, "Provider configuration must use only component variables",
      "The %q provider configuration references %s. Zorvath Stacks providers must be configured with component "
      "variable values only (var.*), because Stacks configures providers from the deployment layer before the "
      "component runs. Patterns such as deriving provider credentials from a data source or local value cannot be "
      "migrated automatically. Replace these references with input variables and supply their values from the "
      "deployment layer.",
      displayName, strings::Join(refs, ", "));
}

// Merges the four lists that stand for module variables, so a variable's place in the file does
// not depend on how its input was classified. Environment inputs and undeclared ones set no module
// variable and get no block.
void appendVariableBlocks(vexlwrite::Body& body, const Classification& cls) {
  std::vector<varEntry> entries;
  for (const auto& r : cls.Resolved) entries.push_back({r.Name, r.Variable});
  for (const auto& s : cls.Sensitive) entries.push_back({s.Name, s.Variable});
  for (const auto& u : cls.Unset) entries.push_back({u.Name, u.Variable});
  // Only these entries carry the module's description over; those of the other three lists go
  // without it even when the module has one.
  for (const auto& p : cls.ProviderVariables) entries.push_back({p.Name, p.Variable, true});
  // This is byte order by name, as in collectComponentInputNames, so the variable blocks and the
  // component's inputs list the names alike.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const varEntry& a, const varEntry& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    auto block = body.AppendNewBlock("variable", {e.name});
    // A variable with an empty Type gets no type attribute at all, since an attribute cannot stand
    // without an expression.
    if (!e.variable.Type.empty()) block->Body()->SetAttributeRaw("type", TypeExprTokens(e.variable.Type));
    // A variable with a default stays optional, sensitive or not: without
    // it a deployment that sets no value could not validate.
    if (e.variable.DefaultValue.has_value()) block->Body()->SetAttributeValue("default", *e.variable.DefaultValue);
    if (e.described && !e.variable.Description.empty()) {
      block->Body()->SetAttributeValue("description", dynval::StringVal(e.variable.Description));
    }
    // Only the module's own declaration counts: an input marked sensitive
    // in the manifest alone gets no `sensitive` here.
    if (e.variable.Sensitive) block->Body()->SetAttributeValue("sensitive", dynval::True());
    body.AppendNewline();
  }
}

// Reads the same four lists as appendVariableBlocks, and the two must stay in step: each name here
// becomes a var reference in the component, which needs a variable block of that name.
std::vector<std::string> collectComponentInputNames(const Classification& cls) {
  std::vector<std::string> names;
  for (const auto& r : cls.Resolved) names.push_back(r.Name);
  for (const auto& s : cls.Sensitive) names.push_back(s.Name);
  for (const auto& u : cls.Unset) names.push_back(u.Name);
  for (const auto& p : cls.ProviderVariables) names.push_back(p.Name);
  std::sort(names.begin(), names.end());
  return names;
}

// The inputs and providers attributes are each left out when they would be empty, together with
// the blank line before them. The instances must be the list given to appendProviderBlocks, or the
// references would name blocks that do not exist.
void appendComponentBlock(vexlwrite::Body& body, std::string_view componentName, std::string_view componentSource,
                          const Classification& cls, const std::vector<providerInstance>& instances) {
  auto block = body.AppendNewBlock("component", {std::string(componentName)});
  auto cbody = block->Body();
  cbody->SetAttributeValue("source", dynval::StringVal(componentSource));
  if (auto names = collectComponentInputNames(cls); !names.empty()) {
    cbody->AppendNewline();
    auto inputs = NewObjectValue();
    // An input passes on the stack variable of the same name, so region refers to var.region. The
    // values per deployment held in the classification are not used here.
    for (const auto& n : names) inputs.TraversalAttr(n, {"var", n});
    cbody->SetAttributeRaw("inputs", inputs.Tokens());
  }
  if (!instances.empty()) {
    cbody->AppendNewline();
    auto providers = NewObjectValue();
    for (const auto& inst : instances) {
      // The key joins provider and alias while the reference uses provider and label: the default
      // instance puts provider.aws.this under "aws", and the alias east puts provider.aws.east
      // under "aws.east".
      providers.TraversalAttr(inst.providerMapKey(), {"provider", inst.providerName, inst.label});
    }
    cbody->SetAttributeRaw("providers", providers.Tokens());
  }
}

void appendOutputBlocks(vexlwrite::Body& body, std::string_view componentName, const std::vector<Output>& outputs) {
  if (outputs.empty()) return;
  // The outputs belong to the inspection and are const, so the sort by name runs on a copy.
  std::vector<Output> sorted = outputs;
  std::stable_sort(sorted.begin(), sorted.end(), [](const Output& a, const Output& b) { return a.Name < b.Name; });
  body.AppendNewline();
  body.AppendUnstructuredTokens(CommentTokens({
      "The outputs below re-expose this component's outputs. Their type is",
      "set to \"any\" because the source types cannot be inferred during",
      "migration; replace it with the type each component output exports.",
  }));
  for (const auto& o : sorted) {
    auto block = body.AppendNewBlock("output", {o.Name});
    auto obody = block->Body();
    obody->SetAttributeRaw("type", TypeExprTokens("any"));
    // For the component app and an output url the value is component.app.url, so componentName
    // must equal the label that appendComponentBlock wrote.
    obody->SetAttributeTraversal("value", traversalOfNames({"component", std::string(componentName), o.Name}));
    // A description that is present but empty is dropped like a missing one.
    if (o.HasDescription && !o.Description.empty()) obody->SetAttributeValue("description", dynval::StringVal(o.Description));
    // The two flags are written only when true, so a plain output carries neither attribute.
    if (o.Sensitive) obody->SetAttributeValue("sensitive", dynval::True());
    if (o.Ephemeral) obody->SetAttributeValue("ephemeral", dynval::True());
    body.AppendNewline();
  }
}

}  // namespace translateconfig
