#include "Engine/FastMath.h"

#include <cmath>
#include <cstring>

uint32_t g_FastSqrtTable[65536];

namespace
{
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

uint32_t BitsFromFloat(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

struct CFastSqrtTableFiller
{
    CFastSqrtTableFiller()
    {
        for (uint32_t k = 0; k < 32768; ++k)
        {
            float one = FloatFromBits((k | 0x3F8000u) << 8);
            float two = FloatFromBits((k | 0x400000u) << 8);
            g_FastSqrtTable[32768 + k] = BitsFromFloat(std::sqrt(one)) & 0x7FFFFFu;
            g_FastSqrtTable[k] = BitsFromFloat(std::sqrt(two)) & 0x7FFFFFu;
        }
    }
};

const CFastSqrtTableFiller g_FastSqrtTableFiller;
} // namespace

float FastSqrt(float x)
{
    uint32_t bits = BitsFromFloat(x);
    if (bits == 0)
        return 0.0f;
    // Halving the unbiased exponent; its lowest bit picks the table half.
    uint32_t exponent = (((bits - 0x3F800000u) >> 1) + 0x3F800000u) & 0x7F800000u;
    return FloatFromBits(exponent | g_FastSqrtTable[(bits >> 8) & 0xFFFFu]);
}
