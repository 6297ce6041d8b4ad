// A small fire-and-forget HTTP(S) client on WinINet in asynchronous mode: one
// session and one connection to one host, a request per call, finished on
// WinINet's own threads. No response is read. The server's certificate is
// checked as WinINet checks it; nothing here relaxes that.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <atomic>
#include <string>

class CHttpClient
{
public:
    explicit CHttpClient(const std::string& userAgent);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    bool Open(const char* pszAgent);
    bool Connect();
    // False also for a request that goes on asynchronously (GetLastError is
    // then ERROR_IO_PENDING); it is sent all the same.
    bool SendRequest(const char* pszVerb, const char* pszObject, const char* pszBody, const char* pszReferrer);
    bool Get(const char* pszObject, const char* pszReferrer);
    bool Post(const char* pszObject);
    bool Head(const char* pszObject, const char* pszReferrer);

    // A copy is kept; null clears it (the host then is "localhost").
    void SetHeaders(const char* pszHeaders);
    void SetHost(const char* pszHost);
    // HTTPS on 443 or HTTP on 80 unless a port is given (0: that default).
    void SetSecure(bool bSecure) { m_bSecure = bSecure; }
    void SetPort(INTERNET_PORT nPort) { m_nPort = nPort; }

    // Requests already handed to WinINet are closed by the status callback
    // when they complete; these close only what the client itself owns.
    void CloseRequest();
    void Disconnect();
    void Close();

    // The error of the last call or completed request that failed;
    // ERROR_IO_PENDING while a request sent since goes on, and 0 again once
    // it completed without one.
    DWORD GetLastError() const { return m_dwLastError; }
    // Waits until every request sent so far has completed, at most the given
    // time; true when none is left.
    bool WaitForPendingRequests(DWORD dwTimeoutMs);

    // WinINet's status callback of the session, on WinINet's threads: a
    // completed request is closed and its body printed as "Status: Request
    // complete: %s", and a cookie history is printed flag by flag, on the
    // standard output.
    static void CALLBACK StatusCallback(HINTERNET hInternet, DWORD_PTR dwContext, DWORD dwStatus, LPVOID pInfo,
                                        DWORD dwInfoLength);

private:
    struct RequestRecord;
    void OnRequestDone();

    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;
    // Written by the status callback too.
    std::atomic<DWORD> m_dwLastError{0};
    bool m_bSecure = true;
    INTERNET_PORT m_nPort = 0;
    char* m_pszHost = nullptr;
    char* m_pszHeaders = nullptr;
    std::string m_UserAgent;
    volatile LONG m_nPending = 0;
    HANDLE m_hIdle = nullptr; // set while no request is pending
};
