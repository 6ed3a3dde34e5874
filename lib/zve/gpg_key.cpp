#include "lib/zve/gpg_key.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

const errors::Error ErrNamespaceNotAuthorized = errors::New("namespace not authorized");

namespace {

const errors::Error kBadAsciiArmor = errors::New("ASCII Armor is invalid");

// Keys live only in the private registry.
errors::Error validGPGRegistryName(const std::string& registryName) {
  return registryName == "private" ? errors::Error() : kBadRegistryName;
}

errors::Error validGPGKeyCreate(const GPGKeyCreateOptions& o) {
  if (o.Namespace.empty()) return kBadNamespace;
  if (o.AsciiArmor.empty()) return kBadAsciiArmor;
  return nullptr;
}

errors::Error validGPGKeyList(const GPGKeyListOptions& o) {
  if (o.Namespaces.empty()) return kBadNamespace;
  for (const std::string& ns : o.Namespaces) {
    if (ns.empty()) return kBadNamespace;
  }
  return nullptr;
}

class gpgKeys : public zve::GPGKeys {
 public:
  explicit gpgKeys(const Client& c) : client(c) {}

  errors::Result<GPGKey> Create(const context::Context& ctx, const std::string& registryName,
                                GPGKeyCreateOptions options) override {
    return op(client, ctx, "POST", "/api/registry/%s/v2/gpg-keys")
        .check([&] { return validGPGKeyCreate(options); })
        .check([&] { return validGPGRegistryName(registryName); })
        .segment(registryName)
        .options(&options)
        .send<GPGKey>();
  }

  errors::Error Delete(const context::Context& ctx, const GPGKeyID& keyID) override {
    return key(ctx, "DELETE", keyID).send();
  }

  errors::Result<GPGKeyList> ListPrivate(const context::Context& ctx, const GPGKeyListOptions& options) override {
    return op(client, ctx, "GET", "/api/registry/%s/v2/gpg-keys")
        .check([&] { return validGPGKeyList(options); })
        .segment("private")
        .options(&options)
        .send<GPGKeyList>();
  }

  errors::Result<GPGKey> Read(const context::Context& ctx, const GPGKeyID& keyID) override {
    return key(ctx, "GET", keyID).send<GPGKey>();
  }

  errors::Result<GPGKey> Update(const context::Context& ctx, const GPGKeyID& keyID,
                                GPGKeyUpdateOptions options) override {
    if (options.Namespace.empty()) return kBadNamespace;
    auto updated = key(ctx, "PATCH", keyID).options(&options).send<GPGKey>();
    if (!updated.ok() && updated.error().Text().find("namespace not authorized") != std::string::npos) {
      return ErrNamespaceNotAuthorized;
    }
    return updated;
  }

 private:
  // An operation on one key, its identity checked.
  Op key(const context::Context& ctx, std::string_view method, const GPGKeyID& keyID) {
    return std::move(op(client, ctx, method, "/api/registry/%s/v2/gpg-keys/%s/%s")
                         .check([&] { return keyID.valid(); })
                         .segment(keyID.RegistryName.value)
                         .segment(keyID.Namespace)
                         .segment(keyID.KeyID));
  }

  const Client& client;
};

}  // namespace

errors::Error GPGKeyID::valid() const {
  if (auto err = validGPGRegistryName(RegistryName.value); !err.ok()) return err;
  if (Namespace.empty()) return kBadNamespace;
  if (KeyID.empty()) return kBadKeyID;
  return nullptr;
}

std::unique_ptr<zve::GPGKeys> newGPGKeys(const Client& c) { return std::make_unique<gpgKeys>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(GPGKey, "zve.GPGKey", JSONAPI_FIELD(ID, .jsonapi = "primary,gpg-keys"),
    JSONAPI_FIELD(AsciiArmor, .jsonapi = "attr,ascii-armor"),
    JSONAPI_FIELD(CreatedAt, .jsonapi = "attr,created-at,iso8601"),
    JSONAPI_FIELD(KeyID, .jsonapi = "attr,key-id"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(Source, .jsonapi = "attr,source"),
    JSONAPI_FIELD(SourceURL, .jsonapi = "attr,source-url"),
    JSONAPI_FIELD(TrustSignature, .jsonapi = "attr,trust-signature"),
    JSONAPI_FIELD(UpdatedAt, .jsonapi = "attr,updated-at,iso8601"));

JSONAPI_RECORD_OUT_OF_LINE(GPGKeyList, "zve.GPGKeyList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(GPGKeyListOptions, "zve.GPGKeyListOptions", JSONAPI_BASE(ListOptions),
    JSONAPI_FIELD(Namespaces, .url = "filter[namespace],omitempty"));

JSONAPI_RECORD_OUT_OF_LINE(GPGKeyCreateOptions, "zve.GPGKeyCreateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,gpg-keys"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"),
    JSONAPI_FIELD(AsciiArmor, .jsonapi = "attr,ascii-armor"));

JSONAPI_RECORD_OUT_OF_LINE(GPGKeyUpdateOptions, "zve.GPGKeyUpdateOptions",
    JSONAPI_FIELD(Type, .jsonapi = "primary,gpg-keys"),
    JSONAPI_FIELD(Namespace, .jsonapi = "attr,namespace"));

}  // namespace zve
