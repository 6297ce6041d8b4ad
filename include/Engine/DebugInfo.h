// The debug collector: any code may drop 3D lines, wire boxes, arrows and
// screen texts into it during a frame. Texts added as immediate are drawn at
// once; everything else is kept for the frame and emptied by Clear.
//
// The collector needs nothing above the device layer, so the scene objects
// that feed it link it from below.
#pragma once

#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/Singleton.h"

#include <d3dx9.h>

#include <string>
#include <vector>

// One corner of a debug line or triangle (D3DFVF_XYZ | D3DFVF_DIFFUSE).
struct DebugVertex
{
    float x, y, z;
    D3DCOLOR colour;
};

class CDebugInfo : public singleton<CDebugInfo>
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // Looked for in the working folder, the first one found is used.
    static constexpr const char* FontFile = "SmallFont.fnt";
    static constexpr const char* FallbackFontFile = "NewFont.fnt";

    CDebugInfo();
    CDebugInfo(const CDebugInfo&) = delete;
    CDebugInfo& operator=(const CDebugInfo&) = delete;

    // World-space lines, two vertices each.
    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);
    // Translucent world-space triangles, three vertices each.
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& colour);
    // The twelve edges of the box of that size around the centre, turned by
    // the matrix's rotation and scale (its translation is not used).
    void AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                const D3DXCOLOR& colour);
    // A solid arrow of six triangles: a thin shaft and a head one unit long
    // and wide beyond to, whatever the arrow's length.
    void AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);

    // A text at a back-buffer pixel. Immediate texts are drawn at once in a
    // run of their own that holds one text at a time; the others wait for the
    // frame's drawing.
    void AddText(unsigned x, unsigned y, const std::string& text, const D3DXCOLOR& colour, bool bImmediate);
    // The same, placed so that the point at the alignment fractions of the
    // text's box (0 left or top, 1 right or bottom) lands on (x, y).
    void AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const std::string& text,
                        const D3DXCOLOR& colour, bool bImmediate);
    int GetTextWidth(const std::string& text);
    int GetLineHeight() const { return m_Font.GetLineHeight(); }

    // Empties the frame's lines, triangles and deferred texts; capacity stays.
    void Clear();

    // Where the console's lines start on the back buffer and how far apart
    // they are.
    void SetConsole(int x, int y, int lineHeight);
    int GetConsoleX() const { return m_nConsoleX; }
    int GetConsoleY() const { return m_nConsoleY; }
    int GetConsoleLineHeight() const { return m_nConsoleLineHeight; }

    const std::vector<DebugVertex>& GetLines() const { return m_Lines; }
    const std::vector<DebugVertex>& GetTriangles() const { return m_Triangles; }
    CachedText& GetTexts() { return m_Texts; }
    CachedText& GetImmediateText() { return m_ImmediateText; }

private:
    std::vector<DebugVertex> m_Lines;
    std::vector<DebugVertex> m_Triangles;
    Font m_Font;
    CachedText m_Texts;
    CachedText m_ImmediateText;
    int m_nConsoleX = 0;
    int m_nConsoleY = 0;
    int m_nConsoleLineHeight = 0;
    int m_nConsoleNextY = 0;
};
