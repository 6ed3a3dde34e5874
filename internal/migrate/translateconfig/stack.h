// Putting a translated stack on disk: the source module copied into the
// component directory with its provider blocks taken out (and, at the top
// level, `configuration_aliases` added to the aliased requirements), the
// version pin, and the component and deployment files. Nothing that is
// there already is replaced, except an output pin when the pin comes from
// the state version; a failure leaves what was written so far.
//
// Example:
//   if (auto err = ValidateComponentName(name); err) return report(err);
//   auto source = ComponentSourceRef(srcDir, outDir, name);
//   auto paths = WriteStack(outDir, name, srcDir, component, deployment, insp->AliasesByProvider(), version);
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/migrate/translateconfig/inspect.h"
#include "lib/vexlwrite/tokens.h"
#include "platform/errors/errors.h"

namespace translateconfig {

inline constexpr const char* kComponentFileName = "components.zvcomponent.vexl";
inline constexpr const char* kDeploymentFileName = "deployments.zvdeploy.vexl";
inline constexpr const char* kVersionPinName = ".zorvath-version";

// The empty name, "." and "..", names with a slash or a backslash, and
// any other name that is not one identifier of the language are refused.
errors::Error ValidateComponentName(std::string_view name);

// "./<name>", once the output directory is known to be neither the source
// directory nor inside it, lexically and through the real paths.
errors::Result<std::string> ComponentSourceRef(const std::string& sourceDir, const std::string& outputDir,
                                               std::string_view name);

struct StackPaths {
  std::string ComponentFile;
  std::string DeploymentFile;
};

errors::Result<StackPaths> WriteStack(const std::string& outputDir, const std::string& componentName,
                                      const std::string& sourceDir, std::string_view componentFile,
                                      std::string_view deploymentFile, const std::optional<AliasMap>& aliases,
                                      const std::string& version);

// ---- the steps of WriteStack, used by it and by its tests ----

// Whether target lies strictly below base, compared lexically.
bool isNestedPath(std::string_view base, std::string_view target);

// Each gives the new text and whether it changed.
std::pair<std::string, bool> stripProviderBlocks(std::string_view text, const std::string& filename);
std::pair<std::string, bool> stripProviderBlocksJSON(std::string_view text);
std::pair<std::string, bool> injectConfigurationAliases(std::string_view text, const std::string& filename,
                                                        const AliasMap& aliases);
// The requirement's tokens with `configuration_aliases` added before its
// closing brace; none when it has them already or is no object.
std::optional<vexlwrite::Tokens> addConfigurationAliases(const vexlwrite::Tokens& tokens, const std::string& provider,
                                                         const std::vector<std::string>& aliases);
// At most one empty line between two lines.
std::string collapseBlankLines(std::string_view text);

}  // namespace translateconfig
