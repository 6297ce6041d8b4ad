// The transport of the usage statistics: requests that complete on WinINet's
// threads and share one connection (over plain HTTP), and the server
// certificate checks of HTTPS. Each HTTPS test opens a single connection:
// Wine's TLS layer is not always steady when one process opens several.
#include "Engine/HttpClient.h"

#include "Reports/ReportTestServers.h"

#include "Harness/WineTestEnv.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

using namespace ReportTest;

namespace
{
// Long: only a failing run waits it out, and a busy machine never fails it.
const DWORD kDeadlineMs = 120000;

void PointAt(CHttpClient& client, const CTestServer& server, bool bSecure)
{
    client.SetHost(bSecure ? "localhost" : "127.0.0.1");
    client.SetPort(static_cast<INTERNET_PORT>(server.Port()));
    client.SetSecure(bSecure);
}

// What the process writes to its standard output while the object lives
// (the status callback's console lines), in a file of the run.
class CStandardOutputCapture
{
public:
    explicit CStandardOutputCapture(const char* pszName) : m_Path(TestEnv::RunPath(pszName))
    {
        std::fflush(stdout);
        m_nSaved = _dup(_fileno(stdout));
        const int nFile = _open(m_Path.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
        _dup2(nFile, _fileno(stdout));
        _close(nFile);
    }
    ~CStandardOutputCapture() { Restore(); }
    CStandardOutputCapture(const CStandardOutputCapture&) = delete;
    CStandardOutputCapture& operator=(const CStandardOutputCapture&) = delete;

    // Ends the capture and gives what was written.
    std::string Text()
    {
        Restore();
        std::ifstream file(m_Path, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    void Restore()
    {
        if (m_nSaved < 0)
            return;
        std::fflush(stdout);
        _dup2(m_nSaved, _fileno(stdout));
        _close(m_nSaved);
        m_nSaved = -1;
    }

    std::string m_Path;
    int m_nSaved = -1;
};
} // namespace

TEST(HttpClientTest, RequestsReuseTheConnectionAndCompleteAsynchronously)
{
    CTestServer server("http", "reuse", "");
    ASSERT_NE(server.Port(), 0u);
    CHttpClient client("test agent");
    PointAt(client, server, false);
    // Two requests in flight at once, and one more once they are done: it
    // comes on a connection one of them opened.
    CStandardOutputCapture console("HttpClientConsole.txt");
    client.SendRequest("POST", "/first", "a=1", "Application");
    client.Get("/second", nullptr);
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    // Each completion closes its request and says so with the body it sent,
    // in whichever order they completed.
    std::vector<std::string> completions;
    std::istringstream lines(console.Text());
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 8, "Status: ") == 0)
            completions.push_back(line);
    std::sort(completions.begin(), completions.end());
    EXPECT_EQ(completions, (std::vector<std::string>{"Status: Request complete: ", "Status: Request complete: a=1"}));
    // Sent and completed: no error left, not even the pending mark.
    EXPECT_EQ(client.GetLastError(), 0u);
    client.Head("/third", nullptr);
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    EXPECT_EQ(client.GetLastError(), 0u);
    const std::vector<nlohmann::json> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> paths = {requests[0]["path"], requests[1]["path"]};
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/first", "/second"}));
    for (const nlohmann::json& request : requests)
        if (request["path"] == "/first")
        {
            EXPECT_EQ(request["body"], "a=1");
        }
    EXPECT_EQ(requests[2]["path"], "/third");
    for (const nlohmann::json& request : requests)
        EXPECT_EQ(request["headers"]["User-Agent"], "test agent");
    const unsigned nThirdPort = requests[2]["client_port"];
    EXPECT_TRUE(nThirdPort == requests[0]["client_port"] || nThirdPort == requests[1]["client_port"])
        << "the third request came on a connection of its own, from port " << nThirdPort;
}

TEST(HttpClientTest, AServerWithATrustedCertificateGetsTheRequest)
{
    CTestServer server("https", "trusted", "--cert \"" + CTrustedCertificate::Get() + "\"");
    ASSERT_NE(server.Port(), 0u);
    CHttpClient client("test agent");
    PointAt(client, server, true);
    client.Post("/g/collect?v=2");
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    const std::vector<nlohmann::json> requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/g/collect?v=2");
    EXPECT_EQ(client.GetLastError(), 0u);
}

TEST(HttpClientTest, AServerWithAnUntrustedCertificateGetsNothing)
{
    CTestServer server("https", "untrusted", "");
    ASSERT_NE(server.Port(), 0u);
    CHttpClient client("test agent");
    PointAt(client, server, true);
    EXPECT_FALSE(client.Post("/g/collect?v=2"));
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    // The completion's error, not the pending one of the send.
    EXPECT_NE(client.GetLastError(), 0u);
    EXPECT_NE(client.GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClientTest, ACookieHistoryNamesEachFlagThatIsSetOnALineOfItsOwn)
{
    // What a reader of the console must tell apart: which of the record's
    // flags were set, in the record's order, and nothing for one that was
    // not.
    const char* const kWords[] = {"Accepted", "Leashed", "Downgraded", "Rejected"};
    for (unsigned nFlags = 0; nFlags < 16; ++nFlags)
    {
        InternetCookieHistory history = {};
        history.fAccepted = (nFlags & 1) != 0;
        history.fLeashed = (nFlags & 2) != 0;
        history.fDowngraded = (nFlags & 4) != 0;
        history.fRejected = (nFlags & 8) != 0;
        CStandardOutputCapture console("CookieHistory.txt");
        CHttpClient::StatusCallback(nullptr, 0, INTERNET_STATUS_COOKIE_HISTORY, &history, sizeof(history));
        std::vector<std::string> lines;
        std::istringstream text(console.Text());
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        std::vector<std::string> expected;
        for (unsigned i = 0; i < 4; ++i)
            if (nFlags & (1u << i))
                expected.push_back(kWords[i]);
        ASSERT_EQ(lines.size(), expected.size()) << "flags " << nFlags << ": " << console.Text();
        for (size_t i = 0; i < lines.size(); ++i)
        {
            EXPECT_NE(lines[i].find("Cookie"), std::string::npos) << lines[i];
            EXPECT_NE(lines[i].find(expected[i]), std::string::npos) << "flags " << nFlags << ": " << lines[i];
        }
    }
}
