/*
 * Collects runs of text and draws them together as one batch of textured quads. AddText only
 * stores a run; the first Draw after Clear calls Rebuild, which makes room in the buffers and lays
 * out the glyphs, and later draws reuse that result. Runs added after a build are laid out at the
 * next Rebuild. The clip rectangles take part in the layout and not in the drawing, so they have
 * to be set before the build.
 */
#include "Engine/CachedText.h"

#include "Graphics/Fonts/FontVertex.h"

#include <cmath>
#include <cstring>

namespace
{
// Outcode of a point: 8 left of, 4 right of, 2 above, 1 below; edges are
// inside.
int PointCode(float x, float y, float left, float top, float right, float bottom)
{
    // With the rectangle 0, 0, 10, 10, the point (5, -3) gives 2 and (-1, 12) gives 8 + 1 = 9. The
    // codes for x and y never share a bit, so the sum identifies one of nine zones.
    int code = 0;
    if (x < left)
        code = 8;
    else if (x > right)
        code = 4;
    if (y < top)
        code += 2;
    else if (y > bottom)
        code += 1;
    return code;
}
} // namespace

// INT_MIN as the left edge marks a clip rectangle as unset; IsVisible tests just that field.
CachedText::CachedText()
    : m_pDevice(nullptr), m_pStateManager(nullptr), m_nVertexCount(0), m_nIndexCount(0), m_nCapacity(0),
      m_pFont(nullptr), m_nCharacterTotal(0), m_bBuilt(false), m_nQuadCount(0), m_Clip{INT_MIN, INT_MIN, INT_MIN, INT_MIN},
      m_OuterClip{INT_MIN, INT_MIN, INT_MIN, INT_MIN}, m_bLinearFiltering(true)
{
}

CachedText::~CachedText() = default;

// Sums advance plus kerning towards the next character, then scales. Advances of 10 and 8 with a
// kerning of -1 between them give (9 + 8) * 2 = 34 at scale 2. Undefined glyphs add nothing, and
// without a font the width is 0.
float CachedText::GetTextWidth(const char* pszText, float scale)
{
    if (!m_pFont || !pszText)
        return 0.0f;
    const size_t length = std::strlen(pszText);
    float width = 0.0f;
    for (size_t i = 0; i < length; ++i)
    {
        Font::Glyph& glyph = m_pFont->GetGlyph(pszText[i]);
        if (!glyph.m_bDefined)
            continue;
        int kerning = 0;
        if (i + 1 < length)
        {
            // Kerning tables are keyed by byte values from 0 to 255, while a plain char may be
            // negative, hence the cast.
            auto it = glyph.m_Kerning.find(static_cast<unsigned char>(pszText[i + 1]));
            if (it != glyph.m_Kerning.end())
                kerning = it->second;
        }
        width += (static_cast<float>(kerning) + glyph.m_fXAdvance) * scale;
    }
    return width;
}

int CachedText::AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& colour, float scale)
{
    // Pixel centres: glyph texels then map one to one onto screen pixels.
    Run run;
    run.m_Text = text;
    // Using floor instead of a cast rounds negative positions the same way as positive ones: 10.7
    // becomes 10.5 and -0.2 becomes -0.5.
    run.m_fX = std::floor(position.x) + 0.5f;
    run.m_fY = std::floor(position.y) + 0.5f;
    run.m_Colour = colour;
    run.m_fScale = scale;
    m_Runs.push_back(run);
    // Counts bytes, including those without a glyph, so the total is an upper bound for the quads
    // that Build can produce.
    m_nCharacterTotal += static_cast<int>(text.size());
    return static_cast<int>(GetTextWidth(text.c_str(), scale));
}

void CachedText::AddTextAligned(const char* pszText, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                                const D3DXCOLOR& colour, float scale)
{
    const float width = GetTextWidth(pszText, scale);
    const float lineHeight = m_pFont ? static_cast<float>(m_pFont->GetLineHeight()) : 0.0f;
    // An alignment of 0 starts the text at the position, 0.5 centres it and 1 ends it there: a
    // width of 80 at x = 200 with 0.5 starts at 160. The width is already scaled, but the line
    // height is not.
    const D3DXVECTOR2 place(position.x - width * alignment.x, position.y - lineHeight * scale * alignment.y);
    AddText(pszText ? pszText : "", place, colour, scale);
}

void CachedText::Clear()
{
    // The buffers, the font and the clip rectangles are kept for the next set of runs.
    m_Runs.clear();
    m_nCharacterTotal = 0;
    m_bBuilt = false;
}

void CachedText::SetClipRect(int left, int top, int right, int bottom)
{
    m_Clip.left = left;
    m_Clip.top = top;
    m_Clip.right = right;
    m_Clip.bottom = bottom;
}

void CachedText::SetOuterClipRect(int left, int top, int right, int bottom)
{
    m_OuterClip.left = left;
    m_OuterClip.top = top;
    m_OuterClip.right = right;
    m_OuterClip.bottom = bottom;
}

void CachedText::Reserve(int characters)
{
    if (characters > MaxCharacters)
        characters = MaxCharacters;
    if (characters < 0)
        characters = 0;
    m_pStateManager = CDeviceStateManager::GetInstance();
    m_pDevice = m_pStateManager->GetDevice();
    m_nCapacity = characters;
    // Each character takes four vertices and six indices, so 100 characters need 400 and 600. The
    // highest vertex number, 4 * characters - 1, has to fit in a WORD.
    m_nVertexCount = characters * 4;
    m_nIndexCount = characters * 6;
    if (characters == 0)
        return;
    m_pVertices = CVertexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(m_nVertexCount) * sizeof(FontVertex), kFontVertexFvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
        D3DPOOL_DEFAULT, true, "CachedText");
    m_pIndices = CIndexBufferManager::GetInstance()->CreateBuffer(static_cast<UINT>(m_nIndexCount) * sizeof(WORD),
                                                                  D3DFMT_INDEX16, D3DUSAGE_WRITEONLY,
                                                                  D3DPOOL_DEFAULT, true, "CachedText");
    // The index pattern does not depend on the text, so it is written once per buffer and Build
    // touches only the vertices.
    FillIndices();
}

void CachedText::FillIndices()
{
    WORD* pIndices = m_pIndices ? reinterpret_cast<WORD*>(m_pIndices->GetData(true)) : nullptr;
    if (!pIndices)
        return;
    const int quads = m_nIndexCount / 6;
    for (int q = 0; q < quads; ++q)
    {
        const WORD first = static_cast<WORD>(q * 4);
        WORD* p = pIndices + q * 6;
        // The corners run clockwise from the top left, and the two triangles share the diagonal.
        // Quad 1 gets 4, 5, 6 and 6, 7, 4.
        p[0] = first;
        p[1] = static_cast<WORD>(first + 1);
        p[2] = static_cast<WORD>(first + 2);
        p[3] = static_cast<WORD>(first + 2);
        p[4] = static_cast<WORD>(first + 3);
        p[5] = first;
    }
}

void CachedText::MakeRoom()
{
    // The need is capped like the capacity in Reserve; otherwise a text longer than MaxCharacters
    // would allocate new buffers on every rebuild.
    const int needed = m_nCharacterTotal < MaxCharacters ? m_nCharacterTotal : MaxCharacters;
    if (!m_pStateManager || needed > m_nCapacity)
        Reserve(m_nCharacterTotal + ReserveSlack);
}

bool CachedText::IsVisible(const float* pCorners) const
{
    if (m_Clip.left == INT_MIN)
        return true;
    int codes[4];
    for (int i = 0; i < 4; ++i)
    {
        codes[i] = PointCode(pCorners[i * 2], pCorners[i * 2 + 1], static_cast<float>(m_Clip.left),
                             static_cast<float>(m_Clip.top), static_cast<float>(m_Clip.right),
                             static_cast<float>(m_Clip.bottom));
    }
    // Equal codes mean that all four corners lie in one zone: inside for 0, otherwise wholly
    // outside. A quad reaching from x = 95 to 105 over a right edge at 100 has mixed codes and
    // goes on to the outer test.
    if (codes[0] == codes[1] && codes[1] == codes[2] && codes[2] == codes[3])
        return codes[0] == 0;
    // Crossing an edge of the inner rectangle: kept only when wholly inside
    // the outer one, which contains nothing while unset.
    if (m_OuterClip.left == INT_MIN)
        return false;
    for (int i = 0; i < 4; ++i)
    {
        if (PointCode(pCorners[i * 2], pCorners[i * 2 + 1], static_cast<float>(m_OuterClip.left),
                      static_cast<float>(m_OuterClip.top), static_cast<float>(m_OuterClip.right),
                      static_cast<float>(m_OuterClip.bottom)) != 0)
            return false;
    }
    return true;
}

void CachedText::Build()
{
    int slots = 0;
    FontVertex* pVertices = m_pVertices ? reinterpret_cast<FontVertex*>(m_pVertices->GetData(true)) : nullptr;
    if (pVertices && m_pFont)
    {
        for (const Run& run : m_Runs)
        {
            const D3DCOLOR colour = ToD3DColor(run.m_Colour);
            const float scale = run.m_fScale;
            float pen = 0.0f;
            // Starts empty for each run, so kerning does not reach from one run into the next.
            const Font::Glyph* pPrevious = nullptr;
            for (char c : run.m_Text)
            {
                // Text past the capacity is cut: more quads would take
                // vertex numbers the 16-bit indices cannot reach.
                if (slots >= m_nCapacity)
                    break;
                const Font::Glyph& glyph = m_pFont->GetGlyph(c);
                if (!glyph.m_bDefined)
                    continue;
                int kerning = 0;
                if (pPrevious)
                {
                    auto it = pPrevious->m_Kerning.find(static_cast<unsigned char>(c));
                    if (it != pPrevious->m_Kerning.end())
                        kerning = it->second;
                }
                pPrevious = &glyph;

                // The pen and the offsets are in unscaled font units. With m_fX = 10.5, pen 10,
                // offset 1, kerning -1 and scale 2, the left edge is 10.5 + 10 * 2 = 30.5.
                const float left = run.m_fX + (pen + glyph.m_fXOffset + static_cast<float>(kerning)) * scale;
                const float top = run.m_fY + glyph.m_fYOffset * scale;
                const float right = left + glyph.m_fWidth * scale;
                const float bottom = top + glyph.m_fHeight * scale;
                const float corners[8] = {left, top, right, top, right, bottom, left, bottom};
                FontVertex* pQuad = pVertices + slots * 4;
                for (int i = 0; i < 4; ++i)
                {
                    pQuad[i] = {corners[i * 2],          corners[i * 2 + 1],       0.0f, 1.0f, colour,
                                glyph.m_Corners[i].x, glyph.m_Corners[i].y};
                }
                // The pen moves for clipped glyphs too, so the visible ones keep their places.
                pen += static_cast<float>(kerning) + glyph.m_fXAdvance;
                // A clipped quad has already been written, but its slot is not taken, so the next
                // glyph overwrites it and the kept quads stay contiguous.
                if (IsVisible(corners))
                    ++slots;
            }
        }
    }
    m_nQuadCount = slots;
}

void CachedText::Rebuild()
{
    MakeRoom();
    Build();
    m_bBuilt = true;
}

void CachedText::Draw()
{
    if (m_nCharacterTotal == 0)
        return;
    if (!m_bBuilt)
        Rebuild();
    // A quad count above zero also proves that Build had a vertex buffer, which is why m_pVertices
    // is used below without a check.
    if (m_nQuadCount == 0 || !m_pDevice)
        return;
    IDirect3DVertexBuffer9* pVertexBuffer = m_pVertices->GetBuffer();
    IDirect3DIndexBuffer9* pIndexBuffer = m_pIndices->GetBuffer();
    if (!pVertexBuffer || !pIndexBuffer)
        return;

    CDeviceStateManager* pStates = m_pStateManager;
    // The early returns all lie above this line, so every push is matched by the pop at the end.
    pStates->PushStates();
    pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_TEXTURE);
    // The texel is multiplied by the vertex colour, for alpha as well, so a run's colour tints its
    // glyphs and its alpha fades them.
    pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pStates->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, 0);
    pStates->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    const DWORD filter = m_bLinearFiltering ? D3DTEXF_LINEAR : D3DTEXF_POINT;
    pStates->SetSamplerState(0, D3DSAMP_MAGFILTER, filter);
    pStates->SetSamplerState(0, D3DSAMP_MINFILTER, filter);
    pStates->SetSamplerState(0, D3DSAMP_MIPFILTER, filter);
    for (DWORD stage = 1; stage < 3; ++stage)
    {
        pStates->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pStates->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    pStates->SetRenderState(D3DRS_LIGHTING, FALSE);
    pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pStates->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);

    pStates->SetTexture(0, m_pFont ? m_pFont->GetTexture() : nullptr);
    pStates->SetTexture(1, nullptr);
    pStates->SetTexture(2, nullptr);
    // The byte offset places vertex 0 at the start of this text's own range in the buffer, which
    // lets FillIndices count from 0 and the draw call use a base vertex of 0.
    pStates->SetStreamSource(0, pVertexBuffer, m_pVertices->GetOffset(), sizeof(FontVertex));
    pStates->SetIndices(pIndexBuffer);
    pStates->SetFVF(kFontVertexFvf);
    pStates->SetVertexShader(nullptr);
    pStates->SetPixelShader(nullptr);
    pStates->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(m_nQuadCount) * 4,
                                    m_pIndices->GetStartIndex(), static_cast<UINT>(m_nQuadCount) * 2);
    pStates->PopStates();
}
