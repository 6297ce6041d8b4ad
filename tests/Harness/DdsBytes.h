// DDS files made in memory for the tests of the texture loaders: a DXT image
// of any size and level count, each data byte numbered so that moved or
// dropped data shows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace TestHarness
{
inline void Put32(std::vector<unsigned char>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

inline size_t DxtLevelBytes(const char* pszFourCC, uint32_t width, uint32_t height)
{
    const size_t block = pszFourCC[3] == '1' ? 8 : 16;
    return static_cast<size_t>((width + 3) / 4) * ((height + 3) / 4) * block;
}

// The header says the mip count is meant; the data holds every level unless
// dataBytes says otherwise.
inline std::vector<unsigned char> MakeRectDds(const char* pszFourCC, uint32_t width, uint32_t height,
                                              uint32_t levels, size_t dataBytes = SIZE_MAX)
{
    if (dataBytes == SIZE_MAX)
    {
        dataBytes = 0;
        for (uint32_t i = 0, w = width, h = height; i < std::max(levels, 1u);
             ++i, w = std::max(w / 2, 1u), h = std::max(h / 2, 1u))
            dataBytes += DxtLevelBytes(pszFourCC, w, h);
    }
    std::vector<unsigned char> bytes(128 + dataBytes);
    std::memcpy(bytes.data(), "DDS ", 4);
    Put32(bytes, 4, 124);
    Put32(bytes, 8, 0x000A1007);
    Put32(bytes, 12, height);
    Put32(bytes, 16, width);
    Put32(bytes, 28, levels);
    Put32(bytes, 76, 32);
    Put32(bytes, 80, 4);
    std::memcpy(bytes.data() + 84, pszFourCC, 4);
    for (size_t i = 0; i < dataBytes; ++i)
        bytes[128 + i] = static_cast<unsigned char>(i % 251);
    return bytes;
}

inline std::vector<unsigned char> MakeDds(const char* pszFourCC, uint32_t side, uint32_t levels,
                                          size_t dataBytes = SIZE_MAX)
{
    return MakeRectDds(pszFourCC, side, side, levels, dataBytes);
}
} // namespace TestHarness
