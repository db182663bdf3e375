/*
 * Makes P-256 keys and X.509 certificates with OpenSSL and stores them as PEM files.
 * write_tls_files drives the rest: make_cert builds a self-signed root when it gets no issuer and
 * a signed leaf otherwise, taking its extensions through add_ext, and write_pem puts the results
 * on disk. The root has to come first, because its name and key go into the leaf. Smart pointers
 * own keys and certificates, so an exception frees them.
 */
#pragma once

// A throwaway certificate authority for local HTTPS stand-ins: a root that
// the client under test is told to trust, and a server certificate it signs.

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <stdexcept>

namespace lumra::testing::certs {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertFree {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

inline void add_ext(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  // The value "hash" is computed from the public key of the certificate in ctx, so that key must
  // already be set.
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("bad extension");
  // The certificate stores its own copy, so ext still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

inline Cert make_cert(EVP_PKEY* key, const char* cn, X509* issuer, EVP_PKEY* issuer_key, const char* dns_name, long serial) {
  Cert cert(X509_new());
  // The field counts from zero: 2 means version 3, the one that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  // Validity starts an hour ago, so a slightly slow clock still accepts the certificate, and ends
  // 24 hours from now.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600L * 24);
  X509_set_pubkey(cert.get(), key);
  X509_NAME_add_entry_by_txt(X509_get_subject_name(cert.get()), "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(cn), -1, -1, 0);
  // Without an issuer the certificate names itself, which needs its subject filled in by now.
  X509* signer = issuer ? issuer : cert.get();
  X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
  if (issuer == nullptr) {
    add_ext(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    add_ext(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    add_ext(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    add_ext(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
    add_ext(cert.get(), signer, NID_subject_alt_name, dns_name);
    add_ext(cert.get(), signer, NID_ext_key_usage, "serverAuth");
  }
  // The signature covers all the fields above, so signing comes last; zero means failure.
  if (X509_sign(cert.get(), issuer_key ? issuer_key : key, EVP_sha256()) == 0) throw std::runtime_error("cannot sign");
  return cert;
}

inline void write_pem(const std::filesystem::path& path, X509* cert, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) throw std::runtime_error("cannot write pem");
  if (cert) PEM_write_X509(f, cert);
  if (key) PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
}

// A certificate authority made on the spot and a certificate it signed for
// `host`: "ca.pem", "server.pem" and "server-key.pem" in `dir`.
inline void write_tls_files(const std::filesystem::path& dir, const std::string& host) {
  Key ca_key(EVP_EC_gen("P-256"));
  Key server_key(EVP_EC_gen("P-256"));
  Cert ca = make_cert(ca_key.get(), "LUMRA Test CA", nullptr, nullptr, nullptr, 1);
  const std::string dns = "DNS:" + host;
  Cert cert = make_cert(server_key.get(), host.c_str(), ca.get(), ca_key.get(), dns.c_str(), 2);
  write_pem(dir / "ca.pem", ca.get(), nullptr);
  write_pem(dir / "server.pem", cert.get(), nullptr);
  write_pem(dir / "server-key.pem", nullptr, server_key.get());
}

}  // namespace lumra::testing::certs
