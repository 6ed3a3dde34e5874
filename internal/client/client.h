// The program's client of the stack operations of the hosted service.
//
// With a token NewZVEClient makes the API client (zve::Client), which probes
// the service at once; without one every service operation fails with
// ErrTokenNotSet. The service operations are added to Client as they are
// built.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lib/zve/zve.h"
#include "platform/context/context.h"
#include "platform/errors/errors.h"

namespace client {

// The program's interface to the stack operations of the hosted service.
class Client {
 public:
  virtual ~Client() = default;
};

// "The QCP Zorvath API token is not set. ...": what every service operation
// of a client without a token fails with.
const errors::Error& ErrTokenNotSet();

class ZVEClient : public Client {
 public:
  // api is null for a client without a token.
  ZVEClient(std::shared_ptr<zve::Client> api, std::string displayHostname, std::string token)
      : api_(std::move(api)), displayHostname_(std::move(displayHostname)), token_(std::move(token)) {}

  const std::string& DisplayHostname() const { return displayHostname_; }
  bool HasToken() const { return !token_.empty(); }
  // The API client; null without a token.
  const std::shared_ptr<zve::Client>& API() const { return api_; }

  // The error every service operation starts with: ErrTokenNotSet without
  // an API client, else none.
  errors::Error RequireAPI() const;

 private:
  std::shared_ptr<zve::Client> api_;
  std::string displayHostname_;
  std::string token_;
};

// An empty token gives a client without an API client and no error, and
// nothing is contacted. Otherwise the API client is made for address (empty:
// the API client's default) with the token and server errors not retried;
// it probes the service under ctx, and its error is returned unchanged.
errors::Result<std::shared_ptr<Client>> NewZVEClient(const context::Context& ctx, std::string_view address,
                                                     std::string_view displayHostname, std::string_view token);

}  // namespace client
