// Cuts a mesh's triangles to a camera's view frustum into buffers of its own:
// triangles wholly inside keep their indices, the others become fans of their
// clipped polygons, whose new corners are appended after the source vertices.
// The buffers are sized once, at one and a half times the source counts;
// what does not fit is left out of the frame.
#pragma once

#include "Engine/BufferManager.h"
#include "Engine/GeometryTests.h"

#include <d3dx9.h>

#include <memory>
#include <vector>

class Camera;

class CFrustumClipper
{
public:
    // Room for corners of a triangle cut by six planes: at most nine.
    static constexpr int WorkListSize = 30;

    CFrustumClipper() = default;
    CFrustumClipper(const CFrustumClipper&) = delete;
    CFrustumClipper& operator=(const CFrustumClipper&) = delete;
    ~CFrustumClipper();

    void Init(const std::shared_ptr<CManagedVertexBuffer>& pVertices,
              const std::shared_ptr<CManagedIndexBuffer>& pIndices);
    void SetCamera(Camera* pCamera) { m_pCamera = pCamera; }
    // Clips the source, placed by the world matrix, to the camera's frustum.
    void Clip(const D3DXMATRIX& world);

    std::shared_ptr<CManagedIndexBuffer> GetIndexBuffer() const { return m_pOutIndices; }
    std::shared_ptr<CManagedVertexBuffer> GetVertexBuffer() const { return m_pOutVertices; }
    int GetOutputVertexCount() const { return m_nOutVertexCount; }
    int GetOutputIndexCount() const { return m_nOutIndexCount; }
    int GetVertexCapacity() const { return m_nVertexCapacity; }
    int GetIndexCapacity() const { return m_nIndexCapacity; }

    // Sutherland-Hodgman over the six planes; writes the polygon's corners
    // into out (room for WorkListSize) and returns their number. New corners
    // go into the output vertices; 0 when the vertex room ran out.
    int ClipPolygon(unsigned short out[], const unsigned short triangle[3], const D3DXPLANE planes[6],
                    BYTE* pVertices);

private:
    // A new vertex between a and b, t of the way; -1 when there is no room.
    int AddVertex(BYTE* pVertices, unsigned short a, unsigned short b, float t);

    Camera* m_pCamera = nullptr;
    int m_nIndexCapacity = 0;
    int m_nVertexCapacity = 0;
    int m_nSourceVertexCount = 0;
    int m_nSourceIndexCount = 0;
    std::shared_ptr<CManagedVertexBuffer> m_pSourceVertices;
    std::vector<unsigned short> m_SourceIndices;
    int m_nOutVertexCount = 0;
    int m_nOutIndexCount = 0;
    std::shared_ptr<CManagedIndexBuffer> m_pOutIndices;
    std::shared_ptr<CManagedVertexBuffer> m_pOutVertices;
    VertexLayout m_Layout = {};
    UINT m_nStride = 0;
    // Set when a frame needed more room than the buffers have; reported once
    // per clipper, not every frame.
    bool m_bRanOut = false;
    bool m_bOverflowLogged = false;
};
