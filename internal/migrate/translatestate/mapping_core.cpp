/*
 * Decides which stack component owns each resource instance of a state and builds its new address.
 * deriveAddressMappingFromInputs takes the instances in order and has chooseResourceTarget weigh
 * each one against all targets. A target must cover the instance by module path, hold the resource
 * in its tree and need no instance key above the component. Problems are gathered over all
 * instances, but a single failure withholds the whole map.
 */
#include "internal/migrate/translatestate/mapping_core.h"
#include "platform/strings/strings.h"

#include <algorithm>

namespace translatestate {

namespace {

using diagnostics::Diagnostics;

// Sorts its own copy, so the message does not depend on the order of the targets.
std::string joinSorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return strings::Join(names, ", ");
}

}  // namespace

// Expects a path without instance keys. A dot inside a key would split it and shift every later
// name.
std::vector<std::string> splitModulePath(const std::string& modulePath) {
  // "module.a.module.b": every second piece is a name.
  std::vector<std::string> names;
  if (modulePath.empty()) return names;
  const auto parts = strings::Split(modulePath, '.');
  for (size_t i = 1; i < parts.size(); i += 2) names.emplace_back(parts[i]);
  return names;
}

// The length is tested first because std::equal reads prefix.size() names. An empty prefix fits
// every instance, so a component made from the root module is considered for all of them.
bool hasModuleNamePrefix(const std::vector<std::string>& names, const std::vector<std::string>& prefix) {
  return names.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), names.begin());
}

// Steps after the first count are ignored, since their keys survive in the stack address. Those
// before it are dropped from the address, and a key there would be lost.
bool componentBoundaryHasModuleInstances(const std::vector<std::string>& rawSteps, size_t count) {
  for (size_t i = 0; i < count && i < rawSteps.size(); i++) {
    if (rawSteps[i].find('[') != std::string::npos) return true;
  }
  return false;
}

std::pair<std::string, Diagnostics> chooseResourceTarget(const stateResourceInstance& instance,
                                                          const std::vector<stackComponentTarget>& targets) {
  std::vector<candidate> candidates;
  std::vector<std::string> blocked;
  for (const auto& target : targets) {
    std::vector<std::string> prefix = splitModulePath(target.SourceModulePath);
    if (!hasModuleNamePrefix(instance.ModuleNames, prefix)) continue;
    if (target.ComponentTree == nullptr) continue;
    // What remains is relative to the component. With the prefix network,
    // module.network.module.subnets["a"] leaves the name subnets and the step module.subnets["a"].
    std::vector<std::string> restNames(instance.ModuleNames.begin() + static_cast<ptrdiff_t>(prefix.size()),
                                       instance.ModuleNames.end());
    // Keeps the start iterator within the steps if there are fewer of them than prefix names.
    size_t covered = std::min(prefix.size(), instance.RawModuleSteps.size());
    std::vector<std::string> restSteps(instance.RawModuleSteps.begin() + static_cast<ptrdiff_t>(covered),
                                       instance.RawModuleSteps.end());
    if (!target.ComponentTree->hasResource(restNames, restSteps, instance.ResourceKey)) continue;
    // Asked only after the tree has claimed the resource, so blocked lists real would-be owners
    // and not every target with a fitting path.
    if (componentBoundaryHasModuleInstances(instance.RawModuleSteps, prefix.size())) {
      blocked.push_back(target.Name);
      continue;
    }
    std::string address = "component." + target.Name;
    for (const auto& step : restSteps) address += "." + step;
    address += "." + instance.ResourceKey + instance.InstanceSuffix;
    candidates.push_back(candidate{std::move(address), target.Name});
  }

  // A single candidate wins even if other targets were blocked. They are reported only when no
  // candidate is left.
  if (candidates.size() == 1) return {candidates[0].targetAddress, {}};
  if (candidates.size() > 1) {
    std::vector<std::string> names;
    for (const auto& c : candidates) names.push_back(c.componentName);
    return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                    diagnostics::Error, "Ambiguous resource ownership",
                    "Resource %q could be assigned to multiple stack components: %s. Each translated resource must "
                    "have exactly one qualified owner.",
                    instance.SourceAddress, joinSorted(names)))};
  }
  if (!blocked.empty()) {
    return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                    diagnostics::Error, "Unsupported component module instances",
                    "Resource %q is nested beneath counted or for_each module instances that would need to be moved "
                    "into component(s) %s. Translate-state cannot yet preserve those module instance keys when "
                    "promoting modules into standalone components.",
                    instance.SourceAddress, joinSorted(blocked)))};
  }
  return {"", Diagnostics().Append(diagnostics::Sourcelessf(
                  diagnostics::Error, "Unable to map resource into stack components",
                  "Resource %q could not be assigned to any stack component.", instance.SourceAddress))};
}

std::pair<std::optional<AddressMapping>, Diagnostics> deriveAddressMappingFromInputs(
    const std::vector<stackComponentTarget>& targets, const std::vector<stateResourceInstance>& instances) {
  AddressMapping mapping;
  std::vector<diagnostics::DiagnosticPtr> problems;
  bool failed = false;
  for (const auto& instance : instances) {
    auto [address, diags] = chooseResourceTarget(instance, targets);
    // Taken over before the error test, so warnings are kept as well.
    problems.insert(problems.end(), diags.begin(), diags.end());
    if (diags.HasErrors()) {
      failed = true;
      // Goes on to the next instance, so one run reports every instance that cannot be mapped.
      continue;
    }
    // The hint saves the search when instances arrive in address order. In any other order the
    // result is the same, and an address already present keeps its first value.
    mapping.ResourceAddressMap.emplace_hint(mapping.ResourceAddressMap.end(), instance.SourceAddress, address);
  }
  Diagnostics all = Diagnostics().Append(problems);
  if (failed) return {std::nullopt, all};
  return {std::move(mapping), all};
}

}  // namespace translatestate
