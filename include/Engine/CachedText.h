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

class Camera;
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
// it, and what the picked-object overlay keeps between frames. The picker
// and the information text that work on it need scene objects and live above
// the scene (ObjectPicker.h).
class CDefaultText
{
public:
    CDefaultText();

    // Loads "NewFont.fnt" from the working folder (else the built-in font)
    // into the font and binds the text to it.
    void ReloadFont();

    // Every live object that can be picked lists itself here.
    void Register(CObjectInformation* pInformation);
    // Leaves the list; a picked object that leaves is no longer picked, and
    // the last pick's place in the list follows the entries that move up.
    void Unregister(CObjectInformation* pInformation);
    // Index of the entry in the list, -1 when absent.
    int IndexOf(const CObjectInformation* pInformation) const;

    Font m_Font;
    CachedText m_Text;
    std::list<CObjectInformation*> m_ObjectInformation;
    // The list entry chosen by the last pick, -1 for none.
    int m_nPickedIndex;
    // The picked object as a scene node and as a list entry (one object).
    Object* m_pPickedObject;
    CObjectInformation* m_pPickedInformation = nullptr;
    int m_nPickedCount;
    // The screen point of the last pick that chose an object.
    int m_nLastPickX = 0;
    int m_nLastPickY = 0;
    // The camera for the distance in the information text, and a copy of
    // its view when it was given.
    Camera* m_pCamera = nullptr;
    D3DXVECTOR3 m_CameraPosition = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_CameraUp = D3DXVECTOR3(0, 0, 0);
    D3DXVECTOR3 m_CameraRight = D3DXVECTOR3(0, 0, 0);
    D3DXMATRIX m_CameraView;
};
