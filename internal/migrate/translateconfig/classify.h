// The inputs of every deployment of the migrate manifest sorted against the
// variables the root module declares: which variables the stack passes to
// its component, with which value per deployment, and what is left for the
// user (environment variables, inputs the module does not declare, required
// variables no input sets).
//
// Example:
//   auto [cls, warnings] = Classify(*insp, manifest->Deployments);
//   for (const auto& r : cls.Resolved) for (const auto& v : r.DeploymentValues) ...
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "internal/client/migrate_manifest.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translateconfig/inspect.h"

namespace translateconfig {

// One deployment's value of an input.
struct DeploymentValue {
  std::string DeploymentName{};
  std::string Value{};  // as written in the manifest
  bool VEXL = false;    // Value is expression source, not a plain text
};

// An input that sets a declared variable, sensitive on neither side.
struct ResolvedInput {
  std::string Name{};
  translateconfig::Variable Variable{};
  std::vector<DeploymentValue> DeploymentValues{};  // manifest order
};

// An input that sets a declared variable and is sensitive on some side.
struct SensitiveInput {
  std::string Name{};
  translateconfig::Variable Variable{};
};

// An input of the category "env": an environment variable of the
// workspace, not a module input.
struct EnvironmentInput {
  std::string Name{};
};

// An input no variable of the module declares.
struct UndeclaredInput {
  std::string Name{};
};

// A required variable that no input sets.
struct UnsetVariable {
  std::string Name{};
  translateconfig::Variable Variable{};
};

// A variable with a default that a copied provider configuration uses and
// no input sets: the stack declares it too, keeping the default, so that
// the provider configuration's reference resolves.
struct ProviderVariable {
  std::string Name{};
  translateconfig::Variable Variable{};
};

// Every list is in byte order of its names.
struct Classification {
  std::vector<ResolvedInput> Resolved{};
  std::vector<SensitiveInput> Sensitive{};
  std::vector<EnvironmentInput> EnvironmentOnly{};
  std::vector<UndeclaredInput> Undeclared{};
  std::vector<UnsetVariable> Unset{};
  std::vector<ProviderVariable> ProviderVariables{};
};

// The names of the variables that the provider configurations the stack
// copies refer to (those of required providers, in the native syntax),
// sorted, each once.
std::vector<std::string> providerConfigVariables(const Inspection& insp);

// Sorts the inputs of the deployments (in manifest order; null deployments
// and null inputs are skipped) against the inspection's variables. The
// diagnostics are warnings only ("Sensitivity mismatch"), in key order.
std::pair<Classification, diagnostics::Diagnostics> Classify(
    const Inspection& insp, const std::vector<std::shared_ptr<client::MigrateManifestDeployment>>& deployments);

// The keys of a map with string keys, in byte order.
template <class M>
std::vector<std::string> sortedMapKeys(const M& m) {
  std::vector<std::string> keys;
  keys.reserve(m.size());
  for (const auto& [k, _] : m) keys.push_back(k);
  std::sort(keys.begin(), keys.end());
  return keys;
}

}  // namespace translateconfig
