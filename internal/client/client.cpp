#include "internal/client/client.h"

namespace client {

const errors::Error& ErrTokenNotSet() {
  static const errors::Error err = errors::New(
      "The QCP Zorvath API token is not set. Please set the ZV_STACKS_TOKEN environment variable or run `zorvath "
      "login`");
  return err;
}

errors::Error ZVEClient::RequireAPI() const { return api_ ? errors::Error() : ErrTokenNotSet(); }

errors::Result<std::shared_ptr<Client>> NewZVEClient(const context::Context& ctx, std::string_view address,
                                                     std::string_view displayHostname, std::string_view token) {
  // 1. Without a token: no API client, nothing contacted.
  if (token.empty()) return std::shared_ptr<Client>(std::make_shared<ZVEClient>(nullptr, "", ""));
  // 2. The API client, which probes the service.
  zve::Config cfg;
  cfg.Address = std::string(address);
  cfg.Token = std::string(token);
  cfg.RetryServerErrors = false;
  auto api = zve::NewClient(ctx, &cfg);
  if (!api.ok()) return api.error();
  return std::shared_ptr<Client>(
      std::make_shared<ZVEClient>(*api, std::string(displayHostname), std::string(token)));
}

}  // namespace client
