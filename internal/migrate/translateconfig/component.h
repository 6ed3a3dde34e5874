// The stack's component file for a translated root module: the required
// providers, one provider configuration per provider and alias with the
// module's own settings copied in, the variables that carry the module's
// inputs, the one component that calls the copied module, and outputs that
// re-expose the module's outputs. A variable with a default keeps it. What a stack cannot express in the
// module's provider configurations comes back as error diagnostics beside
// a complete text, which the caller then does not write.
//
// Example:
//   auto [text, diags] = GenerateComponentFile("app", "./app", *insp, cls);
//   if (diags.HasErrors()) return report(diags);
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translateconfig/classify.h"
#include "internal/migrate/translateconfig/inspect.h"
#include "lib/vexlwrite/node.h"

namespace translateconfig {

// The file's text in the canonical layout, and its errors. Never fails.
std::pair<std::string, diagnostics::Diagnostics> GenerateComponentFile(std::string_view componentName,
                                                                       std::string_view componentSource,
                                                                       const Inspection& insp,
                                                                       const Classification& cls);

// ---- the steps of GenerateComponentFile, used by it and by its tests ----

// One provider configuration of the stack.
struct providerInstance {
  std::string providerName;
  std::string label;  // "this" for the default configuration, else the alias
  std::string alias;  // empty for the default configuration
  const ProviderConfig* config = nullptr;  // the module's; null when it has none. Points into the inspection.

  // The key under which the component receives it: "aws" or "aws.east".
  std::string providerMapKey() const { return alias.empty() ? providerName : providerName + "." + alias; }
};

// Duplicate default configurations, duplicate aliases and the alias "this".
diagnostics::Diagnostics validateProviderConfigs(const std::vector<ProviderConfig>& configs);
void appendRequiredProviders(vexlwrite::Body& body, const std::vector<RequiredProvider>& reqs);
// Per provider name, at its first requirement: the default instance, then
// one per alias in ascending order. Providers the module configures but
// does not require get none.
std::vector<providerInstance> providerInstances(const std::vector<RequiredProvider>& reqs,
                                                const std::vector<ProviderConfig>& configs);
diagnostics::Diagnostics appendProviderBlocks(vexlwrite::Body& body, const std::vector<providerInstance>& instances);
diagnostics::DiagnosticPtr nonVariableProviderRefDiag(const std::string& displayName,
                                                      const std::vector<std::string>& refs);
void appendVariableBlocks(vexlwrite::Body& body, const Classification& cls);
void appendComponentBlock(vexlwrite::Body& body, std::string_view componentName, std::string_view componentSource,
                          const Classification& cls, const std::vector<providerInstance>& instances);
// The names of the resolved, sensitive, unset and provider entries, sorted.
std::vector<std::string> collectComponentInputNames(const Classification& cls);
void appendOutputBlocks(vexlwrite::Body& body, std::string_view componentName, const std::vector<Output>& outputs);

}  // namespace translateconfig
