// The discovery client of init, with its one-token credentials store.
#include "internal/sourcebundle/sourcebundle.h"
#include "platform/text/format.h"
#include "platform/url/url.h"

namespace stackbundle {

errors::Result<auth::HostCredentialsPtr> credSource::ForHost(const svchost::Hostname& host) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = configured_.find(host);
  if (it == configured_.end()) return text::Errorf("credential not found for host %s", host.String());
  return auth::HostCredentialsPtr(std::make_shared<auth::HostCredentialsToken>(it->second));
}

errors::Error credSource::ForgetForHost(const svchost::Hostname& host) {
  std::lock_guard<std::mutex> lock(mu_);
  configured_.erase(host);
  return nullptr;
}

errors::Error credSource::StoreForHost(const svchost::Hostname& host,
                                       const auth::HostCredentialsWritable& credentials) {
  std::lock_guard<std::mutex> lock(mu_);
  configured_.insert_or_assign(host, auth::HostCredentialsToken(credentials.Token()));
  return nullptr;
}

errors::Result<std::shared_ptr<disco::Disco>> NewServiceDisco(const std::string& address, const std::string& token) {
  auto creds = std::make_shared<credSource>();
  auto u = url::Parse(address);
  if (!u.ok()) return u.error();
  // Under the host's normal form, the one lookups use: written as
  // "App.Example.com" or with ":443", it is still the same host. A host
  // that has no normal form (an empty one among them) keeps the token under
  // the empty name, which no lookup asks for.
  auto host = svchost::ForComparison(u->Host);
  (void)creds->StoreForHost(host.ok() ? *host : svchost::Hostname(), auth::HostCredentialsToken(token));
  return std::make_shared<disco::Disco>(creds);
}

}  // namespace stackbundle
