#include "Engine/Log.h"

#include <windows.h>

#include <cstdarg>
#include <cstring>
#include <mutex>

namespace
{
const size_t kFormatBufferSize = 15000;
const size_t kMaxFormattedChars = kFormatBufferSize - 3;
const char kSuspendedWarning[] = "WARNING! Maximum lines count was reached. Logging was suspended.\n";

char g_szFormatBuffer[kFormatBufferSize];
std::string g_StampedText;

// One process-wide lock for the whole log call: the sound streaming threads
// log too. Recursive, because LogPrintf holds it while it calls Write.
std::recursive_mutex& LogLock()
{
    static std::recursive_mutex s_Lock;
    return s_Lock;
}

void AppendStamp(std::string& text, const SYSTEMTIME& st)
{
    char szStamp[32];
    std::snprintf(szStamp, sizeof(szStamp), "%02u:%02u:%02u:%04u - ", st.wHour, st.wMinute, st.wSecond,
                  st.wMilliseconds);
    text += szStamp;
}
} // namespace

// g_ExternLog only stores the address of g_Log, so it may be constructed first.
CExternLog g_ExternLog(&g_Log);
// Built before every object without a priority: constructors of other globals
// log (the program's language table reports a table it refuses).
#if defined(__GNUC__)
CLogFile g_Log __attribute__((init_priority(101)));
#else
CLogFile g_Log;
#endif

bool CLog::Close()
{
    return true;
}

std::string CLog::GetText()
{
    return std::string();
}

std::string CLog::GetFileName()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return m_FileName;
}

CLogFile::~CLogFile()
{
    if (m_pFile)
        std::fclose(m_pFile);
}

bool CLogFile::Append(const char* pszText)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    m_AllText += pszText;
    if (m_pFile)
    {
        std::fwrite(pszText, 1, std::strlen(pszText), m_pFile);
        std::fflush(m_pFile);
    }
    return true;
}

bool CLogFile::Write(const char* pszText)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (m_nLineBudget == 0)
    {
        if (m_HeldTexts.size() >= static_cast<size_t>(m_nHoldLimit))
            m_HeldTexts.pop_front();
        m_HeldTexts.emplace_back(pszText);
        return true;
    }
    Append(pszText);
    if (m_nLineBudget > 0 && --m_nLineBudget == 0)
        Append(kSuspendedWarning);
    return true;
}

bool CLogFile::Close()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    if (m_pFile)
    {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_bFileOpened = false;
    return true;
}

std::string CLogFile::GetText()
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    return m_AllText;
}

void CLogFile::SetMaxLines(int nBudget)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    m_nLineBudget = nBudget;
    if (nBudget != -1)
        return;
    while (!m_HeldTexts.empty())
    {
        Append(m_HeldTexts.front().c_str());
        m_HeldTexts.pop_front();
    }
}

bool CLogFile::Open(const char* pszPath)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    // "w+": the log is rewritten at every start.
    FILE* pFile = std::fopen(pszPath, "w+");
    if (!pFile)
        return false;
    if (m_pFile)
        std::fclose(m_pFile);
    m_pFile = pFile;
    m_bFileOpened = true;
    std::string fullPath(65535, '\0');
    DWORD dwLength = GetFullPathNameA(pszPath, static_cast<DWORD>(fullPath.size()), &fullPath[0], nullptr);
    if (dwLength == 0 || dwLength >= fullPath.size())
        m_FileName = pszPath;
    else
        m_FileName.assign(fullPath.c_str(), dwLength);
    return true;
}

void CExternLog::WriteText(int /*nUnused*/, const char* pszText)
{
    LogPrintf(m_pTarget, "%s", pszText);
}

bool InsertLogTimestamps(bool bAtLineStart)
{
    SYSTEMTIME st;
    GetLocalTime(&st);

    std::string result;
    if (bAtLineStart)
        AppendStamp(result, st);
    const char* pszRest = g_szFormatBuffer;
    bool bEndsWithBreak = false;
    for (const char* p = pszRest; *p; ++p)
    {
        if (*p != '\n')
            continue;
        if (p[1] == '\0')
        {
            bEndsWithBreak = true;
            break;
        }
        result.append(pszRest, p - pszRest);
        result += '\n';
        AppendStamp(result, st);
        pszRest = p + 1;
    }
    result += pszRest;
    g_StampedText.swap(result);
    return bEndsWithBreak;
}

const std::string& GetStampedLogText()
{
    return g_StampedText;
}

std::string GetLogFolder()
{
    const std::string logFile = g_Log.GetFileName();
    const size_t slash = logFile.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : logFile.substr(0, slash + 1);
}

bool LogPrintf(CLog* pLog, const char* pszFormat, ...)
{
    std::lock_guard<std::recursive_mutex> lock(LogLock());
    va_list args;
    va_start(args, pszFormat);
    // Longer output is cut; the buffer always ends with a terminating zero.
    std::vsnprintf(g_szFormatBuffer, kMaxFormattedChars + 1, pszFormat, args);
    va_end(args);
    pLog->m_bLineStart = InsertLogTimestamps(pLog->m_bLineStart);
    return pLog->Write(g_StampedText.c_str());
}
