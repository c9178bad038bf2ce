#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace demo {

struct TlsFiles {
    std::filesystem::path caCert;
    std::filesystem::path caKey;
    std::filesystem::path serverCert;
    std::filesystem::path serverKey;
    bool caCreated = false;
    bool serverCertCreated = false;
};

struct ServerNames {
    std::vector<std::string> dnsNames;    // e.g. localhost
    std::vector<std::string> ipAddresses; // e.g. 127.0.0.1
};

// Makes sure `directory` holds a local CA and a server certificate signed by it that
// covers `names` and is not about to expire. Keeps what is there when it still fits;
// otherwise creates new ones. Private keys are written readable by the owner only.
[[nodiscard]] TlsFiles ensureTlsMaterial(const std::filesystem::path &directory, const ServerNames &names);

} // namespace demo
