#include "lib/plugin/tls.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace plugin {

namespace {

template <class T, void (*F)(T*)>
struct deleter {
  void operator()(T* p) const { F(p); }
};
using BIOPtr = std::unique_ptr<BIO, deleter<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, deleter<X509, X509_free>>;
using PKeyPtr = std::unique_ptr<EVP_PKEY, deleter<EVP_PKEY, EVP_PKEY_free>>;
using BNPtr = std::unique_ptr<BIGNUM, deleter<BIGNUM, BN_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// The OpenSSL error queue as an error (and emptied).
errors::Error sslError(const std::string& what) {
  unsigned long code = ERR_get_error();
  std::string text = what;
  if (code != 0) {
    char buf[256];
    ERR_error_string_n(code, buf, sizeof buf);
    text += ": ";
    text += buf;
  }
  ERR_clear_error();
  return errors::New(text);
}

std::string bioText(BIO* bio) {
  char* data = nullptr;
  long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

errors::Error addExt(X509* cert, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
  if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) return sslError("failed to add certificate extension");
  return nullptr;
}

}  // namespace

errors::Result<CertKey> generateCert() {
  PKeyPtr key(EVP_EC_gen("P-521"));
  if (!key) return sslError("failed to generate private key");

  X509Ptr cert(X509_new());
  if (!cert) return sslError("failed to create certificate");
  X509_set_version(cert.get(), 2);

  // Serial: uniform in [0, 2^128).
  BNPtr limit(BN_new());
  BNPtr serial(BN_new());
  if (!limit || !serial || BN_lshift(limit.get(), BN_value_one(), 128) != 1 ||
      BN_rand_range(serial.get(), limit.get()) != 1 ||
      BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get())) == nullptr) {
    return sslError("failed to generate serial number");
  }

  X509_NAME* name = X509_get_subject_name(cert.get());
  if (X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Quorvex"), -1, -1,
                                 0) != 1 ||
      X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("localhost"), -1,
                                 -1, 0) != 1 ||
      X509_set_issuer_name(cert.get(), name) != 1) {
    return sslError("failed to set certificate name");
  }

  time_t now = std::time(nullptr);
  if (X509_time_adj_ex(X509_getm_notBefore(cert.get()), 0, -30, &now) == nullptr ||
      X509_time_adj_ex(X509_getm_notAfter(cert.get()), 0, 262980L * 3600L, &now) == nullptr) {
    return sslError("failed to set certificate validity");
  }
  if (X509_set_pubkey(cert.get(), key.get()) != 1) return sslError("failed to set certificate key");

  if (auto err = addExt(cert.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment,keyAgreement,keyCertSign"); !err.ok())
    return err;
  if (auto err = addExt(cert.get(), NID_ext_key_usage, "clientAuth,serverAuth"); !err.ok()) return err;
  if (auto err = addExt(cert.get(), NID_basic_constraints, "critical,CA:TRUE"); !err.ok()) return err;
  if (auto err = addExt(cert.get(), NID_subject_alt_name, "DNS:localhost"); !err.ok()) return err;

  if (X509_sign(cert.get(), key.get(), EVP_sha512()) == 0) return sslError("failed to sign certificate");

  BIOPtr certOut(BIO_new(BIO_s_mem()));
  BIOPtr keyOut(BIO_new(BIO_s_mem()));
  if (!certOut || !keyOut || PEM_write_bio_X509(certOut.get(), cert.get()) != 1 ||
      PEM_write_bio_PrivateKey_traditional(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return sslError("failed to encode certificate");
  }
  return CertKey{bioText(certOut.get()), bioText(keyOut.get())};
}

std::string certPoolFromPEM(const std::string& pem) {
  BIOPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  BIOPtr out(BIO_new(BIO_s_mem()));
  if (!in || !out) return "";
  for (;;) {
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long len = 0;
    if (PEM_read_bio(in.get(), &name, &header, &data, &len) != 1) break;
    if (std::string(name) == "CERTIFICATE" && header[0] == '\0') {
      const unsigned char* p = data;
      X509Ptr cert(d2i_X509(nullptr, &p, len));
      if (cert && p == data + len) PEM_write_bio_X509(out.get(), cert.get());
    }
    OPENSSL_free(name);
    OPENSSL_free(header);
    OPENSSL_free(data);
  }
  ERR_clear_error();  // the end of the input reads as an error
  return bioText(out.get());
}

errors::Result<std::string> emptyTrustPool() {
  auto throwaway = generateCert();
  if (!throwaway.ok()) return throwaway.error();
  return throwaway->CertPEM;
}

errors::Result<std::string> certDER(const std::string& pem) {
  BIOPtr in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  X509Ptr cert(in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return sslError("failed to parse certificate");
  unsigned char* der = nullptr;
  int n = i2d_X509(cert.get(), &der);
  if (n < 0) return sslError("failed to encode certificate");
  std::string out(reinterpret_cast<char*>(der), static_cast<size_t>(n));
  OPENSSL_free(der);
  return out;
}

errors::Error loadX509KeyPair(const std::string& cert_pem, const std::string& key_pem) {
  BIOPtr certIn(BIO_new_mem_buf(cert_pem.data(), static_cast<int>(cert_pem.size())));
  BIOPtr keyIn(BIO_new_mem_buf(key_pem.data(), static_cast<int>(key_pem.size())));
  X509Ptr cert(certIn ? PEM_read_bio_X509(certIn.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!cert) return sslError("tls: failed to find any PEM data in certificate input");
  PKeyPtr key(keyIn ? PEM_read_bio_PrivateKey(keyIn.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key) return sslError("tls: failed to find any PEM data in key input");
  if (X509_check_private_key(cert.get(), key.get()) != 1) {
    return sslError("tls: private key does not match public key");
  }
  return nullptr;
}

std::string base64NoPadding(const std::string& data) {
  std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
  int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                          reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  out.resize(static_cast<size_t>(n));
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::shared_ptr<grpc::ServerCredentials> serverCredentials(const TLSConfig* tls) {
  if (tls == nullptr) return grpc::InsecureServerCredentials();
  grpc::SslServerCredentialsOptions opts(GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY);
  opts.pem_root_certs = tls->Roots;
  opts.pem_key_cert_pairs.push_back({tls->KeyPEM, tls->CertPEM});
  return grpc::SslServerCredentials(opts);
}

std::shared_ptr<grpc::ChannelCredentials> channelCredentials(const TLSConfig* tls) {
  if (tls == nullptr) return grpc::InsecureChannelCredentials();
  grpc::SslCredentialsOptions opts;
  opts.pem_root_certs = tls->Roots;
  opts.pem_private_key = tls->KeyPEM;
  opts.pem_cert_chain = tls->CertPEM;
  return grpc::SslCredentials(opts);
}

}  // namespace plugin
