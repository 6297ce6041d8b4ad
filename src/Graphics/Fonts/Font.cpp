/*
 * Loads bitmap fonts from a file, a resource or memory, gives access to their glyphs and atlas
 * texture, and draws plain coloured rectangles. LoadFromFile and LoadFromResource both end in
 * LoadFromMemory, which checks the data, fills a table of 256 glyphs indexed by ANSI byte and
 * creates the texture, or keeps the image until GetTexture finds a device. CDefaultText combines
 * such a font with a CachedText and keeps the list of registered objects together with the picked
 * one.
 */
#include "Engine/Font.h"

#include "Engine/CachedText.h"
#include "Engine/DeviceStateManager.h"
#include "Engine/Log.h"
#include "Engine/Singleton.h"

#include <windows.h>
#include <dxerr9.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

namespace
{
// Copies the bytes because a record may start at any address, where a direct int32_t read could be
// misaligned. The value is taken in the machine's own byte order.
int32_t Int32At(const BYTE* p)
{
    int32_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

uint16_t UInt16At(const BYTE* p)
{
    uint16_t value;
    std::memcpy(&value, p, sizeof(value));
    return value;
}

// One UTF-16 code unit as one byte of the system's ANSI code page.
unsigned char ToAnsiByte(uint16_t unit)
{
    const wchar_t wide = static_cast<wchar_t>(unit);
    char narrow = 0;
    WideCharToMultiByte(CP_ACP, 0, &wide, 1, &narrow, 1, nullptr, nullptr);
    return static_cast<unsigned char>(narrow);
}

BYTE ToChannel(float value)
{
    if (value >= 1.0f)
        return 255;
    if (value <= 0.0f)
        return 0;
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128. The tests above keep the
    // result within a BYTE.
    return static_cast<BYTE>(value * 255.0f + 0.5f);
}

// The field order must match kRectFvf: a transformed position with rhw, then the diffuse colour.
// The coordinates are screen pixels and skip the transform stage.
struct RectVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

const DWORD kRectFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
} // namespace

D3DCOLOR ToD3DColor(const D3DXCOLOR& colour)
{
    // Packs the channels as ARGB, so opaque (1, 0.5, 0) becomes 0xFFFF8000. The casts come before
    // the shifts because a BYTE would be promoted to a signed int, and alpha would be shifted into
    // its sign bit.
    return static_cast<D3DCOLOR>(ToChannel(colour.a)) << 24 | static_cast<D3DCOLOR>(ToChannel(colour.r)) << 16 |
           static_cast<D3DCOLOR>(ToChannel(colour.g)) << 8 | ToChannel(colour.b);
}

Font::Glyph::Glyph()
    : m_bDefined(false), m_fWidth(0), m_fHeight(0), m_fTextureWidth(0), m_fTextureHeight(0), m_fXOffset(0),
      m_fYOffset(0), m_fXAdvance(0)
{
    for (D3DXVECTOR2& corner : m_Corners)
        corner = D3DXVECTOR2(0, 0);
}

Font::Font() : m_pTexture(nullptr), m_nLineHeight(0)
{
}

Font::~Font()
{
    if (m_pTexture)
        m_pTexture->Release();
}

Font::Glyph& Font::GetGlyph(char c)
{
    // A font that was never loaded lays out nothing.
    static Glyph s_Undefined;
    if (m_Glyphs.empty())
    {
        // Reset on each call, because the caller gets a reference it can write through and an
        // earlier change must not show up here.
        s_Undefined = Glyph();
        return s_Undefined;
    }
    // A loaded table has 256 entries, so every byte is a valid index once the char is made
    // unsigned.
    return m_Glyphs[static_cast<unsigned char>(c)];
}

bool Font::LoadFromFile(const char* pszPath)
{
    FILE* pFile = pszPath ? std::fopen(pszPath, "rb") : nullptr;
    if (!pFile)
        return false;
    std::vector<BYTE> bytes;
    long size = -1;
    if (std::fseek(pFile, 0, SEEK_END) == 0)
        size = std::ftell(pFile);
    if (size >= 0 && std::fseek(pFile, 0, SEEK_SET) == 0)
    {
        bytes.resize(static_cast<size_t>(size));
        // A short read empties the vector, so it ends in the same failure as an empty file or a
        // failed seek.
        if (std::fread(bytes.data(), 1, bytes.size(), pFile) != bytes.size())
            bytes.clear();
    }
    const bool bResult = !bytes.empty() && LoadFromMemory(bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::fclose(pFile);
    return bResult;
}

bool Font::LoadFromResource(std::string name)
{
    // A null module means the executable itself. Resource data stays mapped with its module, so
    // there is nothing to free.
    HRSRC hResource = FindResourceA(nullptr, name.c_str(), RT_RCDATA);
    HGLOBAL hData = hResource ? LoadResource(nullptr, hResource) : nullptr;
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (!pData)
        return false;
    return LoadFromMemory(pData, SizeofResource(nullptr, hResource));
}

bool Font::LoadFromMemory(const void* pData, uint32_t size)
{
    if (!pData || size < HeaderSize)
        return false;
    const BYTE* pBytes = static_cast<const BYTE*>(pData);
    if (std::memcmp(pBytes, "fnt0", 4) != 0)
        return false;

    // The byte after the four-character mark selects the glyph codes: '1' means UTF-16 units,
    // anything else means single bytes.
    const bool bUtf16 = pBytes[4] == '1';
    const int32_t lineHeight = Int32At(pBytes + 8);
    const int32_t atlasWidth = Int32At(pBytes + 12);
    const int32_t atlasHeight = Int32At(pBytes + 16);
    const uint32_t imageSize = static_cast<uint32_t>(Int32At(pBytes + 20));
    // Read as unsigned, a negative count turns into a huge one, -1 into 4294967295, and fails the
    // size check below. The sum there is 64 bits wide so that it cannot wrap around.
    const uint32_t glyphCount = static_cast<uint32_t>(Int32At(pBytes + 24));
    const uint32_t pairCount = static_cast<uint32_t>(Int32At(pBytes + 28));

    // The counts come from outside: every part must lie inside the data, and
    // the atlas size divides every texture coordinate.
    const uint64_t needed = uint64_t(HeaderSize) + uint64_t(GlyphRecordSize) * glyphCount +
                            uint64_t(KerningRecordSize) * pairCount + imageSize;
    if (needed > size || atlasWidth <= 0 || atlasHeight <= 0)
    {
        LogPrintf(&g_Log, "Error: font data is damaged (%u bytes, %u needed)\n", size,
                  static_cast<unsigned>(needed > 0xFFFFFFFFu ? 0xFFFFFFFFu : needed));
        return false;
    }

    // Members change only from here on, so data rejected by the checks above leaves the font
    // loaded before untouched.
    m_nLineHeight = lineHeight;
    m_Glyphs.assign(256, Glyph());
    const float W = static_cast<float>(atlasWidth);
    const float H = static_cast<float>(atlasHeight);
    const BYTE* pRecord = pBytes + HeaderSize;
    for (uint32_t i = 0; i < glyphCount; ++i, pRecord += GlyphRecordSize)
    {
        const unsigned char code = bUtf16 ? ToAnsiByte(UInt16At(pRecord)) : pRecord[0];
        const float x = static_cast<float>(Int32At(pRecord + 12));
        const float y = static_cast<float>(Int32At(pRecord + 16));
        const float w = static_cast<float>(Int32At(pRecord + 20));
        const float h = static_cast<float>(Int32At(pRecord + 24));
        // Codes that map to the same ANSI byte share one entry, and the last record wins.
        Glyph& glyph = m_Glyphs[code];
        glyph.m_fTextureWidth = w / W;
        glyph.m_fTextureHeight = h / H;
        // The corners run clockwise from the top left, in the order CachedText::Build uses for the
        // positions. In an atlas 256 wide, a glyph at x = 64 with width 16 spans u from 0.25 to
        // 0.3125.
        glyph.m_Corners[0] = D3DXVECTOR2(x / W, y / H);
        glyph.m_Corners[1] = D3DXVECTOR2(x / W + w / W, y / H);
        glyph.m_Corners[2] = D3DXVECTOR2(x / W + w / W, y / H + h / H);
        glyph.m_Corners[3] = D3DXVECTOR2(x / W, y / H + h / H);
        glyph.m_fWidth = w;
        glyph.m_fHeight = h;
        glyph.m_fXOffset = static_cast<float>(Int32At(pRecord + 4));
        glyph.m_fYOffset = static_cast<float>(Int32At(pRecord + 8));
        glyph.m_fXAdvance = static_cast<float>(Int32At(pRecord + 28));
        glyph.m_bDefined = true;
    }

    // Pair characters are UTF-16 whatever the glyph codes are.
    for (uint32_t i = 0; i < pairCount; ++i, pRecord += KerningRecordSize)
    {
        const unsigned char first = ToAnsiByte(UInt16At(pRecord));
        const unsigned char second = ToAnsiByte(UInt16At(pRecord + 2));
        // The amount is stored with the left character and keyed by the right one, which is how
        // the text layout looks it up.
        m_Glyphs[first].m_Kerning[second] = Int32At(pRecord + 4);
    }

    // A reload replaces the atlas, so the reference to the old texture is given up first.
    if (m_pTexture)
    {
        m_pTexture->Release();
        m_pTexture = nullptr;
    }
    m_PendingImage.clear();
    // A font may be loaded before the device exists (the debug collector is
    // made on first use, whenever that is); without keeping the atlas its
    // texts would draw as solid boxes for the rest of the run.
    if (!CDeviceStateManager::GetInstance()->GetDevice())
    {
        // After both loops pRecord stands at the atlas image. The bytes are copied because the
        // caller's buffer, such as the vector in LoadFromFile, may be gone by the time a device
        // exists.
        m_PendingImage.assign(pRecord, pRecord + imageSize);
        return true;
    }
    return SUCCEEDED(CreateTexture(pRecord, imageSize));
}

HRESULT Font::CreateTexture(const void* pImage, uint32_t size) const
{
    // A managed texture survives a device reset and need not be made again. With default sizes
    // D3DX may round the dimensions up to powers of two and stretch the image, which does no harm
    // as the glyph coordinates are fractions.
    const HRESULT hr = CDeviceStateManager::GetInstance()->CreateTextureFromFileInMemoryEx(
        pImage, size, D3DX_DEFAULT, D3DX_DEFAULT, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
        D3DX_FILTER_TRIANGLE | D3DX_FILTER_DITHER, D3DX_FILTER_BOX, 0, nullptr, nullptr, &m_pTexture);
    if (FAILED(hr))
        m_pTexture = nullptr;
    return hr;
}

IDirect3DTexture9* Font::GetTexture() const
{
    // Makes the texture from the kept image once a device exists. The font keeps ownership, so the
    // caller gets no reference of its own to release.
    if (!m_pTexture && !m_PendingImage.empty() && CDeviceStateManager::GetInstance()->GetDevice())
    {
        const HRESULT hr = CreateTexture(m_PendingImage.data(), static_cast<uint32_t>(m_PendingImage.size()));
        if (FAILED(hr))
            LogPrintf(&g_Log, "Error: the font's texture cannot be made: %s\n", DXGetErrorString9A(hr));
        // Dropped even after a failure, so there is one attempt and one log line instead of one
        // per frame.
        m_PendingImage.clear();
    }
    return m_pTexture;
}

void Font::DrawRect(IDirect3DDevice9* pDevice, int left, int top, int right, int bottom, float red, float green,
                    float blue, float alpha)
{
    CDeviceStateManager* pStates = CDeviceStateManager::GetInstance();
    // The device only decides whether anything is drawn; the calls below go through the state
    // manager.
    if (!pDevice)
        pDevice = pStates->GetDevice();
    if (!pDevice)
        return;

    // One pair of ranges for every rectangle of the process; asked for again
    // only when the pools that held them were deleted.
    static std::shared_ptr<CManagedVertexBuffer> s_pVertices;
    static std::shared_ptr<CManagedIndexBuffer> s_pIndices;
    if (!s_pVertices || !s_pIndices || !s_pVertices->GetBuffer() || !s_pIndices->GetBuffer())
    {
        s_pVertices = CVertexBufferManager::GetInstance()->CreateBuffer(4 * sizeof(RectVertex), kRectFvf,
                                                                        D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                                                                        D3DPOOL_DEFAULT, false, "Font::DrawRect");
        s_pIndices = CIndexBufferManager::GetInstance()->CreateBuffer(6 * sizeof(WORD), D3DFMT_INDEX16,
                                                                      D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false,
                                                                      "Font::DrawRect");
        // The vertices are ordered top left, top right, bottom left, bottom right, so the
        // triangles 0, 1, 2 and 1, 3, 2 cover the rectangle. These indices are written only when
        // the buffers are made, while the vertices are rewritten on each call.
        static const WORD kIndices[6] = {0, 1, 2, 1, 3, 2};
        if (BYTE* p = s_pIndices->GetData(true))
            std::memcpy(p, kIndices, sizeof(kIndices));
    }

    const D3DCOLOR colour = ToD3DColor(D3DXCOLOR(red, green, blue, alpha));
    const float l = static_cast<float>(left), t = static_cast<float>(top);
    const float r = static_cast<float>(right), b = static_cast<float>(bottom);
    const RectVertex vertices[4] = {
        {l, t, 0, 1, colour}, {r, t, 0, 1, colour}, {l, b, 0, 1, colour}, {r, b, 0, 1, colour}};
    if (BYTE* p = s_pVertices->GetData(true))
        std::memcpy(p, vertices, sizeof(vertices));
    IDirect3DVertexBuffer9* pVertexBuffer = s_pVertices->GetBuffer();
    IDirect3DIndexBuffer9* pIndexBuffer = s_pIndices->GetBuffer();
    // Checked before PushStates, so leaving here does not unbalance the state stack.
    if (!pVertexBuffer || !pIndexBuffer)
        return;

    pStates->PushStates();
    pStates->SetStreamSource(0, pVertexBuffer, s_pVertices->GetOffset(), sizeof(RectVertex));
    pStates->SetIndices(pIndexBuffer);
    pStates->SetVertexShader(nullptr);
    pStates->SetFVF(kRectFvf);
    for (DWORD i = 0; i < 3; ++i)
        pStates->SetTexture(i, nullptr);
    // Takes colour and alpha from the vertices alone, with no texture involved.
    pStates->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    pStates->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    pStates->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
    for (DWORD stage = 1; stage < 3; ++stage)
    {
        pStates->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_DISABLE);
        pStates->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE);
    }
    pStates->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    pStates->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    pStates->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    pStates->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    pStates->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // With the depth test and depth writes off, the rectangle covers what was drawn before it and
    // does not hide what is drawn later.
    pStates->SetRenderState(D3DRS_ZENABLE, FALSE);
    pStates->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    pStates->SetRenderState(D3DRS_FOGENABLE, FALSE);
    pStates->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    pStates->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, s_pIndices->GetStartIndex(), 2);
    pStates->PopStates();
}

CDefaultText::CDefaultText() : m_nPickedIndex(-1), m_pPickedObject(nullptr), m_nPickedCount(0)
{
    D3DXMatrixIdentity(&m_CameraView);
    ReloadFont();
}

void CDefaultText::ReloadFont()
{
    // The working folder of a screensaver is usually the system folder, where
    // no loose font lies: the built-in one keeps the text readable.
    if (!m_Font.LoadFromFile("NewFont.fnt"))
        m_Font.LoadFromResource("NEWFONT.FNT");
    m_Text.SetFont(&m_Font);
}

void CDefaultText::Register(CObjectInformation* pInformation)
{
    // Only the pointer is stored, so an object has to call Unregister before it is destroyed.
    // Duplicates are not filtered, and Unregister removes one entry at a time.
    m_ObjectInformation.push_back(pInformation);
}

int CDefaultText::IndexOf(const CObjectInformation* pInformation) const
{
    int index = 0;
    for (const CObjectInformation* pEntry : m_ObjectInformation)
    {
        if (pEntry == pInformation)
            return index;
        ++index;
    }
    return -1;
}

void CDefaultText::Unregister(CObjectInformation* pInformation)
{
    const int index = IndexOf(pInformation);
    if (index < 0)
        return;
    m_ObjectInformation.erase(std::next(m_ObjectInformation.begin(), index));
    // An object being destroyed must not stay picked: the overlay and the
    // camera would reach it after it is gone.
    if (pInformation == m_pPickedInformation)
    {
        m_pPickedInformation = nullptr;
        m_pPickedObject = nullptr;
    }
    // Keeps the index on the same entry after the erase: with entry 3 picked, removing entry 1
    // moves it to 2, and removing entry 3 itself resets it to -1.
    if (index == m_nPickedIndex)
        m_nPickedIndex = -1;
    else if (index < m_nPickedIndex)
        --m_nPickedIndex;
}

CDefaultText* Font::GetDefault()
{
    // The CDefaultText constructor loads the font, so a first call made before the device exists
    // relies on the kept image in GetTexture.
    return singleton<CDefaultText>::GetInstance();
}
