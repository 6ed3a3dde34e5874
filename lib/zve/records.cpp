#include "lib/zve/records.h"

#include "lib/zve/request.h"
#include "platform/text/format.h"

namespace zve {

errors::Error RegistryModuleID::valid() const {
  static const errors::Error badOrganization = errors::New("invalid value for organization");
  static const errors::Error nameRequired = errors::New("name is required");
  static const errors::Error badName = errors::New("invalid value for name");
  static const errors::Error providerRequired = errors::New("provider is required");
  static const errors::Error badProvider = errors::New("invalid value for provider");
  static const errors::Error namespaceRequired = errors::New("namespace is required for public registry");
  static const errors::Error badRegistryName =
      errors::New("invalid value for registry-name. It must be either \"private\" or \"public\"");
  if (!ID.empty() && validStringID(ID)) return nullptr;
  if (!validStringID(Organization)) return badOrganization;
  if (Name.empty()) return nameRequired;
  if (!validStringID(Name)) return badName;
  if (Provider.empty()) return providerRequired;
  if (!validStringID(Provider)) return badProvider;
  const std::string& registry = RegistryName.value;
  if (registry.empty() || registry == "private") return nullptr;
  if (registry == "public") return Namespace.empty() ? namespaceRequired : errors::Error();
  return badRegistryName;
}

std::string testRunsPath(const RegistryModuleID& id) {
  return text::Sprintf("organizations/%s/tests/registry-modules/%s/%s/%s/%s/test-runs", PathEscape(id.Organization),
                       PathEscape(id.RegistryName.value), PathEscape(id.Namespace), PathEscape(id.Name),
                       PathEscape(id.Provider));
}

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_TEXT_OUT_OF_LINE(RegistryName);

}  // namespace zve
