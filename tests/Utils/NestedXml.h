// XML texts of a chosen depth for the tests of the nesting limit.
#pragma once

#include <string>

// Elements opened nCount times and never closed: "<a><a>...".
inline std::string OpenedXml(unsigned nCount)
{
    std::string text;
    for (unsigned i = 0; i < nCount; ++i)
        text += "<a>";
    return text;
}

// Elements nested nDepth deep: "<a><a>...</a></a>".
inline std::string NestedXml(unsigned nDepth)
{
    std::string text = OpenedXml(nDepth);
    for (unsigned i = 0; i < nDepth; ++i)
        text += "</a>";
    return text;
}
