#include "lib/zve/records.h"

#include "lib/zve/request.h"
#include "platform/text/format.h"

namespace zve {

namespace {

const errors::Error& badOrganization() {
  static const errors::Error err = errors::New("invalid value for organization");
  return err;
}
const errors::Error& namespaceRequired() {
  static const errors::Error err = errors::New("namespace is required for public registry");
  return err;
}
const errors::Error& badRegistryName() {
  static const errors::Error err =
      errors::New("invalid value for registry-name. It must be either \"private\" or \"public\"");
  return err;
}

// The name's checks: "name is required", "invalid value for name".
errors::Error validName(const std::string& name) {
  static const errors::Error nameRequired = errors::New("name is required");
  static const errors::Error badName = errors::New("invalid value for name");
  if (name.empty()) return nameRequired;
  if (!validStringID(name)) return badName;
  return nullptr;
}

errors::Error validProvider(const std::string& provider) {
  static const errors::Error providerRequired = errors::New("provider is required");
  static const errors::Error badProvider = errors::New("invalid value for provider");
  if (provider.empty()) return providerRequired;
  if (!validStringID(provider)) return badProvider;
  return nullptr;
}

// A registry name that must be given: "private", or "public" with a namespace.
errors::Error requiredRegistry(const RegistryModuleID& id) {
  const std::string& registry = id.RegistryName.value;
  if (registry == "private") return nullptr;
  if (registry == "public") return id.Namespace.empty() ? namespaceRequired() : errors::Error();
  return badRegistryName();
}

}  // namespace

errors::Error RegistryModuleID::valid() const {
  if (!ID.empty() && validStringID(ID)) return nullptr;
  if (!validStringID(Organization)) return badOrganization();
  if (auto err = validName(Name); !err.ok()) return err;
  if (auto err = validProvider(Provider); !err.ok()) return err;
  if (RegistryName.value.empty()) return nullptr;
  return requiredRegistry(*this);
}

errors::Error RegistryModuleID::validWhenDeleteByProvider() const {
  if (!validStringID(Organization)) return badOrganization();
  if (auto err = validName(Name); !err.ok()) return err;
  if (auto err = validProvider(Provider); !err.ok()) return err;
  return requiredRegistry(*this);
}

errors::Error RegistryModuleID::validWhenDeleteByName() const {
  if (!validStringID(Organization)) return badOrganization();
  if (auto err = validName(Name); !err.ok()) return err;
  return requiredRegistry(*this);
}

namespace {

// format's five "%s" filled with the identity's organization, registry
// name, namespace, name and provider, each escaped as one path segment.
std::string testPath(const char* format, const RegistryModuleID& id) {
  return text::Sprintf(format, PathEscape(id.Organization), PathEscape(id.RegistryName.value),
                       PathEscape(id.Namespace), PathEscape(id.Name), PathEscape(id.Provider));
}

}  // namespace

std::string testRunsPath(const RegistryModuleID& id) {
  return testPath("organizations/%s/tests/registry-modules/%s/%s/%s/%s/test-runs", id);
}

std::string testVarsPath(const RegistryModuleID& id) {
  return testPath("organizations/%s/tests/registry-modules/%s/%s/%s/%s/vars", id);
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RegistryName);

}  // namespace zve
