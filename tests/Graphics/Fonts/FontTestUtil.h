// Small "fnt0" files made by the tests, and the device the font tests draw on.
#pragma once

#include "Harness/GraphicsTestUtil.h"
#include "Harness/SuiteDevice.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace FontTest
{
// Builds complete "fnt0" files in memory so that tests can choose glyphs, kerning and header
// values freely. MakeFnt0 writes a 32-byte header, then 32-byte glyph records, 8-byte pair records
// and the image, using Append for each value in the machine's byte order.
struct GlyphRecord
{
    uint16_t code;
    int32_t xOffset, yOffset, x, y, width, height, xAdvance;
};

struct PairRecord
{
    uint16_t first, second;
    int32_t amount;
};

// The type of the argument decides how many bytes are written, which is why callers cast size_t
// values to uint32_t first.
template <class T> void Append(std::vector<BYTE>& bytes, T value)
{
    const BYTE* p = reinterpret_cast<const BYTE*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(value));
}

// A font file with a 64 × 64 BMP atlas of one colour.
inline std::vector<BYTE> MakeFnt0(char mode, int32_t lineHeight, const std::vector<GlyphRecord>& glyphs,
                                  const std::vector<PairRecord>& pairs, int32_t atlasSize = 64)
{
    // The picture is 64 × 64 whatever atlasSize says; that parameter only changes the two header
    // fields.
    const std::vector<BYTE> image = GraphicsTest::MakeBmp(64, 64, 0xFFFFFFFF);
    std::vector<BYTE> bytes = {'f', 'n', 't', '0', static_cast<BYTE>(mode), 0, 0, 0};
    Append(bytes, lineHeight);
    Append(bytes, atlasSize);
    Append(bytes, atlasSize);
    Append(bytes, static_cast<uint32_t>(image.size()));
    Append(bytes, static_cast<uint32_t>(glyphs.size()));
    Append(bytes, static_cast<uint32_t>(pairs.size()));
    for (const GlyphRecord& g : glyphs)
    {
        // Two bytes of code, two of padding and seven 4-byte integers make the 32 bytes of a
        // record.
        Append(bytes, g.code);
        Append(bytes, uint16_t(0));
        for (int32_t v : {g.xOffset, g.yOffset, g.x, g.y, g.width, g.height, g.xAdvance})
            Append(bytes, v);
    }
    for (const PairRecord& p : pairs)
    {
        Append(bytes, p.first);
        Append(bytes, p.second);
        Append(bytes, p.amount);
    }
    bytes.insert(bytes.end(), image.begin(), image.end());
    return bytes;
}

typedef TestHarness::CSuiteDeviceTest<512> DeviceFixture;
} // namespace FontTest
