// Reading a crash-report mail back: its header lines and its base64 parts,
// single-part or multipart, as a mail client would.
#pragma once

#include "Engine/MailMessage.h"

#include "Reports/ReportTestServers.h"

#include <windows.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace ReportTest
{
// A day as the crash report's day record holds it ("ddMMyy"), worked out
// here rather than by the code under test.
inline std::string ReportDayText(const SYSTEMTIME& day)
{
    // Day, month and year take two digits each, with the year cut to its last two: 5 March 2024
    // gives "050324".
    char szText[16] = {};
    std::snprintf(szText, sizeof(szText), "%02u%02u%02u", day.wDay, day.wMonth, day.wYear % 100u);
    return szText;
}

struct MailPart
{
    std::string name; // from the part's Content-Disposition filename
    std::vector<std::string> base64Lines;
    std::string content;
};

struct ParsedMail
{
    // Kept in the order they came, duplicates included, so a test can look at the sequence as well
    // as at single values.
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<MailPart> parts;
    bool closed = false; // the closing boundary was seen (multipart)

    // Compares names exactly, case included, and gives the first match. An absent header and one
    // with an empty value both come back as an empty string.
    std::string Header(const std::string& name) const
    {
        for (const auto& header : headers)
            if (header.first == name)
                return header.second;
        return std::string();
    }
};

inline std::string ReadAll(CMailMessage& message)
{
    std::string text;
    char buffer[4096];
    size_t nRead;
    // Appending by count rather than as a C string keeps null bytes in the text.
    while ((nRead = message.Read(buffer, sizeof(buffer))) > 0)
        text.append(buffer, nRead);
    return text;
}

inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    while (nStart < text.size())
    {
        // "a\r\n\r\nb" gives "a", "" and "b". A last line without a line break still counts, and a
        // line break at the very end adds no empty line after it.
        size_t nEnd = text.find("\r\n", nStart);
        if (nEnd == std::string::npos)
            nEnd = text.size();
        lines.push_back(text.substr(nStart, nEnd - nStart));
        nStart = nEnd + 2;
    }
    return lines;
}

// Header lines from i on until an empty line (which is consumed).
inline std::vector<std::pair<std::string, std::string>> ReadHeaders(const std::vector<std::string>& lines, size_t& i)
{
    std::vector<std::pair<std::string, std::string>> headers;
    for (; i < lines.size() && !lines[i].empty(); ++i)
    {
        const size_t nColon = lines[i].find(": ");
        if (nColon != std::string::npos)
            headers.emplace_back(lines[i].substr(0, nColon), lines[i].substr(nColon + 2));
        else
            headers.emplace_back(lines[i], std::string()); // malformed: kept so a test sees it
    }
    // Leaves i on the first body line; when the text ends within the headers there is nothing to
    // skip.
    if (i < lines.size())
        ++i;
    return headers;
}

inline std::string FileNameOf(const std::vector<std::pair<std::string, std::string>>& headers)
{
    for (const auto& header : headers)
        if (header.first == "Content-Disposition")
        {
            const size_t nName = header.second.find("filename=\"");
            // The 10 is the length of filename=" and the 11 adds the closing quote, so the value
            // must end the header. For attachment; filename="a.txt" the match is at 12 of 28
            // characters, and 28 - 12 - 11 leaves the 5 of a.txt.
            if (nName != std::string::npos)
                return header.second.substr(nName + 10, header.second.size() - nName - 11);
        }
    return std::string();
}

inline MailPart ReadBase64Body(const std::vector<std::string>& lines, size_t& i, const std::string& name)
{
    MailPart part;
    part.name = name;
    // Base64 has no '-', so a line starting with "--" can only be a boundary. It is not consumed,
    // because ParseMail must still see it.
    for (; i < lines.size() && !lines[i].empty() && lines[i].compare(0, 2, "--") != 0; ++i)
        part.base64Lines.push_back(lines[i]);
    std::string text;
    for (const std::string& line : part.base64Lines)
        text += line;
    part.content = Base64Decode(text);
    return part;
}

inline ParsedMail ParseMail(const std::string& text)
{
    ParsedMail mail;
    const std::vector<std::string> lines = SplitLines(text);
    size_t i = 0;
    mail.headers = ReadHeaders(lines, i);
    const std::string type = mail.Header("Content-Type");
    const size_t nBoundary = type.find("boundary=\"");
    if (nBoundary == std::string::npos)
    {
        // Without a boundary the mail itself is the one part, named by its own headers. With no
        // filename there either, parts stays empty.
        if (!FileNameOf(mail.headers).empty())
            mail.parts.push_back(ReadBase64Body(lines, i, FileNameOf(mail.headers)));
        return mail;
    }
    const std::string boundary = "--" + type.substr(nBoundary + 10, type.size() - nBoundary - 11);
    while (i < lines.size())
    {
        if (lines[i] == boundary + "--")
        {
            mail.closed = true;
            break;
        }
        // Skips text before the first boundary and the empty lines that ended a part's body.
        if (lines[i] != boundary)
        {
            ++i;
            continue;
        }
        // Stepping past the boundary is what moves the loop on; ReadHeaders would otherwise take
        // it for a malformed header.
        ++i;
        const auto headers = ReadHeaders(lines, i);
        mail.parts.push_back(ReadBase64Body(lines, i, FileNameOf(headers)));
    }
    return mail;
}
} // namespace ReportTest
