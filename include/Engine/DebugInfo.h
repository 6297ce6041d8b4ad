// The debug collector: any code may drop 3D lines and wire shapes, screen
// lines, translucent arrows, texts, 3D labels, console lines, timed messages
// and value graphs into it during a frame. Render draws everything collected
// in one pass over the scene; Clear empties the frame's lists. Texts added as
// immediate are drawn at once instead.
//
// The collector needs nothing above the device layer, so the scene objects
// that feed it link it from below.
#pragma once

#include "Engine/CachedText.h"
#include "Engine/Font.h"
#include "Engine/SimpleMesh.h"
#include "Engine/Singleton.h"

#include <d3dx9.h>

#include <list>
#include <map>
#include <string>
#include <vector>

// One corner of a debug line or triangle in world space.
struct DebugVertex
{
    float x, y, z;
    D3DCOLOR colour;
};

// One end of a screen line, in back-buffer pixels.
struct DebugScreenVertex
{
    float x, y, z, rhw;
    D3DCOLOR colour;
};

class CDebugInfo : public singleton<CDebugInfo>
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    static constexpr DWORD ScreenVertexFormat = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;
    // Looked for in the working folder, then among the program's resources;
    // the first one found is used.
    static constexpr const char* FontFile = "SmallFont.fnt";
    static constexpr const char* FallbackFontFile = "NewFont.fnt";
    static constexpr const char* FontResource = "SMALLFONT.FNT";
    static constexpr const char* FallbackFontResource = "NEWFONT.FNT";
    // Formatted console lines and timed messages are cut to this length.
    static constexpr size_t MaxFormattedLength = 2046;

    typedef SimpleMesh<DebugVertex, VertexFormat, D3DPT_LINELIST> LineMesh;
    typedef SimpleMesh<DebugScreenVertex, ScreenVertexFormat, D3DPT_LINELIST> ScreenLineMesh;
    typedef SimpleMesh<DebugVertex, VertexFormat, D3DPT_TRIANGLELIST> TriangleMesh;

    struct Label
    {
        D3DXVECTOR3 m_Position;
        // May hold "\n" line breaks: one console line height between lines.
        std::string m_Text;
        D3DXCOLOR m_Colour;
        float m_fScale;
        // Shown only while the point is off the picture, at its nearest edge.
        bool m_bPinToBorder;
    };
    struct TimedMessage
    {
        float m_fSecondsLeft;
        std::string m_Text;
    };

    CDebugInfo();
    CDebugInfo(const CDebugInfo&) = delete;
    CDebugInfo& operator=(const CDebugInfo&) = delete;

    // World-space lines, two vertices each.
    void AddLine(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);
    // Lines between back-buffer pixels.
    void AddScreenLine(float fromX, float fromY, float toX, float toY, const D3DXCOLOR& colour);
    // Translucent world-space triangles, three vertices each.
    void AddTriangle(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c, const D3DXCOLOR& colour);

    // Wire shapes, each broken into lines.
    // The twelve edges of the box of that size around the centre, turned by
    // the matrix's rotation and scale (its translation is not used).
    void AddBox(const D3DXVECTOR3& centre, const D3DXVECTOR3& size, const D3DXMATRIX& matrix,
                const D3DXCOLOR& colour);
    void AddAlignedBox(float width, float height, float depth, const D3DXVECTOR3& centre, const D3DXCOLOR& colour);
    // Corners 0-3 one face, 4-7 the opposite one in the same order around.
    void AddBoxFromCorners(const D3DXVECTOR3 corners[8], const D3DXCOLOR& colour);
    // Nothing unless there is at least one column and one row.
    void AddGrid(float width, float height, const D3DXVECTOR3& centre, int columns, int rows,
                 const D3DXCOLOR& colour);
    // Forty segments around the normal.
    void AddCircle(float radius, const D3DXVECTOR3& centre, const D3DXVECTOR3& normal, const D3DXCOLOR& colour);
    void AddSphere(float radius, const D3DXVECTOR3& centre, const D3DXCOLOR& colour);
    // A square in x and y with apexes above and below it.
    void AddDiamond(float size, const D3DXVECTOR3& centre, const D3DXCOLOR& colour);
    void AddCone(const D3DXVECTOR3& baseCentre, const D3DXVECTOR3& direction, float length, float radius,
                 const D3DXCOLOR& colour);
    void AddCylinder(const D3DXVECTOR3& baseCentre, const D3DXVECTOR3& direction, float length, float radius,
                     float startAngle, bool bSpokesToFarRim, bool bSpokesToNearRim, const D3DXCOLOR& colour);
    // A solid arrow of six triangles: a thin shaft and a head one unit long
    // and wide beyond to, whatever the arrow's length.
    void AddArrow(const D3DXVECTOR3& from, const D3DXVECTOR3& to, const D3DXCOLOR& colour);

    // A text at a back-buffer pixel. Immediate texts are drawn at once in a
    // run of their own that holds one text at a time; the others wait for
    // Render.
    void AddText(unsigned x, unsigned y, const std::string& text, const D3DXCOLOR& colour, bool bImmediate = false);
    // The same, placed so that the point at the alignment fractions of the
    // text's box (0 left or top, 1 right or bottom) lands on (x, y).
    void AddAlignedText(unsigned x, unsigned y, float alignX, float alignY, const std::string& text,
                        const D3DXCOLOR& colour, bool bImmediate = false);
    int GetTextWidth(const std::string& text);
    int GetLineHeight() const { return m_Font.GetLineHeight(); }
    // A text at the screen position of a world point, drawn only while the
    // point is in front of the camera. Labels are placed when the collector
    // is drawn, with the camera and viewport of the finished picture, so code
    // drawing into another target or through another camera places them right.
    void AddLabel(const D3DXVECTOR3& position, const std::string& text, const D3DXCOLOR& colour, float scale,
                  bool bPinToBorder = false);

    // Console lines are kept and counted for the frame; timed messages are
    // printed at the console position until their time runs out.
    void AddConsoleLine(const char* pszFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(gnu_printf, 2, 3)))
#endif
        ;
    bool HasConsoleLines() const { return !m_ConsoleLines.empty(); }
    void AddTimedMessage(float seconds, const char* pszFormat, ...)
#if defined(__GNUC__)
        __attribute__((format(gnu_printf, 3, 4)))
#endif
        ;
    // Where the console starts on the back buffer and how far apart its
    // lines are.
    void SetConsole(int x, int y, int lineHeight);
    // One line at the console's next place, white.
    void PrintConsoleText(const std::string& text);

    // Value histories by name, never trimmed, drawn newest first from the
    // right edge of a framed box.
    void AddGraphValue(const std::string& name, float value);
    void AddGraph(int x, int y, int width, int height, const std::string& name, float scale,
                  const D3DXCOLOR& colour, const D3DXCOLOR& frameColour);

    // Empties the frame's lines, triangles, texts, labels and console lines;
    // the device buffers, timed messages, graphs and console placement stay.
    void Clear();
    // Draws all that was collected, leaving the device states as they were.
    void Render();
    // The opaque states of the lines, on their own.
    void SetSolidStates();

    int GetConsoleX() const { return m_nConsoleX; }
    int GetConsoleY() const { return m_nConsoleY; }
    int GetConsoleLineHeight() const { return m_nConsoleLineHeight; }
    int GetConsoleNextY() const { return m_nConsoleNextY; }
    int GetConsoleWidth() const { return m_nConsoleWidth; }
    const std::list<std::string>& GetConsoleLines() const { return m_ConsoleLines; }
    size_t GetConsoleLineCount() const { return m_nConsoleLineCount; }
    const std::vector<TimedMessage>& GetTimedMessages() const { return m_TimedMessages; }
    const std::vector<Label>& GetLabels() const { return m_Labels; }
    const std::vector<float>& GetGraph(const std::string& name) { return m_Graphs[name]; }

    const std::vector<DebugVertex>& GetLines() const { return m_WorldLines.GetVertices(); }
    const std::vector<DebugScreenVertex>& GetScreenLines() const { return m_ScreenLines.GetVertices(); }
    const std::vector<DebugVertex>& GetTriangles() const { return m_Triangles.GetVertices(); }
    const LineMesh& GetLineMesh() const { return m_WorldLines; }
    const TriangleMesh& GetTriangleMesh() const { return m_Triangles; }
    CachedText& GetTexts() { return m_Texts; }
    CachedText& GetImmediateText() { return m_ImmediateText; }
    CachedText& GetLabelText() { return m_LabelText; }

private:
    void SetTranslucentStates();
    void RenderTimedMessages();
    void RenderLabels();
    void AddBorderLabel(const Label& label, const D3DXVECTOR3& screen);

    LineMesh m_WorldLines;
    ScreenLineMesh m_ScreenLines;
    TriangleMesh m_Triangles;
    Font m_Font;
    CachedText m_Texts;
    CachedText m_ImmediateText;
    CachedText m_LabelText;
    std::vector<Label> m_Labels;
    std::map<std::string, std::vector<float>> m_Graphs;
    int m_nConsoleX = 0;
    int m_nConsoleY = 0;
    int m_nConsoleWidth = 0;
    int m_nConsoleLineHeight = 0;
    int m_nConsoleNextY = 0;
    std::list<std::string> m_ConsoleLines;
    size_t m_nConsoleLineCount = 0;
    std::vector<TimedMessage> m_TimedMessages;
};
