// Runs of text collected during a frame and drawn in one indexed draw call:
// the owner clears, adds its lines, then draws inside the scene. The quads
// are rebuilt only after the runs changed (Clear, then adding again).
#pragma once

#include "Engine/BufferManager.h"
#include "Engine/Font.h"

#include <climits>
#include <list>
#include <memory>
#include <string>

class CObjectInformation;
class Object;

class CachedText
{
public:
    struct Run
    {
        std::string m_Text;
        // Pixel-centred top-left corner of the run.
        float m_fX, m_fY;
        D3DXCOLOR m_Colour;
        float m_fScale;
    };

    // Quads of one draw: the 16-bit indices reach 65536 vertices, four per
    // character. Text beyond that is cut.
    static constexpr int MaxCharacters = 65536 / 4;
    // Slack added to the character total when the buffers grow.
    static constexpr int ReserveSlack = 1000;

    CachedText();
    CachedText(const CachedText&) = delete;
    CachedText& operator=(const CachedText&) = delete;
    ~CachedText();

    void SetFont(Font* pFont) { m_pFont = pFont; }
    Font* GetFont() const { return m_pFont; }

    // Returns the run's width in whole pixels.
    int AddText(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& colour, float scale);
    // Places the run so that the point at the fractions alignment of its box
    // (0 left or top, 1 right or bottom) lands on position.
    void AddTextAligned(const char* pszText, const D3DXVECTOR2& position, const D3DXVECTOR2& alignment,
                        const D3DXCOLOR& colour, float scale);
    float GetTextWidth(const char* pszText, float scale);

    void Clear();
    void Draw();
    void Rebuild();
    void Reserve(int characters);
    void FillIndices();

    // Quads wholly outside the inner rectangle are dropped; quads crossing its
    // edge are kept only when they lie wholly inside the outer one.
    void SetClipRect(int left, int top, int right, int bottom);
    void SetOuterClipRect(int left, int top, int right, int bottom);
    void DisableFiltering() { m_bLinearFiltering = false; }

    int GetCapacity() const { return m_nCapacity; }
    int GetQuadCount() const { return m_nQuadCount; }
    int GetCharacterTotal() const { return m_nCharacterTotal; }
    const std::list<Run>& GetRuns() const { return m_Runs; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertices() const { return m_pVertices; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndices() const { return m_pIndices; }

private:
    void Build();
    bool IsVisible(const float* pCorners) const;
    // Reserves when the buffers were never made or cannot hold the runs.
    void MakeRoom();

    std::list<Run> m_Runs;
    std::shared_ptr<CManagedVertexBuffer> m_pVertices;
    std::shared_ptr<CManagedIndexBuffer> m_pIndices;
    IDirect3DDevice9* m_pDevice;
    CDeviceStateManager* m_pStateManager;
    int m_nVertexCount;
    int m_nIndexCount;
    int m_nCapacity;
    Font* m_pFont;
    int m_nCharacterTotal;
    bool m_bBuilt;
    int m_nQuadCount;
    struct
    {
        int left, right, top, bottom;
    } m_Clip;
    struct
    {
        int left, top, right, bottom;
    } m_OuterClip;
    bool m_bLinearFiltering;
};

// The default text object of Font::GetDefault: a font, a cached text bound to
// it, and what the picked-object overlay keeps between frames.
class CDefaultText
{
public:
    CDefaultText();

    Font m_Font;
    CachedText m_Text;
    std::list<CObjectInformation*> m_ObjectInformation;
    int m_nPickedIndex;
    Object* m_pPickedObject;
    int m_nPickedCount;
};
