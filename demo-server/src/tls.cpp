/*
 * Ensures a directory holds a local certificate authority and a server certificate signed by it,
 * and reuses existing PEM files only while they still pass every check. ensureTlsMaterial first
 * loads or regenerates the CA pair, then loads the server pair and checks it against that CA, the
 * requested names and the renewal window, issuing a new one when any check fails. A new CA always
 * forces a new server certificate. Private keys are written owner-only and certificates
 * world-readable, and the returned TlsFiles flags report what was created.
 */
#include "tls.h"

#include "filestore.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <functional>
#include <memory>
#include <stdexcept>

namespace demo {

namespace {

// Binds an OpenSSL free function as a template value so each unique_ptr alias below releases its
// object with the matching call and carries no per-pointer state.
template <auto Free>
struct Deleter {
    template <typename T>
    void operator()(T *p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME_free>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION_free>>;
using BnPtr = std::unique_ptr<BIGNUM, Deleter<BN_free>>;

// Validity periods in days. The CA must outlive any server certificate it issues, which is why it
// is checked against kServerDays rather than its own lifetime.
constexpr long kCaDays = 3650;
constexpr long kServerDays = 397; // what browsers and phone platforms accept for leaf certificates
constexpr long kRenewBeforeDays = 30;

// Appends only the first queued OpenSSL error to the message, so the queue is cleared after
// expected failures to keep stale errors out of later messages.
[[noreturn]] void fail(const std::string &what)
{
    const unsigned long code = ERR_get_error();
    char buffer[256] = "";
    if (code != 0) ERR_error_string_n(code, buffer, sizeof buffer);
    throw std::runtime_error(what + (code ? std::string(": ") + buffer : std::string()));
}

KeyPtr generateKey()
{
    // Returns a P-256 elliptic-curve key and throws if OpenSSL yields null.
    KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) fail("key generation failed");
    return key;
}

// The callback writes into a memory BIO and must return 1. The bytes are copied into the string
// before the BIO is freed.
std::string toPem(const std::function<int(BIO *)> &write)
{
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || write(bio.get()) != 1) fail("PEM encoding failed");
    char *data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

// A missing or unparsable file yields null rather than an exception, which the caller treats as
// "regenerate".
CertPtr readCert(const std::filesystem::path &file)
{
    BioPtr bio(BIO_new_file(file.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        return nullptr;
    }
    CertPtr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return cert;
}

KeyPtr readKey(const std::filesystem::path &file)
{
    BioPtr bio(BIO_new_file(file.c_str(), "r"));
    if (!bio) {
        ERR_clear_error();
        return nullptr;
    }
    KeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    ERR_clear_error();
    return key;
}

// Sets both issuer and subject on the context so that values like "hash" and "keyid:always" can
// derive key identifiers from the right certificates.
void addExtension(X509 *cert, X509 *issuer, int nid, const std::string &value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
    if (!ext || X509_add_ext(cert, ext.get(), -1) != 1) fail("cannot add certificate extension");
}

CertPtr newCertificate(EVP_PKEY *subjectKey, const std::string &commonName, long days)
{
    CertPtr cert(X509_new());
    // Version value 2 selects X.509 v3, which extensions require.
    if (!cert || X509_set_version(cert.get(), 2) != 1) fail("cannot create certificate");
    BnPtr serial(BN_new());
    // 127 random bits keep the serial positive and within the 20-octet limit for serial numbers.
    if (!serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1
        || !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
        fail("cannot set serial number");
    }
    // notBefore is backdated one hour to tolerate clock skew. For the server, notAfter is 397 *
    // 86400 = 34,300,800 seconds ahead.
    if (!X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600)
        || !X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * 24 * 3600)) {
        fail("cannot set validity");
    }
    if (X509_set_pubkey(cert.get(), subjectKey) != 1) fail("cannot set public key");
    NamePtr name(X509_NAME_new());
    const auto add = [&](const char *field, const std::string &value) {
        if (X509_NAME_add_entry_by_txt(name.get(), field, MBSTRING_UTF8,
                                       reinterpret_cast<const unsigned char *>(value.c_str()), -1, -1, 0)
            != 1) {
            fail("cannot set certificate name");
        }
    };
    add("O", "Veltrane demo server");
    add("CN", commonName);
    if (X509_set_subject_name(cert.get(), name.get()) != 1) fail("cannot set subject");
    return cert;
}

std::string subjectAltNames(const ServerNames &names)
{
    std::string san;
    for (const auto &dns : names.dnsNames) san += (san.empty() ? "" : ",") + std::string("DNS:") + dns;
    for (const auto &ip : names.ipAddresses) san += (san.empty() ? "" : ",") + std::string("IP:") + ip;
    return san;
}

// True when the certificate is already expired, not yet valid, or ends before now plus days. With
// days 30, a certificate ending in 20 days counts as expiring.
bool expiresWithin(X509 *cert, long days)
{
    return X509_cmp_time(X509_get0_notAfter(cert), nullptr) < 0
           || X509_cmp_current_time(X509_get0_notBefore(cert)) > 0
           || [&] {
                  time_t limit = time(nullptr) + days * 24 * 3600;
                  return X509_cmp_time(X509_get0_notAfter(cert), &limit) < 0;
              }();
}

// Every requested name must match, and wildcards such as "a*.test" that cover only part of a label
// are rejected.
bool coversNames(X509 *cert, const ServerNames &names)
{
    for (const auto &dns : names.dnsNames) {
        if (X509_check_host(cert, dns.c_str(), dns.size(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS, nullptr) != 1)
            return false;
    }
    for (const auto &ip : names.ipAddresses) {
        if (X509_check_ip_asc(cert, ip.c_str(), 0) != 1) return false;
    }
    return true;
}

void writeCert(const std::filesystem::path &file, X509 *cert)
{
    // Certificates are public, so they are written with mode 0644.
    writeFileAtomically(file, toPem([&](BIO *bio) { return PEM_write_bio_X509(bio, cert); }), 0644);
}

void writeKey(const std::filesystem::path &file, EVP_PKEY *key)
{
    // The private key is unencrypted PEM, protected only by mode 0600.
    writeFileAtomically(file, toPem([&](BIO *bio) {
                            return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
                        }),
                        0600);
}

} // namespace

TlsFiles ensureTlsMaterial(const std::filesystem::path &directory, const ServerNames &names)
{
    std::filesystem::create_directories(directory);
    // Replaces any existing mode with owner-only access (0700), since the directory holds private
    // keys.
    std::filesystem::permissions(directory, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    TlsFiles files{directory / "ca.pem", directory / "ca-key.pem", directory / "server.pem",
                   directory / "server-key.pem"};

    CertPtr caCert = readCert(files.caCert);
    KeyPtr caKey = readKey(files.caKey);
    // A stored pair is kept only if it loads, the key matches the certificate, and the CA stays
    // valid for at least a full server lifetime.
    const bool caUsable = caCert && caKey && X509_check_private_key(caCert.get(), caKey.get()) == 1
                          && !expiresWithin(caCert.get(), kServerDays);
    ERR_clear_error();
    if (!caUsable) {
        caKey = generateKey();
        caCert = newCertificate(caKey.get(), "Veltrane demo local CA", kCaDays);
        // Self-signed, so the issuer is the CA's own subject. pathlen:0 lets it sign end-entity
        // certificates only.
        X509_set_issuer_name(caCert.get(), X509_get_subject_name(caCert.get()));
        addExtension(caCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
        addExtension(caCert.get(), caCert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
        addExtension(caCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
        if (X509_sign(caCert.get(), caKey.get(), EVP_sha256()) == 0) fail("cannot sign CA certificate");
        // If a crash leaves a new key beside an old certificate, the key check fails on the next
        // start and the pair is regenerated.
        writeKey(files.caKey, caKey.get());
        writeCert(files.caCert, caCert.get());
        files.caCreated = true;
    }

    CertPtr serverCert = readCert(files.serverCert);
    KeyPtr serverKey = readKey(files.serverKey);
    // X509_verify ties the stored certificate to the current CA key, so a certificate from a
    // replaced CA is reissued.
    const bool serverUsable = !files.caCreated && serverCert && serverKey
                              && X509_check_private_key(serverCert.get(), serverKey.get()) == 1
                              && X509_verify(serverCert.get(), caKey.get()) == 1
                              && !expiresWithin(serverCert.get(), kRenewBeforeDays)
                              && coversNames(serverCert.get(), names);
    ERR_clear_error();
    if (!serverUsable) {
        serverKey = generateKey();
        // Falls back to "localhost" when no DNS names are given.
        const std::string commonName = names.dnsNames.empty() ? "localhost" : names.dnsNames.front();
        serverCert = newCertificate(serverKey.get(), commonName, kServerDays);
        if (X509_set_issuer_name(serverCert.get(), X509_get_subject_name(caCert.get())) != 1)
            fail("cannot set issuer");
        addExtension(serverCert.get(), caCert.get(), NID_basic_constraints, "critical,CA:FALSE");
        addExtension(serverCert.get(), caCert.get(), NID_key_usage, "critical,digitalSignature");
        addExtension(serverCert.get(), caCert.get(), NID_ext_key_usage, "serverAuth");
        addExtension(serverCert.get(), caCert.get(), NID_subject_key_identifier, "hash");
        addExtension(serverCert.get(), caCert.get(), NID_authority_key_identifier, "keyid:always");
        addExtension(serverCert.get(), caCert.get(), NID_subject_alt_name, subjectAltNames(names));
        if (X509_sign(serverCert.get(), caKey.get(), EVP_sha256()) == 0)
            fail("cannot sign server certificate");
        writeKey(files.serverKey, serverKey.get());
        writeCert(files.serverCert, serverCert.get());
        files.serverCertCreated = true;
    }
    return files;
}

} // namespace demo
