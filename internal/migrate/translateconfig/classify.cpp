/*
 * Sorts a module's variables by how the manifest's inputs supply them. The inputs of all
 * deployments are gathered by key, then each key is matched with its declaration, which leaves the
 * map once matched. What remains was named by no module input, and the last pass lists it as
 * unset, as needed by a provider, or not at all.
 */
#include "internal/migrate/translateconfig/classify.h"

#include <map>
#include <set>

namespace translateconfig {

namespace {

// The inputs of one key that are module inputs.
struct referenceInput {
  bool sensitive = false;  // as the first input seen with the key says
  // Stays empty when no input with the key is both non-sensitive and given a value.
  std::vector<DeploymentValue> values;
};

}  // namespace

// The set makes the result sorted and free of duplicates, and the binary search in Classify relies
// on that order. Configurations of providers that are not required are passed over.
std::vector<std::string> providerConfigVariables(const Inspection& insp) {
  std::set<std::string> required;
  for (const auto& r : insp.RequiredProviders) required.insert(r.Name);
  std::set<std::string> names;
  for (const auto& p : insp.ProviderConfigs) {
    if (required.count(p.Name) != 0) names.insert(p.VariableRefs.begin(), p.VariableRefs.end());
  }
  return {names.begin(), names.end()};
}

std::pair<Classification, diagnostics::Diagnostics> Classify(
    const Inspection& insp, const std::vector<std::shared_ptr<client::MigrateManifestDeployment>>& deployments) {
  // 1. A later declaration of a name replaces an earlier one.
  std::map<std::string, Variable> vars;
  for (const auto& v : insp.Variables) vars.insert_or_assign(v.Name, v);

  // 2.
  std::set<std::string> envNames;
  std::map<std::string, referenceInput> refs;
  for (const auto& d : deployments) {
    if (d == nullptr || !d->Inputs.has_value()) continue;
    for (const auto& in : *d->Inputs) {
      if (in == nullptr) continue;
      // A key used both here and as a module input is listed in both places.
      if (in->Category == "env") {
        envNames.insert(in->Key);
        continue;
      }
      auto [it, added] = refs.try_emplace(in->Key);
      if (added) it->second.sensitive = in->Sensitive;
      // Each input's own flag decides whether its value is kept: with "a" plain and "b" sensitive,
      // only "a" contributes one.
      if (!in->Sensitive && in->Value.has_value()) {
        it->second.values.push_back({.DeploymentName = d->Name, .Value = *in->Value, .VEXL = in->VEXL});
      }
    }
  }

  Classification out;
  diagnostics::Diagnostics diags;
  // 3.
  for (const auto& name : envNames) out.EnvironmentOnly.push_back({name});
  // 4.
  for (const auto& key : sortedMapKeys(refs)) {
    const referenceInput& ref = refs.at(key);
    auto it = vars.find(key);
    if (it == vars.end()) {
      out.Undeclared.push_back({key});
      continue;
    }
    // The copy must come before the erase, which destroys the element it is taken from.
    Variable v = it->second;
    vars.erase(it);
    if (!ref.sensitive && !v.Sensitive) {
      out.Resolved.push_back({.Name = key, .Variable = std::move(v), .DeploymentValues = ref.values});
      continue;
    }
    // When both sides say sensitive there is no warning.
    if (v.Sensitive && !ref.sensitive) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Warning, "Sensitivity mismatch",
          "Variable %q is declared sensitive in the root module but the manifest input is not marked sensitive. "
          "The generated configuration will treat it as sensitive.",
          key));
    } else if (ref.sensitive && !v.Sensitive) {
      diags = diags.Append(diagnostics::Sourcelessf(
          diagnostics::Warning, "Sensitivity mismatch",
          "Variable %q is marked sensitive in the manifest inputs but not in the variable declaration. Consider "
          "adding `sensitive = true` to the variable block.",
          key));
    }
    // The gathered values are left out here, even if some input gave one in clear.
    out.Sensitive.push_back({.Name = key, .Variable = std::move(v)});
  }
  // 5. Variables left with a default keep it and are not listed, except
  // those a copied provider configuration uses: the stack must declare
  // them for its references to resolve.
  auto providerVars = providerConfigVariables(insp);
  for (const auto& name : sortedMapKeys(vars)) {
    const Variable& v = vars.at(name);
    if (v.IsRequired()) {
      out.Unset.push_back({.Name = name, .Variable = v});
    } else if (std::binary_search(providerVars.begin(), providerVars.end(), name)) {
      out.ProviderVariables.push_back({.Name = name, .Variable = v});
    }
  }
  return {std::move(out), std::move(diags)};
}

}  // namespace translateconfig
