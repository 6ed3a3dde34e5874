// The map from workspace state addresses to stack addresses: every
// resource instance is assigned to exactly one stack component.
//
// Example:
//   auto [instances, diags] = decodeStateResourceInstances(path, bytes);
//   if (diags.HasErrors()) return diags;
//   auto [mapping, more] = deriveAddressMappingFromInputs(targets, instances);
//   // mapping is empty when more hold an error: no partial map is ever given.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translatestate/context.h"
#include "internal/migrate/translatestate/mapping_state.h"

namespace translatestate {

struct candidate {
  std::string targetAddress;
  std::string componentName;
};

struct AddressMapping {
  std::map<std::string, std::string> ResourceAddressMap;  // SourceAddress -> stack address
  std::map<std::string, std::string> ModuleAddressMap;    // always empty
};

// The mapping of every instance, or none with every instance's problem.
std::pair<std::optional<AddressMapping>, diagnostics::Diagnostics> deriveAddressMappingFromInputs(
    const std::vector<stackComponentTarget>& targets, const std::vector<stateResourceInstance>& instances);

// The stack address of one instance, or at most one error.
std::pair<std::string, diagnostics::Diagnostics> chooseResourceTarget(const stateResourceInstance& instance,
                                                                       const std::vector<stackComponentTarget>& targets);

// ---- pieces of the above, used by the tests ----

// The call names of a module path (module.a.module.b gives a, b).
std::vector<std::string> splitModulePath(const std::string& modulePath);
bool hasModuleNamePrefix(const std::vector<std::string>& names, const std::vector<std::string>& prefix);
// Whether one of the first count raw steps carries an instance key.
bool componentBoundaryHasModuleInstances(const std::vector<std::string>& rawSteps, size_t count);

}  // namespace translatestate
