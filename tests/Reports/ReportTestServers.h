// Servers on 127.0.0.1 that the report tests send to: a mail sink speaking
// SMTP with STARTTLS and an HTTP(S) server that records requests. They are
// host programs (TestServers.py beside this file), started by the test
// itself through Wine's start of host executables, and they end with the test
// program. What they receive lands as files in a folder of the test's.
#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace ReportTest
{
// How long the waits below go on by default: long, since only a failing run
// waits it out, and a busy machine must not fail a test.
const unsigned kServerDeadlineMs = 120000;

// The host's path of a Windows path of this Wine prefix.
std::string UnixPathOf(const std::string& windowsPath);

std::string ReadWholeFile(const std::string& path);
// The file's text once it exists and is not empty; empty after the deadline.
std::string WaitForFile(const std::string& path, unsigned deadlineMs = kServerDeadlineMs);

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
    // mode "smtp", "https" or "http"; options as TestServers.py takes them. Waits
    // until the server listens; Port() is 0 when it did not start.
    CTestServer(const std::string& mode, const std::string& name, const std::string& options);

    unsigned Port() const { return m_nPort; }
    // Windows path of a file in the server's folder.
    std::string FilePath(const std::string& name) const;

    // Mail sink: the record of session n (1 = first), waited for until the
    // session has ended; null after the deadline.
    nlohmann::json WaitForSession(int nSession, unsigned deadlineMs = kServerDeadlineMs) const;
    // HTTP(S) server: the requests recorded so far, once there are at least
    // nCount (or what there is at the deadline).
    std::vector<nlohmann::json> WaitForRequests(size_t nCount, unsigned deadlineMs = kServerDeadlineMs) const;
    // The statistics hits of one event name, once there are at least nCount
    // of them (or what there is at the deadline).
    std::vector<nlohmann::json> WaitForEvents(const std::string& name, size_t nCount,
                                              unsigned deadlineMs = kServerDeadlineMs) const;
    std::vector<nlohmann::json> Requests() const;

private:
    std::string m_Folder;
    unsigned m_nPort = 0;
};

// A query string split into its keys and decoded values, in order.
typedef std::vector<std::pair<std::string, std::string>> Query;
Query SplitQuery(const std::string& query);
// The query of a statistics hit's path ("/g/collect?...").
Query QueryOf(const std::string& path);
std::map<std::string, std::string> MapOf(const Query& query);
// The event names ("en") of recorded hits, sorted.
std::vector<std::string> EventNames(const std::vector<nlohmann::json>& requests);

// The maker key's statistics values as they were, put back when it goes.
class CMakerKeySnapshot
{
public:
    CMakerKeySnapshot();
    ~CMakerKeySnapshot();
    CMakerKeySnapshot(const CMakerKeySnapshot&) = delete;
    CMakerKeySnapshot& operator=(const CMakerKeySnapshot&) = delete;
    static void Delete(const char* pszName);

private:
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> m_Values;
};

// An HTTP server that statistics clients made from the stored endpoint send
// to from now on, over plain HTTP, with statistics switched on; the maker
// key's statistics values are put back when it goes.
class CStatisticsSink
{
public:
    explicit CStatisticsSink(const std::string& name);
    const CTestServer& Server() const { return m_Server; }

private:
    CMakerKeySnapshot m_Snapshot;
    CTestServer m_Server;
};
std::string UrlDecode(const std::string& text);
std::string Base64Decode(const std::string& text);
} // namespace ReportTest
