// Matching the root components of a stack configuration to the modules of
// the source configuration they were made from, and checking that every
// local component source stays inside the stack configuration directory
// (only that directory is copied for the engine to load the stack from).
//
// Example:
//   auto [targets, diags] = loadStackComponentTargets(stackDir, index);
//   if (!diags.HasErrors()) diags = diags.Append(validateComponentTargetsWithinStackRoot(stackDir, targets));
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translatestate/context.h"
#include "internal/migrate/translatestate/mapping_identity.h"
#include "lib/vexl/body.h"

namespace translatestate {

// One target per component in byte order of the names, and only warnings;
// or no targets and at least one error. stackDir is absolute.
// summaries may be null.
std::pair<std::vector<stackComponentTarget>, diagnostics::Diagnostics> loadStackComponentTargets(
    const std::string& stackDir, const sourceModuleIndex& index, moduleSummaries* summaries = nullptr);

// Errors for every local component source, and every local module below
// one, that resolves outside stackDir.
diagnostics::Diagnostics validateComponentTargetsWithinStackRoot(const std::string& stackDir,
                                                                 const std::vector<stackComponentTarget>& targets);

// ---- the steps of the above, used by the tests ----

diagnostics::Diagnostics validateInitializedStackSourceBundle(const std::string& stackDir);
std::pair<std::map<std::string, componentSourceRef>, diagnostics::Diagnostics> loadStackComponentSources(
    const std::string& stackDir);
// The source and version texts of one component block; both empty when
// the source cannot be evaluated here.
std::tuple<std::string, std::string, diagnostics::Diagnostics> parseStackComponentSource(const vexl::Block& block);
std::pair<std::vector<std::string>, diagnostics::Diagnostics> resolveSourceModulePathsForComponent(
    const std::string& name, const std::string& componentDir, const moduleIdentityTree* tree,
    const sourceModuleIndex& index);
diagnostics::Diagnostics validateComponentTreeWithinStackRoot(const std::string& name, const moduleIdentityTree* tree,
                                                              const std::string& root);

}  // namespace translatestate
