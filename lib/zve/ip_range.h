// The address ranges the service uses, read through Meta of Client.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/zve/jsonapi/jsonapi.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace zve {

class Client;

// Plain JSON: each list holds address ranges in CIDR notation.
struct IPRange {
  std::vector<std::string> API = {};
  std::vector<std::string> Notifications = {};
  std::vector<std::string> Pellix = {};
  std::vector<std::string> VCS = {};
};
JSONAPI_DECLARE(IPRange);

class IPRanges {
 public:
  virtual ~IPRanges() = default;
  // GET "/api/meta/ip-ranges", with "If-Modified-Since: modifiedSince"
  // when that is not empty (an HTTP date). A 304 gives empty lists and no
  // error; a status outside 200 to 399 gives "error HTTP response: %d".
  virtual errors::Result<IPRange> Read(const context::Context& ctx, const std::string& modifiedSince) = 0;
};

// The services that tell about the service itself.
struct Meta {
  std::unique_ptr<zve::IPRanges> IPRanges;
};

std::unique_ptr<zve::IPRanges> newIPRanges(const Client& c);

}  // namespace zve
