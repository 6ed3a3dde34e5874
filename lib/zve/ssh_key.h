// An organization's SSH keys: the record (which holds no key material), the
// documents that create and update one, and the SSHKeys service. A
// workspace refers to one of them (Workspaces::AssignSSHKey).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Resource type "ssh-keys".
struct SSHKey {
  std::string ID = {};
  std::string Name = {};
};
JSONAPI_DECLARE(SSHKey);

struct SSHKeyList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<SSHKey>> Items = {};
};
JSONAPI_DECLARE(SSHKeyList);

struct SSHKeyListOptions : zve::ListOptions {};
JSONAPI_DECLARE(SSHKeyListOptions);

// Both attributes are always written, null when absent. Value is the
// private key: it goes only into the request body.
struct SSHKeyCreateOptions {
  std::string Type = {};
  std::optional<std::string> Name = {};
  std::optional<std::string> Value = {};
};
JSONAPI_DECLARE(SSHKeyCreateOptions);

// ID, when set, is written as the document's "id".
struct SSHKeyUpdateOptions {
  std::string ID = {};
  std::optional<std::string> Name = {};
};
JSONAPI_DECLARE(SSHKeyUpdateOptions);

// Every identifier is checked first: "invalid value for organization" or
// "invalid value for SSH key ID".
class SSHKeys {
 public:
  virtual ~SSHKeys() = default;
  // Failures before sending, after the organization: "name is required"
  // (Name absent or empty); "value is required" (Value absent or empty).
  virtual errors::Result<SSHKey> Create(const context::Context& ctx, const std::string& organization,
                                        const SSHKeyCreateOptions& options) = 0;
  virtual errors::Error Delete(const context::Context& ctx, const std::string& sshKeyID) = 0;
  // options may be null.
  virtual errors::Result<SSHKeyList> List(const context::Context& ctx, const std::string& organization,
                                          const SSHKeyListOptions* options) = 0;
  virtual errors::Result<SSHKey> Read(const context::Context& ctx, const std::string& sshKeyID) = 0;
  virtual errors::Result<SSHKey> Update(const context::Context& ctx, const std::string& sshKeyID,
                                        const SSHKeyUpdateOptions& options) = 0;
};

std::unique_ptr<zve::SSHKeys> newSSHKeys(const Client& c);

}  // namespace zve
