// Where the glyphs of a CachedText's runs must land, worked out from the
// font's metrics alone, and a count of the lit pixels of a read-back screen
// inside and outside those places.
#pragma once

#include "Engine/CachedText.h"
#include "Engine/Font.h"

#include <cmath>
#include <functional>
#include <vector>

namespace GlyphCheck
{
struct GlyphBox
{
    RECT rect;
    char c;
    D3DXCOLOR colour;
};

inline std::vector<GlyphBox> GlyphBoxes(const CachedText& text)
{
    std::vector<GlyphBox> boxes;
    Font* pFont = text.GetFont();
    if (!pFont)
        return boxes;
    for (const CachedText::Run& run : text.GetRuns())
    {
        float pen = 0;
        const Font::Glyph* pPrevious = nullptr;
        for (char c : run.m_Text)
        {
            const Font::Glyph& g = pFont->GetGlyph(c);
            if (!g.m_bDefined)
                continue;
            int kerning = 0;
            if (pPrevious)
            {
                auto it = pPrevious->m_Kerning.find(static_cast<unsigned char>(c));
                kerning = it == pPrevious->m_Kerning.end() ? 0 : it->second;
            }
            const float left = run.m_fX + (pen + g.m_fXOffset + static_cast<float>(kerning)) * run.m_fScale;
            const float top = run.m_fY + g.m_fYOffset * run.m_fScale;
            const RECT rect = {static_cast<LONG>(std::floor(left)), static_cast<LONG>(std::floor(top)),
                               static_cast<LONG>(std::ceil(left + g.m_fWidth * run.m_fScale)),
                               static_cast<LONG>(std::ceil(top + g.m_fHeight * run.m_fScale))};
            boxes.push_back({rect, c, run.m_Colour});
            pen += static_cast<float>(kerning) + g.m_fXAdvance;
            pPrevious = &g;
        }
    }
    return boxes;
}

struct Ink
{
    int stray = 0;             // lit pixels outside every box
    std::vector<int> perBox;   // lit pixels inside each box
};

// Lit pixels of a width-wide screen, against boxes grown by one pixel for
// the filtering at their edges.
inline Ink CountInk(const std::vector<D3DCOLOR>& pixels, UINT width, const std::vector<GlyphBox>& boxes,
                    const std::function<bool(D3DCOLOR)>& isLit)
{
    Ink ink;
    ink.perBox.assign(boxes.size(), 0);
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        if (!isLit(pixels[i]))
            continue;
        const LONG x = static_cast<LONG>(i % width), y = static_cast<LONG>(i / width);
        bool bInside = false;
        for (size_t b = 0; b < boxes.size(); ++b)
        {
            const RECT& r = boxes[b].rect;
            if (x >= r.left - 1 && x <= r.right && y >= r.top - 1 && y <= r.bottom)
            {
                ++ink.perBox[b];
                bInside = true;
            }
        }
        ink.stray += bInside ? 0 : 1;
    }
    return ink;
}
} // namespace GlyphCheck
