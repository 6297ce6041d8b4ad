/*
 * Looks up pair kerning straight from the bytes of a font's GPOS table. The constructor follows
 * the kern features to their lookups and keeps just the offsets of the pair subtables, grouped by
 * lookup; Get then decodes those subtables anew for each query, so m_Data has to live as long as
 * the object. Reads go through U16, which checks the bounds, so both the constructor and Get can
 * throw on a truncated table. Glyphs are glyph indices, not characters, and amounts are in font
 * units.
 */
#include "PairKerning.h"

#include <algorithm>
#include <stdexcept>

namespace
{
constexpr uint32_t Tag(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint8_t(d);
}
constexpr uint16_t kPairAdjustment = 2;
constexpr uint16_t kExtension = 9;
constexpr uint16_t kXAdvance = 0x0004;

// Bytes of a value record: two per bit set in its format.
size_t ValueRecordSize(uint16_t format)
{
    size_t n = 0;
    // Each step clears the lowest set bit: 0x0005 takes two steps, so the record has 4 bytes.
    for (uint16_t f = format; f; f &= f - 1)
        ++n;
    return 2 * n;
}
// Offset of the XAdvance field inside a value record of this format.
size_t XAdvanceOffset(uint16_t format)
{
    // Fields are stored in bit order, so the bits below XAdvance tell what precedes it: format
    // 0x0005 keeps one bit, giving offset 2.
    return ValueRecordSize(format & (kXAdvance - 1));
}
} // namespace

PairKerning::PairKerning(std::vector<uint8_t> gpos) : m_Data(std::move(gpos))
{
    // An empty or too short table leaves no lookups, and Get then returns 0 for every pair.
    if (m_Data.size() < 10)
        return;
    const size_t features = U16(6), lookups = U16(8);
    std::vector<uint16_t> wanted;
    for (unsigned i = 0, n = U16(features); i < n; ++i)
    {
        const size_t record = features + 2 + 6 * i;
        // Features are picked by tag alone, whatever script or language refers to them.
        if (U32(record) != Tag('k', 'e', 'r', 'n'))
            continue;
        const size_t feature = features + U16(record + 4);
        for (unsigned j = 0, m = U16(feature + 2); j < m; ++j)
            wanted.push_back(U16(feature + 4 + 2 * j));
    }
    // A lookup may serve several scripts; apply each once, in lookup order.
    std::sort(wanted.begin(), wanted.end());
    // Without this, Get would add a shared lookup's amount more than once: 3, 1, 3 becomes 1, 3.
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    for (uint16_t index : wanted)
    {
        const size_t lookup = lookups + U16(lookups + 2 + 2 * index);
        const uint16_t type = U16(lookup);
        std::vector<size_t> subtables;
        for (unsigned s = 0, n = U16(lookup + 4); s < n; ++s)
        {
            size_t sub = lookup + U16(lookup + 6 + 2 * s);
            uint16_t subType = type;
            if (type == kExtension)
            {
                // The real type must be read before sub moves; the 32-bit offset counts from the
                // extension subtable itself.
                subType = U16(sub + 2);
                sub += U32(sub + 4);
            }
            if (subType == kPairAdjustment)
                subtables.push_back(sub);
        }
        // Subtables stay grouped because Get stops at the first match within a lookup but adds
        // across lookups.
        if (!subtables.empty())
            m_Lookups.push_back(std::move(subtables));
    }
}

uint16_t PairKerning::U16(size_t at) const
{
    if (at + 2 > m_Data.size())
        throw std::runtime_error("GPOS table is truncated");
    return uint16_t(m_Data[at] << 8 | m_Data[at + 1]);
}

uint32_t PairKerning::U32(size_t at) const
{
    return uint32_t(U16(at)) << 16 | U16(at + 2);
}

// Gives the glyph's position in the coverage, or -1 if it is not covered. In a range 40 to 45
// whose first index is 10, glyph 42 gets 12.
int PairKerning::CoverageIndex(size_t table, uint32_t glyph) const
{
    const uint16_t format = U16(table), count = U16(table + 2);
    for (unsigned i = 0; i < count; ++i)
    {
        if (format == 1 && U16(table + 4 + 2 * i) == glyph)
            return int(i);
        if (format == 2)
        {
            const size_t range = table + 4 + 6 * i;
            if (glyph >= U16(range) && glyph <= U16(range + 2))
                return int(U16(range + 4) + glyph - U16(range));
        }
    }
    return -1;
}

// Class 0 is a real class, the one for glyphs not listed, so unlike -1 above it is no sign of
// failure.
int PairKerning::ClassOf(size_t table, uint32_t glyph) const
{
    const uint16_t format = U16(table);
    if (format == 1)
    {
        const uint16_t start = U16(table + 2), count = U16(table + 4);
        return glyph >= start && glyph < uint32_t(start) + count ? U16(table + 6 + 2 * (glyph - start)) : 0;
    }
    if (format == 2)
    {
        for (unsigned i = 0, n = U16(table + 2); i < n; ++i)
        {
            const size_t range = table + 4 + 6 * i;
            if (glyph >= U16(range) && glyph <= U16(range + 2))
                return U16(range + 4);
        }
    }
    return 0;
}

// True means that the subtable holds the pair, even with an amount of 0; on false, amount is left
// untouched.
bool PairKerning::FromSubtable(size_t table, uint32_t first, uint32_t second, int* amount) const
{
    const int covered = CoverageIndex(table + U16(table + 2), first);
    if (covered < 0)
        return false;
    const uint16_t format1 = U16(table + 4), format2 = U16(table + 6);
    const size_t pairSize = ValueRecordSize(format1) + ValueRecordSize(format2);
    // 0 stands for not found, as a record never lies at the start of the table.
    size_t value1 = 0;
    if (U16(table) == 1)
    {
        const size_t set = table + U16(table + 10 + 2 * covered);
        for (unsigned i = 0, n = U16(set); i < n && !value1; ++i)
        {
            // A record is the second glyph's index followed by both value records.
            const size_t record = set + 2 + i * (2 + pairSize);
            if (U16(record) == second)
                value1 = record + 2;
        }
        if (!value1)
            return false;
    }
    else if (U16(table) == 2)
    {
        const int c1 = ClassOf(table + U16(table + 8), first);
        const int c2 = ClassOf(table + U16(table + 10), second);
        const unsigned classes1 = U16(table + 12), classes2 = U16(table + 14);
        if (unsigned(c1) >= classes1 || unsigned(c2) >= classes2)
            return false;
        // One row per first class: with 5 second classes and 2-byte pairs, classes 3 and 4 give 16
        // + (3 * 5 + 4) * 2 = 54.
        value1 = table + 16 + (size_t(c1) * classes2 + c2) * pairSize;
    }
    else
    {
        return false;
    }
    *amount = (format1 & kXAdvance) ? int16_t(U16(value1 + XAdvanceOffset(format1))) : 0;
    return true;
}

int PairKerning::Get(uint32_t first, uint32_t second) const
{
    int total = 0;
    for (const auto& lookup : m_Lookups)
    {
        // Within a lookup the first subtable that holds the pair decides.
        for (size_t sub : lookup)
        {
            int amount = 0;
            if (FromSubtable(sub, first, second, &amount))
            {
                total += amount;
                // Also taken for an amount of 0, which lets an earlier subtable exempt a pair from
                // a later one.
                break;
            }
        }
    }
    return total;
}
