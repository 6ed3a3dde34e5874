// The GPG public keys of an organization's private registry, grouped by
// namespace: the key record, the documents that add and move a key, and
// the GPGKeys service. Its paths begin with "/api/registry/", so they go
// to the registry base, from the host root.
//
// Only the private registry keeps keys: a registry name other than
// "private" is refused before anything is sent.
//
// Example:
//   auto key = client->GPGKeys->Create(ctx, "private", {.Namespace = "acme", .AsciiArmor = armor});
//   if (!key.ok()) return key.error();
//   auto moved = client->GPGKeys->Update(ctx, {zve::RegistryName("private"), "acme", key->KeyID},
//                                        {.Namespace = "acme-infra"});
//   if (errors::Is(moved.error(), zve::ErrNamespaceNotAuthorized)) ...
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/records.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// "namespace not authorized": an update that the service refused because
// the caller may not use the namespace. The same value every time.
extern const errors::Error ErrNamespaceNotAuthorized;

// Resource type "gpg-keys".
struct GPGKey {
  std::string ID = {};
  std::string AsciiArmor = {};
  moment::Time CreatedAt = {};
  std::string KeyID = {};
  std::string Namespace = {};
  std::string Source = {};
  std::optional<std::string> SourceURL = {};
  std::string TrustSignature = {};
  moment::Time UpdatedAt = {};
};
JSONAPI_DECLARE(GPGKey);

// Names one key; never sent as a document.
struct GPGKeyID {
  zve::RegistryName RegistryName = {};
  std::string Namespace = {};
  std::string KeyID = {};

  // Failures, in this order: the registry-name message (anything but
  // "private"), "invalid value for namespace", "invalid value for key-id".
  errors::Error valid() const;
};

struct GPGKeyList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<GPGKey>> Items = {};
};
JSONAPI_DECLARE(GPGKeyList);

// Namespaces goes as one "filter[namespace]" parameter, its values joined
// with ",".
struct GPGKeyListOptions : zve::ListOptions {
  std::vector<std::string> Namespaces = {};
};
JSONAPI_DECLARE(GPGKeyListOptions);

// Both attributes always written.
struct GPGKeyCreateOptions {
  std::string Type = {};
  std::string Namespace = {};
  std::string AsciiArmor = {};
};
JSONAPI_DECLARE(GPGKeyCreateOptions);

// The namespace the key moves to; always written.
struct GPGKeyUpdateOptions {
  std::string Type = {};
  std::string Namespace = {};
};
JSONAPI_DECLARE(GPGKeyUpdateOptions);

// Documents are checked before the registry name or the key's identity;
// every part of a path is one escaped segment.
class GPGKeys {
 public:
  virtual ~GPGKeys() = default;
  // Failures before sending: "invalid value for namespace", "ASCII Armor is
  // invalid", then the registry-name message.
  virtual errors::Result<GPGKey> Create(const context::Context& ctx, const std::string& registryName,
                                        GPGKeyCreateOptions options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const GPGKeyID& keyID) = 0;
  // The private registry's keys of the namespaces given: no namespace, or
  // an empty one, is "invalid value for namespace".
  virtual errors::Result<GPGKeyList> ListPrivate(const context::Context& ctx, const GPGKeyListOptions& options) = 0;
  virtual errors::Result<GPGKey> Read(const context::Context& ctx, const GPGKeyID& keyID) = 0;
  // "invalid value for namespace" (the new one) before the key's identity.
  // A refusal whose text holds "namespace not authorized" comes back as
  // ErrNamespaceNotAuthorized; any other failure as it is.
  virtual errors::Result<GPGKey> Update(const context::Context& ctx, const GPGKeyID& keyID,
                                        GPGKeyUpdateOptions options) = 0;
};

std::unique_ptr<zve::GPGKeys> newGPGKeys(const Client& c);

}  // namespace zve
