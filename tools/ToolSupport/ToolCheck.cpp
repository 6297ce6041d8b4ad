/*
 * Keeps a process-wide failure tally and decodes integers byte by byte, independent of host byte
 * order.
 */
#include "ToolCheck.h"

#include <cstdio>

namespace ToolSupport
{
namespace
{
int g_Failures = 0;
}

void Fail(const std::string& what)
{
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++g_Failures;
}

int FailureCount()
{
    return g_Failures;
}

// at + 3 must lie inside bytes, as indexing is unchecked.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at)
{
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}
} // namespace ToolSupport
