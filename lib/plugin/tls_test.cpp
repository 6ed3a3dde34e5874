#include "lib/plugin/tls.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>

namespace plugin {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

X509* parse(const std::string& pem) {
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return cert;
}

TEST(GenerateCert, SelfSignedP521ForLocalhost) {
  auto made = generateCert();
  ASSERT_TRUE(made.ok()) << made.error().Text();
  EXPECT_THAT(made->KeyPEM, StartsWith("-----BEGIN EC PRIVATE KEY-----"));
  EXPECT_TRUE(loadX509KeyPair(made->CertPEM, made->KeyPEM).ok());

  X509* cert = parse(made->CertPEM);
  ASSERT_NE(cert, nullptr);
  char curve[64] = {0};
  size_t len = 0;
  EVP_PKEY_get_utf8_string_param(X509_get0_pubkey(cert), "group", curve, sizeof curve, &len);
  EXPECT_STREQ(curve, "secp521r1");
  EXPECT_EQ(X509_get_signature_nid(cert), NID_ecdsa_with_SHA512);

  char buf[64] = {0};
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_commonName, buf, sizeof buf);
  EXPECT_STREQ(buf, "localhost");
  X509_NAME_get_text_by_NID(X509_get_subject_name(cert), NID_organizationName, buf, sizeof buf);
  EXPECT_STREQ(buf, "Quorvex");
  EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(cert), X509_get_issuer_name(cert)), 0);
  EXPECT_EQ(X509_verify(cert, X509_get0_pubkey(cert)), 1);

  EXPECT_EQ(X509_get_key_usage(cert),
            static_cast<uint32_t>(KU_DIGITAL_SIGNATURE | KU_KEY_ENCIPHERMENT | KU_KEY_AGREEMENT | KU_KEY_CERT_SIGN));
  EXPECT_EQ(X509_get_extended_key_usage(cert), static_cast<uint32_t>(XKU_SSL_CLIENT | XKU_SSL_SERVER));
  EXPECT_EQ(X509_check_ca(cert), 1);
  EXPECT_EQ(X509_check_host(cert, "localhost", 0, 0, nullptr), 1);

  // Valid from a little before now for 30 years.
  int days = 0, secs = 0;
  ASSERT_EQ(ASN1_TIME_diff(&days, &secs, X509_get0_notBefore(cert), X509_get0_notAfter(cert)), 1);
  EXPECT_EQ(days * 86400LL + secs, 262980LL * 3600 + 30);
  time_t now = std::time(nullptr);
  EXPECT_LT(X509_cmp_time(X509_get0_notBefore(cert), &now), 0);

  BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
  EXPECT_LE(BN_num_bits(serial), 128);
  BN_free(serial);
  X509_free(cert);
}

TEST(CertPool, KeepsOnlyCertificates) {
  auto a = generateCert();
  auto b = generateCert();
  ASSERT_TRUE(a.ok() && b.ok());
  std::string mixed = "junk\n" + a->CertPEM + a->KeyPEM + b->CertPEM;
  std::string pool = certPoolFromPEM(mixed);
  EXPECT_EQ(pool, a->CertPEM + b->CertPEM);
  EXPECT_EQ(certPoolFromPEM("not a certificate"), "");
  EXPECT_EQ(certPoolFromPEM("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"), "");
}

TEST(CertPool, EmptyTrustPoolIsACertificate) {
  auto pool = emptyTrustPool();
  ASSERT_TRUE(pool.ok());
  EXPECT_THAT(*pool, HasSubstr("BEGIN CERTIFICATE"));
  EXPECT_THAT(*pool, ::testing::Not(HasSubstr("PRIVATE KEY")));
}

TEST(Base64, StandardAlphabetWithoutPadding) {
  EXPECT_EQ(base64NoPadding(""), "");
  EXPECT_EQ(base64NoPadding("a"), "YQ");
  EXPECT_EQ(base64NoPadding("ab"), "YWI");
  EXPECT_EQ(base64NoPadding("abc"), "YWJj");
  EXPECT_EQ(base64NoPadding("\xfb\xff"), "+/8");
}

TEST(KeyPair, MismatchIsAnError) {
  auto a = generateCert();
  auto b = generateCert();
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(loadX509KeyPair(a->CertPEM, b->KeyPEM).ok());
  EXPECT_FALSE(loadX509KeyPair("", a->KeyPEM).ok());
}

}  // namespace
}  // namespace plugin
