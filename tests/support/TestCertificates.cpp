/*
 * Builds a throw-away authority and a server certificate signed by it, and saves them for a test's
 * TLS server and client. create drives the steps: two P-256 keys, a self-signed authority
 * certificate, then a server certificate made with the authority's certificate and key as issuer,
 * and finally the PEM files. The authority's key is not written, so nothing more can be signed
 * once create returns. OpenSSL objects sit in unique_ptr, which frees them on the early returns.
 */
#include "tests/support/TestCertificates.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>

namespace orvo {

namespace {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using CertPtr = std::unique_ptr<X509, decltype(&X509_free)>;

KeyPtr makeKey() {
    return KeyPtr(EVP_EC_gen("P-256"), &EVP_PKEY_free);
}

// The value is in OpenSSL's configuration syntax. The context names both certificates because
// "hash" is worked out from the subject's public key and "keyid" from the issuer's key identifier,
// so the public key must be set first.
bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return false;
    // X509_add_ext stores a copy, so the extension is freed here whether or not it was added.
    const bool added = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return added;
}

// Signs a certificate for key with issuerKey; issuer null makes it self-signed.
CertPtr makeCertificate(EVP_PKEY* key, const char* commonName, long serial, X509* issuer,
                        EVP_PKEY* issuerKey, const std::string& altNames) {
    CertPtr cert(X509_new(), &X509_free);
    if (!cert)
        return cert;
    X509* x = cert.get();
    // Version numbers count from zero: 2 means X.509 v3, which extensions need. The start lies an
    // hour back, so the certificate is valid at once.
    bool ok = X509_set_version(x, 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(x), serial) == 1 &&
              X509_gmtime_adj(X509_getm_notBefore(x), -3600) != nullptr &&
              X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600) != nullptr &&
              X509_set_pubkey(x, key) == 1;
    X509_NAME* name = X509_get_subject_name(x);
    ok = ok && X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                          reinterpret_cast<const unsigned char*>(commonName), -1,
                                          -1, 0) == 1;
    X509* signer = issuer ? issuer : x;
    ok = ok && X509_set_issuer_name(x, X509_get_subject_name(signer)) == 1;
    ok = ok && addExtension(x, signer, NID_subject_key_identifier, "hash");
    // When self-signed, the signer is this same certificate, so its subject key identifier must
    // already have been added above.
    ok = ok && addExtension(x, signer, NID_authority_key_identifier, "keyid:always");
    if (issuer) {
        ok = ok && addExtension(x, signer, NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(x, signer, NID_key_usage, "critical,digitalSignature") &&
             addExtension(x, signer, NID_ext_key_usage, "serverAuth") &&
             (altNames.empty() || addExtension(x, signer, NID_subject_alt_name, altNames));
    } else {
        ok = ok && addExtension(x, signer, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(x, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    // Signed last, since the signature covers every field and extension. X509_sign returns the
    // signature's size, hence the test for more than zero.
    ok = ok && X509_sign(x, issuerKey, EVP_sha256()) > 0;
    if (!ok)
        cert.reset();
    return cert;
}

bool writePem(const std::string& path, X509* cert, EVP_PKEY* key) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    bool ok = cert ? PEM_write_X509(file, cert) == 1
                   : PEM_write_PrivateKey(file, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // fclose stands first so that the file is closed even after a failed write; it also flushes,
    // so its own failure counts.
    ok = std::fclose(file) == 0 && ok;
    return ok;
}

} // namespace

bool TestCertificates::create(const std::string& folder,
                              const std::vector<std::string>& serverNames) {
    std::string altNames;
    for (const std::string& name : serverNames)
        altNames += (altNames.empty() ? "" : ",") + name;

    KeyPtr caKey = makeKey();
    KeyPtr serverKey = makeKey();
    if (!caKey || !serverKey)
        return false;
    CertPtr ca = makeCertificate(caKey.get(), "orvokit test CA", 1, nullptr, caKey.get(), "");
    if (!ca)
        return false;
    CertPtr server =
        makeCertificate(serverKey.get(), "orvokit test server", 2, ca.get(), caKey.get(), altNames);
    if (!server)
        return false;

    caFile_ = folder + "/ca.pem";
    certFile_ = folder + "/server.pem";
    keyFile_ = folder + "/server.key";
    return writePem(caFile_, ca.get(), nullptr) && writePem(certFile_, server.get(), nullptr) &&
           writePem(keyFile_, nullptr, serverKey.get());
}

} // namespace orvo
