// The program's client of the stack operations of the hosted service.
//
// For now only the client without a token exists: the API client it wraps
// with a token is not part of this build yet, so NewZVEClient with a token
// fails. The service operations are added to Client together with it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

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
  ZVEClient(std::string displayHostname, std::string token)
      : displayHostname_(std::move(displayHostname)), token_(std::move(token)) {}

  const std::string& DisplayHostname() const { return displayHostname_; }
  bool HasToken() const { return !token_.empty(); }

  // The error every service operation starts with: ErrTokenNotSet without
  // an API client, else none.
  errors::Error RequireAPI() const;

 private:
  std::string displayHostname_;
  std::string token_;
};

// An empty token gives a client without an API client and no error.
errors::Result<std::shared_ptr<Client>> NewZVEClient(std::string_view address, std::string_view displayHostname,
                                                     std::string_view token);

}  // namespace client
