/*
 * Starts the server script as host processes under Wine and follows them through files: a server
 * leaves its port, sessions and requests in its folder, and the waits here poll for them until a
 * deadline. CTestServer's constructor waits for the port, so a server can be sent to as soon as it
 * is built. The test certificate comes about the same way and stays in the user's root store until
 * the program ends. CStatisticsSink joins a server with a registry snapshot, pointing the stored
 * statistics endpoint at it for a while. The remaining functions take recorded queries and base64
 * text apart.
 */
#include "Reports/ReportTestServers.h"

#include "Engine/GoogleAnalytics4.h"
#include "Engine/Registry.h"
#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ReportTest
{
namespace
{
const DWORD kPollMs = 50;

// Wine starts a host executable through CreateProcess as a plain fork and
// exec: the call succeeds but gives no process handle, and leaves whatever
// was on its stack in the thread handle. Closing that closed a handle of
// this program's that happened to have the value (its standard output was
// seen going). The servers watch their folder, which goes with the run
// folder when the program ends.
bool StartServerProcess(const std::string& arguments)
{
    // The script path is quoted because it may hold spaces. CreateProcessA takes a writable
    // command line, hence a local string rather than a literal.
    std::string command = std::string("python3 \"") + TORVELLA_TEST_SERVERS_SCRIPT + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA("Z:\\usr\\bin\\python3", &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    if (process.hProcess)
    {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // True says only that the start call succeeded. Whether the script runs shows later, when its
    // files appear.
    return true;
}

std::string ServerRoot()
{
    // Called more than once in a run; creating a folder that already exists fails without harm, so
    // the result is not looked at.
    const std::string root = TestEnv::RunPath("servers");
    CreateDirectoryA(root.c_str(), nullptr);
    return root;
}

// Adds the certificate to the current user's trusted roots and takes it out
// again when the program ends, so the shared prefix keeps no test roots.
class CRootEntry
{
public:
    explicit CRootEntry(const std::string& der)
    {
        // Data that is no certificate, such as the empty text after a missed deadline, gives a
        // null context, and then nothing is added.
        m_pCert = CertCreateCertificateContext(X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
                                               static_cast<DWORD>(der.size()));
        HCERTSTORE hStore = CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
        // Replacing an existing entry lets a run succeed when the same certificate is already in
        // the store. The store keeps its own copy; m_pCert stays with this object for finding that
        // copy again.
        if (m_pCert && hStore)
            m_bAdded = CertAddCertificateContextToStore(hStore, m_pCert, CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
        if (hStore)
            CertCloseStore(hStore, 0);
    }
    ~CRootEntry()
    {
        if (m_bAdded)
        {
            HCERTSTORE hStore =
                CertOpenStore(CERT_STORE_PROV_SYSTEM_A, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, "Root");
            if (hStore)
            {
                // Looks for exactly the certificate that was added, so other roots in the store
                // are left alone.
                PCCERT_CONTEXT pFound = CertFindCertificateInStore(hStore, X509_ASN_ENCODING, 0,
                                                                   CERT_FIND_EXISTING, m_pCert, nullptr);
                // Deleting also frees pFound, even when it fails, so it must not be freed again
                // here.
                if (pFound)
                    CertDeleteCertificateFromStore(pFound);
                CertCloseStore(hStore, 0);
            }
        }
        if (m_pCert)
            CertFreeCertificateContext(m_pCert);
    }
    bool IsAdded() const { return m_bAdded; }

private:
    PCCERT_CONTEXT m_pCert = nullptr;
    BOOL m_bAdded = FALSE;
};
} // namespace

std::string UnixPathOf(const std::string& windowsPath)
{
    using UnixNameFn = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 has this export and Windows' own does not. There the lookup gives null and
    // the path comes back empty.
    auto pfnUnixName = reinterpret_cast<UnixNameFn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!pfnUnixName)
        return std::string();
    // Widens byte by byte, which is right for ASCII paths only.
    const std::wstring wide(windowsPath.begin(), windowsPath.end());
    char* pszUnix = pfnUnixName(wide.c_str());
    if (!pszUnix)
        return std::string();
    std::string unixPath = pszUnix;
    // Wine allocates the result on the process heap and leaves freeing it to the caller, so it is
    // copied first.
    HeapFree(GetProcessHeap(), 0, pszUnix);
    return unixPath;
}

std::string ReadWholeFile(const std::string& path)
{
    // A file that cannot be opened reads as empty text, which lets WaitForFile treat "not there
    // yet" and "still empty" alike.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string WaitForFile(const std::string& path, unsigned deadlineMs)
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        std::string text = ReadWholeFile(path);
        // The file is read before the clock is checked, so even a deadline of 0 gets one look. The
        // unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
        // ms.
        if (!text.empty() || GetTickCount() - dwStart > deadlineMs)
            return text;
        Sleep(kPollMs);
    }
}

const std::string& CTrustedCertificate::Get()
{
    // Runs once, on the first call, and only starts the script; the certificate file turns up some
    // time later.
    static const std::string base = [] {
        const std::string root = ServerRoot();
        StartServerProcess("cert \"" + UnixPathOf(root) + "\" trusted");
        return UnixPathOf(root) + "/trusted";
    }();
    // Must come after base, whose initialiser starts the process that writes this file. Being
    // static, the entry is destroyed at program end, which takes the root out of the store.
    static const CRootEntry entry(WaitForFile(ServerRoot() + "\\trusted-cert.der"));
    return base;
}

CTestServer::CTestServer(const std::string& mode, const std::string& name, const std::string& options)
{
    m_Folder = ServerRoot() + "\\" + name;
    CreateDirectoryA(m_Folder.c_str(), nullptr);
    if (!StartServerProcess(mode + " \"" + UnixPathOf(m_Folder) + "\" " + options))
        return;
    // Empty text after the deadline converts to 0, the same port as when the start failed.
    m_nPort = static_cast<unsigned>(std::strtoul(WaitForFile(FilePath("port")).c_str(), nullptr, 10));
}

std::string CTestServer::FilePath(const std::string& name) const
{
    return m_Folder + "\\" + name;
}

nlohmann::json CTestServer::WaitForSession(int nSession, unsigned deadlineMs) const
{
    const std::string text = WaitForFile(FilePath("session-" + std::to_string(nSession) + ".json"), deadlineMs);
    // The last argument turns exceptions off: text that is not JSON gives a discarded value
    // instead of throwing.
    return text.empty() ? nlohmann::json() : nlohmann::json::parse(text, nullptr, false);
}

std::vector<nlohmann::json> CTestServer::Requests() const
{
    std::vector<nlohmann::json> requests;
    std::istringstream lines(ReadWholeFile(FilePath("requests.jsonl")));
    std::string line;
    while (std::getline(lines, line))
    {
        nlohmann::json request = nlohmann::json::parse(line, nullptr, false);
        // A line the server has not finished writing does not parse and is left out. Polling
        // callers read the whole file again, so it is picked up on a later round.
        if (!request.is_discarded())
            requests.push_back(request);
    }
    return requests;
}

std::vector<nlohmann::json> CTestServer::WaitForRequests(size_t nCount, unsigned deadlineMs) const
{
    // An empty name switches the filter off, so hits of all events count.
    return WaitForEvents("", nCount, deadlineMs);
}

std::vector<nlohmann::json> CTestServer::WaitForEvents(const std::string& name, size_t nCount,
                                                       unsigned deadlineMs) const
{
    const DWORD dwStart = GetTickCount();
    for (;;)
    {
        std::vector<nlohmann::json> requests = Requests();
        // A hit without "en" reads as an empty name and is dropped too. The count below is thus of
        // matching hits alone.
        if (!name.empty())
            requests.erase(std::remove_if(requests.begin(), requests.end(),
                                          [&name](const nlohmann::json& request) {
                                              return MapOf(QueryOf(request["path"].get<std::string>()))["en"] != name;
                                          }),
                           requests.end());
        if (requests.size() >= nCount || GetTickCount() - dwStart > deadlineMs)
            return requests;
        Sleep(kPollMs);
    }
}

std::string UrlDecode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Needs two characters after the '%': "%41" becomes "A", while the cut-off "a%4" stays as
        // it is. A '+' is not turned into a space.
        if (text[i] == '%' && i + 2 < text.size())
        {
            decoded += static_cast<char>(std::strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        }
        else
        {
            decoded += text[i];
        }
    }
    return decoded;
}

Query SplitQuery(const std::string& query)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::istringstream parts(query);
    std::string part;
    while (std::getline(parts, part, '&'))
    {
        // Only the first '=' divides, so "a=b=c" has the value "b=c". Decoding comes after the
        // split, so an encoded '&' stays in its value: "a=1%262&b" gives a = "1&2" and b = "".
        const size_t nEqual = part.find('=');
        if (nEqual == std::string::npos)
            pairs.emplace_back(part, std::string());
        else
            pairs.emplace_back(part.substr(0, nEqual), UrlDecode(part.substr(nEqual + 1)));
    }
    return pairs;
}

Query QueryOf(const std::string& path)
{
    const std::string prefix = "/g/collect?";
    // A wrong prefix fails the test but does not stop it. The path must be at least the prefix's
    // 11 characters long, or substr throws.
    EXPECT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    return SplitQuery(path.substr(prefix.size()));
}

std::map<std::string, std::string> MapOf(const Query& query)
{
    // When a key occurs twice the map keeps the first value; code that cares about repeats or
    // order has to use the Query.
    return std::map<std::string, std::string>(query.begin(), query.end());
}

std::vector<std::string> EventNames(const std::vector<nlohmann::json>& requests)
{
    std::vector<std::string> names;
    for (const nlohmann::json& request : requests)
        names.push_back(MapOf(QueryOf(request["path"].get<std::string>()))["en"]);
    // Sorted so that a comparison does not depend on the order in which hits arrived.
    std::sort(names.begin(), names.end());
    return names;
}

namespace
{
// The snapshot saves and restores just these names. A test that changes another value of the key
// has to add it here, or the change outlives the test.
const char* const kStatisticsValues[] = {"ClientGuid",    "SessionCount",  "DisableAnalytics",
                                         "AnalyticsHost", "AnalyticsPort", "AnalyticsOrigin"};
} // namespace

CMakerKeySnapshot::CMakerKeySnapshot()
{
    for (const char* pszName : kStatisticsValues)
    {
        std::string value;
        // The flag is kept beside the text because an empty value and a missing one are put back
        // differently.
        const bool bFound = SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, MakerKey, pszName, &value, true));
        m_Values.emplace_back(pszName, std::make_pair(bFound, value));
    }
}

CMakerKeySnapshot::~CMakerKeySnapshot()
{
    for (const auto& value : m_Values)
        if (value.second.first)
            WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, value.first.c_str(), value.second.second, true);
        else
            Delete(value.first.c_str());
}

void CMakerKeySnapshot::Delete(const char* pszName)
{
    HKEY hKey = nullptr;
    // Opens the 64-bit view of the registry, also from a 32-bit program. If the key is missing
    // there is nothing to delete.
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, MakerKey, 0, KEY_SET_VALUE | KEY_WOW64_64KEY, &hKey) == ERROR_SUCCESS)
    {
        RegDeleteValueA(hKey, pszName);
        RegCloseKey(hKey);
    }
}

// m_Snapshot is declared before m_Server, so the old values are saved before the body changes
// them, and they are put back after the server object has gone.
CStatisticsSink::CStatisticsSink(const std::string& name) : m_Server("http", name, "")
{
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsHost", "127.0.0.1", true);
    WriteRegistryString(HKEY_LOCAL_MACHINE, MakerKey, "AnalyticsPort", std::to_string(m_Server.Port()), true);
    SetPlainHttpStatisticsForTesting(true);
    CMakerKeySnapshot::Delete("DisableAnalytics");
}

std::string Base64Decode(const std::string& text)
{
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned nBits = 0;
    int nCount = 0;
    for (char c : text)
    {
        const size_t nValue = kAlphabet.find(c);
        if (nValue == std::string::npos)
            continue; // line breaks and the '=' fill
        // Each character adds 6 bits, and a byte is taken whenever 8 have gathered. For "TWE=": T
        // and W (19, 22) make 1238 with 12 bits, and 1238 >> 4 is 77, "M"; E (4) brings the 4 left
        // to 10, giving 97, "a". The last 2 bits are dropped. Older bits running off the top of
        // nBits do no harm, as the mask keeps only the newest byte.
        nBits = (nBits << 6) | static_cast<unsigned>(nValue);
        nCount += 6;
        if (nCount >= 8)
        {
            nCount -= 8;
            bytes += static_cast<char>((nBits >> nCount) & 0xFF);
        }
    }
    return bytes;
}
} // namespace ReportTest
