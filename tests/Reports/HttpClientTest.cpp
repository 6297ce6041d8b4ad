// The transport of the usage statistics: requests that complete on WinINet's
// threads and share one connection (over plain HTTP), and the server
// certificate checks of HTTPS. Each HTTPS test opens a single connection:
// Wine's TLS layer is not always steady when one process opens several.
#include "Engine/HttpClient.h"

#include "Reports/ReportTestServers.h"

#include <gtest/gtest.h>

#include <algorithm>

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
} // namespace

TEST(HttpClientTest, RequestsReuseTheConnectionAndCompleteAsynchronously)
{
    CTestServer server("http", "reuse", "");
    ASSERT_NE(server.Port(), 0u);
    CHttpClient client("test agent");
    PointAt(client, server, false);
    // Two requests in flight at once, and one more once they are done: it
    // comes on a connection one of them opened.
    client.Post("/first");
    client.Get("/second", nullptr);
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    client.Head("/third", nullptr);
    ASSERT_TRUE(client.WaitForPendingRequests(kDeadlineMs));
    const std::vector<nlohmann::json> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<std::string> paths = {requests[0]["path"], requests[1]["path"]};
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"/first", "/second"}));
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
