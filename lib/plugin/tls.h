// Automatic mutual TLS between the host and the plugin.
#pragma once

#include <grpcpp/grpcpp.h>

#include <memory>
#include <string>

#include "platform/errors/errors.h"

namespace plugin {

// A certificate and its private key, both PEM.
struct CertKey {
  std::string CertPEM;
  std::string KeyPEM;
};

// A new self-signed certificate for "localhost": ECDSA P-521 key, random
// 128-bit serial, organization "Quorvex", valid from 30 seconds ago for 30
// years, for client and server authentication, a certificate authority.
// The key is PEM "EC PRIVATE KEY" (SEC 1).
errors::Result<CertKey> generateCert();

// The TLS configuration of both directions of the plugin connection: the
// one certificate with its key; peers are verified against Roots (client
// certificates required on accepted connections, server certificates on
// dialled ones, for the name ServerName).
struct TLSConfig {
  std::string CertPEM;
  std::string KeyPEM;
  std::string Roots;
  std::string ServerName = "localhost";
};

// The certificates of a PEM text that parse, re-encoded as PEM; blocks of
// other types and certificates that do not parse are skipped. Empty when
// none was found.
std::string certPoolFromPEM(const std::string& pem);

// A trust pool that no certificate verifies against: a fresh certificate
// whose key is thrown away. (An empty pool would mean "the system's roots".)
errors::Result<std::string> emptyTrustPool();

// The DER bytes of the first certificate of a PEM text.
errors::Result<std::string> certDER(const std::string& pem);

// Checks that the certificate and key parse and belong together.
errors::Error loadX509KeyPair(const std::string& cert_pem, const std::string& key_pem);

// Standard base64 with the trailing "=" characters removed.
std::string base64NoPadding(const std::string& data);

// Credentials of the server (insecure without a configuration) and of
// dialled connections (TLS with the configuration's certificate as client
// certificate; the caller sets the server name override).
std::shared_ptr<grpc::ServerCredentials> serverCredentials(const TLSConfig* tls);
std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const TLSConfig* tls);

}  // namespace plugin
