// Shared pieces of the generators' output checks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ToolSupport
{
// Reports one failed expectation on stderr and counts it.
void Fail(const std::string& what);
int FailureCount();

// A little-endian 32-bit field of a file's bytes.
uint32_t Get32(const std::vector<uint8_t>& bytes, size_t at);
} // namespace ToolSupport
