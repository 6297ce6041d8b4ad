// Bitmap fonts in the "fnt0" format: one texture atlas with every glyph, the
// glyph metrics and the kerning pairs, all in one file. Text is laid out and
// drawn by CachedText (CachedText.h); Font only holds what the file says.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CDefaultText;

// A float colour as a D3DCOLOR: each channel clamped to 0..1, then the
// integer part of value × 255 + 0.5.
D3DCOLOR ToD3DColor(const D3DXCOLOR& colour);

class Font
{
public:
    struct Glyph
    {
        Glyph();

        // Amount added to the pen before the following character, by byte.
        std::map<unsigned char, int> m_Kerning;
        // Set for every code with a glyph record; others are skipped.
        bool m_bDefined;
        // Top-left, top-right, bottom-right, bottom-left in the atlas.
        D3DXVECTOR2 m_Corners[4];
        float m_fWidth, m_fHeight;
        float m_fTextureWidth, m_fTextureHeight;
        float m_fXOffset, m_fYOffset, m_fXAdvance;
    };

    // Byte offsets and sizes of the file's parts.
    static constexpr uint32_t HeaderSize = 32;
    static constexpr uint32_t GlyphRecordSize = 32;
    static constexpr uint32_t KerningRecordSize = 8;

    Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    ~Font();

    bool LoadFromFile(const char* pszPath);
    // An RT_RCDATA resource of the program's own module.
    bool LoadFromResource(std::string name);
    // Refuses (false, font unchanged) a file that is too short, has the wrong
    // magic, an empty atlas size, or parts that run past its end. A file whose
    // texture cannot be made returns false with its glyphs kept. Before the
    // state cache has a device the atlas is kept and its texture made when
    // it is first asked for.
    bool LoadFromMemory(const void* pData, uint32_t size);

    // The entry for the unsigned byte value of c; an undefined glyph for a
    // font that was never loaded.
    Glyph& GetGlyph(char c);
    IDirect3DTexture9* GetTexture() const;
    int GetLineHeight() const { return m_nLineHeight; }

    // Fills a screen rectangle with one colour blended over what is there. A
    // null device means the state cache's device; with none it does nothing.
    static void DrawRect(IDirect3DDevice9* pDevice, int left, int top, int right, int bottom, float red, float green,
                         float blue, float alpha);

    // The process-wide default text object, made on first use.
    static CDefaultText* GetDefault();

private:
    HRESULT CreateTexture(const void* pImage, uint32_t size) const;

    mutable IDirect3DTexture9* m_pTexture;
    // The atlas image of a font loaded while there was no device yet.
    mutable std::vector<BYTE> m_PendingImage;
    std::vector<Glyph> m_Glyphs;
    int m_nLineHeight;
};
