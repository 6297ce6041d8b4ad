// The program log: one call, LogPrintf, stamps every line with the local time
// and hands the text to a log object. The file log keeps all text in memory
// (the crash report attaches it), appends to its file and flushes every write.
#pragma once

#include <deque>
#include <string>

#include <cstdio>

class CLog
{
public:
    CLog() = default;
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;
    virtual ~CLog() = default;

    // Writes the text unchanged: no stamp, no change of the line-start flag.
    virtual bool Write(const char* pszText) = 0;
    virtual bool Close();
    virtual std::string GetText();
    virtual std::string GetFileName();

    // Line-start flag: true when the last LogPrintf text ended with "\n".
    bool m_bLineStart = true;
    bool m_bFileOpened = false;
    std::string m_FileName;
};

class CLogFile : public CLog
{
public:
    CLogFile() = default;
    ~CLogFile() override;

    bool Write(const char* pszText) override;
    bool Close() override;
    std::string GetText() override;
    // -1: unlimited (writes out the held texts); n > 0: n more writes reach
    // the file; 0: suspended, only the last texts are held in memory.
    virtual void SetMaxLines(int nBudget);

    // Opens (and empties) the log file; false leaves the log in memory only.
    bool Open(const char* pszPath);
    bool Append(const char* pszText);

    static const int HoldLimit = 10;

protected:
    FILE* m_pFile = nullptr;
    std::string m_AllText;
    int m_nLineBudget = -1;
    int m_nHoldLimit = HoldLimit;
    std::deque<std::string> m_HeldTexts;
};

// A file log that also knows another log to pass texts on to.
class CExternLog : public CLogFile
{
public:
    explicit CExternLog(CLog* pTarget) : m_pTarget(pTarget) {}

    // Passes the text, the last argument, to the target as plain text.
    void WriteText(int nUnused, const char* pszText);

private:
    CLog* m_pTarget;
};

extern CLogFile g_Log;
extern CExternLog g_ExternLog;

// printf-style message to a log, every line stamped "hh:mm:ss:mmmm - ".
bool LogPrintf(CLog* pLog, const char* pszFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(gnu_printf, 2, 3)))
#endif
    ;

// The folder of the program log's file, ending with a separator; empty (the
// working folder) while the log has no file. Dumps and caches go there.
std::string GetLogFolder();

// Stamps the text in the shared format buffer; returns the new line-start flag.
bool InsertLogTimestamps(bool bAtLineStart);

// Text of the last LogPrintf after stamping (what InsertLogTimestamps made).
const std::string& GetStampedLogText();
