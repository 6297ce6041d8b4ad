// The crash-report mail: a message assembled as text lines with base64
// attachments, and its transfer over SMTP with libcurl. The log and the
// minidump it carries are private, so the transfer insists on TLS (STARTTLS)
// with a verified server certificate and sends nothing otherwise.
#pragma once

#include <string>
#include <vector>

#include <cstddef>

// Where the report goes. Each field is a REG_SZ value of the product settings
// key ("ReportMailHost", "ReportMailPort", "ReportMailTo", "ReportMailFrom");
// a missing or unusable value keeps the default.
struct ReportMailSettings
{
    std::string host = "mx.zorvane.com";
    unsigned port = 25;
    std::string supportAddress = "support@zorvane.com";
    std::string senderAddress = "crash-reports@zorvane.com";
};
ReportMailSettings LoadReportMailSettings(const std::string& productName);

std::string Base64Encode(const unsigned char* pData, size_t nLength);

class CMailMessage
{
public:
    CMailMessage();
    ~CMailMessage();
    CMailMessage(const CMailMessage&) = delete;
    CMailMessage& operator=(const CMailMessage&) = delete;

    // Header lines, in the order they are set.
    void SetTo(const std::string& address);
    void SetFrom(const std::string& name, const std::string& address);
    void SetSubject(const std::string& subject);
    // Also adds the Date and MIME-Version lines, which every mail needs.
    void SetDate(const std::string& rfc5322Date);
    // The id in its angle brackets (MakeMessageId).
    void SetMessageId(const std::string& messageId);

    // Reads the whole file; false (and nothing added) when it cannot be read.
    bool AddAttachment(const std::string& path, const std::string& name);

    // Appends the body lines (once).
    void Build();
    bool HasMoreLines() const;
    std::string GetNextLine();
    // Fills the buffer with as many whole lines of the text still to send
    // as fit (only a line longer than the whole buffer is split, and goes
    // on in the next call); 0 at the end.
    size_t Read(char* pBuffer, size_t nSize);
    const std::vector<std::string>& GetLines() const { return m_Lines; }

    // Sends the mail to the recipient from the settings' sender over SMTP
    // with STARTTLS required; true only when the server accepted it.
    bool Send(const ReportMailSettings& settings, std::string* pError = nullptr);

private:
    struct Attachment
    {
        std::string name;
        std::vector<std::string> lines;
    };

    void* m_pCurl = nullptr;
    std::string m_To;
    std::vector<std::string> m_Lines;
    std::vector<Attachment> m_Attachments;
    size_t m_nNextLine = 0;
    size_t m_nLineOffset = 0;
    bool m_bBuilt = false;
};

// libcurl's read function: the message is the user pointer.
size_t MailReadCallback(char* pBuffer, size_t nSize, size_t nCount, void* pMessage);

// Today as a mail's Date header value, in local time with its offset.
std::string FormatMailDate();
// A Message-ID of its own for every mail: "<" the time and 64 random bits "@"
// the sender's domain ">", as receiving servers and filters want one.
std::string MakeMessageId(const std::string& senderAddress);
