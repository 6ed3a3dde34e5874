// The service's own OIDC signing keys: a new key made, old keys dropped.
#pragma once

#include <memory>

#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Both actions are sent without a body and read no answer.
class OIDCSettings {
 public:
  virtual ~OIDCSettings() = default;
  virtual errors::Error RotateKey(const context::Context& ctx) = 0;
  virtual errors::Error TrimKey(const context::Context& ctx) = 0;
};

std::unique_ptr<zve::OIDCSettings> newAdminOIDCSettings(const Client& c);

}  // namespace zve
