/*
 * Turns the result of a translation into the list of follow-up entries. Each source list is
 * reduced to its names, and addEntry makes an entry of a name list unless it is empty. The order
 * of the addEntry calls is therefore the order of the report. Unset variables are divided by
 * splitUnsetBySensitivity, which the deployment file's generator uses too, so the report and the
 * file sort them alike.
 */
#include "internal/migrate/translateconfig/guidance.h"

#include "internal/migrate/translateconfig/deployment.h"
#include "platform/text/format.h"

namespace translateconfig {

namespace {

constexpr const char* kDeploymentFile = "deployments.zvdeploy.vexl";
constexpr const char* kComponentFile = "components.zvcomponent.vexl";

template <class T>
std::vector<std::string> namesOf(const std::vector<T>& list) {
  std::vector<std::string> out;
  out.reserve(list.size());
  for (const auto& e : list) out.push_back(e.Name);
  return out;
}

void addEntry(std::vector<GuidanceEntry>& out, const char* file, const char* key, const char* subject,
              std::vector<std::string> items) {
  if (items.empty()) return;
  // The initializers run in the order written, so Count is read from items before Items moves it
  // away.
  out.push_back({.File = file,
                 .Key = key,
                 .Subject = subject,
                 .Count = static_cast<int64_t>(items.size()),
                 .Items = std::move(items)});
}

}  // namespace

std::vector<std::string> oidcDescriptors(const std::vector<OIDCGuidanceConfig>& configs) {
  std::vector<std::string> out;
  for (const auto& c : configs) {
    std::string family = c.Family;
    // %q quotes and escapes the tag: a"b comes out as aws (tag "a\"b").
    out.push_back(c.Tag.empty() ? family : text::Sprintf("%s (tag %q)", family, c.Tag));
  }
  return out;
}

std::vector<GuidanceEntry> BuildGuidance(const Classification* cls, const std::vector<OIDCGuidanceConfig>& oidcConfigs,
                                         const std::vector<Output>& outputs) {
  std::vector<GuidanceEntry> out;
  if (cls != nullptr) {
    auto [plainUnset, sensitiveUnset] = splitUnsetBySensitivity(cls->Unset);
    addEntry(out, kDeploymentFile, "unset_variables", "Unset required variables", namesOf(plainUnset));
    std::vector<std::string> sensitive = namesOf(cls->Sensitive);
    // Unset variables that are declared sensitive join the classified ones in a single entry,
    // after them: pw classified and key unset give "pw key" and a count of 2.
    for (auto& n : namesOf(sensitiveUnset)) sensitive.push_back(std::move(n));
    addEntry(out, kDeploymentFile, "sensitive_inputs", "Sensitive inputs need a variable set", std::move(sensitive));
    addEntry(out, kDeploymentFile, "environment_variables", "Environment variables need a variable set",
             namesOf(cls->EnvironmentOnly));
    addEntry(out, kDeploymentFile, "undeclared_variables", "Undeclared workspace variables", namesOf(cls->Undeclared));
    addEntry(out, kDeploymentFile, "provider_variables", "Provider configuration variables keep their defaults",
             namesOf(cls->ProviderVariables));
  }
  addEntry(out, kDeploymentFile, "dynamic_credentials", "Dynamic provider credentials (OIDC)",
           oidcDescriptors(oidcConfigs));
  addEntry(out, kComponentFile, "output_types", "Output types default to \"any\"", namesOf(outputs));
  return out;
}

}  // namespace translateconfig
