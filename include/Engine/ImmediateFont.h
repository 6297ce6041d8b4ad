// A bitmap font described by a text ".fnt" file (one record a line, keyword
// then key=value pairs) with its atlas in a separate image. It draws a text at
// once, optionally over a translucent box, and keeps nothing between calls.
#pragma once

#include "Engine/BufferManager.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <memory>
#include <string>

class ImmediateFont
{
public:
    struct Glyph
    {
        float u, v;                          // top-left in the atlas
        float textureWidth, textureHeight;   // in the atlas
        float width, height;                 // pixels
        float xOffset, yOffset, xAdvance;    // pixels
    };

    // Characters one call draws; longer texts are cut to it.
    static constexpr unsigned Capacity = 200;

    ImmediateFont();
    ImmediateFont(const ImmediateFont&) = delete;
    ImmediateFont& operator=(const ImmediateFont&) = delete;
    ~ImmediateFont();

    // The atlas from baseName + ".tga", the description from baseName + ".fnt".
    HRESULT CreateFromFile(IDirect3DDevice9* pDevice, const char* pszBaseName);
    // Both from the program's resources, the description as RT_RCDATA.
    HRESULT CreateFromResource(IDirect3DDevice9* pDevice, WORD descriptionId, WORD textureId);
    HRESULT LoadFromFile(const char* pszBaseName);
    HRESULT LoadFromResource(WORD descriptionId, WORD textureId);
    // Reads the records of a description; lines it does not know are skipped.
    void ParseDescription(const std::string& text);

    void SetColor(const D3DXCOLOR& colour);
    void SetBackgroundColor(D3DCOLOR argb);
    void SetHeight(float height);
    float GetHeight() const { return m_fHeight; }
    float GetScale() const { return m_fScale; }
    unsigned GetBase() const { return m_nBase; }
    const Glyph& GetGlyph(unsigned char c) const { return m_Glyphs[c]; }

    unsigned GetTextWidth(const char* pszText) const;
    void DrawText(unsigned x, unsigned y, const char* pszText);
    void DrawTextAligned(unsigned x, unsigned y, float alignX, float alignY, const char* pszText);

private:
    HRESULT CreateBuffers(IDirect3DDevice9* pDevice);
    HRESULT WriteInitialData();
    void ParseLine(const char* pszLine);
    unsigned GetWidthOf(const char* pszText, size_t length) const;

    D3DXCOLOR m_Colour;
    D3DXCOLOR m_Background;
    float m_fScale;
    unsigned m_nAtlasWidth, m_nAtlasHeight;
    unsigned m_nBase;
    IDirect3DDevice9* m_pDevice;
    IDirect3DTexture9* m_pTexture;
    unsigned m_nVertexCount, m_nIndexCount, m_nCapacity;
    std::shared_ptr<CManagedVertexBuffer> m_pVertices;
    std::shared_ptr<CManagedIndexBuffer> m_pIndices;
    Glyph m_Glyphs[256];
    float m_fHeight;
};
