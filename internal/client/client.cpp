#include "internal/client/client.h"

namespace client {

const errors::Error& ErrTokenNotSet() {
  static const errors::Error err = errors::New(
      "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run `zorvath "
      "login`");
  return err;
}

errors::Error ZVEClient::RequireAPI() const { return ErrTokenNotSet(); }

errors::Result<std::shared_ptr<Client>> NewZVEClient(std::string_view /*address*/, std::string_view displayHostname,
                                                     std::string_view token) {
  if (!token.empty()) {
    return errors::New(
        "failed to create the QCP Zorvath API client: the service API client is not part of this build");
  }
  return std::shared_ptr<Client>(std::make_shared<ZVEClient>(std::string(displayHostname), std::string()));
}

}  // namespace client
