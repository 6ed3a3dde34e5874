/*
 * Looks up a host's token in a fixed map and wraps it in an object that can add it to a request or
 * turn it into a value for storage.
 */
#include "lib/svchost/auth/auth.h"

namespace auth {
namespace {

class staticCredentialsSource : public CredentialsSource {
 public:
  explicit staticCredentialsSource(StaticCredentials creds) : creds_(std::move(creds)) {}

  // A missing host, a missing token or one that is not a string gives a null pointer without an
  // error, so callers must test the pointer too.
  errors::Result<HostCredentialsPtr> ForHost(const svchost::Hostname& host) override {
    auto it = creds_.find(host);
    if (it == creds_.end()) return HostCredentialsPtr();
    auto token = it->second.find("token");
    if (token == it->second.end() || !token->second.is_string()) return HostCredentialsPtr();
    return HostCredentialsPtr(std::make_shared<HostCredentialsToken>(token->second.as_string()));
  }

  errors::Error ForgetForHost(const svchost::Hostname&) override {
    return errors::New("can't discard credentials from a static credentials source");
  }

  errors::Error StoreForHost(const svchost::Hostname&, const HostCredentialsWritable&) override {
    return errors::New("can't store new credentials in a static credentials source");
  }

 private:
  const StaticCredentials creds_;
};

}  // namespace

void HostCredentialsToken::PrepareRequest(http::Request& req) const {
  // Leaves plain http requests unchanged, since the token would cross the network unencrypted.
  if (req.URL.Scheme == "http") return;
  req.Header.Set("Authorization", "Bearer " + token_);
}

// Uses the same "token" key that ForHost looks up.
dynval::Value HostCredentialsToken::ToStore() const {
  // StringVal normalises to form C.
  return dynval::ObjectVal({{"token", dynval::StringVal(token_)}});
}

std::shared_ptr<CredentialsSource> StaticCredentialsSource(StaticCredentials creds) {
  return std::make_shared<staticCredentialsSource>(std::move(creds));
}

}  // namespace auth
