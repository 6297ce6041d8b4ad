/*
 * Cuts an indexed triangle mesh to the camera's view frustum and leaves the visible part in an
 * output vertex and index buffer. Init keeps the source vertices, copies the indices and makes the
 * output buffers with some spare room. Clip then copies the vertices over, passes triangles that
 * lie wholly inside straight through and sends the others to ClipPolygon, which has AddVertex
 * append a vertex wherever an edge crosses a plane. When room runs out, m_bRanOut is set and
 * triangles are left out. The work lists are shared by all clippers, so two clips must not run at
 * the same time.
 */
#include "Engine/FrustumClipper.h"

#include "Engine/Camera.h"
#include "Engine/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// 16-bit indices reach this many vertices.
const int kMaxIndexedVertices = 65536;

// The two lists the polygon clipper uses in turn, shared by all clippers.
unsigned short g_WorkLists[2][CFrustumClipper::WorkListSize];

const float* PositionOf(const BYTE* pVertices, UINT stride, unsigned short index)
{
    return reinterpret_cast<const float*>(pVertices + static_cast<size_t>(index) * stride);
}

// Positive on the inner side. The planes need not be of unit length, since ClipPolygon uses just
// the sign and a ratio of two distances to the same plane.
float Distance(const D3DXPLANE& p, const float* v)
{
    return p.a * v[0] + p.b * v[1] + p.c * v[2] + p.d;
}

void LerpFloats(float* pOut, const float* pA, const float* pB, size_t count, float t)
{
    for (size_t i = 0; i < count; ++i)
        pOut[i] = pA[i] + (pB[i] - pA[i]) * t;
}
} // namespace

CFrustumClipper::~CFrustumClipper() = default;

void CFrustumClipper::Init(const std::shared_ptr<CManagedVertexBuffer>& pVertices,
                           const std::shared_ptr<CManagedIndexBuffer>& pIndices)
{
    // Cleared first, so that the early returns below leave a clipper without a source, for which
    // Clip yields no indices.
    m_pSourceVertices.reset();
    m_SourceIndices.clear();
    m_pOutVertices.reset();
    m_pOutIndices.reset();
    m_nSourceVertexCount = m_nSourceIndexCount = m_nVertexCapacity = m_nIndexCapacity = 0;
    m_nOutVertexCount = m_nOutIndexCount = 0;
    if (!pVertices || !pIndices)
        return;
    if (pIndices->GetElementSize() != 2)
    {
        LogPrintf(&g_Log, "Warning: frustum clipping takes 16-bit indices only; mesh left unclipped\n");
        return;
    }

    const DWORD fvf = pVertices->GetFormat();
    GetVertexLayout(&m_Layout, fvf);
    m_nStride = pVertices->GetElementSize();
    m_nSourceVertexCount = static_cast<int>(std::min<UINT>(pVertices->GetElementCount(), kMaxIndexedVertices));
    m_nSourceIndexCount = static_cast<int>(pIndices->GetElementCount());
    // Half as much again leaves room for cut vertices: 100 vertices allow 50 new ones, while 60000
    // meet the 16-bit ceiling and allow 5536. The cap also keeps every index made by AddVertex
    // within an unsigned short.
    m_nVertexCapacity = std::min(static_cast<int>(m_nSourceVertexCount * 1.5), kMaxIndexedVertices);
    m_nIndexCapacity = static_cast<int>(m_nSourceIndexCount * 1.5);
    m_pSourceVertices = pVertices;

    m_pOutVertices = CVertexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(m_nVertexCapacity) * m_nStride, fvf, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, true,
        "FrustumClipping");
    m_pOutIndices = CIndexBufferManager::GetInstance()->CreateBuffer(
        static_cast<UINT>(m_nIndexCapacity) * 2, D3DFMT_INDEX16, D3DUSAGE_DYNAMIC, D3DPOOL_SYSTEMMEM, true,
        "FrustumClipping");

    m_SourceIndices.reserve(m_nSourceIndexCount);
    if (const BYTE* pData = pIndices->GetData(false))
    {
        m_SourceIndices.resize(m_nSourceIndexCount);
        std::memcpy(m_SourceIndices.data(), pData, static_cast<size_t>(m_nSourceIndexCount) * 2);
    }
}

void CFrustumClipper::Clip(const D3DXMATRIX& world)
{
    if (!m_pCamera)
        return;
    // The planes of world x view x projection lie in the mesh's own space,
    // so the source vertices are tested as they are.
    const D3DXMATRIX m = world * m_pCamera->GetViewMatrix() * m_pCamera->GetProjectionMatrix();
    D3DXPLANE planes[6];
    ExtractFrustumPlanes(planes, m);

    // Set ahead of the early returns, so that a clip that cannot go on leaves no indices to draw.
    // Cut vertices are appended after the copied source vertices, which therefore keep their
    // numbers.
    m_nOutVertexCount = m_nSourceVertexCount;
    m_nOutIndexCount = 0;
    const BYTE* pSource = m_pSourceVertices ? m_pSourceVertices->GetData(false) : nullptr;
    if (!pSource || !m_pOutIndices || !m_pOutIndices->GetData(false) || !m_pOutVertices)
        return;
    unsigned short* pOutIndices = reinterpret_cast<unsigned short*>(m_pOutIndices->GetData(true));
    BYTE* pOut = m_pOutVertices->GetData(true);
    if (!pOut)
        return;
    std::memcpy(pOut, pSource, static_cast<size_t>(m_nSourceVertexCount) * m_nStride);

    m_bRanOut = false;
    unsigned short polygon[WorkListSize];
    // Adding to i, not subtracting from the unsigned size, keeps an empty list from wrapping
    // round; one or two leftover indices are ignored.
    for (size_t i = 0; i + 2 < m_SourceIndices.size(); i += 3)
    {
        const unsigned short* pTriangle = &m_SourceIndices[i];
        // An index past the source vertices would reach cut vertices or memory beyond the buffer,
        // so its triangle is dropped.
        if (pTriangle[0] >= m_nSourceVertexCount || pTriangle[1] >= m_nSourceVertexCount ||
            pTriangle[2] >= m_nSourceVertexCount)
            continue;
        bool bInside = true;
        for (int k = 0; k < 3 && bInside; ++k)
            bInside = IsPointInFrustum(planes, *reinterpret_cast<const D3DXVECTOR3*>(
                                                   PositionOf(pOut, m_nStride, pTriangle[k])));
        if (bInside)
        {
            if (m_nOutIndexCount + 3 > m_nIndexCapacity)
            {
                m_bRanOut = true;
                break;
            }
            std::memcpy(pOutIndices + m_nOutIndexCount, pTriangle, 3 * sizeof(unsigned short));
            m_nOutIndexCount += 3;
            continue;
        }
        const int nCorners = ClipPolygon(polygon, pTriangle, planes, pOut);
        // The clipped polygon is convex, so a fan from its first corner covers it: five corners
        // give 0-1-2, 0-2-3 and 0-3-4. A count of 0 adds nothing.
        for (int k = 0; k + 2 < nCorners; ++k)
        {
            if (m_nOutIndexCount + 3 > m_nIndexCapacity)
            {
                m_bRanOut = true;
                break;
            }
            pOutIndices[m_nOutIndexCount++] = polygon[0];
            pOutIndices[m_nOutIndexCount++] = polygon[k + 1];
            pOutIndices[m_nOutIndexCount++] = polygon[k + 2];
        }
    }
    if (m_bRanOut && !m_bOverflowLogged)
    {
        LogPrintf(&g_Log, "Warning: frustum clipping ran out of room for %d indices and %d vertices; "
                          "triangles left out\n",
                  m_nIndexCapacity, m_nVertexCapacity);
        m_bOverflowLogged = true;
    }
}

// Appends the point at fraction t of the way from a to b and returns its index, or -1 when the
// buffer is full. Either end may itself be a cut vertex from an earlier plane. Neighbouring
// triangles do not share cut points, so each one spends its own room.
int CFrustumClipper::AddVertex(BYTE* pVertices, unsigned short a, unsigned short b, float t)
{
    if (m_nOutVertexCount >= m_nVertexCapacity)
    {
        m_bRanOut = true;
        return -1;
    }
    const int nIndex = m_nOutVertexCount++;
    BYTE* pNew = pVertices + static_cast<size_t>(nIndex) * m_nStride;
    const BYTE* pA = pVertices + static_cast<size_t>(a) * m_nStride;
    const BYTE* pB = pVertices + static_cast<size_t>(b) * m_nStride;
    // Parts that are not interpolated (colours) come from the first corner.
    std::memcpy(pNew, pA, m_nStride);
    LerpFloats(reinterpret_cast<float*>(pNew), reinterpret_cast<const float*>(pA),
               reinterpret_cast<const float*>(pB), 3, t);
    if (m_Layout.m_bHasNormal)
        LerpFloats(reinterpret_cast<float*>(pNew + m_Layout.m_NormalOffset),
                   reinterpret_cast<const float*>(pA + m_Layout.m_NormalOffset),
                   reinterpret_cast<const float*>(pB + m_Layout.m_NormalOffset), 3, t);
    // Texture sets close the vertex, whatever the size of each.
    if (m_Layout.m_TextureSetCount > 0 && m_Layout.m_TextureOffset < m_nStride)
        LerpFloats(reinterpret_cast<float*>(pNew + m_Layout.m_TextureOffset),
                   reinterpret_cast<const float*>(pA + m_Layout.m_TextureOffset),
                   reinterpret_cast<const float*>(pB + m_Layout.m_TextureOffset),
                   (m_nStride - m_Layout.m_TextureOffset) / sizeof(float), t);
    return nIndex;
}

// Cuts the triangle by one plane after another, each pass reading one work list and filling the
// other. Returns the number of corners put in out, which needs room for WorkListSize entries; 0
// means that nothing is left or that room ran out.
int CFrustumClipper::ClipPolygon(unsigned short out[], const unsigned short triangle[3], const D3DXPLANE planes[6],
                                 BYTE* pVertices)
{
    unsigned short* pCurrent = g_WorkLists[0];
    int nCount = 3;
    std::memcpy(pCurrent, triangle, 3 * sizeof(unsigned short));
    for (int p = 0; p < 6 && nCount > 0; ++p)
    {
        unsigned short* pNext = pCurrent == g_WorkLists[0] ? g_WorkLists[1] : g_WorkLists[0];
        int nNext = 0;
        for (int i = 0; i < nCount; ++i)
        {
            const unsigned short a = pCurrent[i], b = pCurrent[(i + 1) % nCount];
            const float da = Distance(planes[p], PositionOf(pVertices, m_nStride, a));
            const float db = Distance(planes[p], PositionOf(pVertices, m_nStride, b));
            const bool bAIn = da > 0.0f, bBIn = db > 0.0f;
            // Two entries at most per edge: keep both within the list.
            if (nNext + 2 > WorkListSize)
            {
                m_bRanOut = true;
                return 0;
            }
            if (bAIn)
                pNext[nNext++] = a;
            if (bAIn != bBIn)
            {
                // Just one end is inside here, so one distance is above zero and the sum cannot be
                // 0. With da = 3 and db = -1 the cut lies at t = 3 / 4 of the way from a to b.
                const int nNew = AddVertex(pVertices, a, b, std::fabs(da) / (std::fabs(da) + std::fabs(db)));
                if (nNew < 0)
                    return 0;
                pNext[nNext++] = static_cast<unsigned short>(nNew);
            }
        }
        pCurrent = pNext;
        nCount = nNext;
    }
    std::memcpy(out, pCurrent, static_cast<size_t>(nCount) * sizeof(unsigned short));
    return nCount;
}
