/*
 * Draws one line of text from a bitmap font atlas as textured screen-space quads. CreateFromFile
 * and CreateFromResource make the vertex and index buffers, load the texture with its text
 * description, then write the index pattern. DrawText rewrites the vertices on each call, while
 * the indices stay as first written. The glyph table filled by ParseLine serves both measuring and
 * drawing, and both use the scale that SetHeight derives from the loaded base height.
 */
#include "Engine/ImmediateFont.h"

#include "Engine/Font.h"

#include "Graphics/Fonts/FontVertex.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
// Longest description line read at once; a longer one goes on as a new line.
const size_t kMaxLine = 1023;
} // namespace

// A character is a quad of four vertices and six indices, so both counts follow from Capacity.
// Scale 1 draws glyphs at their atlas size until SetHeight changes it.
ImmediateFont::ImmediateFont()
    : m_Colour(1, 1, 1, 1), m_Background(0, 0, 0, 0), m_fScale(1), m_nAtlasWidth(0), m_nAtlasHeight(0), m_nBase(0),
      m_pDevice(nullptr), m_pTexture(nullptr), m_nVertexCount(Capacity * 4), m_nIndexCount(Capacity * 6),
      m_nCapacity(Capacity), m_Glyphs(), m_fHeight(0)
{
}

ImmediateFont::~ImmediateFont()
{
    // The texture is a raw COM pointer, so the reference taken at loading is given back by hand.
    if (m_pTexture)
        m_pTexture->Release();
}

HRESULT ImmediateFont::CreateBuffers(IDirect3DDevice9* pDevice)
{
    m_pDevice = pDevice;
    // Dynamic and write-only, because DrawText refills the vertices each time. At 28 bytes a
    // vertex, one character takes 112 bytes.
    m_pVertices = CVertexBufferManager::GetInstance()->CreateBuffer(m_nVertexCount * sizeof(FontVertex), kFontVertexFvf,
                                                                    D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                    D3DPOOL_DEFAULT, true, "Font");
    // 16-bit indices reach vertex 65535 at most, so the capacity must not exceed 16384 characters.
    m_pIndices = CIndexBufferManager::GetInstance()->CreateBuffer(m_nIndexCount * sizeof(WORD), D3DFMT_INDEX16,
                                                                  D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, true, "Font");
    return m_pVertices && m_pIndices ? S_OK : E_OUTOFMEMORY;
}

HRESULT ImmediateFont::WriteInitialData()
{
    FontVertex* pVertices = reinterpret_cast<FontVertex*>(m_pVertices->GetData(true));
    WORD* pIndices = reinterpret_cast<WORD*>(m_pIndices->GetData(true));
    if (!pVertices || !pIndices)
        return E_OUTOFMEMORY;
    const D3DCOLOR colour = ToD3DColor(m_Colour);
    // All corners start at one point, so a quad not yet written has no area and covers no pixel.
    for (unsigned i = 0; i < m_nVertexCount; ++i)
        pVertices[i] = {0, 0, 0, 1, colour, 0, 0};
    for (unsigned q = 0; q < m_nCapacity; ++q)
    {
        // Character q owns vertices 4q to 4q + 3 in the order DrawText writes them: top left, top
        // right, bottom left, bottom right. For q = 2 the triangles are 8, 9, 10 and 9, 11, 10,
        // which share the edge from 9 to 10.
        const WORD first = static_cast<WORD>(q * 4);
        const WORD pattern[6] = {first, static_cast<WORD>(first + 1), static_cast<WORD>(first + 2),
                                 static_cast<WORD>(first + 1), static_cast<WORD>(first + 3),
                                 static_cast<WORD>(first + 2)};
        std::memcpy(pIndices + q * 6, pattern, sizeof(pattern));
    }
    return S_OK;
}

// Stops at the first step that fails and returns its code. The buffers must exist before
// WriteInitialData fills them.
HRESULT ImmediateFont::CreateFromFile(IDirect3DDevice9* pDevice, const char* pszBaseName)
{
    HRESULT hr = CreateBuffers(pDevice);
    if (SUCCEEDED(hr))
        hr = LoadFromFile(pszBaseName);
    if (SUCCEEDED(hr))
        hr = WriteInitialData();
    return hr;
}

// Same steps as CreateFromFile, with both parts read from the resources of the running executable.
HRESULT ImmediateFont::CreateFromResource(IDirect3DDevice9* pDevice, WORD descriptionId, WORD textureId)
{
    HRESULT hr = CreateBuffers(pDevice);
    if (SUCCEEDED(hr))
        hr = LoadFromResource(descriptionId, textureId);
    if (SUCCEEDED(hr))
        hr = WriteInitialData();
    return hr;
}

// Reads the atlas from the base name plus .tga and the glyphs from the base name plus .fnt. If the
// description cannot be opened, E_FAIL is returned with the new texture already in place.
HRESULT ImmediateFont::LoadFromFile(const char* pszBaseName)
{
    const std::string base = pszBaseName ? pszBaseName : "";
    if (m_pTexture)
        m_pTexture->Release();
    // Cleared at once, so that the destructor cannot release the old texture a second time if
    // loading fails.
    m_pTexture = nullptr;
    HRESULT hr = CDeviceStateManager::GetInstance()->CreateTextureFromFileEx(
        (base + ".tga").c_str(), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT,
        D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture);
    if (FAILED(hr))
    {
        m_pTexture = nullptr;
        return hr;
    }
    // Binary mode keeps carriage returns in the text. They stand after the last value that
    // ParseLine reads, so they do not disturb it.
    std::ifstream file(base + ".fnt", std::ios::binary);
    if (!file)
        return E_FAIL;
    std::ostringstream text;
    text << file.rdbuf();
    ParseDescription(text.str());
    return S_OK;
}

HRESULT ImmediateFont::LoadFromResource(WORD descriptionId, WORD textureId)
{
    HMODULE hModule = GetModuleHandleA(nullptr);
    if (m_pTexture)
        m_pTexture->Release();
    m_pTexture = nullptr;
    HRESULT hr = CDeviceStateManager::GetInstance()->CreateTextureFromResourceEx(
        hModule, MAKEINTRESOURCEA(textureId), D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
        D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &m_pTexture);
    if (FAILED(hr))
    {
        m_pTexture = nullptr;
        return hr;
    }
    HRSRC hResource = FindResourceA(hModule, MAKEINTRESOURCEA(descriptionId), RT_RCDATA);
    HGLOBAL hData = hResource ? LoadResource(hModule, hResource) : nullptr;
    const char* pData = hData ? static_cast<const char*>(LockResource(hData)) : nullptr;
    if (!pData)
        return E_FAIL;
    // Resource data has no terminating zero, so the length has to come from SizeofResource.
    ParseDescription(std::string(pData, SizeofResource(hModule, hResource)));
    return S_OK;
}

// Cuts the text into lines and parses them in file order, which matters because glyph lines depend
// on an earlier common line. The last line needs no newline.
void ImmediateFont::ParseDescription(const std::string& text)
{
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end - start > kMaxLine)
            end = start + kMaxLine;
        ParseLine(text.substr(start, end - start).c_str());
        // A newline is skipped, but after a forced cut the scan goes on at the cut itself, so no
        // character is lost. A line of 1500 characters is parsed as pieces of 1023 and 477.
        start = end < text.size() && text[end] == '\n' ? end + 1 : end;
    }
}

// Fills one glyph from a char line, or the atlas size and base height from a common line. The
// fields must stand in the order of the pattern; a line that lacks one is ignored and earlier
// values stay.
void ImmediateFont::ParseLine(const char* pszLine)
{
    // A line that begins with "chars" passes this test as well, but sscanf then matches no field
    // and the line is dropped.
    if (std::strncmp(pszLine, "char", 4) == 0)
    {
        int id, x, y, width, height, xoffset, yoffset, xadvance, page;
        if (std::sscanf(pszLine,
                        "char id=%i x=%i y=%i width=%i height=%i xoffset=%i yoffset=%i xadvance=%i page=%i", &id,
                        &x, &y, &width, &height, &xoffset, &yoffset, &xadvance, &page) != 9 ||
            id < 0 || id > 255)
            return;
        // Coordinates are divided by the atlas size of the "common" line;
        // before it (or without one) there is nothing to divide by.
        if (m_nAtlasWidth == 0 || m_nAtlasHeight == 0)
            return;
        const float W = static_cast<float>(m_nAtlasWidth), H = static_cast<float>(m_nAtlasHeight);
        Glyph& glyph = m_Glyphs[id];
        // Texture coordinates are fractions of the atlas: x = 64 in a width of 256 gives 0.25.
        // Sizes, offsets and the advance stay in pixels and are scaled when used.
        glyph.u = static_cast<float>(x) / W;
        glyph.v = static_cast<float>(y) / H;
        glyph.textureWidth = static_cast<float>(width) / W;
        glyph.textureHeight = static_cast<float>(height) / H;
        glyph.width = static_cast<float>(width);
        glyph.height = static_cast<float>(height);
        glyph.xOffset = static_cast<float>(xoffset);
        // Each glyph sits seven atlas pixels higher than its description says: a yoffset of 10 is
        // stored as 3.
        glyph.yOffset = static_cast<float>(yoffset - 7);
        glyph.xAdvance = static_cast<float>(xadvance);
    }
    else if (std::strncmp(pszLine, "comm", 4) == 0)
    {
        unsigned lineHeight, base, scaleW, scaleH;
        int pages;
        if (std::sscanf(pszLine, "common lineHeight=%u base=%u scaleW=%u scaleH=%u pages=%i", &lineHeight, &base,
                        &scaleW, &scaleH, &pages) != 5 ||
            scaleW == 0 || scaleH == 0)
            return;
        m_nAtlasWidth = scaleW;
        m_nAtlasHeight = scaleH;
        // The test keeps the unsigned subtraction from wrapping: a base of 30 gives 24, a base of
        // 6 or less gives 0.
        m_nBase = base > 6 ? base - 6 : 0;
        m_fHeight = static_cast<float>(m_nBase);
    }
}

void ImmediateFont::SetColor(const D3DXCOLOR& colour)
{
    m_Colour = colour;
}

// Unpacks 0xAARRGGBB into floats from 0 to 1: 0x80FF0000 becomes red 1, green and blue 0, alpha
// about 0.5. Alpha 0 turns the background off in DrawText.
void ImmediateFont::SetBackgroundColor(D3DCOLOR argb)
{
    m_Background = D3DXCOLOR(static_cast<float>((argb >> 16) & 0xFF) / 255.0f,
                             static_cast<float>((argb >> 8) & 0xFF) / 255.0f, static_cast<float>(argb & 0xFF) / 255.0f,
                             static_cast<float>(argb >> 24) / 255.0f);
}

// A height of 36 over a base of 24 gives a scale of 1.5. Call it after loading: without a base the
// scale cannot be computed, and a common line overwrites the height.
void ImmediateFont::SetHeight(float height)
{
    m_fHeight = height;
    if (m_nBase != 0)
        m_fScale = height / static_cast<float>(m_nBase);
}

// Adds up the unscaled advances and scales the sum once, cutting the fraction: advances of 10 and
// 11 at scale 1.5 give 31. The cast to unsigned char keeps characters above 127 from becoming
// negative indices.
unsigned ImmediateFont::GetWidthOf(const char* pszText, size_t length) const
{
    unsigned width = 0;
    for (size_t i = 0; i < length; ++i)
        width += static_cast<unsigned>(m_Glyphs[static_cast<unsigned char>(pszText[i])].xAdvance);
    return static_cast<unsigned>(static_cast<float>(width) * m_fScale);
}

// Measures the whole text, including what DrawText would cut off beyond its capacity.
unsigned ImmediateFont::GetTextWidth(const char* pszText) const
{
    return pszText ? GetWidthOf(pszText, std::strlen(pszText)) : 0;
}

void ImmediateFont::DrawText(unsigned x, unsigned y, const char* pszText)
{
    if (!pszText || !m_pDevice || !m_pVertices || !m_pIndices)
        return;
    // The buffers hold Capacity characters; the rest of a longer text is cut.
    size_t count = std::strlen(pszText);
    if (count > m_nCapacity)
        count = m_nCapacity;
    const unsigned width = GetWidthOf(pszText, count);

    // Drawn first, so that the glyphs blend over it. It reaches two pixels past the text at the
    // sides and one above and below, and even an empty text gets a strip four pixels wide.
    if (m_Background.a > 0.000001f)
    {
        Font::DrawRect(m_pDevice, static_cast<int>(x) - 2, static_cast<int>(y) - 1, static_cast<int>(x + width + 2),
                       static_cast<int>(static_cast<float>(y) + m_fHeight + 1.0f), m_Background.r, m_Background.g,
                       m_Background.b, m_Background.a);
    }
    if (count == 0)
        return;

    FontVertex* pVertices = reinterpret_cast<FontVertex*>(m_pVertices->GetData(true));
    if (!pVertices)
        return;
    const D3DCOLOR colour = ToD3DColor(m_Colour);
    const float fx = static_cast<float>(x), fy = static_cast<float>(y);
    float pen = fx;
    for (size_t i = 0; i < count; ++i)
    {
        const Glyph& g = m_Glyphs[static_cast<unsigned char>(pszText[i])];
        // Offsets are taken from the pen position, and the pen then moves by the advance instead
        // of the glyph width, so spacing follows the font description.
        const float left = pen + g.xOffset * m_fScale;
        const float top = fy + g.yOffset * m_fScale;
        const float right = pen + (g.xOffset + g.width) * m_fScale;
        const float bottom = fy + (g.yOffset + g.height) * m_fScale;
        FontVertex* p = pVertices + i * 4;
        p[0] = {left, top, 0, 1, colour, g.u, g.v};
        p[1] = {right, top, 0, 1, colour, g.u + g.textureWidth, g.v};
        p[2] = {left, bottom, 0, 1, colour, g.u, g.v + g.textureHeight};
        p[3] = {right, bottom, 0, 1, colour, g.u + g.textureWidth, g.v + g.textureHeight};
        pen += g.xAdvance * m_fScale;
    }
    IDirect3DVertexBuffer9* pVertexBuffer = m_pVertices->GetBuffer();
    IDirect3DIndexBuffer9* pIndexBuffer = m_pIndices->GetBuffer();
    if (!pVertexBuffer || !pIndexBuffer)
        return;

    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    // Paired with PopStates after the draw. The early returns all stand before this line, which
    // keeps the pair balanced.
    pStates->PushStates();
    // The stream begins at this font's own offset in the buffer, so indices counted from 0 fit and
    // the draw can use a base vertex of 0.
    pStates->SetStreamSource(0, pVertexBuffer, m_pVertices->GetOffset(), sizeof(FontVertex));
    pStates->SetIndices(pIndexBuffer);
    pStates->SetFVF(kFontVertexFvf);
    pStates->SetVertexShader(nullptr);
    pStates->SetTexture(0, m_pTexture);
    pStates->SetTexture(1, nullptr);
    pStates->SetTexture(2, nullptr);
    // Texture times vertex colour, for colour and alpha alike, tints the glyphs with m_Colour.
    pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    for (DWORD stage = 1; stage < 3; ++stage)
    {
        pStates->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pStates->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    // Texels whose final alpha is 0 are rejected; the others blend by their alpha.
    pStates->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    pStates->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    pStates->SetRenderState(D3DRS_ALPHAREF, 0);
    pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    pStates->SetRenderState(D3DRS_ZENABLE, FALSE);
    pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    // Five characters use 20 vertices and 10 triangles; the rest of the buffer is left out.
    pStates->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(count * 4),
                                    m_pIndices->GetStartIndex(), static_cast<UINT>(count * 2));
    pStates->PopStates();
}

// The alignments are the fractions of the text's size by which it is moved left and up: 0 starts
// at the point, 0.5 centres on it, 1 ends there. With x = 100, a width of 60 and alignX = 0.5 the
// text starts at 70.
void ImmediateFont::DrawTextAligned(unsigned x, unsigned y, float alignX, float alignY, const char* pszText)
{
    // A text pushed past the left or top edge starts at the edge.
    const float placedX = static_cast<float>(x) - static_cast<float>(GetTextWidth(pszText)) * alignX;
    const float placedY = static_cast<float>(y) - m_fHeight * alignY;
    DrawText(placedX > 0 ? static_cast<unsigned>(placedX) : 0, placedY > 0 ? static_cast<unsigned>(placedY) : 0,
             pszText);
}
