// The versions of a hold-your-own-key configuration's customer key and the
// HYOKCustomerKeyVersions service; the record is in hyok_configuration.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/hyok_configuration.h"
#include "lib/zve/jsonapi/jsonapi.h"
#include "lib/zve/request.h"
#include "lib/zve/response.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

struct HYOKCustomerKeyVersionList {
  std::shared_ptr<zve::Pagination> Pagination = {};
  std::vector<std::shared_ptr<HYOKCustomerKeyVersion>> Items = {};
};
JSONAPI_DECLARE(HYOKCustomerKeyVersionList);

struct HYOKCustomerKeyVersionListOptions : zve::ListOptions {
  // Asks the service to fetch the versions from the provider first.
  bool Refresh = false;
};
JSONAPI_DECLARE(HYOKCustomerKeyVersionListOptions);

class HYOKCustomerKeyVersions {
 public:
  virtual ~HYOKCustomerKeyVersions() = default;
  // The operations on one key version refuse a bad ID first: "invalid value
  // for HYOK Customer key version ID".
  virtual errors::Error Delete(const context::Context& ctx, const std::string& keyVersionID) = 0;
  // Failure before sending: "invalid value for HYOK configuration ID";
  // options may be null.
  virtual errors::Result<HYOKCustomerKeyVersionList> List(const context::Context& ctx,
                                                          const std::string& configurationID,
                                                          const HYOKCustomerKeyVersionListOptions* options) = 0;
  virtual errors::Result<HYOKCustomerKeyVersion> Read(const context::Context& ctx, const std::string& keyVersionID) = 0;
  // POSTs without a body; the answer's status is the outcome.
  virtual errors::Error Revoke(const context::Context& ctx, const std::string& keyVersionID) = 0;
};

std::unique_ptr<zve::HYOKCustomerKeyVersions> newHYOKCustomerKeyVersions(const Client& c);

}  // namespace zve
