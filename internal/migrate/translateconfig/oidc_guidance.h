// Guidance for the dynamic provider credentials of the source workspaces.
// A stack obtains workload identity tokens through `identity_token` blocks
// instead of the workspace's "ZVC_" environment variables, and the
// translation does not wire them up: it collects the distinct credential
// configurations of the manifest, places tagged ones on the module's
// aliased provider configurations, and writes a comment block with worked
// examples into the deployment file.
//
// Example:
//   auto [configs, warnings] = BuildOIDCGuidance(insp.get(), manifest->Deployments);
//   appendOIDCGuidance(*body, configs);
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "internal/client/migrate_manifest.h"
#include "internal/diagnostics/diagnostics.h"
#include "internal/migrate/oidc/oidc.h"
#include "internal/migrate/translateconfig/inspect.h"
#include "lib/vexlwrite/node.h"

namespace translateconfig {

// One credential configuration of the manifest.
struct OIDCGuidanceConfig {
  oidc::Family Family{};
  std::string Tag{};            // empty for the untagged configuration
  std::string Audience{};       // possibly empty
  std::string ProviderAlias{};  // the module's alias the tag maps to; empty when untagged or not found
  bool Ambiguous = false;       // tagged, the family is known, but no alias matched
};

// The distinct configurations (the first of each family and tag in
// manifest order), ordered by family, then tag. The diagnostics are
// warnings only. insp may be null.
std::pair<std::vector<OIDCGuidanceConfig>, diagnostics::Diagnostics> BuildOIDCGuidance(
    const Inspection* insp, const std::vector<std::shared_ptr<client::MigrateManifestDeployment>>& deployments);

// Appends the guidance comment block and one newline; nothing for no configs.
void appendOIDCGuidance(vexlwrite::Body& body, const std::vector<OIDCGuidanceConfig>& configs);

// ---- the steps, used by the functions above and by their tests ----

// What the guidance knows of one family.
struct oidcFamilySpec {
  std::string providerName;                // the local name used in the examples
  std::vector<std::string> providerNames;  // local names whose aliases a tag may match
  std::string identityField;               // the argument carrying the identity; empty when none
  std::string defaultAudience;             // empty when none
};

// The six known families; read-only.
const std::map<std::string, oidcFamilySpec>& oidcFamilySpecs();

std::optional<std::string> matchProviderAlias(const Inspection* insp, const std::vector<std::string>& names,
                                              const std::string& tag);
std::string normalizeOIDCTag(const std::string& tag);
std::vector<std::string> oidcGuidanceLines(const OIDCGuidanceConfig& config);
std::vector<std::string> oidcGuidanceHeader(const OIDCGuidanceConfig& config);
// The builder's body in the canonical layout, each non-empty line indented
// by seven blanks, without trailing newlines.
std::vector<std::string> renderVEXLExample(const std::function<void(vexlwrite::Body&)>& build);
void appendOIDCComponentExample(vexlwrite::Body& body, const std::string& family, const oidcFamilySpec& spec,
                                const std::string& name, const std::string& target, const std::string& audience);
void appendOIDCProviderConfig(vexlwrite::Body& body, const std::string& family, const std::string& name,
                              const std::string& audience);

// One comment token per line: "# line\n", or "#\n" for an empty line. A
// line holding line feeds becomes one comment per piece.
void appendCommentBlock(vexlwrite::Body& body, const std::vector<std::string>& lines);

}  // namespace translateconfig
