// XML texts of a chosen depth for the tests of the nesting limit.
#pragma once

#include <string>

// Elements nested nDepth deep: "<a><a>...</a></a>".
inline std::string NestedXml(unsigned nDepth)
{
    std::string text;
    for (unsigned i = 0; i < nDepth; ++i)
        text += "<a>";
    for (unsigned i = 0; i < nDepth; ++i)
        text += "</a>";
    return text;
}
