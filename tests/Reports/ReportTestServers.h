// Servers on 127.0.0.1 that the report tests send to: a mail sink speaking
// SMTP with STARTTLS and an HTTPS server that records requests. They are
// host programs (TestServers.py beside this file), started by the test
// itself through Wine's start of host executables, and they end with the test
// program. What they receive lands as files in a folder of the test's.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ReportTest
{
// The host's path of a Windows path of this Wine prefix.
std::string UnixPathOf(const std::string& windowsPath);

std::string ReadWholeFile(const std::string& path);
// The file's text once it exists and is not empty; empty after the deadline.
std::string WaitForFile(const std::string& path, unsigned deadlineMs = 30000);

// A test certificate for 127.0.0.1 and localhost, made once per test program
// and added to the prefix's trusted roots (the current user's "Root" store)
// for the life of the program. The TLS checks of WinINet and of the mail
// transfer build their chains from that store.
class CTrustedCertificate
{
public:
    // The base path ("<folder>/trusted", host form) servers pass as --cert.
    static const std::string& Get();
};

class CTestServer
{
public:
    // mode "smtp" or "https"; options as TestServers.py takes them. Waits
    // until the server listens; Port() is 0 when it did not start.
    CTestServer(const std::string& mode, const std::string& name, const std::string& options);

    unsigned Port() const { return m_nPort; }
    // Windows path of a file in the server's folder.
    std::string FilePath(const std::string& name) const;

    // Mail sink: the record of session n (1 = first), waited for until the
    // session has ended; null after the deadline.
    nlohmann::json WaitForSession(int nSession, unsigned deadlineMs = 30000) const;
    // HTTPS server: the requests recorded so far, once there are at least
    // nCount (or what there is at the deadline).
    std::vector<nlohmann::json> WaitForRequests(size_t nCount, unsigned deadlineMs = 30000) const;
    std::vector<nlohmann::json> Requests() const;

private:
    std::string m_Folder;
    unsigned m_nPort = 0;
};

// A query string split into its keys and decoded values, in order.
std::vector<std::pair<std::string, std::string>> SplitQuery(const std::string& query);
std::string UrlDecode(const std::string& text);
std::string Base64Decode(const std::string& text);
} // namespace ReportTest
