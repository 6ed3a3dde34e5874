#include "lib/zve/records.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/request.h"
#include "platform/text/format.h"

namespace zve {

namespace {

// The name's checks: "name is required", "invalid value for name".
errors::Error validModuleName(const std::string& name) {
  if (name.empty()) return kNameRequired;
  if (!validStringID(name)) return kBadName;
  return nullptr;
}

errors::Error validModuleProvider(const std::string& provider) {
  if (provider.empty()) return kProviderRequired;
  if (!validStringID(provider)) return kBadProvider;
  return nullptr;
}

// A registry name that must be given: "private", or "public" with a namespace.
errors::Error validRequiredRegistry(const RegistryModuleID& id) {
  const std::string& registry = id.RegistryName.value;
  if (registry == "private") return nullptr;
  if (registry == "public") return id.Namespace.empty() ? kNamespaceRequired : errors::Error();
  return kBadRegistryName;
}

}  // namespace

errors::Error RegistryModuleID::valid() const {
  if (!ID.empty() && validStringID(ID)) return nullptr;
  if (!validStringID(Organization)) return kBadOrganization;
  if (auto err = validModuleName(Name); !err.ok()) return err;
  if (auto err = validModuleProvider(Provider); !err.ok()) return err;
  if (RegistryName.value.empty()) return nullptr;
  return validRequiredRegistry(*this);
}

errors::Error RegistryModuleID::validWhenDeleteByProvider() const {
  if (!validStringID(Organization)) return kBadOrganization;
  if (auto err = validModuleName(Name); !err.ok()) return err;
  if (auto err = validModuleProvider(Provider); !err.ok()) return err;
  return validRequiredRegistry(*this);
}

errors::Error RegistryModuleID::validWhenDeleteByName() const {
  if (!validStringID(Organization)) return kBadOrganization;
  if (auto err = validModuleName(Name); !err.ok()) return err;
  return validRequiredRegistry(*this);
}

namespace {

// format's five "%s" filled with the identity's organization, registry
// name, namespace, name and provider, each escaped as one path segment.
std::string moduleTestPath(const char* format, const RegistryModuleID& id) {
  return text::Sprintf(format, PathEscape(id.Organization), PathEscape(id.RegistryName.value),
                       PathEscape(id.Namespace), PathEscape(id.Name), PathEscape(id.Provider));
}

}  // namespace

std::string testRunsPath(const RegistryModuleID& id) {
  return moduleTestPath("organizations/%s/tests/registry-modules/%s/%s/%s/%s/test-runs", id);
}

std::string testVarsPath(const RegistryModuleID& id) {
  return moduleTestPath("organizations/%s/tests/registry-modules/%s/%s/%s/%s/vars", id);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RegistryName);

}  // namespace zve
