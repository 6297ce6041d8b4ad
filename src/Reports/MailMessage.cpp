// curl brings the socket header, which must come before windows.h.
#include <winsock2.h>

#include "Engine/MailMessage.h"

#include "Engine/Registry.h"
#include "Engine/StringUtils.h"
#include "Engine/UniqueRandom.h"

#include <curl/curl.h>
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>

namespace
{
const char* const kBoundary = "==cd42448edf10bca4640bc7d6365e1961==";
const size_t kBase64LineLength = 72;
// A report of several megabytes on a slow line takes long: the session is
// bounded by the connection, each answer of the server and an upload that
// stalls, not by one fixed total time.
const long kConnectTimeoutSeconds = 30;
const long kServerAnswerTimeoutSeconds = 60;
const long kStalledBytesPerSecond = 1;
const long kStalledSeconds = 60;
// A last bound that grows with the report, for a server that stops reading:
// curl's TLS layer then waits inside a send, where the stall check does not
// run. It allows the slowest line still in use (1 KB/s) plus the commands.
const long kLastResortBaseSeconds = 300;
const long kLastResortBytesPerSecond = 1024;

// A value that goes into an SMTP command or a URL: printable ASCII without
// the characters that would end or open an address.
bool IsPlainSetting(const std::string& text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c <= ' ' || c > '~' || c == '<' || c == '>' || c == '/' || c == '\\')
            return false;
    return true;
}

void ReadSetting(const std::string& key, const char* pszName, std::string* pValue)
{
    std::string text;
    if (SUCCEEDED(ReadRegistryString(HKEY_LOCAL_MACHINE, key.c_str(), pszName, &text, true)) && IsPlainSetting(text))
        *pValue = text;
}

// The certificates the system trusts as roots, as PEM text. curl checks the
// server's chain against them itself: the TLS layer's own check is not done
// on every system this runs on.
std::string TrustedRootsPem()
{
    std::string pem;
    HCERTSTORE hStore = CertOpenSystemStoreA(0, "ROOT");
    if (!hStore)
        return pem;
    PCCERT_CONTEXT pCert = nullptr;
    while ((pCert = CertEnumCertificatesInStore(hStore, pCert)) != nullptr)
    {
        DWORD dwLength = 0;
        if (!CryptBinaryToStringA(pCert->pbCertEncoded, pCert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr,
                                  &dwLength))
            continue;
        std::string text(dwLength, '\0');
        if (CryptBinaryToStringA(pCert->pbCertEncoded, pCert->cbCertEncoded, CRYPT_STRING_BASE64HEADER, &text[0],
                                 &dwLength))
            pem.append(text.c_str(), std::strlen(text.c_str()));
    }
    CertCloseStore(hStore, 0);
    return pem;
}
} // namespace

ReportMailSettings LoadReportMailSettings(const std::string& productName)
{
    ReportMailSettings settings;
    const std::string key = ProductSettingsKey(productName);
    ReadSetting(key, "ReportMailHost", &settings.host);
    ReadSetting(key, "ReportMailTo", &settings.supportAddress);
    ReadSetting(key, "ReportMailFrom", &settings.senderAddress);
    std::string port;
    ReadSetting(key, "ReportMailPort", &port);
    if (!port.empty() && port.size() <= 5 && port.find_first_not_of("0123456789") == std::string::npos)
    {
        const unsigned long nPort = std::strtoul(port.c_str(), nullptr, 10);
        if (nPort > 0 && nPort <= 65535)
            settings.port = static_cast<unsigned>(nPort);
    }
    return settings;
}

std::string Base64Encode(const unsigned char* pData, size_t nLength)
{
    static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((nLength + 2) / 3 * 4);
    for (size_t i = 0; i < nLength; i += 3)
    {
        const unsigned b0 = pData[i];
        const unsigned b1 = i + 1 < nLength ? pData[i + 1] : 0;
        const unsigned b2 = i + 2 < nLength ? pData[i + 2] : 0;
        text += kAlphabet[b0 >> 2];
        text += kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
        text += i + 1 < nLength ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
        text += i + 2 < nLength ? kAlphabet[b2 & 63] : '=';
    }
    return text;
}

std::string FormatMailDate()
{
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME now;
    GetLocalTime(&now);
    TIME_ZONE_INFORMATION zone;
    const DWORD dwZone = GetTimeZoneInformation(&zone);
    LONG nBias = zone.Bias;
    if (dwZone == TIME_ZONE_ID_DAYLIGHT)
        nBias += zone.DaylightBias;
    else if (dwZone == TIME_ZONE_ID_STANDARD)
        nBias += zone.StandardBias;
    else if (dwZone == TIME_ZONE_ID_INVALID)
        nBias = 0;
    // The bias is minutes to add to local time for UTC; the header gives the
    // offset the other way round.
    const LONG nOffset = -nBias;
    const LONG nAbsolute = nOffset < 0 ? -nOffset : nOffset;
    return FormatString("%s, %u %s %04u %02u:%02u:%02u %c%02ld%02ld", kDays[now.wDayOfWeek % 7], now.wDay,
                        kMonths[(now.wMonth + 11) % 12], now.wYear, now.wHour, now.wMinute, now.wSecond,
                        nOffset < 0 ? '-' : '+', nAbsolute / 60, nAbsolute % 60);
}

std::string MakeMessageId(const std::string& senderAddress)
{
    const size_t nAt = senderAddress.find_last_of('@');
    const std::string domain =
        nAt == std::string::npos || nAt + 1 == senderAddress.size() ? "localhost" : senderAddress.substr(nAt + 1);
    SYSTEMTIME now;
    GetSystemTime(&now);
    return FormatString("<%04u%02u%02u%02u%02u%02u.%016llx@%s>", now.wYear, now.wMonth, now.wDay, now.wHour,
                        now.wMinute, now.wSecond, UniqueRandom64(), domain.c_str());
}

CMailMessage::CMailMessage() = default;

CMailMessage::~CMailMessage()
{
    if (m_pCurl)
        curl_easy_cleanup(static_cast<CURL*>(m_pCurl));
}

void CMailMessage::SetTo(const std::string& address)
{
    m_To = address;
    m_Lines.push_back("To: <" + address + ">\r\n");
}

void CMailMessage::SetFrom(const std::string& name, const std::string& address)
{
    m_Lines.push_back("From: " + name + " <" + address + ">\r\n");
}

void CMailMessage::SetSubject(const std::string& subject)
{
    m_Lines.push_back("Subject: " + subject + "\r\n");
}

void CMailMessage::SetDate(const std::string& rfc5322Date)
{
    m_Lines.push_back("Date: " + rfc5322Date + "\r\n");
    m_Lines.push_back("MIME-Version: 1.0\r\n");
}

void CMailMessage::SetMessageId(const std::string& messageId)
{
    m_Lines.push_back("Message-ID: " + messageId + "\r\n");
}

bool CMailMessage::AddAttachment(const std::string& path, const std::string& name)
{
    FILE* pFile = std::fopen(path.c_str(), "rb");
    if (!pFile)
        return false;
    std::string data;
    char buffer[65536];
    size_t nRead;
    while ((nRead = std::fread(buffer, 1, sizeof(buffer), pFile)) > 0)
        data.append(buffer, nRead);
    const bool bComplete = !std::ferror(pFile);
    std::fclose(pFile);
    if (!bComplete)
        return false;

    Attachment attachment;
    attachment.name = name;
    if (attachment.name.empty())
    {
        const size_t nSlash = path.find_last_of('\\');
        attachment.name = nSlash == std::string::npos ? path : path.substr(nSlash + 1);
    }
    const std::string text = Base64Encode(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    for (size_t i = 0; i < text.size(); i += kBase64LineLength)
        attachment.lines.push_back(text.substr(i, kBase64LineLength) + "\r\n");
    m_Attachments.push_back(std::move(attachment));
    return true;
}

void CMailMessage::Build()
{
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    const bool bMultipart = m_Attachments.size() >= 2;
    if (bMultipart)
    {
        m_Lines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"") + kBoundary + "\"\r\n");
        // The header section ends with an empty line; the parts follow.
        m_Lines.push_back("\r\n");
    }
    for (const Attachment& attachment : m_Attachments)
    {
        if (bMultipart)
            m_Lines.push_back(std::string("--") + kBoundary + "\r\n");
        m_Lines.push_back("Content-Type: application/x-msdownload; name=\"" + attachment.name + "\"\r\n");
        m_Lines.push_back("Content-Transfer-Encoding: base64\r\n");
        m_Lines.push_back("Content-Disposition: attachment; filename=\"" + attachment.name + "\"\r\n");
        m_Lines.push_back("\r\n");
        m_Lines.insert(m_Lines.end(), attachment.lines.begin(), attachment.lines.end());
        m_Lines.push_back("\r\n");
        m_Lines.push_back("\r\n");
    }
    if (bMultipart)
        m_Lines.push_back(std::string("--") + kBoundary + "--\r\n");
}

bool CMailMessage::HasMoreLines() const
{
    return m_nNextLine < m_Lines.size();
}

std::string CMailMessage::GetNextLine()
{
    Build();
    if (!HasMoreLines())
        return std::string();
    std::string line = m_Lines[m_nNextLine].substr(m_nLineOffset);
    ++m_nNextLine;
    m_nLineOffset = 0;
    return line;
}

size_t CMailMessage::Read(char* pBuffer, size_t nSize)
{
    Build();
    // Every call becomes at least one TLS record and one segment on the
    // wire: a line per call sends a large report in tens of thousands of
    // them. The buffer is filled with as many whole lines as fit; only a
    // line longer than the whole buffer is handed out in pieces.
    size_t nCopied = 0;
    while (nCopied < nSize && HasMoreLines())
    {
        const std::string& line = m_Lines[m_nNextLine];
        const size_t nLeft = line.size() - m_nLineOffset;
        const size_t nRoom = nSize - nCopied;
        if (nLeft > nRoom && nCopied > 0)
            break;
        const size_t nCopy = nLeft < nRoom ? nLeft : nRoom;
        std::memcpy(pBuffer + nCopied, line.data() + m_nLineOffset, nCopy);
        nCopied += nCopy;
        m_nLineOffset += nCopy;
        if (m_nLineOffset == line.size())
        {
            ++m_nNextLine;
            m_nLineOffset = 0;
        }
    }
    return nCopied;
}

size_t MailReadCallback(char* pBuffer, size_t nSize, size_t nCount, void* pMessage)
{
    if (nSize == 0 || nCount == 0 || !pMessage)
        return 0;
    return static_cast<CMailMessage*>(pMessage)->Read(pBuffer, nSize * nCount);
}

bool CMailMessage::Send(const ReportMailSettings& settings, std::string* pError)
{
    if (!m_pCurl)
        m_pCurl = curl_easy_init();
    CURL* pCurl = static_cast<CURL*>(m_pCurl);
    if (!pCurl)
    {
        if (pError)
            *pError = "curl_easy_init failed";
        return false;
    }
    Build();
    const std::string url = FormatString("smtp://%s:%u", settings.host.c_str(), settings.port);
    const std::string from = "<" + settings.senderAddress + ">";
    curl_slist* pRecipients = curl_slist_append(nullptr, ("<" + m_To + ">").c_str());
    char szError[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(pCurl, CURLOPT_URL, url.c_str());
    // No mail goes out in the clear: without STARTTLS the transfer fails.
    curl_easy_setopt(pCurl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(pCurl, CURLOPT_SSL_VERIFYHOST, 2L);
    const std::string roots = TrustedRootsPem();
    curl_blob rootsBlob = {const_cast<char*>(roots.data()), roots.size(), CURL_BLOB_COPY};
    if (!roots.empty())
        curl_easy_setopt(pCurl, CURLOPT_CAINFO_BLOB, &rootsBlob);
    curl_easy_setopt(pCurl, CURLOPT_MAIL_FROM, from.c_str());
    curl_easy_setopt(pCurl, CURLOPT_MAIL_RCPT, pRecipients);
    curl_easy_setopt(pCurl, CURLOPT_READFUNCTION, MailReadCallback);
    curl_easy_setopt(pCurl, CURLOPT_READDATA, this);
    curl_easy_setopt(pCurl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(pCurl, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(pCurl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(pCurl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kServerAnswerTimeoutSeconds);
    curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_LIMIT, kStalledBytesPerSecond);
    curl_easy_setopt(pCurl, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    size_t nBytes = 0;
    for (const std::string& line : m_Lines)
        nBytes += line.size();
    curl_easy_setopt(pCurl, CURLOPT_TIMEOUT,
                     static_cast<long>(kLastResortBaseSeconds + nBytes / kLastResortBytesPerSecond));
    // The session ends inside the transfer, with QUIT and the TLS close, on
    // this handle's own clocks. Left to the cleanup, curl ends it on a handle
    // of its own that takes the time limit with a clock counting from the
    // system's start: on a machine that has run longer than the limit it
    // encrypts the QUIT, drops it as too late, and the close that follows
    // reaches the server as a damaged record.
    curl_easy_setopt(pCurl, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(pCurl, CURLOPT_ERRORBUFFER, szError);

    const CURLcode result = curl_easy_perform(pCurl);
    if (pError)
        *pError = szError[0] ? szError : curl_easy_strerror(result);
    curl_easy_cleanup(pCurl);
    m_pCurl = nullptr;
    curl_slist_free_all(pRecipients);
    return result == CURLE_OK;
}
