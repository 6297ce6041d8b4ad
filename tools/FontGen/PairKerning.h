// Pair kerning read from an OpenType font's GPOS table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

// Horizontal advance adjustments of the "kern" feature, in font units, for
// pairs of glyph indices. FreeType reads only the old 'kern' table, which the
// DejaVu fonts no longer carry, so the pair adjustments are taken from GPOS.
class PairKerning
{
public:
    // gpos: the raw table bytes (may be empty: then there is no kerning).
    explicit PairKerning(std::vector<uint8_t> gpos);

    // Adjustment of the first glyph's advance when the second follows it.
    int Get(uint32_t first, uint32_t second) const;

private:
    uint16_t U16(size_t at) const;
    uint32_t U32(size_t at) const;
    int CoverageIndex(size_t table, uint32_t glyph) const;
    int ClassOf(size_t table, uint32_t glyph) const;
    bool FromSubtable(size_t table, uint32_t first, uint32_t second, int* amount) const;

    std::vector<uint8_t> m_Data;
    std::vector<std::vector<size_t>> m_Lookups; // per lookup: offsets of its pair subtables
};
