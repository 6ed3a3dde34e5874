// The stack's deployment file for a translated root module: a header,
// comment blocks for what is left to the user (required variables without
// a value, sensitive and environment-only values, workspace variables the
// module does not declare, dynamic provider credentials), and one
// `deployment` block per manifest deployment with `migrate = true` and its
// inputs. Sensitive values never appear: they are commented placeholders.
//
// Example:
//   auto [bytes, diags] = GenerateDeploymentFile(cls, names, oidcConfigs);
//   if (!bytes.has_value()) return report(diags);
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/translateconfig/classify.h"
#include "internal/migrate/translateconfig/oidc_guidance.h"
#include "lib/vexlwrite/node.h"

namespace translateconfig {

// The file's text in the canonical layout, or none beside an error (an
// expression input that does not parse: only the first is reported).
std::pair<std::optional<std::string>, diagnostics::Diagnostics> GenerateDeploymentFile(
    const Classification& cls, const std::vector<std::string>& deploymentNames,
    const std::vector<OIDCGuidanceConfig>& oidcConfigs);

// ---- the steps, used by GenerateDeploymentFile and by its tests ----

using deploymentValueIndex = std::map<std::string, std::map<std::string, DeploymentValue>>;

// The unset variables that are not declared sensitive, and those that are,
// each in its order.
std::pair<std::vector<UnsetVariable>, std::vector<UnsetVariable>> splitUnsetBySensitivity(
    const std::vector<UnsetVariable>& unset);
deploymentValueIndex buildDeploymentValueIndex(const std::vector<ResolvedInput>& resolved);
// The value's text for "name = <text>"; none beside an error diagnostic.
std::optional<std::string> renderInputValue(const std::string& name, const DeploymentValue& value,
                                            diagnostics::Diagnostics& diags);
// The tokens as the writer writes them, blanks before each token kept.
std::string tokensToString(const vexlwrite::Tokens& tokens);

}  // namespace translateconfig
