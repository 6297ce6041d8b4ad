// The name pattern of FindFiles: an ECMAScript expression with case ignored
// that must match a whole name.
#pragma once

#include <regex>
#include <string>

namespace Storage
{
class CNamePattern
{
public:
    // False (and logged) when the pattern is not a valid expression.
    bool Compile(const char* pszPattern);
    bool Matches(const std::string& name) const;

private:
    std::regex m_Expression;
};
} // namespace Storage
