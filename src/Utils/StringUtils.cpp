#include "Engine/StringUtils.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

std::string FormatString(const char* pszFormat, ...)
{
    char szBuffer[4096] = {};
    va_list args;
    va_start(args, pszFormat);
    int length = std::vsnprintf(szBuffer, FormatStringMaxChars + 1, pszFormat, args);
    va_end(args);
    if (length <= 0 || static_cast<size_t>(length) > FormatStringMaxChars)
        return std::string();
    return std::string(szBuffer, static_cast<size_t>(length));
}

std::string ConvertLineEndsToCRLF(const std::string& text)
{
    std::string converted;
    converted.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            converted += '\r';
        converted += text[i];
    }
    return converted;
}

std::string MakeSafeFileName(const std::string& name)
{
    std::string safe;
    for (char c : name)
    {
        const bool bPlain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                            c == '-' || c == '.';
        safe += bPlain ? c : '_';
    }
    if (safe.empty() || safe.find_first_not_of('.') == std::string::npos)
        safe.insert(0, "_");
    return safe;
}

std::string EscapeForLog(const std::string& text, size_t nMaxBytes)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    std::string escaped;
    const size_t nShown = text.size() < nMaxBytes ? text.size() : nMaxBytes;
    for (size_t i = 0; i < nShown; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\\')
            escaped += "\\\\";
        else if (c < 0x20 || c == 0x7F)
        {
            escaped += "\\x";
            escaped += kHexDigits[c >> 4];
            escaped += kHexDigits[c & 0xF];
        }
        else
            escaped += static_cast<char>(c);
    }
    if (nShown < text.size())
        escaped += "...";
    return escaped;
}

namespace
{
char* g_pRotatingBuffers[RotatingBufferCount];
int g_nRotatingIndex = 0;
std::once_flag g_RotatingBuffersOnce;
} // namespace

void CreateRotatingBuffers()
{
    // Kept until exit: returned texts may be read at any time.
    std::call_once(g_RotatingBuffersOnce, [] {
        for (char*& pBuffer : g_pRotatingBuffers)
            pBuffer = new char[RotatingBufferSize]();
    });
}

char* GetCurrentRotatingBuffer()
{
    CreateRotatingBuffers();
    return g_pRotatingBuffers[g_nRotatingIndex];
}

void AdvanceRotatingBuffer()
{
    g_nRotatingIndex = (g_nRotatingIndex + 1) % RotatingBufferCount;
}

const char* FormatToRotatingBuffer(const char* pszFormat, ...)
{
    char* pBuffer = GetCurrentRotatingBuffer();
    AdvanceRotatingBuffer();
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(pBuffer, RotatingBufferSize - 2, pszFormat, args);
    va_end(args);
    return pBuffer;
}
