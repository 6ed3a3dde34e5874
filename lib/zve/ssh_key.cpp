/*
 * Turns each SSH key operation into one chain on the op builder: HTTP method and path template,
 * checks on the arguments, then options and send. The type given to send names the record decoded
 * from the answer, and the record descriptions at the end set which fields go out and come in. A
 * key's value only goes out: the create options carry it, while SSHKey has no field to receive it.
 */
#include "lib/zve/ssh_key.h"

#include "lib/zve/check_errors.h"
#include "lib/zve/op.h"
#include "lib/zve/zve.h"

namespace zve {

namespace {

// Shared by Read, Update and Delete, so a bad key ID gives the same error from each.
const errors::Error kBadSSHKeyID = errors::New("invalid value for SSH key ID");
const errors::Error kValueRequired = errors::New("value is required");

class sshKeys : public zve::SSHKeys {
 public:
  explicit sshKeys(const Client& c) : client(c) {}

  errors::Result<SSHKey> Create(const context::Context& ctx, const std::string& organization,
                                const SSHKeyCreateOptions& options) override {
    // Name and Value each bring their own error, so the caller can tell which was missing.
    return op(client, ctx, "POST", "organizations/%s/ssh-keys")
        .id(organization, kBadOrganization)
        .required(options.Name, kNameRequired)
        .required(options.Value, kValueRequired)
        .options(&options)
        .send<SSHKey>();
  }
  errors::Error Delete(const context::Context& ctx, const std::string& sshKeyID) override {
    // Without a type argument, send gives only an error; there is no record to fill.
    return op(client, ctx, "DELETE", "ssh-keys/%s").id(sshKeyID, kBadSSHKeyID).send();
  }
  errors::Result<SSHKeyList> List(const context::Context& ctx, const std::string& organization,
                                  const SSHKeyListOptions* options) override {
    return op(client, ctx, "GET", "organizations/%s/ssh-keys")
        .id(organization, kBadOrganization)
        .options(options)
        .send<SSHKeyList>();
  }
  errors::Result<SSHKey> Read(const context::Context& ctx, const std::string& sshKeyID) override {
    return op(client, ctx, "GET", "ssh-keys/%s").id(sshKeyID, kBadSSHKeyID).send<SSHKey>();
  }
  errors::Result<SSHKey> Update(const context::Context& ctx, const std::string& sshKeyID,
                                const SSHKeyUpdateOptions& options) override {
    // The path takes the key from sshKeyID, not from the ID field of the options.
    return op(client, ctx, "PATCH", "ssh-keys/%s").id(sshKeyID, kBadSSHKeyID).options(&options).send<SSHKey>();
  }

  // Held by reference and not owned: the client must outlive the service that newSSHKeys returns.
  const Client& client;
};

}  // namespace

std::unique_ptr<zve::SSHKeys> newSSHKeys(const Client& c) { return std::make_unique<sshKeys>(c); }

}  // namespace zve

// The codec's descriptions of this file's records.

namespace zve {

JSONAPI_RECORD_OUT_OF_LINE(SSHKey, "zve.SSHKey", JSONAPI_FIELD(ID, .jsonapi = "primary,ssh-keys"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"));

JSONAPI_RECORD_OUT_OF_LINE(SSHKeyList, "zve.SSHKeyList", JSONAPI_FIELD(Pagination), JSONAPI_FIELD(Items));

JSONAPI_RECORD_OUT_OF_LINE(SSHKeyListOptions, "zve.SSHKeyListOptions", JSONAPI_BASE(ListOptions));

JSONAPI_RECORD_OUT_OF_LINE(SSHKeyCreateOptions, "zve.SSHKeyCreateOptions", JSONAPI_FIELD(Type, .jsonapi = "primary,ssh-keys"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name"), JSONAPI_FIELD(Value, .jsonapi = "attr,value"));

// With omitempty an unset Name is left out of the request, unlike in the create options, where
// Name and Value are tagged without it.
JSONAPI_RECORD_OUT_OF_LINE(SSHKeyUpdateOptions, "zve.SSHKeyUpdateOptions", JSONAPI_FIELD(ID, .jsonapi = "primary,ssh-keys"),
    JSONAPI_FIELD(Name, .jsonapi = "attr,name,omitempty"));

}  // namespace zve
