#include "Engine/XmlLimits.h"

#include "Engine/StringUtils.h"

#include <cstring>

namespace
{
// Position just past the first occurrence of the terminator at or after i,
// or the end of the text.
size_t SkipPast(const char* pText, size_t nLength, size_t i, const char* pszTerminator)
{
    const size_t n = std::strlen(pszTerminator);
    for (; i + n <= nLength; ++i)
        if (std::memcmp(pText + i, pszTerminator, n) == 0)
            return i + n;
    return nLength;
}

bool StartsWith(const char* pText, size_t nLength, size_t i, const char* pszPrefix)
{
    const size_t n = std::strlen(pszPrefix);
    return i + n <= nLength && std::memcmp(pText + i, pszPrefix, n) == 0;
}
} // namespace

unsigned GetXmlNestingDepth(const char* pText, size_t nLength, unsigned nStopAt)
{
    unsigned nDepth = 0, nDeepest = 0;
    size_t i = 0;
    while (i < nLength)
    {
        if (pText[i] != '<')
        {
            ++i;
            continue;
        }
        if (StartsWith(pText, nLength, i, "<!--"))
            i = SkipPast(pText, nLength, i + 4, "-->");
        else if (StartsWith(pText, nLength, i, "<![CDATA["))
            i = SkipPast(pText, nLength, i + 9, "]]>");
        else if (StartsWith(pText, nLength, i, "<?"))
            i = SkipPast(pText, nLength, i + 2, "?>");
        else if (StartsWith(pText, nLength, i, "<!"))
            i = SkipPast(pText, nLength, i + 2, ">");
        else if (StartsWith(pText, nLength, i, "</"))
        {
            i = SkipPast(pText, nLength, i + 2, ">");
            if (nDepth > 0)
                --nDepth;
        }
        else
        {
            // A start tag: find its end outside quoted attribute values.
            char quote = 0;
            bool bSelfClosing = false;
            for (++i; i < nLength; ++i)
            {
                const char c = pText[i];
                if (quote)
                {
                    if (c == quote)
                        quote = 0;
                }
                else if (c == '"' || c == '\'')
                    quote = c;
                else if (c == '>')
                {
                    bSelfClosing = pText[i - 1] == '/';
                    ++i;
                    break;
                }
            }
            if (!bSelfClosing && ++nDepth > nDeepest)
            {
                nDeepest = nDepth;
                if (nDeepest > nStopAt)
                    return nDeepest;
            }
        }
    }
    return nDeepest;
}

bool IsXmlNestingWithin(const char* pText, size_t nLength, unsigned nMaxDepth, std::string* pReason)
{
    const unsigned nDepth = GetXmlNestingDepth(pText, nLength, nMaxDepth);
    if (nDepth <= nMaxDepth)
        return true;
    if (pReason)
        *pReason = FormatString("elements nested deeper than %u levels\n", nMaxDepth);
    return false;
}
