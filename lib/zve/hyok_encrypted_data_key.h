// The data keys of a hold-your-own-key configuration, encrypted with a
// version of the customer's key, and the HYOKEncryptedDataKeys service.
#pragma once

#include <memory>
#include <string>

#include "lib/zve/hyok_configuration.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"
#include "platform/moment/moment.h"

namespace zve {

class Client;

// Resource type "hyok-encrypted-data-keys".
struct HYOKEncryptedDataKey {
  std::string ID = {};
  // The encrypted data-encryption key.
  std::string EncryptedDEK = {};
  std::string CustomerKeyName = {};
  moment::Time CreatedAt = {};
  // One key version, under the plural key.
  std::shared_ptr<HYOKCustomerKeyVersion> KeyVersion = {};
};
JSONAPI_DECLARE(HYOKEncryptedDataKey);

class HYOKEncryptedDataKeys {
 public:
  virtual ~HYOKEncryptedDataKeys() = default;
  // Failure before sending: "invalid value for HYOK encrypted data key ID".
  virtual errors::Result<HYOKEncryptedDataKey> Read(const context::Context& ctx, const std::string& dataKeyID) = 0;
};

std::unique_ptr<zve::HYOKEncryptedDataKeys> newHYOKEncryptedDataKeys(const Client& c);

}  // namespace zve
