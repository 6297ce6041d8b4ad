#include "Engine/HttpClient.h"

#include <cstdio>
#include <cstring>

namespace
{
char* CopyText(const char* pszText)
{
    if (!pszText)
        return nullptr;
    const size_t nLength = std::strlen(pszText) + 1;
    char* pszCopy = new char[nLength];
    std::memcpy(pszCopy, pszText, nLength);
    return pszCopy;
}
} // namespace

// One per request, from the send until WinINet reports it complete.
struct CHttpClient::RequestRecord
{
    CHttpClient* pClient;
    HINTERNET hRequest;
    char* pszBody;
};

CHttpClient::CHttpClient(const std::string& userAgent)
    : m_pszHost(CopyText("www.google-analytics.com")),
      m_pszHeaders(CopyText("Accept-Encoding:gzip, deflate\nContent-Type: text/plain; charset=UTF-8")),
      m_UserAgent(userAgent), m_hIdle(CreateEventA(nullptr, TRUE, TRUE, nullptr))
{
}

CHttpClient::~CHttpClient()
{
    // Open handles are left to WinINet and the end of the process: a request
    // still pending reports to this object's callback.
    delete[] m_pszHost;
    delete[] m_pszHeaders;
    if (m_hIdle)
        CloseHandle(m_hIdle);
}

void CHttpClient::SetHeaders(const char* pszHeaders)
{
    delete[] m_pszHeaders;
    m_pszHeaders = CopyText(pszHeaders);
}

void CHttpClient::SetHost(const char* pszHost)
{
    delete[] m_pszHost;
    m_pszHost = CopyText(pszHost);
}

bool CHttpClient::Open(const char* pszAgent)
{
    if (!m_hSession)
    {
        m_hSession = InternetOpenA(pszAgent, INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, INTERNET_FLAG_ASYNC);
        if (m_hSession)
            InternetSetStatusCallbackA(m_hSession, StatusCallback);
    }
    if (!m_hSession)
    {
        m_dwLastError = ::GetLastError();
        return false;
    }
    return true;
}

bool CHttpClient::Connect()
{
    if (!Open(m_UserAgent.c_str()))
        return false;
    if (!m_hConnection)
    {
        // No context of its own: the status callback takes every context for
        // a request record.
        const INTERNET_PORT nPort = m_nPort ? m_nPort : (m_bSecure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT);
        m_hConnection = InternetConnectA(m_hSession, m_pszHost ? m_pszHost : "localhost", nPort, nullptr, nullptr,
                                         INTERNET_SERVICE_HTTP, 0, 0);
    }
    if (!m_hConnection)
    {
        m_dwLastError = ::GetLastError();
        return false;
    }
    return true;
}

bool CHttpClient::SendRequest(const char* pszVerb, const char* pszObject, const char* pszBody,
                              const char* pszReferrer)
{
    if (!Connect())
        return false;
    RequestRecord* pRecord = new RequestRecord{this, nullptr, CopyText(pszBody)};
    DWORD dwFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
    if (m_bSecure)
        dwFlags |= INTERNET_FLAG_SECURE;
    pRecord->hRequest = HttpOpenRequestA(m_hConnection, pszVerb, pszObject, nullptr, pszReferrer, nullptr, dwFlags,
                                         reinterpret_cast<DWORD_PTR>(pRecord));
    m_hRequest = pRecord->hRequest;
    if (!pRecord->hRequest)
    {
        m_dwLastError = ::GetLastError();
        delete[] pRecord->pszBody;
        delete pRecord;
        return false;
    }
    if (InterlockedIncrement(&m_nPending) == 1)
        ResetEvent(m_hIdle);
    const DWORD dwBodyLength = pRecord->pszBody ? static_cast<DWORD>(std::strlen(pRecord->pszBody)) : 0;
    // Marked before the send: the completion, which clears the mark, may
    // come on WinINet's thread before the call returns.
    m_dwLastError = ERROR_IO_PENDING;
    if (HttpSendRequestA(pRecord->hRequest, m_pszHeaders, m_pszHeaders ? static_cast<DWORD>(-1) : 0, pRecord->pszBody,
                         dwBodyLength))
        return true; // the callback still reports the completion
    const DWORD dwError = ::GetLastError();
    if (dwError == ERROR_IO_PENDING)
        return false;
    m_dwLastError = dwError;
    // Failed at once: no callback will come for it.
    InternetCloseHandle(pRecord->hRequest);
    m_hRequest = nullptr;
    delete[] pRecord->pszBody;
    delete pRecord;
    OnRequestDone();
    return false;
}

bool CHttpClient::Get(const char* pszObject, const char* pszReferrer)
{
    return SendRequest("GET", pszObject, nullptr, pszReferrer);
}

bool CHttpClient::Post(const char* pszObject)
{
    return SendRequest("POST", pszObject, "", "Application");
}

bool CHttpClient::Head(const char* pszObject, const char* pszReferrer)
{
    return SendRequest("HEAD", pszObject, nullptr, pszReferrer);
}

void CHttpClient::CloseRequest()
{
    // The last request belongs to the status callback, which closes it.
    m_hRequest = nullptr;
}

void CHttpClient::Disconnect()
{
    CloseRequest();
    if (m_hConnection)
        InternetCloseHandle(m_hConnection);
    m_hConnection = nullptr;
}

void CHttpClient::Close()
{
    Disconnect();
    if (m_hSession)
        InternetCloseHandle(m_hSession);
    m_hSession = nullptr;
}

bool CHttpClient::WaitForPendingRequests(DWORD dwTimeoutMs)
{
    return WaitForSingleObject(m_hIdle, dwTimeoutMs) == WAIT_OBJECT_0;
}

void CHttpClient::OnRequestDone()
{
    if (InterlockedDecrement(&m_nPending) == 0)
        SetEvent(m_hIdle);
}

void CALLBACK CHttpClient::StatusCallback(HINTERNET /*hInternet*/, DWORD_PTR dwContext, DWORD dwStatus,
                                          LPVOID pInfo, DWORD /*dwInfoLength*/)
{
    // The lines on the standard output are for a console the program is run
    // from; the renderer has none.
    if (dwStatus == INTERNET_STATUS_COOKIE_HISTORY)
    {
        if (const InternetCookieHistory* pHistory = static_cast<const InternetCookieHistory*>(pInfo))
        {
            if (pHistory->fAccepted)
                std::printf("Cookie Accepted\n");
            if (pHistory->fLeashed)
                std::printf("Cookie Leashed\n");
            if (pHistory->fDowngraded)
                std::printf("Cookie Downgraded\n");
            if (pHistory->fRejected)
                std::printf("Cookie Rejected\n");
            std::fflush(stdout);
        }
        return;
    }
    if (dwStatus != INTERNET_STATUS_REQUEST_COMPLETE || !dwContext)
        return;
    RequestRecord* pRecord = reinterpret_cast<RequestRecord*>(dwContext);
    CHttpClient* pClient = pRecord->pClient;
    const INTERNET_ASYNC_RESULT* pResult = static_cast<const INTERNET_ASYNC_RESULT*>(pInfo);
    if (pResult && !pResult->dwResult)
    {
        pClient->m_dwLastError = pResult->dwError;
    }
    else
    {
        // The send's pending mark is done with; a failure of another
        // request that completed meanwhile stays.
        DWORD dwPending = ERROR_IO_PENDING;
        pClient->m_dwLastError.compare_exchange_strong(dwPending, ERROR_SUCCESS);
    }
    InternetCloseHandle(pRecord->hRequest);
    std::printf("Status: Request complete: %s\n", pRecord->pszBody ? pRecord->pszBody : "");
    std::fflush(stdout);
    delete[] pRecord->pszBody;
    delete pRecord;
    pClient->OnRequestDone();
}
