// The shimmer of hot air above the fire. The frame draws the scene into the
// air texture through a second camera; this grid of vertices, placed in the
// scene above the fire, lays that picture back over the screen with its
// texture coordinates pushed around by moving Perlin noise. How strongly each
// point wavers comes from an artist's mesh: a grid of the same size whose
// vertex heights are the weights (the highest point 0, the lowest -1).
#pragma once

#include "Engine/BufferManager.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <memory>
#include <vector>

class CDeviceStateManager;
class Camera;
class Mesh;
class Object;

struct AirRefractionVertex
{
    float x, y, z;
    float u, v;
};
static_assert(sizeof(AirRefractionVertex) == 20, "the grid draws with a 20-byte stride");

class AirRefraction
{
public:
    static constexpr DWORD VertexFormat = D3DFVF_XYZ | D3DFVF_TEX1;

    // A grid of width x height vertices between the world positions of the
    // two corner objects, at the first corner's height, weighted by the
    // shaping mesh. A grid that cannot be built (fewer than 2 x 2 vertices,
    // more than 16-bit indices reach, a missing corner) is refused with a log
    // line: the object then draws and updates nothing (IsValid is false).
    AirRefraction(CDeviceStateManager* pCache, unsigned width, unsigned height, Object* pFirstCorner,
                  Object* pSecondCorner, const Mesh* pShapingMesh);
    AirRefraction(const AirRefraction&) = delete;
    AirRefraction& operator=(const AirRefraction&) = delete;
    ~AirRefraction();

    bool IsValid() const { return m_VertexCount > 0; }

    // The scene's load hook of the shaping object: its vertex order and
    // heights are the weights, so the mesh loader must not reorder it. Told
    // true before the object loads and false after, it switches the loader's
    // cache reordering off for that object alone.
    static void OnShapeLoading(bool bBefore);

    // Moves the noise on by delta seconds and writes the new texture
    // coordinates; the noise travels towards +z at moveSpeed / scale world
    // units per second and changes in place at the frequency.
    void Update(float delta, float scale, float frequency, float amplitude, float reserved, float moveSpeed);
    // Lays the air texture over the grid, seen through the stored camera.
    void Draw(IDirect3DTexture9* pAirTexture);

    void SetCamera(Camera* pCamera) { m_pCamera = pCamera; }
    Camera* GetCamera() const { return m_pCamera; }

    int GetVertexCount() const { return m_VertexCount; }
    int GetIndexCount() const { return m_IndexCount; }
    unsigned GetWidth() const { return m_Width; }
    unsigned GetHeight() const { return m_Height; }
    // Column i, row j.
    float GetWeight(unsigned i, unsigned j) const { return m_Weights[i][j]; }
    const D3DXVECTOR3& GetGridPosition(unsigned i, unsigned j) const { return m_Positions[i][j]; }
    // The vertices as last written (the processor copy of the buffer).
    const AirRefractionVertex* GetVertices() const;
    const WORD* GetIndices() const;

private:
    void BuildWeights(const Mesh* pShapingMesh);
    void FillBuffers(const D3DXVECTOR3& firstCorner);

    CDeviceStateManager* m_pCache;
    int m_VertexCount = 0;
    int m_IndexCount = 0;
    WORD m_Width = 0;
    WORD m_Height = 0;
    float m_fGridY = 0.0f;
    float m_fStepX = 0.0f;
    float m_fStepZ = 0.0f;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    std::vector<std::vector<float>> m_Weights;
    std::vector<std::vector<D3DXVECTOR3>> m_Positions;
    float m_fTime = 0.0f;
    Camera* m_pCamera = nullptr;
};
