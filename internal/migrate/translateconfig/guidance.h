// The follow-up items of a translation, for the command's report: one
// entry per kind of manual work that applies, naming the generated file
// whose comments explain it.
//
// Example:
//   auto entries = BuildGuidance(&cls, oidcConfigs, insp->Outputs);
//   summary.Guidance = entries;
#pragma once

#include <string>
#include <vector>

#include "internal/migrate/translateconfig/classify.h"
#include "internal/migrate/translateconfig/guidance_entry.h"
#include "internal/migrate/translateconfig/inspect.h"
#include "internal/migrate/translateconfig/oidc_guidance.h"

namespace translateconfig {

// At most seven entries, those of the deployment file first; an entry is
// there only with items. cls may be null: then only the credential and
// output entries can be made.
std::vector<GuidanceEntry> BuildGuidance(const Classification* cls, const std::vector<OIDCGuidanceConfig>& oidcConfigs,
                                         const std::vector<Output>& outputs);

// "aws", or "aws (tag \"prod\")", per configuration in the given order.
std::vector<std::string> oidcDescriptors(const std::vector<OIDCGuidanceConfig>& configs);

}  // namespace translateconfig
