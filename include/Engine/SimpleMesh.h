// A growable list of vertices and 32-bit indices that draws itself with one
// indexed draw call from dynamic device buffers. The owner fills it between
// Clear and Draw and sets every render state; Draw sets only the stream, the
// indices, the vertex format and no vertex shader.
//
// The device buffers are kept from frame to frame and grow by a fifth more
// than asked, so that a frame's debug output growing a little at a time does
// not rebuild them every frame; they never shrink.
#pragma once

#include "Engine/BufferManager.h"
#include "Engine/DeviceStateManager.h"

#include <d3d9.h>

#include <cstring>
#include <memory>
#include <vector>

template <class TVertex, DWORD Fvf, D3DPRIMITIVETYPE Primitive> class SimpleMesh
{
public:
    static constexpr UINT Stride = sizeof(TVertex);
    static constexpr float GrowthFactor = 1.2f;

    SimpleMesh() = default;
    SimpleMesh(const SimpleMesh&) = delete;
    SimpleMesh& operator=(const SimpleMesh&) = delete;

    int AddVertex(const TVertex& vertex)
    {
        m_Vertices.push_back(vertex);
        return static_cast<int>(m_Vertices.size()) - 1;
    }
    void AppendVertex(const TVertex& vertex) { m_Vertices.push_back(vertex); }
    void AddIndex(UINT index) { m_Indices.push_back(index); }
    void Clear()
    {
        m_Vertices.clear();
        m_Indices.clear();
    }

    size_t GetVertexCount() const { return m_Vertices.size(); }
    size_t GetIndexCount() const { return m_Indices.size(); }
    const std::vector<TVertex>& GetVertices() const { return m_Vertices; }
    const std::vector<UINT>& GetIndices() const { return m_Indices; }
    int GetVertexCapacity() const { return m_nVertexCapacity; }
    int GetIndexCapacity() const { return m_nIndexCapacity; }
    const std::shared_ptr<CManagedVertexBuffer>& GetVertexBuffer() const { return m_pVertexBuffer; }
    const std::shared_ptr<CManagedIndexBuffer>& GetIndexBuffer() const { return m_pIndexBuffer; }

    // Primitives the index list makes; an unfinished one at the end is left out.
    UINT GetPrimitiveCount() const
    {
        const UINT nPerPrimitive = Primitive == D3DPT_LINELIST ? 2 : 3;
        return static_cast<UINT>(m_Indices.size()) / nPerPrimitive;
    }

    void Reserve(int nVertices, int nIndices)
    {
        if (m_nVertexCapacity < nVertices)
        {
            m_nVertexCapacity = static_cast<int>(static_cast<float>(nVertices) * GrowthFactor);
            m_pVertexBuffer = CVertexBufferManager::GetInstance()->CreateBuffer(
                static_cast<UINT>(m_nVertexCapacity) * Stride, Fvf, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY,
                D3DPOOL_DEFAULT, true, "SimpleMesh");
        }
        if (m_nIndexCapacity < nIndices)
        {
            m_nIndexCapacity = static_cast<int>(static_cast<float>(nIndices) * GrowthFactor);
            m_pIndexBuffer = CIndexBufferManager::GetInstance()->CreateBuffer(
                static_cast<UINT>(m_nIndexCapacity) * sizeof(UINT), D3DFMT_INDEX32,
                D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT, false, "SimpleMesh");
        }
    }

    // Copies both lists into the buffers' processor copies, marked for upload.
    void Upload()
    {
        if (m_Vertices.empty() || m_Indices.empty())
            return;
        Reserve(static_cast<int>(m_Vertices.size()), static_cast<int>(m_Indices.size()));
        if (BYTE* pVertices = m_pVertexBuffer->GetData(true))
            std::memcpy(pVertices, m_Vertices.data(), m_Vertices.size() * Stride);
        if (BYTE* pIndices = m_pIndexBuffer->GetData(true))
            std::memcpy(pIndices, m_Indices.data(), m_Indices.size() * sizeof(UINT));
    }

    void Draw()
    {
        const UINT nPrimitives = GetPrimitiveCount();
        if (m_Vertices.empty() || nPrimitives == 0)
            return;
        CDeviceStateManager* pCache = CDeviceStateManager::GetInstance();
        if (!pCache->GetDevice())
            return;
        Upload();
        // A buffer the pool could not make has been logged there; drawing
        // from none would only fail again.
        IDirect3DVertexBuffer9* pVertexBuffer = m_pVertexBuffer->GetBuffer();
        IDirect3DIndexBuffer9* pIndexBuffer = m_pIndexBuffer->GetBuffer();
        if (!pVertexBuffer || !pIndexBuffer)
            return;
        pCache->SetStreamSource(0, pVertexBuffer, m_pVertexBuffer->GetOffset(), Stride);
        pCache->SetIndices(pIndexBuffer);
        pCache->SetVertexShader(nullptr);
        pCache->SetFVF(Fvf);
        pCache->DrawIndexedPrimitive(Primitive, 0, 0, static_cast<UINT>(m_Vertices.size()),
                                      m_pIndexBuffer->GetStartIndex(), nPrimitives);
    }

private:
    std::vector<TVertex> m_Vertices;
    std::vector<UINT> m_Indices;
    std::shared_ptr<CManagedVertexBuffer> m_pVertexBuffer;
    std::shared_ptr<CManagedIndexBuffer> m_pIndexBuffer;
    int m_nVertexCapacity = 0;
    int m_nIndexCapacity = 0;
};
