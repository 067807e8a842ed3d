#pragma once

#include <string>
#include <vector>

namespace orvo {

// A throw-away certificate authority and one server certificate it signed, made with OpenSSL at
// test time and written as PEM files into a folder of the caller's.
class TestCertificates {
public:
    // Names are subject alternative names such as "DNS:localhost" or "IP:127.0.0.1".
    // Returns false (and leaves no usable files) when any OpenSSL step fails.
    bool create(const std::string& folder, const std::vector<std::string>& serverNames);

    const std::string& caFile() const { return caFile_; }
    const std::string& certFile() const { return certFile_; }
    const std::string& keyFile() const { return keyFile_; }

private:
    std::string caFile_;
    std::string certFile_;
    std::string keyFile_;
};

} // namespace orvo
